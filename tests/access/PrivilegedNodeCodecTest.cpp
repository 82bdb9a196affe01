/*
 * Tests the codec for the privileged helper's replies: encoding PrivilegedNode records to JSON,
 * decoding them back, and the checks that refuse malformed or ungraftable replies. Most cases go
 * through faultOf, which runs three readers on the same reply. The first is the record decoder
 * followed by privilegedTreeFault. The other two are decodePrivilegedTree on the whole text and on
 * ByteByByte pieces, and all three must agree on whether the reply is accepted. countChildren
 * fills in folder and file counts the way a helper would, so totals checks pass, and
 * expectSameTree compares FileNode trees field by field. The last test maps the service manager's
 * raw status values to PrivilegedScanStatus.
 */
#include "access/AccessTestSupport.hpp"
#include "access/PrivilegedNode.hpp"
#include "access/PrivilegedScanning.hpp"
#include "access/PrivilegedTreeDecoder.hpp"
#include "access/PrivilegedWalkMerge.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace quillmere {
namespace {

using testing::fileRecord;
using testing::folderRecord;
using Fault = PrivilegedNodeFault;
// Serves as faultOf's default byte bound, so no volume limit applies, and as the largest size a
// record can carry.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A reply for /r with its keys after "path" spelled out in `rest`.
constexpr std::string_view kRest =
    R"("isDirectory":true,"allocatedSize":5,"folderCount":1,"fileCount":0,"isAggregate":false,"children":[])";

// `head` must end with a comma, because `rest` follows it directly; the default head makes a valid
// root for the asked path "/r".
std::string reply(std::string_view rest = kRest, std::string_view head = R"("name":"r","path":"/r",)") {
    return "{" + std::string(head) + std::string(rest) + "}";
}

// `rest` with one piece of text replaced.
std::string edited(std::string_view from, std::string_view to) {
    // Only the first occurrence of `from` is replaced, and it must occur in kRest:
    // std::string::replace throws std::out_of_range when find returns npos. For example,
    // edited("5", "-1") changes allocatedSize, whose value holds the first "5" in kRest.
    std::string rest(kRest);
    rest.replace(rest.find(from), from.size(), to);
    return rest;
}

// The reply one byte at a time: every token crosses pieces.
class ByteByByte final : public PrivilegedReplySource {
public:
    // Holds a view only, so the bytes must outlive this source.
    explicit ByteByByte(std::string_view bytes) : bytes_(bytes) {}
    std::string_view next() override {
        // Once every byte is handed out, substr(0, 1) yields an empty piece on each further call.
        const std::string_view piece = bytes_.substr(0, 1);
        bytes_.remove_prefix(piece.size());
        return piece;
    }

private:
    std::string_view bytes_;
};

// The fault of a reply; the records' decoder and the tree's, read whole or a byte at a time,
// must agree on it.
std::optional<Fault> faultOf(std::string_view bytes, std::string_view asked = "/r", int64_t maxBytes = kMax) {
    // A nullopt result means accepted. A decoding error is the fault itself; otherwise the decoded
    // record is checked against the asked path and the byte bound.
    const auto decoded = decodePrivilegedNode(bytes, asked);
    const auto records =
        decoded ? privilegedTreeFault(*decoded, asked, maxBytes) : std::optional(decoded.error());
    // The tree decoders get the same asked path and byte limit, so all three readers judge by the
    // same bounds.
    const PrivilegedReplyBounds bounds{std::string(asked), maxBytes};
    const auto tree = decodePrivilegedTree(bytes, bounds);
    ByteByByte pieces(bytes);
    const auto piecewise = decodePrivilegedTree(pieces, bounds);
    // A reply with several faults may be refused for another of them first.
    EXPECT_EQ(tree.has_value(), !records) << bytes.substr(0, 300);
    // Only acceptance is compared, since the exact fault is asserted by the caller from `records`.
    // The 300-byte cut keeps failure messages short for the 100,000-level replies.
    EXPECT_EQ(piecewise.has_value(), !records) << bytes.substr(0, 300);
    return records;
}

// Counts that cover every node's children, as a helper sends them.
void countChildren(PrivilegedNode& root) {
    // Each entry is a node and whether its children were already pushed, which gives a post-order
    // walk without recursion. A node is totalled on its second visit, after every child above it
    // on the stack was totalled and popped.
    std::vector<std::pair<PrivilegedNode*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        PrivilegedNode* node = stack.back().first;
        if (!stack.back().second) {
            // The flag is set before pushing, because emplace_back may reallocate the stack and
            // invalidate the reference from back().
            stack.back().second = true;
            for (PrivilegedNode& child : node->children)
                stack.emplace_back(&child, false);
            continue;
        }
        // Files and aggregates keep the counts they carry. A plain folder counts itself plus its
        // children's counts: /r holding one file gets folderCount 1 and fileCount 1, as in the
        // first test's expected text.
        if (node->isDirectory && !node->isAggregate) {
            node->folderCount = 1;
            node->fileCount = 0;
            for (const PrivilegedNode& child : node->children) {
                node->folderCount += child.folderCount;
                node->fileCount += child.fileCount;
            }
        }
        stack.pop_back();
    }
}

