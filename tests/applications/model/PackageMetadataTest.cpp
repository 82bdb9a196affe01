/*
 * Tests the small readers behind package metadata: the desktop key file parser, a restricted XML
 * parser, MetaInfo extraction from component XML, and a reader for top-level snap YAML scalars.
 * Each is fed inline text or files in fresh folders. The tests check both the values read and the
 * error code for each refusal, including the size, depth and attribute-count bounds.
 */
#include "applications/model/KeyFile.hpp"
#include "applications/model/MetaInfo.hpp"
#include "applications/model/SmallXml.hpp"
#include "applications/model/SnapYaml.hpp"
#include "support/ApplicationsTestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace quillmere::testing {
namespace {

// Builds depth nested elements; for example, nested(2) is "<e><e></e></e>".
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

// Each file gets its own fresh folder; binary mode writes the bytes unchanged. Returns the file's
// path.
std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = freshFolder("metadata-" + name) + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(KeyFileTest, ReadsGroupsUntranslatedKeysAndEscapes) {
    // Comments and blank lines are skipped and CRLF is accepted. Spaces around "=" and trailing
    // spaces are trimmed, but "\s" still yields a space. A localised key such as "Name[de]" is
    // kept under its full name.
    const auto file = parseKeyFile("# comment\n\n[Desktop Entry]\r\nName = GNU Image\\sProgram \n"
                                   "Name[de]=Bild\nComment=line\\none\\\\two\n[Other]\nName=Second\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->value("Desktop Entry", "Name"), "GNU Image Program");
    EXPECT_EQ(*file->value("Desktop Entry", "Name[de]"), "Bild");
    EXPECT_EQ(*file->value("Desktop Entry", "Comment"), "line\none\\two");
    EXPECT_EQ(*file->value("Other", "Name"), "Second");
    EXPECT_EQ(file->value("Desktop Entry", "Exec"), nullptr);
    EXPECT_EQ(file->value("Missing", "Name"), nullptr);
    EXPECT_TRUE(file->hasGroup("Other"));
    EXPECT_FALSE(file->hasGroup("Desktop"));
}

TEST(KeyFileTest, RefusesWhatBreaksTheFormat) {
    // In order: a key before any group, a line with no "=", an unclosed group, an empty key, a
    // space in a key, an unclosed locale bracket, invalid UTF-8, and an embedded NUL.
    for (const std::string& text :
         {std::string("Name=before any group\n[G]\n"), std::string("[G]\nno equals sign\n"),
          std::string("[G\nName=x\n"), std::string("[G]\n=value\n"), std::string("[G]\nNa me=x\n"),
          std::string("[G]\nName[de=x\n"), std::string("[G]\nName=\xff\xfe\n"),
          std::string("[G]\nName=a\0b\n", 13)}) {
        SCOPED_TRACE(text);
        const auto file = parseKeyFile(text);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), KeyFileError::malformed);
    }
}

TEST(KeyFileTest, FilesAreBoundedInSize) {
    const std::string group = "[G]\n";
    // 4 bytes of group, 2 of "K=" and 1 newline leave kKeyFileMaxBytes - 7 bytes of x, for a file
    // exactly at the bound.
    const std::string atBound = group + "K=" + std::string(kKeyFileMaxBytes - group.size() - 3, 'x') + "\n";
    ASSERT_EQ(atBound.size(), kKeyFileMaxBytes);
    EXPECT_TRUE(readKeyFile(writeFile("at-bound.desktop", atBound)));
    // One byte over the bound is refused as tooLarge, not read in part.
    const auto over = readKeyFile(writeFile("over-bound.desktop", atBound + "x"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), KeyFileError::tooLarge);
    EXPECT_EQ(readKeyFile("/nonexistent/entry.desktop").error(), KeyFileError::unreadable);
}

TEST(SmallXmlTest, ReadsElementsAttributesTextAndReferences) {
    const auto root =
        parseXml("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- note -->\n"
                 "<!DOCTYPE component PUBLIC \"-//x//y\" \"http://example.org/[x].dtd\">\n"
                 "<component type='app'><name a=\"&lt;&amp;&#65;&#x42;\">Tom &amp; <![CDATA[<Jerry>]]>"
                 "</name><empty/><?pi x?></component>\n");
    ASSERT_TRUE(root) << static_cast<int>(root.error());
    EXPECT_EQ(root->name, "component");
    EXPECT_EQ(*root->attribute("type"), "app");
    // Only elements count as children; the processing instruction inside component adds none.
    ASSERT_EQ(root->children.size(), 2u);
    // CDATA content is kept raw and joined to the text around it; &#65; and &#x42; give "A" and
    // "B" in the attribute.
    EXPECT_EQ(root->children[0].text, "Tom & <Jerry>");
    EXPECT_EQ(*root->children[0].attribute("a"), "<&AB");
    EXPECT_EQ(root->children[1].name, "empty");
}

