// Moving a linked file's bytes between its names after the scan: at a file, inside an
// aggregate that folded its folder, and never in a tree somebody else holds.
#include "scan/LinkedFiles.hpp"

#include "TreeBuilders.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

using testing::file;
using testing::folder;

// Builds a folded-items node at `path` whose allocated size starts at `counted` and whose bytes
// counted elsewhere start at `shared`; the tests below read these back through allocatedSize and
// sharedBytesTotal.
FileNode aggregate(const std::string& path, int64_t counted, int64_t shared) {
    return FileNode("3 more items", path, false, false, counted, false, false, 0, true, 1, 2, shared,
                    std::nullopt, {});
}

// /r/a/x owns 4096 bytes counted as 1024 (the rest through clones); /r/b/y is another name;
// /r/c folded a folder holding a third name into its aggregate.
FileNode tree() {
    // The final `true` marks /r/b/y as counted elsewhere, so /r/b adds nothing and the root totals
    // 1024 + 100 + 9000 + 50 = 10174.
    return folder(
        "/r", {folder("/r/a", {file("/r/a/x", 1024), file("/r/a/own", 100)}),
               folder("/r/b", {file("/r/b/y", 4096, true)}),
               folder("/r/c", {file("/r/c/big", 9000), aggregate("/r/c/.quillmere-aggregate-3", 50, 0)})});
}

TEST(LinkedFiles, BytesMoveBetweenNamesAndEveryFolderAboveFollows) {
    const FileNode before = tree();
    const std::vector<OwnerChange> moves{{.path = "/r/a/x", .owns = false, .bytes = 4096, .counted = 1024},
                                         {.path = "/r/b/y", .owns = true, .bytes = 4096, .counted = 1024}};
    // The two moves are given as a pair so that the bytes leave one name and reach the other in
    // the same result; the tree passed in is checked below to be untouched.
    const FileNode after = withOwnerChanges(before, moves);
    EXPECT_EQ(before.find("/r/a/x")->allocatedSize(), 1024) << "the tree given stays as it was";
    EXPECT_EQ(before.allocatedSize(), 1024 + 100 + 9000 + 50);
    const FileNode x = *after.find("/r/a/x");
    EXPECT_TRUE(x.isSharedElsewhere());
    // A name that gives up its bytes reports them all as its own size and as shared, yet its
    // folder no longer counts them.
    EXPECT_EQ(x.allocatedSize(), 4096);
    EXPECT_EQ(x.sharedBytesTotal(), 4096);
    EXPECT_FALSE(after.find("/r/b/y")->isSharedElsewhere());
    EXPECT_EQ(after.find("/r/b/y")->allocatedSize(), 1024);
    // /r/a falls from 1124 to 100 while /r/b rises from 0 to 1024, so the root keeps its 10174.
    EXPECT_EQ(after.find("/r/a")->allocatedSize(), 100);
    EXPECT_EQ(after.find("/r/b")->allocatedSize(), 1024);
    EXPECT_EQ(after.allocatedSize(), before.allocatedSize());
    EXPECT_EQ(after.sharedBytesTotal(), before.sharedBytesTotal());
    // Asked again, nothing changes: each name already is as asked.
    const FileNode again = withOwnerChanges(after, moves);
    // Whole field sets are compared so that any drift in sizes, counts or shared totals from a
    // repeated change shows up.
    EXPECT_EQ(again.find("/r/a")->fields(), after.find("/r/a")->fields());
    EXPECT_EQ(again.fields(), after.fields());
}

TEST(LinkedFiles, ANameFoldedIntoAnAggregateCountsThereAndUnknownNamesChangeNothing) {
    // /r/c has no "sub" folder, so the first change can only land in the aggregate that folded it;
    // the other two paths match nothing in the tree.
    const FileNode owning = withOwnerChanges(
        tree(), std::vector<OwnerChange>{{.path = "/r/c/sub/z", .owns = true, .bytes = 4096, .counted = 4096},
                                         {.path = "/r/nowhere/z", .owns = true, .bytes = 9, .counted = 9},
                                         {.path = "/s/z", .owns = true, .bytes = 9, .counted = 9}});
    // Index 1 is the aggregate because tree() puts "big" before it.
    const FileNode folded = owning.find("/r/c")->children()[1];
    ASSERT_TRUE(folded.isAggregate());
    EXPECT_EQ(folded.allocatedSize(), 50 + 4096);
    EXPECT_EQ(owning.find("/r/c")->allocatedSize(), 9000 + 50 + 4096);
    // Only the one matched change shows: the root grows by 4096, not by 4096 + 9 + 9.
    EXPECT_EQ(owning.allocatedSize(), tree().allocatedSize() + 4096);

    const FileNode giving = withOwnerChanges(
        owning,
        std::vector<OwnerChange>{{.path = "/r/c/sub/z", .owns = false, .bytes = 4096, .counted = 4096}});
    // Giving the bytes back returns the aggregate to its own 50 and moves the 4096 into its shared
    // total.
    EXPECT_EQ(giving.find("/r/c")->children()[1].allocatedSize(), 50);
    EXPECT_EQ(giving.find("/r/c")->children()[1].sharedBytesTotal(), 4096);
    EXPECT_EQ(giving.allocatedSize(), tree().allocatedSize());
}