// Every field of both trees, and their children in order, without recursion.
void expectSameTree(const FileNode& actual, const FileNode& expected) {
    // Depth-first over pairs of nodes. Path and child count use ASSERT_EQ, which returns from this
    // function on a mismatch, so children of unequal lists are never indexed.
    std::vector<std::pair<const FileNode*, const FileNode*>> pending{{&actual, &expected}};
    while (!pending.empty()) {
        const auto [a, e] = pending.back();
        pending.pop_back();
        ASSERT_EQ(a->path(), e->path());
        EXPECT_EQ(a->name(), e->name()) << e->path();
        EXPECT_EQ(a->fields(), e->fields()) << e->path();
        ASSERT_EQ(a->children().size(), e->children().size()) << e->path();
        for (size_t i = 0; i < e->children().size(); ++i)
            pending.emplace_back(&a->children()[i], &e->children()[i]);
    }
}

// The expected text fixes the key order. modificationDate appears only where a date is set, so the
// child has no such key, and quotes in a name are escaped.
TEST(PrivilegedNodeCodec, EncodesInTheKeyOrderAndRoundTrips) {
    PrivilegedNode node = folderRecord("/r", 4096, {fileRecord("/r/a", 4096)});
    node.modificationDate = 1.5;
    node.children[0].name = "a \"quoted\" name";
    EXPECT_EQ(
        encodePrivilegedNode(node),
        R"({"name":"r","path":"/r","isDirectory":true,"allocatedSize":4096,"folderCount":1,"fileCount":1,)"
        R"("modificationDate":1.5,"isAggregate":false,"children":[)"
        R"({"name":"a \"quoted\" name","path":"/r/a","isDirectory":false,"allocatedSize":4096,)"
        R"("folderCount":0,"fileCount":1,"isAggregate":false,"children":[]}]})");

    // A two-byte UTF-8 name, so non-ASCII text must survive the round trip.
    node.children.push_back(folderRecord("/r/\xc3\xa9", 3, {fileRecord("/r/\xc3\xa9/c", 3)}));
    node.children[1].modificationDate = -12.25;
    // An aggregate with no path, beside real children.
    node.children.push_back(PrivilegedNode{.name = "2 more items", .fileCount = 2, .isAggregate = true});
    // As deep as a reply may be, written and read without recursion.
    PrivilegedNode* tip = &node.children[1];
    // The root and children[1] are already levels 1 and 2, so starting at 3 makes the deepest
    // branch exactly kPrivilegedNodeMaxDepth levels.
    for (size_t level = 3; level <= kPrivilegedNodeMaxDepth; ++level)
        tip = &tip->children.emplace_back(folderRecord(tip->path + "/d", 0));
    // The largest size there is; the siblings' sizes leave the sum within 64 bits.
    node.children[0].allocatedSize = kMax;
    node.children[1].allocatedSize = 0;
    // Counts are recomputed after the chain is added. The round trip then compares whole records
    // with operator==, so the kMax size and the -12.25 date must come back unchanged.
    countChildren(node);
    EXPECT_EQ(decodePrivilegedNode(encodePrivilegedNode(node), "/r"), node);
    // Text that is not UTF-8 is written with U+FFFD rather than failing.
    EXPECT_NE(encodePrivilegedNode(fileRecord("/r/\xff", 1)).find("\"/r/\xef\xbf\xbd\""), std::string::npos);
}

