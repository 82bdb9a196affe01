// The helper's reply as far as hard links go: what it says of linked files and shared bytes,
// how older replies without it still read, and how the merge counts links once across
// folders walked apart.
#include "access/AccessTestSupport.hpp"
#include "access/PrivilegedNode.hpp"
#include "access/PrivilegedTreeDecoder.hpp"
#include "access/PrivilegedWalkMerge.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace quillmere {
namespace {

using testing::fileRecord;
using testing::folderRecord;
using Fault = PrivilegedNodeFault;

// The reply byte by byte, so that every token of the link list crosses pieces.
class ByteByByte final : public PrivilegedReplySource {
public:
    // Only a view is kept, so the text passed in must outlive this source.
    explicit ByteByByte(std::string_view bytes) : bytes_(bytes) {}
    // Each call hands out the next single byte; once the text is used up, every call returns an
    // empty view.
    std::string_view next() override {
        const std::string_view piece = bytes_.substr(0, 1);
        bytes_.remove_prefix(piece.size());
        return piece;
    }

private:
    std::string_view bytes_;
};

std::string fixture(const std::string& name) {
    // A missing file reads as an empty string, which the tests catch with
    // ASSERT_FALSE(stored.empty()).
    std::ifstream in(std::string(QUILLMERE_ACCESS_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// /r holding a file linked twice below it (b owns, b-link is shared) and once elsewhere.
PrivilegedNode linkedReply() {
    // The sizes add up as follows: sub's 4096 is b's alone, because b-link's bytes are marked as
    // shared; /r's 12288 is a's 8192 plus sub's 4096. Each level carries the 4096 shared bytes.
    PrivilegedNode shared = fileRecord("/r/sub/b-link", 4096);
    shared.isSharedElsewhere = true;
    shared.sharedBytesTotal = 4096;
    PrivilegedNode sub = folderRecord("/r/sub", 4096, {fileRecord("/r/sub/b", 4096), shared});
    sub.sharedBytesTotal = 4096;
    PrivilegedNode root = folderRecord("/r", 12288, {fileRecord("/r/a", 8192), sub});
    root.sharedBytesTotal = 4096;
    root.hardLinks = {LinkedFile{.path = "/r/sub/b",
                                 .bytes = 4096,
                                 .device = 2049,
                                 .inode = UINT64_MAX, // overlay file systems use the top bits
                                 .linkCount = 3,
                                 .otherPaths = {"/r/sub/b-link"}}};
    return root;
}

TEST(PrivilegedLinkedFiles, AReplyFromBeforeLinksStillDecodesWithNothingShared) {
    const std::string stored = fixture("reply-without-links.json");
    ASSERT_FALSE(stored.empty());
    const auto records = decodePrivilegedNode(stored, "/r");
    ASSERT_TRUE(records) << static_cast<int>(records.error());
    EXPECT_TRUE(records->hardLinks.empty());
    // The stale entry checks that the tree decoder replaces the list rather than appending to it.
    std::vector<LinkedFile> hardLinks{LinkedFile{.path = "/r/stale"}};
    const auto tree = decodePrivilegedTree(stored, {"/r"}, &hardLinks);
    ASSERT_TRUE(tree) << static_cast<int>(tree.error());
    EXPECT_TRUE(hardLinks.empty());
    // 12288 is the fixture's total for /r.
    EXPECT_EQ(tree->allocatedSize(), 12288);
    // With no link list, no bytes are marked shared anywhere.
    EXPECT_EQ(tree->sharedBytesTotal(), 0);
    EXPECT_FALSE(tree->find("/r/sub/b-link")->isSharedElsewhere());
}

TEST(PrivilegedLinkedFiles, LinkedFilesAndSharedBytesCrossTheWireWhole) {
    const PrivilegedNode sent = linkedReply();
    const std::string text = encodePrivilegedNode(sent);
    const auto records = decodePrivilegedNode(text, "/r");
    ASSERT_TRUE(records) << static_cast<int>(records.error());
    // The record decoder must give back exactly what was encoded, link list included.
    EXPECT_EQ(*records, sent);
    // Whole text and one-byte pieces must yield the same tree and the same link list.
    for (const bool piecewise : {false, true}) {
        std::vector<LinkedFile> hardLinks;
        ByteByByte pieces(text);
        const auto tree = piecewise ? decodePrivilegedTree(pieces, {"/r"}, &hardLinks)
                                    : decodePrivilegedTree(text, {"/r"}, &hardLinks);
        ASSERT_TRUE(tree) << static_cast<int>(tree.error());
        EXPECT_EQ(hardLinks, sent.hardLinks);
        const auto link = tree->find("/r/sub/b-link");
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->isSharedElsewhere());
        EXPECT_EQ(link->sharedBytesTotal(), 4096);
        EXPECT_EQ(tree->sharedBytesTotal(), 4096);
        // The first path, b, owns the bytes and is not marked shared.
        EXPECT_FALSE(tree->find("/r/sub/b")->isSharedElsewhere());
    }
}

TEST(PrivilegedLinkedFiles, LinkListsThatCouldMisplaceBytesAreRefused) {
    // Wraps a link list into a minimal /r reply and requires both decoders to agree on success and
    // on the fault.
    const auto faultOf = [](const std::string& links) -> std::optional<Fault> {
        const std::string text = R"({"name":"r","path":"/r","isDirectory":true,"allocatedSize":0,)"
                                 R"("folderCount":1,"fileCount":0,"isAggregate":false,"children":[],)"
                                 R"("hardLinks":[)" +
                                 links + "]}";
        const auto records = decodePrivilegedNode(text, "/r");
        const auto tree = decodePrivilegedTree(text, {"/r"});
        EXPECT_EQ(records.has_value(), tree.has_value()) << links;
        if (records) return std::nullopt;
        EXPECT_EQ(records.error(), tree.error()) << links;
        return records.error();
    };
    // Builds one link entry with device, inode and link count set; the sizes and paths can be
    // varied per case.
    const auto entry = [](std::string_view paths,
                          std::string_view sizes = R"("allocatedSize":8,"countedElsewhere":0)") {
        return R"({"device":1,"inode":2,"linkCount":2,)" + std::string(sizes) + R"(,"paths":)" +
               std::string(paths) + "}";
    };
    EXPECT_EQ(faultOf(entry(R"(["/r/a","/r/b"])")), std::nullopt);
    // Every listed path must lie below /r. Paths elsewhere, /r itself, a path climbing out through
    // "..", and the sibling prefix /rx are all refused as pathMismatch.
    EXPECT_EQ(faultOf(entry(R"(["/r/a","/other/b"])")), Fault::pathMismatch);
    EXPECT_EQ(faultOf(entry(R"(["/r"])")), Fault::pathMismatch);
    EXPECT_EQ(faultOf(entry(R"(["/r/../etc/passwd"])")), Fault::pathMismatch);
    EXPECT_EQ(faultOf(entry(R"(["/rx/a"])")), Fault::pathMismatch);
    // An entry with no paths counts as missing its key.
    EXPECT_EQ(faultOf(entry(R"([])")), Fault::missingKey);
    // countedElsewhere of 9 is more than the 8 allocated bytes.
    EXPECT_EQ(faultOf(entry(R"(["/r/a"])", R"("allocatedSize":8,"countedElsewhere":9)")),
              Fault::totalsMismatch);
    EXPECT_EQ(faultOf(entry(R"(["/r/a"])", R"("allocatedSize":-8,"countedElsewhere":0)")),
              Fault::negativeCount);
    // Fields other than the sizes, such as the inode, must not be negative either.
    EXPECT_EQ(
        faultOf(
            R"({"device":1,"inode":-2,"linkCount":2,"allocatedSize":8,"countedElsewhere":0,"paths":["/r/a"]})"),
        Fault::negativeCount);
    // An entry without an inode is refused.
    EXPECT_EQ(
        faultOf(R"({"device":1,"linkCount":2,"allocatedSize":8,"countedElsewhere":0,"paths":["/r/a"]})"),
        Fault::missingKey);
    // A key given twice in one entry is refused, even when both values are the same.
    EXPECT_EQ(
        faultOf(
            R"({"device":1,"device":1,"inode":2,"linkCount":2,"allocatedSize":8,"countedElsewhere":0,"paths":["/r/a"]})"),
        Fault::repeatedKey);
    // A number written as a string is refused.
    EXPECT_EQ(
        faultOf(
            R"({"device":"1","inode":2,"linkCount":2,"allocatedSize":8,"countedElsewhere":0,"paths":["/r/a"]})"),
        Fault::wrongType);
}

// A clone's shared extents cross the wire whole, an encoded one too; a helper's list with
// extents beyond what any range on a device or the bounds allow is refused, and a writer holding
// more than the bounds sends that clone without them.
TEST(PrivilegedLinkedFiles, SharedExtentsCrossTheWireWithinTheirBounds) {
    PrivilegedNode sent = linkedReply();
    // The added clone has three extents: one ending exactly at INT64_MAX, one of zero length, and
    // one marked encoded. All three must survive the round trip.
    sent.hardLinks.push_back(
        LinkedFile{.path = "/r/a",
                   .bytes = 8192,
                   .countedElsewhere = 4096,
                   .device = 2049,
                   .inode = 12,
                   .linkCount = 1,
                   .sharedExtents = {{.physicalOffset = INT64_MAX - 4096, .length = 4096},
                                     {.physicalOffset = 0, .length = 0},
                                     {.physicalOffset = 1 << 20, .length = 4096, .encoded = true}}});
    const std::string text = encodePrivilegedNode(sent);
    const auto records = decodePrivilegedNode(text, "/r");
    ASSERT_TRUE(records) << static_cast<int>(records.error());
    EXPECT_EQ(records->hardLinks, sent.hardLinks);
    std::vector<LinkedFile> hardLinks;
    ByteByByte pieces(text);
    // The piecewise source also carries the extents through.
    ASSERT_TRUE(decodePrivilegedTree(pieces, {"/r"}, &hardLinks));
    EXPECT_EQ(hardLinks, sent.hardLinks);

    const auto faultOf = [](const std::string& links) -> std::optional<Fault> {
        const std::string text = R"({"name":"r","path":"/r","isDirectory":true,"allocatedSize":0,)"
                                 R"("folderCount":1,"fileCount":0,"isAggregate":false,"children":[],)"
                                 R"("hardLinks":[)" +
                                 links + "]}";
        const auto records = decodePrivilegedNode(text, "/r");
        const auto tree = decodePrivilegedTree(text, {"/r"});
        EXPECT_EQ(records.has_value(), tree.has_value());
        if (records) return std::nullopt;
        EXPECT_EQ(records.error(), tree.error());
        return records.error();
    };
    // The index gives each entry its own inode and path, so many entries can sit in one list.
    const auto clone = [](std::string_view extents, int index = 0) {
        return R"({"device":1,"inode":)" + std::to_string(index + 2) +
               R"(,"linkCount":1,"allocatedSize":8,"countedElsewhere":0,"paths":["/r/a)" +
               std::to_string(index) + R"("],"sharedExtents":)" + std::string(extents) + "}";
    };
    EXPECT_EQ(faultOf(clone("[]")), std::nullopt);
    // An extent is [offset, length] or [offset, length, flag] with a flag of 0 or 1.
    EXPECT_EQ(faultOf(clone("[[4096,8192],[0,4096,1],[8,8,0]]")), std::nullopt);
    EXPECT_EQ(faultOf(clone("[[-4096,8192]]")), Fault::negativeCount);
    EXPECT_EQ(faultOf(clone("[[4096,-1]]")), Fault::negativeCount);
    // 9223372036854771712 + 4097 is 9223372036854775809, two past INT64_MAX, so the extent's end
    // is out of range.
    EXPECT_EQ(faultOf(clone("[[9223372036854771712,4097]]")), Fault::integerOutOfRange);
    // This value does not fit a signed 64-bit integer.
    EXPECT_EQ(faultOf(clone("[[18446744073709551615,1]]")), Fault::integerOutOfRange);
    // An extent needs both an offset and a length; a flag other than 0 or 1, or a fourth element,
    // is refused.
    EXPECT_EQ(faultOf(clone("[[4096]]")), Fault::wrongType);
    EXPECT_EQ(faultOf(clone("[[4096,8,2]]")), Fault::wrongType);
    EXPECT_EQ(faultOf(clone("[[4096,8,1,1]]")), Fault::wrongType);
    // A fractional length is reported as out of range rather than as the wrong type.
    EXPECT_EQ(faultOf(clone("[[4096,8.5]]")), Fault::integerOutOfRange);
    EXPECT_EQ(faultOf(clone(R"([{"offset":4096}])")), Fault::wrongType);
    EXPECT_EQ(faultOf(clone("{}")), Fault::wrongType);
    // The unclosed outer bracket breaks the JSON itself.
    EXPECT_EQ(faultOf(clone("[[4096,8]")), Fault::malformedJSON);

    // Produces count extents of 4096 bytes each, with offsets 8192 apart starting at from, so no
    // two overlap.
    const auto extentsText = [](size_t count, int64_t from) {
        std::string text = "[";
        for (size_t i = 0; i < count; ++i)
            text += (i ? ",[" : "[") + std::to_string(from + static_cast<int64_t>(i) * 8192) + ",4096]";
        return text + "]";
    };
    // Exactly the per-file bound is accepted; one more extent is refused.
    EXPECT_EQ(faultOf(clone(extentsText(kPrivilegedMostExtentsPerFile, 0))), std::nullopt);
    EXPECT_EQ(faultOf(clone(extentsText(kPrivilegedMostExtentsPerFile + 1, 0))), Fault::tooManyExtents);
    // Within the bound for each file, beyond it for the reply.
    const size_t files = kPrivilegedMostExtentsPerReply / kPrivilegedMostExtentsPerFile;
    std::string many;
    for (size_t i = 0; i < files; ++i)
        many += clone(extentsText(kPrivilegedMostExtentsPerFile, 0), static_cast<int>(i)) + ",";
    // One more extent on top of many is expected to pass the per-reply bound.
    EXPECT_EQ(faultOf(many + clone("[[0,8]]", static_cast<int>(files))), Fault::tooManyExtents);
    // An extra clone with no extents adds nothing to the count and is accepted.
    EXPECT_EQ(faultOf(many + clone("[]", static_cast<int>(files))), std::nullopt);

    // A writer holding more sends the clone as its walk counted it, without its extents.
    PrivilegedNode crowded = folderRecord("/r", 0, {});
    crowded.hardLinks = {LinkedFile{.path = "/r/a", .bytes = 8, .linkCount = 1},
                         LinkedFile{.path = "/r/b", .bytes = 8, .inode = 1, .linkCount = 1}};
    crowded.hardLinks[0].sharedExtents.resize(kPrivilegedMostExtentsPerFile + 1);
    crowded.hardLinks[1].sharedExtents.resize(1);
    const auto crowdedRecords = decodePrivilegedNode(encodePrivilegedNode(crowded), "/r");
    ASSERT_TRUE(crowdedRecords) << static_cast<int>(crowdedRecords.error());
    ASSERT_EQ(crowdedRecords->hardLinks.size(), 2u);
    // The first link arrives without its extents, while the second keeps its one extent.
    EXPECT_TRUE(crowdedRecords->hardLinks[0].sharedExtents.empty());
    EXPECT_EQ(crowdedRecords->hardLinks[1].sharedExtents, crowded.hardLinks[1].sharedExtents);
}