TEST(SmallXmlTest, RefusesEntitiesDepthAndBrokenDocuments) {
    const auto error = [](const std::string& text) {
        const auto parsed = parseXml(text);
        return parsed ? std::optional<XmlError>() : std::optional(parsed.error());
    };
    // Any entity declaration or reference beyond the predefined ones is refused as hasEntities, in
    // content, in attributes, and as a declaration inside an element.
    EXPECT_EQ(error("<!DOCTYPE c [<!ENTITY e \"boom\">]><c>&e;</c>"), XmlError::hasEntities);
    EXPECT_EQ(error("<c>&undeclared;</c>"), XmlError::hasEntities);
    EXPECT_EQ(error("<c a=\"&e;\"/>"), XmlError::hasEntities);
    EXPECT_EQ(error("<c><!ENTITY e \"x\"></c>"), XmlError::hasEntities);
    // Exactly kXmlMaxDepth levels are accepted and one more is refused; a depth of 100000 must
    // also end as tooDeep.
    EXPECT_EQ(error(nested(kXmlMaxDepth)), std::nullopt);
    EXPECT_EQ(error(nested(kXmlMaxDepth + 1)), XmlError::tooDeep);
    EXPECT_EQ(error(nested(100000)), XmlError::tooDeep);
    // Each string is malformed for its own reason: crossed tags, an unclosed element, two roots,
    // no element, an unquoted value, no space between attributes, a duplicate attribute, character
    // 0, a surrogate, truncated UTF-8, and empty input.
    for (const char* broken :
         {"<a><b></a></b>", "<a>", "<a></a><b/>", "text", "<a x=1/>", "<a x=\"1\"y=\"2\"/>",
          "<a x=\"1\" x=\"2\"/>", "<a>&#0;</a>", "<a>&#xD800;</a>", "<a>\xC3</a>", ""})
        EXPECT_EQ(error(broken), XmlError::malformed) << broken;
    EXPECT_EQ(error(std::string(kXmlMaxBytes + 1, ' ')), XmlError::tooLarge);
    // A file within the size bound may still pack a hundred thousand attributes into one element.
    const auto withAttributes = [](size_t count) {
        std::string text = "<c";
        for (size_t i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=''";
        return text + "/>";
    };
    // Exactly kXmlMaxAttributes attributes parse; one more is refused as tooLarge.
    EXPECT_EQ(error(withAttributes(kXmlMaxAttributes)), std::nullopt);
    EXPECT_EQ(error(withAttributes(kXmlMaxAttributes + 1)), XmlError::tooLarge);
}

TEST(MetaInfoTest, TakesTheFirstReleaseAndTheUntranslatedDeveloper) {
    const auto info = [](const std::string& text) { return metaInfoOf(*parseXml(text)); };
    // A developer_name with xml:lang is skipped for the untranslated one, whose spaces are
    // trimmed. A release without a version is passed over, so "2.0", the first with one, is taken.
    EXPECT_EQ(info("<component><developer_name xml:lang=\"de\">Die Leute</developer_name>"
                   "<developer_name> The People </developer_name><releases><release date=\"x\"/>"
                   "<release version=\"2.0\"/><release version=\"1.0\"/></releases></component>"),
              (MetaInfo{"2.0", "The People"}));
    // The newer form wins over the older one.
    EXPECT_EQ(info("<component><developer_name>Old</developer_name><developer><name>New</name></developer>"
                   "</component>"),
              (MetaInfo{std::nullopt, "New"}));
    // An application root is read like component, and the version is trimmed.
    EXPECT_EQ(info("<application><releases><release version=\" 3 \"/></releases></application>"),
              (MetaInfo{"3", std::nullopt}));
    // Releases and developers nested elsewhere, or under another root, are not the application's.
    EXPECT_EQ(
        info("<component><provides><releases><release version=\"9\"/></releases></provides></component>"),
        MetaInfo{});
    // A components root is not an application, so nothing is read from it.
    EXPECT_EQ(info("<components><developer_name>x</developer_name></components>"), MetaInfo{});
    // The first file that exists decides, even when it is refused.
    const std::string refused =
        writeFile("refused.metainfo.xml", "<!DOCTYPE c [<!ENTITY e \"x\">]><component/>");
    const std::string good =
        writeFile("good.metainfo.xml", "<component><releases><release version=\"1\"/></releases>"
                                       "</component>");
    // A missing path is skipped; the first existing file is read.
    EXPECT_EQ(readMetaInfo({"/nonexistent/a.xml", good}).version, "1");
    // The refused file exists, so it decides the result, and the good file after it is not read.
    EXPECT_EQ(readMetaInfo({refused, good}), MetaInfo{});
}

TEST(SnapYamlTest, ReadsTopLevelScalarsAndPassesOverTheRest) {
    // Plain, single-quoted ('' for a quote) and double-quoted (\" escape) scalars are read, and a
    // trailing " # " comment is dropped. The indented lines of the block scalar are not read as
    // keys, while nested mappings, flow lists, a stray list item and comments are passed over.
    const auto yaml =
        parseSnapYaml("---\nname: firefox # the name\nversion: '128.0''s'\ntitle: \"Fire\\\"fox\"\n"
                      "summary:   Web browser  \ndescription: |\n  version: not this\n"
                      "  two lines\napps:\n  firefox:\n    command: run\nplugs: [a, b]\n"
                      "- stray list item\n# comment\n");
    ASSERT_TRUE(yaml);
    EXPECT_EQ(yaml->at("name"), "firefox");
    EXPECT_EQ(yaml->at("version"), "128.0's");
    EXPECT_EQ(yaml->at("title"), "Fire\"fox");
    EXPECT_EQ(yaml->at("summary"), "Web browser");
    EXPECT_FALSE(yaml->contains("description"));
    EXPECT_FALSE(yaml->contains("apps"));
    EXPECT_FALSE(yaml->contains("plugs"));
    EXPECT_FALSE(yaml->contains("command"));
    // Refused: no colon, an empty key, no space after the colon, and invalid UTF-8.
    for (const char* broken : {"name firefox\n", ":value\n", "name:firefox\n", "name: \xff\n"})
        EXPECT_FALSE(parseSnapYaml(broken)) << broken;
    EXPECT_EQ(parseSnapYaml(std::string(kSnapYamlMaxBytes + 1, '#')).error(), SnapYamlError::tooLarge);
}

} // namespace
} // namespace quillmere::testing