TEST(PrivilegedNodeCodec, DecodesIntegralNumbersNullDatesAndUnknownKeysInAnyOrder) {
    // Covers several cases at once. An unknown key holds nested arrays and objects. Integral
    // values are written 5.0 and 1e3, the date is null, and "/r/" carries a trailing slash while
    // "/r" is asked.
    const auto decoded = decodePrivilegedNode(
        reply(R"("extra":{"deep":[1,[2,{"x":null}]]},"isDirectory":true,"allocatedSize":5.0,)"
              R"("folderCount":1e3,"fileCount":0,"modificationDate":null,"isAggregate":false,)"
              R"("children":[],"more":7)",
              R"("name":"r","path":"/r/",)"),
        "/r");
    ASSERT_TRUE(decoded) << static_cast<int>(decoded.error());
    EXPECT_EQ(decoded->allocatedSize, 5);
    // The value 1e3 is read as the integer 1000.
    EXPECT_EQ(decoded->folderCount, 1000);
    EXPECT_EQ(decoded->modificationDate, std::nullopt);
    // Keys fully reversed and no modificationDate key at all: the date is still absent.
    EXPECT_EQ(decodePrivilegedNode(R"({"children":[],"isAggregate":false,"fileCount":0,"folderCount":1,)"
                                   R"("allocatedSize":5,"isDirectory":true,"path":"/r","name":"r"})",
                                   "/r")
                  ->modificationDate,
              std::nullopt);
    // An integer date is accepted and read as 42.0.
    EXPECT_EQ(decodePrivilegedNode(reply(std::string(R"("modificationDate":42,)") + std::string(kRest)), "/r")
                  ->modificationDate,
              42.0);
}

TEST(PrivilegedNodeCodec, RefusesMalformedRecords) {
    // Each reply is paired with its expected fault; nullopt means accepted. kRest already holds
    // isDirectory, so prefixing another copy repeats it. Int64 max is accepted, while one more
    // fails with integerOutOfRange even when written with ".0", as does the non-integral 5.5.
    const std::vector<std::pair<std::string, std::optional<Fault>>> cases = {
        {"", Fault::malformedJSON},
        {reply() + " {}", Fault::malformedJSON},
        {"[" + reply() + "]", Fault::notAnObject},
        {reply(edited("\"children\":[]", "\"children\":[7]")), Fault::notAnObject},
        {reply(kRest, R"("path":"/r",)"), Fault::missingKey},
        {reply(kRest, R"("name":"r",)"), Fault::missingKey},
        {reply(edited("\"isAggregate\":false,", "")), Fault::missingKey},
        {reply(edited(",\"children\":[]", "")), Fault::missingKey},
        {reply(std::string(R"("isDirectory":true,)") + std::string(kRest)), Fault::repeatedKey},
        {reply(std::string(R"("modificationDate":1,"modificationDate":2,)") + std::string(kRest)),
         Fault::repeatedKey},
        {reply(edited("\"isDirectory\":true", "\"isDirectory\":1")), Fault::wrongType},
        {reply(edited("\"allocatedSize\":5", "\"allocatedSize\":\"5\"")), Fault::wrongType},
        {reply(edited("\"fileCount\":0", "\"fileCount\":null")), Fault::wrongType},
        {reply(edited("\"children\":[]", "\"children\":{}")), Fault::wrongType},
        {reply(kRest, R"("name":"r","path":7,)"), Fault::wrongType},
        {reply(std::string(R"("modificationDate":"2020",)") + std::string(kRest)), Fault::wrongType},
        {reply(edited("5", "9223372036854775807")), std::nullopt},
        {reply(edited("5", "9223372036854775808")), Fault::integerOutOfRange},
        {reply(edited("5", "9223372036854775808.0")), Fault::integerOutOfRange},
        {reply(edited("5", "5.5")), Fault::integerOutOfRange},
        {reply(edited("5", "-1")), Fault::negativeCount},
    };
    // Through faultOf, each case also checks that both tree decoders accept or refuse the same
    // bytes.
    for (const auto& [bytes, fault] : cases)
        EXPECT_EQ(faultOf(bytes), fault) << bytes;
}