TEST(PrivilegedLinkedFiles, ALinkListBelowTheWalkedFolderIsPassedOver) {
    PrivilegedNode root = folderRecord("/r", 0, {folderRecord("/r/s", 0)});
    std::string text = encodePrivilegedNode(root);
    const std::string inner = R"("path":"/r/s","isDirectory":true,"allocatedSize":0,)";
    // A malformed link list is placed inside the /r/s record, right after its size.
    text.insert(text.find(inner) + inner.size(), R"("hardLinks":[{"no":"list"}],)");
    const auto records = decodePrivilegedNode(text, "/r");
    ASSERT_TRUE(records) << static_cast<int>(records.error());
    // Only the walked folder's own list is read; the one nested in /r/s is ignored and comes back
    // empty.
    EXPECT_TRUE(records->children[0].hardLinks.empty());
    EXPECT_TRUE(decodePrivilegedTree(text, {"/r"}));
}

// A helper double answering with records.
class AnsweringHelper : public PrivilegedScanning {
public:
    std::map<std::string, PrivilegedNode> answers;
    // A path without a prepared answer gets an empty walk.
    PrivilegedWalk walkSubtree(const std::string& path) override {
        const auto found = answers.find(path);
        return found == answers.end() ? PrivilegedWalk{} : PrivilegedWalk{.node = found->second};
    }
};

