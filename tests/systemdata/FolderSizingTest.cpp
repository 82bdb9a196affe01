/*
 * Tests for folder sizing. sizeFromScanTree reads a folder's size from an existing scan tree plus
 * the denied paths at or under it. directorySize uses that tree when it holds the folder and
 * otherwise walks the disk through a host. walkFolderSize walks through a FakeHost that injects
 * open, list and stat failures, reports other devices and mount tables, and records the folders it
 * opened. Results are FolderSize values of bytes, unreadable count and denied-bytes estimate,
 * compared whole.
 */
#include "systemdata/FolderSizing.hpp"

#include "SystemDataTestSupport.hpp"
#include "scan/TreeBuilders.hpp"

#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace quillmere {
namespace {

using testing::allocatedBytes;
using testing::FakeHost;
using testing::makeFolder;
using testing::ScratchFolder;
using testing::writeFile;

// Builds a DeniedPath whose parent is the url with its last component dropped; bytes is the
// estimate charged to that path.
DeniedPath denied(const std::string& url, int64_t bytes) {
    return {url, std::string(deletingLastPathComponent(url)), bytes};
}

TEST(FolderSizingTest, AFolderTheTreeHoldsTakesItsSizeAndTheDeniedPathsAtOrUnderIt) {
    const FileNode root = testing::folder(
        "/Users/ann",
        {testing::folder("/Users/ann/Library",
                         {testing::folder("/Users/ann/Library/Caches",
                                          {testing::file("/Users/ann/Library/Caches/a", 5000)}),
                          testing::folder("/Users/ann/Library/Caches2",
                                          {testing::file("/Users/ann/Library/Caches2/b", 7)})})});
    const std::vector<DeniedPath> deniedPaths{
        denied("/Users/ann/Library/Caches/x", 4096), denied("/Users/ann/Library/Caches/y/z", 8192),
        denied("/Users/ann/Library/Caches2/w", 100000), denied("/Users/ann/Other", 1)};
    // Caches takes 5000 from the tree plus x and y/z denied below it: 2 entries and 4096 + 8192 =
    // 12288. Caches2/w is left out, so matching goes by path component, not by string prefix.
    EXPECT_EQ(sizeFromScanTree("/Users/ann/Library/Caches", root, deniedPaths), (FolderSize{5000, 2, 12288}));
    // The folder itself denied counts too.
    EXPECT_EQ(sizeFromScanTree("/Users/ann/Library/Caches", root, {denied("/Users/ann/Library/Caches", 512)}),
              (FolderSize{5000, 1, 512}));
    // A folder the tree does not hold gives nullopt, which is the caller's cue to walk instead.
    EXPECT_EQ(sizeFromScanTree("/Users/ann/Library/Missing", root, deniedPaths), std::nullopt);
}

TEST(FolderSizingTest, ATreeIsUsedInsteadOfAWalkOnlyWhenItHoldsTheFolder) {
    ScratchFolder scratch;
    writeFile(scratch / "cache/a", 4096);
    FakeHost host;
    // The tree root is the canonical path, so it matches the folder the caller names through the
    // scratch path.
    const std::string cache = FileNode::canonicalPath(scratch / "cache");
    const FileNode tree = testing::folder(cache, {testing::file(cache + "/a", 123)});
    // The tree's 123 bytes are returned, not the file's real allocation.
    EXPECT_EQ(directorySize(scratch / "cache", tree, {}, host).bytes, 123);
    EXPECT_TRUE(host.openedFolders().empty()); // no walk
    const FileNode elsewhere = testing::folder("/elsewhere", {});
    // A tree that does not hold the folder falls back to a walk, which measures the real
    // allocation.
    EXPECT_EQ(directorySize(scratch / "cache", elsewhere, {}, host).bytes,
              allocatedBytes(scratch / "cache/a"));
}

TEST(FolderSizingTest, AWalkCountsVisibleFilesAndLeavesOutHiddenEntriesLinksAndOtherFileSystems) {
    ScratchFolder scratch;
    writeFile(scratch / "f/a", 4096);
    writeFile(scratch / "f/sub/b", 10000);
    writeFile(scratch / "f/.hidden/c", 50000);
    writeFile(scratch / "f/.d", 50000);
    writeFile(scratch / "f/mounted/e", 50000);
    writeFile(scratch / "outside/big", 80000);
    std::filesystem::create_symlink(scratch / "outside", scratch / "f/link");
    FakeHost host;
    host.onOtherDevice.insert("mounted");
    const int64_t expected = allocatedBytes(scratch / "f/a") + allocatedBytes(scratch / "f/sub/b") +
                             allocatedBytes(scratch / "f/link");
    EXPECT_EQ(walkFolderSize(scratch / "f", host), (FolderSize{expected, 0, 0}));
    // A missing folder yields an all-zero size with no unreadable entries.
    EXPECT_EQ(walkFolderSize(scratch / "missing", host), (FolderSize{}));
}

// A file system mounted inside may have stopped answering, and then even a stat of its mount
// point waits for ever: the walk knows the mount points from the table and never looks at one.
TEST(FolderSizingTest, AWalkNeverLooksAtAMountPointTheTableNames) {
    ScratchFolder scratch;
    writeFile(scratch / "f/a", 4096);
    writeFile(scratch / "f/sub/stalled/inside", 50000);
    writeFile(scratch / "f/sub/b", 8192);
    FakeHost host;
    const std::string folder = FileNode::canonicalPath(scratch / "f");
    // Only the first entry lies under the walked folder. The second has the leaf name "a", like a
    // file that is still examined, so mount points are matched by full path, not by name.
    host.mountTable = std::vector<platform::MountEntry>{
        {.major = 0,
         .minor = 99,
         .root = "/",
         .mountPoint = folder + "/sub/stalled",
         .fileSystemType = "fuse"},
        {.major = 0, .minor = 98, .root = "/", .mountPoint = "/elsewhere/a", .fileSystemType = "fuse"}};
    std::mutex lock;
    std::set<std::string> looked;
    // The walk may stat from several threads at once, so recording is done under a lock.
    host.onStat = [&](const std::string& name) {
        std::lock_guard guard(lock);
        looked.insert(name);
    };
    EXPECT_EQ(walkFolderSize(scratch / "f", host),
              (FolderSize{allocatedBytes(scratch / "f/a") + allocatedBytes(scratch / "f/sub/b"), 0, 0}));
    EXPECT_FALSE(looked.contains("stalled")) << "the mount point was examined";
    EXPECT_TRUE(looked.contains("a")); // a file with the name of the other mount's is examined
    EXPECT_TRUE(host.openedFolders().count("stalled") == 0);
}

TEST(FolderSizingTest, AnUnreadableSubfolderCountsOnceWithItsOwnBlocksAndNotItsContents) {
    ScratchFolder scratch;
    writeFile(scratch / "f/a", 4096);
    writeFile(scratch / "f/locked/inside", 40000);
    writeFile(scratch / "f/unlisted/inside", 40000);
    FakeHost host;
    host.openError["locked"] = EACCES;
    // Failing at open and failing while listing both count as unreadable.
    host.listError["unlisted"] = EIO;
    const FolderSize size = walkFolderSize(scratch / "f", host);
    EXPECT_EQ(size.bytes, allocatedBytes(scratch / "f/a"));
    EXPECT_EQ(size.unreadableCount, 2);
    // Each unreadable folder is charged its own blocks only, not the 40000 bytes inside it.
    EXPECT_EQ(size.deniedBytesEstimate,
              allocatedBytes(scratch / "f/locked") + allocatedBytes(scratch / "f/unlisted"));
}

TEST(FolderSizingTest, AParallelWalkOfAWideDeepTreeMatchesASerialOne) {
    ScratchFolder scratch;
    int64_t expected = 0;
    // 60 × 5 folders of differing sizes plus a chain 200 levels deep exercise both breadth and
    // depth.
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 5; ++j) {
            const std::string path =
                scratch / ("f/d" + std::to_string(i) + "/e" + std::to_string(j) + "/file");
            writeFile(path, static_cast<size_t>(100 + i * 37 + j));
            expected += allocatedBytes(path);
        }
    std::string deep = scratch / "f/chain";
    for (int i = 0; i < 200; ++i)
        deep += "/n";
    writeFile(deep + "/leaf", 3000);
    expected += allocatedBytes(deep + "/leaf");
    FakeHost host;
    // Refusing every e3 folder gives one unreadable folder under each of the 60 d folders.
    host.openError["e3"] = EACCES;
    // The last argument is the thread count; serial and eight-way walks must agree in every field.
    FolderSize serial = walkFolderSize(scratch / "f", host, 1);
    FolderSize parallel = walkFolderSize(scratch / "f", host, 8);
    EXPECT_EQ(serial, parallel);
    EXPECT_EQ(serial.unreadableCount, 60);
    int64_t locked = 0;
    for (int i = 0; i < 60; ++i)
        locked += allocatedBytes(scratch / ("f/d" + std::to_string(i) + "/e3/file"));
    EXPECT_EQ(serial.bytes, expected - locked);
    EXPECT_TRUE(host.openedFolders().count("e3") == 0);
}

} // namespace
} // namespace quillmere