TEST(PrivilegedNodeCodec, RefusesTreesThatCannotBeGrafted) {
    PrivilegedNode onFile = fileRecord("/r", 1);
    onFile.children.push_back(fileRecord("/r/a", 1));
    PrivilegedNode onAggregate = folderRecord("/r", 1, {fileRecord("/r/a", 1)});
    onAggregate.isAggregate = true;
    // Children under a file, and under an aggregate, are both refused with childrenOnLeaf.
    EXPECT_EQ(faultOf(encodePrivilegedNode(onFile)), Fault::childrenOnLeaf);
    EXPECT_EQ(faultOf(encodePrivilegedNode(onAggregate)), Fault::childrenOnLeaf);

    // The root is the folder asked for (a trailing "/" aside); every other node is its parent's
    // path and one component; an aggregate's path is not looked at.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folderRecord("/r", 0)), "/r/"), std::nullopt);
    EXPECT_EQ(faultOf(encodePrivilegedNode(folderRecord("/r", 0)), "/s"), Fault::pathMismatch);
    // A relative root is refused even when it equals the asked path.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folderRecord("r", 0)), "r"), Fault::pathMismatch);
    // Each bad path either leaves /r, repeats it, skips a level, shares only a text prefix, or
    // uses ".", ".." or an empty component.
    for (const char* bad : {"/s/a", "/r", "/r/", "/r/a/b", "/ra", "/r/.", "/r/..", "/r//a"})
        EXPECT_EQ(faultOf(encodePrivilegedNode(folderRecord("/r", 1, {fileRecord(bad, 1)}))),
                  Fault::pathMismatch)
            << bad;
    // The grandchild lies under /r but not under its parent /r/b.
    EXPECT_EQ(faultOf(encodePrivilegedNode(
                  folderRecord("/r", 1, {folderRecord("/r/b", 1, {fileRecord("/r/a", 1)})}))),
              Fault::pathMismatch);
    // Under the root "/", the child "/a" counts as its path plus one component.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folderRecord("/", 1, {fileRecord("/a", 1)})), "/"), std::nullopt);
    const PrivilegedNode aggregate{
        .name = "3 more items", .path = "/elsewhere", .fileCount = 3, .isAggregate = true};
    EXPECT_EQ(faultOf(encodePrivilegedNode(aggregate)), std::nullopt);
    EXPECT_EQ(faultOf(encodePrivilegedNode(folderRecord("/r", 0, {aggregate}))), std::nullopt);
}

TEST(PrivilegedNodeCodec, StopsAtTheDepthLimit) {
    // 100,000 levels of records, and of an unknown key's arrays: refused without a crash.
    constexpr int kLevels = 100000;
    std::string deep;
    for (int level = 0; level < kLevels; ++level) {
        // edited("[]", "[") leaves the children array open, and pop_back drops the object's
        // closing brace, so the next level nests inside. Levels below the second do not extend
        // their parent's path, yet the expected fault is tooDeep.
        std::string opening = reply(edited("[]", "["), level == 0 ? R"("name":"r","path":"/r",)"
                                                                  : R"("name":"d",)"
                                                                    R"("path":"/r/d",)");
        opening.pop_back();
        deep += opening;
    }
    // Closes every level's children array and object.
    for (int level = 0; level < kLevels; ++level)
        deep += "]}";
    EXPECT_EQ(faultOf(deep), Fault::tooDeep);
    // 100,000 nested arrays as an unknown key's value: skipped values are held to the depth limit
    // too.
    const std::string brackets = std::string(kLevels, '[') + std::string(kLevels, ']');
    EXPECT_EQ(faultOf(reply(std::string(R"("x":)") + brackets + "," + std::string(kRest))), Fault::tooDeep);
}