// A 4096-byte file with names /t/m/x (read by the scan) and /t/d/x (in a denied folder, sorts
// first), and one with names /t/d/y and /t/e/y in two denied folders.
TEST(PrivilegedLinkedFiles, TheMergeGivesALinksBytesToItsFirstPathAcrossWalkedFolders) {
    const FolderPath t = FolderPath::root("/t");
    const auto leaf = [](const FolderPath& in, std::string_view name, bool shared) {
        return FileNode::under(in, name,
                               NodeFields{.allocatedSize = 4096,
                                          .isSharedElsewhere = shared,
                                          .fileCount = 1,
                                          .sharedBytesTotal = shared ? 4096 : 0});
    };
    const auto emptyFolder = [&](std::string_view name) {
        return FileNode::folder(t.child(name), name, {}, {});
    };
    // The scan sees /t/m with own and x, and sees the denied folders /t/d and /t/e as empty; their
    // contents come from the helper.
    DiskScanResult scanned{
        .root = FileNode::folder(
            t, "/t", {},
            {emptyFolder("d"), emptyFolder("e"),
             FileNode::folder(t.child("m"), "m", {},
                              {leaf(t.child("m"), "own", false), leaf(t.child("m"), "x", false)})}),
        .deniedPaths = {{"/t/d", "/t", 0}, {"/t/e", "/t", 0}},
        .linkedFiles = {{.path = "/t/m/x", .bytes = 4096, .device = 7, .inode = 1, .linkCount = 2}}};
    AnsweringHelper helper;
    // /t/d holds x (inode 1, the same file as /t/m/x) and y (inode 2).
    PrivilegedNode d = folderRecord("/t/d", 8192, {fileRecord("/t/d/x", 4096), fileRecord("/t/d/y", 4096)});
    d.hardLinks = {{.path = "/t/d/x", .bytes = 4096, .device = 7, .inode = 1, .linkCount = 2},
                   {.path = "/t/d/y", .bytes = 4096, .device = 7, .inode = 2, .linkCount = 2}};
    // /t/e holds its own file and y, the second name of inode 2.
    PrivilegedNode e = folderRecord("/t/e", 8192, {fileRecord("/t/e/own", 4096), fileRecord("/t/e/y", 4096)});
    e.hardLinks = {{.path = "/t/e/y", .bytes = 4096, .device = 7, .inode = 2, .linkCount = 2}};
    helper.answers = {{"/t/d", d}, {"/t/e", e}};

    const DiskScanResult merged = augmentScanResult(scanned, helper, "/nonexistent-home");
    const auto node = [&](const std::string& path) {
        const std::optional<FileNode> found = merged.root.find(path);
        EXPECT_TRUE(found) << path;
        return found.value_or(FileNode());
    };
    // The distinct data is /t/m/own, inode 1, inode 2 and /t/e/own: 4 × 4096 in all.
    EXPECT_EQ(merged.root.allocatedSize(), 4 * 4096);
    // The bytes of /t/m/x and /t/e/y are shared, because their files are counted under /t/d.
    EXPECT_EQ(merged.root.sharedBytesTotal(), 2 * 4096);
    // /t/m keeps only own, since x's bytes go to /t/d/x, which sorts first.
    EXPECT_EQ(node("/t/m").allocatedSize(), 4096);
    EXPECT_TRUE(node("/t/m/x").isSharedElsewhere());
    EXPECT_EQ(node("/t/d").allocatedSize(), 8192);
    // /t/e keeps its own file only; y's 4096 bytes are counted as shared.
    EXPECT_EQ(node("/t/e").allocatedSize(), 4096);
    EXPECT_EQ(node("/t/e").sharedBytesTotal(), 4096);
    EXPECT_TRUE(node("/t/e/y").isSharedElsewhere());
    // There is one entry per linked file, keyed at its first path, with the other names listed
    // under it.
    ASSERT_EQ(merged.linkedFiles.size(), 2u);
    EXPECT_EQ(merged.linkedFiles[0].path, "/t/d/x");
    EXPECT_EQ(merged.linkedFiles[0].otherPaths.strings(), std::vector<std::string>{"/t/m/x"});
    EXPECT_EQ(merged.linkedFiles[1].path, "/t/d/y");
    EXPECT_EQ(merged.linkedFiles[1].otherPaths.strings(), std::vector<std::string>{"/t/e/y"});
}