// Names kept against the first: alike, apart, sharing more than one byte of length can say,
// and the first one gone.
TEST(LinkedFiles, PackedNamesComeBackAsGiven) {
    // The prefix "/r/", 300 'd's and "/" is 304 characters long, and three of the names share it
    // whole.
    const std::string deep = "/r/" + std::string(300, 'd') + "/";
    const std::vector<std::string> given{deep + "a", deep + "b", "/r/x", "/other", deep + "a/c", deep};
    PackedPaths packed;
    for (const std::string& path : given)
        packed.push_back(path);
    EXPECT_EQ(packed.size(), given.size());
    EXPECT_EQ(packed.strings(), given);
    // "/other" is the least because 'o' sorts before 'r'; this also checks that iterating yields
    // comparable strings.
    EXPECT_EQ(*std::min_element(packed.begin(), packed.end()), "/other");
    packed.eraseIf([&](std::string_view path) { return path == given[0] || path == "/r/x"; });
    // The names that remain keep their first order after the erase.
    EXPECT_EQ(packed.strings(), (std::vector<std::string>{deep + "b", "/other", deep + "a/c", deep}));
    EXPECT_EQ(packed, (PackedPaths{deep + "b", "/other", deep + "a/c", deep}));
    EXPECT_TRUE(PackedPaths().strings().empty());
}

// Many names in one wide folder, looked up through an index, in a tree another handle holds.
TEST(LinkedFiles, ManyNamesOfOneFolderChangeTogether) {
    std::vector<FileNode> files;
    std::vector<OwnerChange> changes;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/r/w/f" + std::to_string(i);
        files.push_back(file(path, 4096, true));
        // Only even-numbered files take ownership, so 20 of the 40 gain 4096 counted bytes.
        if (i % 2 == 0) changes.push_back({.path = path, .owns = true, .bytes = 4096, .counted = 4096});
    }
    // A name that is not in the folder is passed over without failing the rest.
    changes.push_back({.path = "/r/w/missing", .owns = true, .bytes = 4096, .counted = 4096});
    const FileNode before = folder("/r", {folder("/r/w", files), file("/r/own", 100)});
    const FileNode after = withOwnerChanges(before, changes);
    EXPECT_EQ(after.find("/r/w")->allocatedSize(), 20 * 4096);
    // The 20 odd-numbered files stay counted elsewhere: 20 × 4096 shared beside 20 × 4096 counted.
    EXPECT_EQ(after.find("/r/w")->sharedBytesTotal(), 20 * 4096);
    EXPECT_EQ(after.allocatedSize(), 20 * 4096 + 100);
    EXPECT_FALSE(after.find("/r/w/f38")->isSharedElsewhere());
    EXPECT_TRUE(after.find("/r/w/f39")->isSharedElsewhere());
    // `before` still holds the old tree, in which every file is shared, so its folder counts 0.
    EXPECT_EQ(before.find("/r/w")->allocatedSize(), 0);
    EXPECT_TRUE(before.find("/r/w/f38")->isSharedElsewhere());
}

TEST(LinkedFiles, JoiningKeepsEveryNameAndTheFirstOwns) {
    std::vector<LinkedFile> into{{.path = "/r/m/x", .bytes = 10, .device = 1, .inode = 5, .linkCount = 3},
                                 {.path = "/r/a/q", .bytes = 20, .device = 1, .inode = 6, .linkCount = 2}};
    std::vector<OwnerChange> changes;
    // x and q appear in both lists as the same (device, inode) pairs; /r/d/w reuses inode 5 but
    // lies on device 2.
    joinLinkedFiles(
        into,
        {{.path = "/r/d/x", .bytes = 10, .device = 1, .inode = 5, .linkCount = 3, .otherPaths = {"/r/e/x"}},
         {.path = "/r/z/q", .bytes = 20, .countedElsewhere = 4, .device = 1, .inode = 6, .linkCount = 2},
         {.path = "/r/d/w", .bytes = 30, .device = 2, .inode = 5, .linkCount = 2}},
        changes);
    ASSERT_EQ(into.size(), 3u);
    // In both pairs here the owner is the path that sorts first: "/r/d/x" before "/r/m/x",
    // "/r/a/q" before "/r/z/q".
    EXPECT_EQ(into[0].path, "/r/d/x");
    EXPECT_EQ(into[0].otherPaths.strings(), (std::vector<std::string>{"/r/m/x", "/r/e/x"}));
    EXPECT_EQ(into[1].path, "/r/a/q");
    EXPECT_EQ(into[2].path, "/r/d/w") << "the same inode number on another device is another file";
    ASSERT_EQ(changes.size(), 2u);
    // The displaced owner "/r/m/x" gets a change that takes its ownership away.
    EXPECT_EQ(changes[0].path, "/r/m/x");
    EXPECT_FALSE(changes[0].owns);
    EXPECT_EQ(changes[1].path, "/r/z/q");
    // 16 is the 20 bytes less the 4 already counted elsewhere.
    EXPECT_EQ(changes[1].counted, 16);

    std::vector<OwnerChange> left;
    // "/r/d" removes every name beneath it, so the entry for /r/d/w, which had only that name,
    // disappears.
    const auto after = linkedFilesAfterRemoving(into, std::vector<std::string>{"/r/d", "/r/z/q"}, left);
    ASSERT_EQ(after.size(), 2u);
    // With /r/d/x gone, the next remaining name, /r/e/x, takes over the entry, and /r/m/x is left
    // as its only other name.
    EXPECT_EQ(after[0].path, "/r/e/x");
    EXPECT_EQ(after[0].otherPaths.strings(), std::vector<std::string>{"/r/m/x"});
    EXPECT_EQ(after[1].path, "/r/a/q");
    // Only the new owner needs a change; removing /r/z/q leaves /r/a/q owning as before.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, "/r/e/x");
    EXPECT_TRUE(left[0].owns);
}

} // namespace
} // namespace quillmere