// Totals that do not add up would show bytes no disk holds or count items twice: the whole
// reply is refused, whoever reads it.
TEST(PrivilegedNodeCodec, RefusesTotalsThatDoNotAddUpAndRepeatedNames) {
    // Every case here uses a folder /r of 10 bytes.
    const auto folder = [](std::vector<PrivilegedNode> children) {
        PrivilegedNode node = folderRecord("/r", 10, std::move(children));
        return node;
    };
    // 4 + 6 adds up to the folder's 10 bytes.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folder({fileRecord("/r/a", 4), fileRecord("/r/b", 6)}))),
              std::nullopt);
    // Sizes are the helper's: a folder may leave children out, and leave out what is counted
    // under another path.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folder({fileRecord("/r/a", 400)}))), std::nullopt);

    // kMax + 1 cannot be held in 64 bits, so the children's sum is refused as a totals mismatch.
    PrivilegedNode overflowing = folder({fileRecord("/r/a", kMax), fileRecord("/r/b", 1)});
    EXPECT_EQ(faultOf(encodePrivilegedNode(overflowing)), Fault::totalsMismatch);
    PrivilegedNode fewFiles = folder({fileRecord("/r/a", 1), fileRecord("/r/b", 1)});
    // Two files below, but one claimed.
    fewFiles.fileCount = 1;
    EXPECT_EQ(faultOf(encodePrivilegedNode(fewFiles)), Fault::totalsMismatch);
    PrivilegedNode fewFolders = folder({folderRecord("/r/a", 1)});
    // /r and /r/a make two folders, but one is claimed.
    fewFolders.folderCount = 1;
    EXPECT_EQ(faultOf(encodePrivilegedNode(fewFolders)), Fault::totalsMismatch);
    PrivilegedNode twoFiles = fileRecord("/r/a", 1);
    twoFiles.fileCount = 2;
    // A file claiming two files breaks its parent's totals.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folder({twoFiles}))), Fault::totalsMismatch);
    PrivilegedNode fileAsFolder = fileRecord("/r/a", 1);
    fileAsFolder.folderCount = 1;
    // A file claiming a folder.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folder({fileAsFolder}))), Fault::totalsMismatch);

    // A file and a folder share the path /r/a.
    EXPECT_EQ(faultOf(encodePrivilegedNode(folder({fileRecord("/r/a", 1), folderRecord("/r/a", 1)}))),
              Fault::duplicateName);
    const PrivilegedNode aggregate{.name = "1 more item", .fileCount = 1, .isAggregate = true};
    EXPECT_EQ(faultOf(encodePrivilegedNode(folder({aggregate, aggregate}))), Fault::duplicateName);
    // An aggregate's name does not clash with a file named "a".
    EXPECT_EQ(faultOf(encodePrivilegedNode(folder({aggregate, fileRecord("/r/a", 1)}))), std::nullopt);

    // No size beyond the volume the folder lies on, at any depth.
    const std::string nested =
        encodePrivilegedNode(folder({folderRecord("/r/d", 5000, {fileRecord("/r/d/x", 5000)})}));
    EXPECT_EQ(faultOf(nested, "/r", 5000), std::nullopt);
    // The nested folder's 5000 bytes exceed a 4999-byte volume, though the root claims only 10.
    EXPECT_EQ(faultOf(nested, "/r", 4999), Fault::implausibleSize);
}

// Decoding straight into the tree gives exactly the tree the records convert to, whatever the
// key order and however the bytes are cut.
TEST(PrivilegedNodeCodec, DecodingIntoTheTreeGivesWhatTheRecordsGive) {
    // Holds a renamed child, a name needing escapes, and an aggregate with an arbitrary path.
    // Below children[1] it then adds a 200-level chain.
    PrivilegedNode root =
        folderRecord("/srv/w", 9000,
                     {fileRecord("/srv/w/a", 4096),
                      folderRecord("/srv/w/sub", 100, {fileRecord("/srv/w/sub/\u00e9 \"q\"", 7)}),
                      PrivilegedNode{.name = "3 more items",
                                     .path = "ignored",
                                     .folderCount = 1,
                                     .fileCount = 2,
                                     .isAggregate = true}});
    root.children[0].name = "shown otherwise"; // a name that is not its path's last component
    root.children[0].modificationDate = -1.25e8;
    root.children[1].modificationDate = 7.5e8;
    root.children[1].children[0].name = "caf\xc3\xa9";
    root.children[1].children[0].path = "/srv/w/sub/caf\xc3\xa9";
    PrivilegedNode* tip = &root.children[1];
    for (int level = 0; level < 200; ++level)
        tip = &tip->children.emplace_back(folderRecord(tip->path + "/d", 0));
    countChildren(root);
    const std::string text = encodePrivilegedNode(root);
    // The reference tree comes from converting the records with "/srv", the parent of the asked
    // folder.
    const FileNode expected = fileNodeFromPrivileged(root, "/srv");
    // Only the asked path is given, so maxBytes takes its default.
    const PrivilegedReplyBounds bounds{"/srv/w"};
    const auto whole = decodePrivilegedTree(text, bounds);
    ASSERT_TRUE(whole) << static_cast<int>(whole.error());
    expectSameTree(*whole, expected);
    // The file's path is rebuilt from its parent and the given UTF-8 name.
    EXPECT_EQ(whole->children()[1].children()[0].path(), "/srv/w/sub/caf\xc3\xa9");
    EXPECT_TRUE(whole->children()[1].children()[0].ownFolderPath().isNull() ||
                whole->children()[1].children()[0].componentBelow(whole->children()[1]))
        << "a file is placed in its folder's path, not given one of its own";
    ByteByByte pieces(text);
    const auto piecewise = decodePrivilegedTree(pieces, bounds);
    ASSERT_TRUE(piecewise);
    expectSameTree(*piecewise, expected);

    // Children before the folder says where it lies: read as records, converted the same.
    const std::string late =
        R"({"children":[{"name":"f","path":"/srv/w/f","isDirectory":false,"allocatedSize":1,)"
        R"("folderCount":0,"fileCount":1,"isAggregate":false,"children":[]}],"name":"w",)"
        R"("path":"/srv/w","isDirectory":true,"allocatedSize":1,"folderCount":1,"fileCount":1,)"
        R"("isAggregate":false})";
    const auto reordered = decodePrivilegedTree(late, bounds);
    ASSERT_TRUE(reordered);
    // Converting the decoded records gives the reference the reordered reply must match.
    expectSameTree(*reordered, fileNodeFromPrivileged(*decodePrivilegedNode(late, "/srv/w"), "/srv"));

    // An aggregate sent for the folder is named after the folder's parent.
    const PrivilegedNode aggregate{
        .name = "4 more items", .path = "/srv/w", .fileCount = 4, .isAggregate = true};
    const auto folded = decodePrivilegedTree(encodePrivilegedNode(aggregate), bounds);
    ASSERT_TRUE(folded);
    // The aggregate is placed under /srv, the parent of the asked /srv/w, rather than at /srv/w
    // itself.
    EXPECT_EQ(folded->path(), "/srv/.quillmere-aggregate-4");
}