// A clone whose copy in the scanned tree (/t/m/c) shares its one extent with a copy in a
// denied folder that sorts first (/t/d/c): a helper that sends the extents has it counted once,
// under /t/d/c; a reply from before extents still decodes and merges, each copy counted as
// its walk counted it.
TEST(PrivilegedLinkedFiles, TheMergeCountsACloneAcrossTheWalkedFoldersEdgeOnceWhenTheReplySaysWhere) {
    const std::string stored = fixture("reply-with-links-without-extents.json");
    ASSERT_FALSE(stored.empty());
    const auto old = decodePrivilegedNode(stored, "/t/d");
    ASSERT_TRUE(old) << static_cast<int>(old.error());
    ASSERT_EQ(old->hardLinks.size(), 1u);
    EXPECT_TRUE(old->hardLinks[0].sharedExtents.empty());
    // Re-encoding a reply with no extents gives back the stored text unchanged.
    EXPECT_EQ(encodePrivilegedNode(*old), stored) << "a clone without extents is written as before";

    // The same single extent is given to both copies, so the merge can match them.
    const platform::SharedExtent extent{.physicalOffset = int64_t{1} << 30, .length = 8192};
    const FolderPath t = FolderPath::root("/t");
    const DiskScanResult scanned{
        .root =
            FileNode::folder(t, "/t", {},
                             {FileNode::folder(t.child("d"), "d", {}, {}),
                              FileNode::folder(t.child("m"), "m", {},
                                               {FileNode::under(t.child("m"), "c",
                                                                {.allocatedSize = 8192, .fileCount = 1})})}),
        .deniedPaths = {{"/t/d", "/t", 0}},
        .linkedFiles = {{.path = "/t/m/c",
                         .bytes = 8192,
                         .device = 7,
                         .inode = 5,
                         .linkCount = 1,
                         .sharedExtents = {extent}}}};
    AnsweringHelper helper;
    helper.answers = {{"/t/d", *old}};
    const DiskScanResult before = augmentScanResult(scanned, helper, "/nonexistent-home");
    // Without extents in the reply, each copy counts its own 8192 bytes.
    EXPECT_EQ(before.root.allocatedSize(), 2 * 8192);
    EXPECT_FALSE(before.root.find("/t/m/c")->isSharedElsewhere());

    // Once the reply names the same extent, the two copies are recognised as one clone.
    helper.answers["/t/d"].hardLinks[0].sharedExtents = {extent};
    const DiskScanResult merged = augmentScanResult(scanned, helper, "/nonexistent-home");
    // The bytes are counted once, under /t/d/c, which sorts first.
    EXPECT_EQ(merged.root.allocatedSize(), 8192);
    EXPECT_EQ(merged.root.sharedBytesTotal(), 8192);
    EXPECT_EQ(merged.root.find("/t/d")->allocatedSize(), 8192);
    // /t/m counts nothing of its own for c; its 8192 bytes appear only as shared.
    EXPECT_EQ(merged.root.find("/t/m")->allocatedSize(), 0);
    EXPECT_EQ(merged.root.find("/t/m")->sharedBytesTotal(), 8192);
    EXPECT_TRUE(merged.root.find("/t/m/c")->isSharedElsewhere());
    EXPECT_FALSE(merged.root.find("/t/d/c")->isSharedElsewhere());
    const auto claimOf = [&](std::string_view path) {
        return *std::find_if(merged.linkedFiles.begin(), merged.linkedFiles.end(),
                             [&](const LinkedFile& file) { return file.path == path; });
    };
    // The scanned copy records its 8192 bytes as counted elsewhere; the copy that owns them
    // records none.
    EXPECT_EQ(claimOf("/t/m/c").countedElsewhere, 8192);
    EXPECT_EQ(claimOf("/t/d/c").countedElsewhere, 0);
}

} // namespace
} // namespace quillmere