// A folder whose children come before its path is read as records and grafted whole; its name
// must still count against its later siblings' while deeper folders open after it.
TEST(PrivilegedNodeCodec, AFolderReadAsRecordsStillMeetsItsLaterSiblings) {
    // The first child of /r, with its children sent before its own name and path.
    const std::string graftedFirst =
        R"({"children":[{"name":"f","path":"/r/a/f","isDirectory":false,"allocatedSize":1,)"
        R"("folderCount":0,"fileCount":1,"isAggregate":false,"children":[]}],"name":"a",)"
        R"("path":"/r/a","isDirectory":true,"allocatedSize":1,"folderCount":1,"fileCount":1,)"
        R"("isAggregate":false})";
    // Opening each level of a deep sibling makes room for more open folders than before.
    const auto replyWithSibling = [&](const std::string& siblingName) {
        // Builds a reply for /r: the reordered /r/a comes first, then a sibling with a 20-level
        // chain below it.
        PrivilegedNode sibling = folderRecord("/r/" + siblingName, 0);
        PrivilegedNode* tip = &sibling;
        for (int level = 0; level < 20; ++level)
            tip = &tip->children.emplace_back(folderRecord(tip->path + "/d", 0));
        countChildren(sibling);
        PrivilegedNode root = folderRecord("/r", 10, {folderRecord("/r/a", 1, {fileRecord("/r/a/f", 1)})});
        root.children.push_back(std::move(sibling));
        countChildren(root);
        std::string text = encodePrivilegedNode(root);
        const std::string sentFirst = encodePrivilegedNode(root.children[0]);
        // Swaps the first child's encoded text for graftedFirst. The counts are unchanged, because
        // both hold one folder and one file.
        text.replace(text.find(sentFirst), sentFirst.size(), graftedFirst);
        return text;
    };
    EXPECT_EQ(faultOf(replyWithSibling("b")), std::nullopt);
    // A sibling named "a" repeats the grafted folder's name, and that is caught though /r/a was
    // read as records.
    EXPECT_EQ(faultOf(replyWithSibling("a")), Fault::duplicateName);
}

TEST(PrivilegedScanStatus, MapsTheServiceManagersValues) {
    using Status = PrivilegedScanStatus;
    // Raw values 0 and 3 map to off, 1 to on and 2 to awaitingApproval. Any other value fails with
    // a fixed message.
    EXPECT_EQ(Status::fromServiceStatus(0), Status::off());
    EXPECT_EQ(Status::fromServiceStatus(1), Status::on());
    EXPECT_EQ(Status::fromServiceStatus(2), Status::awaitingApproval());
    EXPECT_EQ(Status::fromServiceStatus(3), Status::off());
    for (int64_t raw : {4, 99, -1})
        EXPECT_EQ(Status::fromServiceStatus(raw), Status::failed("Unrecognized helper status.")) << raw;
    // Failures compare by message, and a failure with an empty message is still not off.
    EXPECT_NE(Status::failed("boom"), Status::failed("Unrecognized helper status."));
    EXPECT_NE(Status::failed(""), Status::off());
    // A default-constructed status is off.
    EXPECT_EQ(Status(), Status::off());
}

} // namespace
} // namespace quillmere
