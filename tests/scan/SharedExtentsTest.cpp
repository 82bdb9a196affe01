// Bytes that files share through cloned extents, injected through the host: counted once per
// physical byte, whatever the extents' boundaries, and owned by the path that sorts first.
#include "ScanTestSupport.hpp"
#include "scan/CountedRanges.hpp"
#include "scan/LinkedBytes.hpp"
#include "scan/LinkedFiles.hpp"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <random>

namespace quillmere {
namespace {

using platform::SharedExtent;
using testing::childNamed;
using testing::expectConsistentTree;
using testing::FakeHost;
using testing::ScratchFolder;
using testing::writeFile;

constexpr int64_t kMiB = 1024 * 1024;
constexpr blkcnt_t kBlocksPerMiB = 2048;

DiskScanResult scanOf(const DiskScanner& scanner, const std::string& root) {
    std::optional<DiskScanResult> result = scanner.scanToEnd(root, true, "/nonexistent-home");
    EXPECT_TRUE(result) << root;
    return result ? std::move(*result) : DiskScanResult{};
}

// Empty files at these paths below `root`, each given `mebibytes` of blocks and the extents by
// its name in `host`.
struct Injected {
    std::string path;
    int64_t mebibytes;
    std::vector<SharedExtent> extents;
};
void inject(FakeHost& host, const std::string& root, const std::vector<Injected>& files) {
    for (const Injected& file : files) {
        writeFile(root + "/" + file.path, 0);
        const std::string name = std::filesystem::path(file.path).filename();
        host.blocks[name] = static_cast<blkcnt_t>(file.mebibytes) * kBlocksPerMiB;
        host.extents[name] = file.extents;
    }
}

FileNode nodeAt(const FileNode& root, const std::string& path) {
    std::optional<FileNode> found = root.find(root.path() + "/" + path);
    EXPECT_TRUE(found) << path;
    return found ? std::move(*found) : FileNode();
}

TEST(CountedRanges, CountsEachByteOfADeviceOnceWhateverTheBoundaries) {
    CountedRanges counted;
    EXPECT_EQ(counted.count(1, std::vector<SharedExtent>{{100, 50}}), 0);
    // Inside, straddling both ends, touching, and another device with the same offsets.
    EXPECT_EQ(counted.count(1, std::vector<SharedExtent>{{110, 10}}), 10);
    EXPECT_EQ(counted.count(1, std::vector<SharedExtent>{{90, 20}, {140, 20}}), 20);
    EXPECT_EQ(counted.count(1, std::vector<SharedExtent>{{160, 5}, {85, 5}}), 0);
    EXPECT_EQ(counted.count(2, std::vector<SharedExtent>{{100, 50}}), 0);
    EXPECT_EQ(counted.rangeCount(), 2u); // [85, 165) and the other device's: merged as they touch
    // One range over two kept ones and the gap between them; overlapping extents of one file.
    EXPECT_EQ(counted.count(1, std::vector<SharedExtent>{{200, 10}}), 0);
    EXPECT_EQ(counted.count(1, std::vector<SharedExtent>{{150, 100}}), 25);
    EXPECT_EQ(counted.count(3, std::vector<SharedExtent>{{0, 8}, {4, 8}}), 4);
    // An encoded extent is known by its start alone: parts of it count up to the longest.
    EXPECT_EQ(counted.count(4, std::vector<SharedExtent>{{1000, 64, true}}), 0);
    EXPECT_EQ(counted.count(4, std::vector<SharedExtent>{{1000, 128, true}}), 64);
    EXPECT_EQ(counted.count(4, std::vector<SharedExtent>{{1000, 32, true}, {1010, 64}}), 32);
}

TEST(SharedExtentOwners, GoToThePathThatSortsFirstInWhateverOrderTheyCome) {
    using Owner = SharingRegistry::LinkOwner;
    // Partly overlapping claims on two devices, a claim without extents, and names whose byte
    // order differs from a locale's ("Zed" before "apple", "a-b" before "a/").
    std::vector<Owner> owners{
        {.path = "/r/apple", .bytes = 10, .device = 1, .sharedExtents = {{0, 10}}},
        {.path = "/r/Zed", .bytes = 12, .device = 1, .sharedExtents = {{5, 10}}},
        {.path = "/r/a/x", .bytes = 20, .device = 1, .sharedExtents = {{0, 20}}},
        {.path = "/r/a-b", .bytes = 6, .device = 1, .sharedExtents = {{18, 6}}},
        {.path = "/r/other", .bytes = 10, .device = 2, .sharedExtents = {{0, 10}}},
        {.path = "/r/link", .bytes = 7},
    };
    const std::map<std::string, int64_t> expected{{"/r/Zed", 0},    {"/r/a-b", 0},  {"/r/a/x", 12},
                                                  {"/r/apple", 10}, {"/r/link", 0}, {"/r/other", 0}};
    std::mt19937 shuffle(5);
    for (int round = 0; round < 24; ++round) {
        std::shuffle(owners.begin(), owners.end(), shuffle);
        settleSharedExtents(owners);
        std::map<std::string, int64_t> elsewhere;
        for (const Owner& owner : owners)
            elsewhere[owner.path] = owner.countedElsewhere;
        ASSERT_EQ(elsewhere, expected) << "round " << round;
    }
}

TEST(SharedExtentsInAScan, PartlyRewrittenAndRangeClonesCountEachByteOnce) {
    ScratchFolder scratch;
    const std::string root = scratch.path();
    FakeHost host;
    inject(host, root,
           {// A 64 MiB file and its clone whose middle 16 MiB were rewritten.
            {"images/disk.img", 64, {{1000 * kMiB, 64 * kMiB}}},
            {"images/disk.img.reflink", 64, {{1000 * kMiB, 24 * kMiB}, {1040 * kMiB, 24 * kMiB}}},
            // A 16 MiB source, 8 MiB of it cloned from 0 and 8 MiB from 4 MiB on, overlapping.
            {"ranges/src", 16, {{2000 * kMiB, 16 * kMiB}}},
            {"ranges/d1", 8, {{2000 * kMiB, 8 * kMiB}}},
            {"ranges/d2", 8, {{2004 * kMiB, 8 * kMiB}}}});
    const std::vector<ScanEvent> events =
        testing::readAll(DiskScanner(1, host).scan(root, nullptr, true, ""));
    ASSERT_EQ(testing::finishedCount(events), 1);
    const DiskScanResult& result = std::get<DiskScanResult>(events.back());
    expectConsistentTree(result.root);
    // Progress counted each shared byte once too, for whichever file the walk met first.
    ASSERT_FALSE(testing::progressOf(events).empty());
    EXPECT_EQ(testing::progressOf(events).back().bytesScanned, 96 * kMiB);
    EXPECT_EQ(nodeAt(result.root, "images/disk.img.reflink").allocatedSize(), 16 * kMiB);
    EXPECT_FALSE(nodeAt(result.root, "images/disk.img.reflink").isSharedElsewhere());
    EXPECT_EQ(nodeAt(result.root, "images/disk.img").allocatedSize(), 64 * kMiB);
    EXPECT_EQ(nodeAt(result.root, "images").allocatedSize(), 80 * kMiB);
    // In byte order d1, d2, src: each keeps what no path before it holds.
    EXPECT_EQ(nodeAt(result.root, "ranges/d1").allocatedSize(), 8 * kMiB);
    EXPECT_EQ(nodeAt(result.root, "ranges/d2").allocatedSize(), 4 * kMiB);
    EXPECT_EQ(nodeAt(result.root, "ranges/src").allocatedSize(), 4 * kMiB);
    EXPECT_EQ(nodeAt(result.root, "ranges").allocatedSize(), 16 * kMiB);
    EXPECT_EQ(result.root.allocatedSize(), 96 * kMiB);
    EXPECT_EQ(result.root.fileCount(), 5);
}

TEST(SharedExtentsInAScan, AHardLinkedFileThatIsAlsoClonedCountsOnce) {
    ScratchFolder scratch;
    const std::string root = scratch.path();
    FakeHost host;
    // An 8 MiB file with two links whose first half is cloned into a file of 8 MiB; and a
    // wholly cloned one with two links. Every link of an inode reports the same extents.
    inject(host, root,
           {{"a/linked", 8, {{300 * kMiB, 4 * kMiB}}},
            {"z/clone", 8, {{300 * kMiB, 4 * kMiB}}},
            {"b/whole", 8, {{400 * kMiB, 8 * kMiB}}},
            {"b/whole-clone", 8, {{400 * kMiB, 8 * kMiB}}}});
    std::filesystem::create_directories(root + "/c");
    std::filesystem::create_hard_link(root + "/a/linked", root + "/c/linked-too");
    std::filesystem::create_hard_link(root + "/b/whole", root + "/c/whole-too");
    host.blocks["linked-too"] = 8 * kBlocksPerMiB;
    host.extents["linked-too"] = host.extents["linked"];
    host.blocks["whole-too"] = 8 * kBlocksPerMiB;
    host.extents["whole-too"] = host.extents["whole"];

    const DiskScanResult result = scanOf(DiskScanner(200, host), root);
    expectConsistentTree(result.root);
    EXPECT_FALSE(nodeAt(result.root, "a/linked").isSharedElsewhere());
    EXPECT_EQ(nodeAt(result.root, "a/linked").allocatedSize(), 8 * kMiB);
    EXPECT_TRUE(nodeAt(result.root, "c/linked-too").isSharedElsewhere());
    EXPECT_EQ(nodeAt(result.root, "z/clone").allocatedSize(), 4 * kMiB);
    EXPECT_EQ(nodeAt(result.root, "b/whole").allocatedSize(), 8 * kMiB);
    EXPECT_TRUE(nodeAt(result.root, "b/whole-clone").isSharedElsewhere());
    EXPECT_TRUE(nodeAt(result.root, "c/whole-too").isSharedElsewhere());
    EXPECT_EQ(nodeAt(result.root, "c").allocatedSize(), 0);
    // 8 + 4 MiB of the first inode and its clone, 8 MiB of the second.
    EXPECT_EQ(result.root.allocatedSize(), 20 * kMiB);
    EXPECT_EQ(result.root.sharedBytesTotal(), 24 * kMiB);
}

TEST(SharedExtentsInAScan, TheCloneMetFirstNeedNotOwnItsBytes) {
    ScratchFolder scratch;
    const std::string root = scratch.path();
    FakeHost host;
    inject(host, root,
           {{"b/met-first", 8, {{500 * kMiB, 8 * kMiB}}}, {"a/deep/owner", 8, {{500 * kMiB, 8 * kMiB}}}});
    // A folder of small files beside "deep", so that a "deep" counted as empty would be folded.
    for (const char* name : {"x", "y", "z"})
        writeFile(root + "/a/" + name, 0);
    writeFile(root + "/a/own", 1 << 20);
    std::mutex lock;
    std::condition_variable sized;
    bool firstSized = false;
    host.onCall = [&](std::string_view call, const std::string& name) {
        if (call != "extents") return;
        std::unique_lock guard(lock);
        if (name == "met-first") {
            firstSized = true;
            sized.notify_all();
        } else if (name == "owner") {
            // Bounded so that a pool of one thread cannot hang here.
            sized.wait_for(guard, std::chrono::seconds(30), [&] { return firstSized; });
        }
    };
    const DiskScanResult result = scanOf(DiskScanner(200, host), root);
    ASSERT_TRUE(firstSized);
    expectConsistentTree(result.root);
    EXPECT_FALSE(nodeAt(result.root, "a/deep/owner").isSharedElsewhere());
    EXPECT_TRUE(nodeAt(result.root, "b/met-first").isSharedElsewhere());
    // The owner's folder stays a node of its own, not part of "a"'s small items.
    EXPECT_EQ(nodeAt(result.root, "a/deep").allocatedSize(), 8 * kMiB);
    EXPECT_EQ(nodeAt(result.root, "b").allocatedSize(), 0);
}

TEST(SharedExtentsInAScan, RepeatedScansGiveEveryFolderTheSameTotal) {
    ScratchFolder scratch;
    const std::string root = scratch.path();
    FakeHost host;
    // Clones of one extent spread over many folders, each walked apart, so walkers race for them.
    std::vector<Injected> files;
    for (int i = 0; i < 24; ++i) {
        const std::string folder = "f" + std::to_string(i % 8) + "/g" + std::to_string(i);
        files.push_back({folder + "/clone" + std::to_string(i), 8, {{(600 + 2 * (i % 5)) * kMiB, 8 * kMiB}}});
    }
    inject(host, root, files);
    std::optional<std::map<std::string, NodeFields>> first;
    for (int scan = 0; scan < 20; ++scan) {
        const DiskScanResult result = scanOf(DiskScanner(200, host), root);
        std::map<std::string, NodeFields> nodes = testing::fieldsByPath(result.root);
        if (!first) {
            first = std::move(nodes);
            // The five extents overlap in steps of 2 MiB: 16 MiB from 600 MiB on.
            EXPECT_EQ(result.root.allocatedSize(), 16 * kMiB);
            continue;
        }
        ASSERT_EQ(nodes, *first) << "scan " << scan + 1 << " moved bytes between folders";
    }
}

// Removing clones: the promise leaves out the ranges another file still holds, and the tree
// left, where those ranges pass to the next path holding them, is what a fresh scan shows.
TEST(SharedExtentsAfterARemoval, RangesAnotherFileHoldsArePromisedNothingAndPassToIt) {
    // orig's 8 MiB: its second half is shared with copy, its first quarter with part.
    const std::vector<Injected> files{{"a/orig", 8, {{300 * kMiB, 8 * kMiB}}},
                                      {"b/copy", 8, {{304 * kMiB, 4 * kMiB}}},
                                      {"b/part", 8, {{300 * kMiB, 2 * kMiB}}},
                                      {"c/alone", 1, {}}};
    // Which item goes, and what removing it gives back.
    const std::vector<std::pair<std::string, int64_t>> removals{
        {"a", 2 * kMiB}, {"a/orig", 2 * kMiB}, {"b", 10 * kMiB}, {"b/copy", 4 * kMiB}, {"c", 1 * kMiB}};
    for (const auto& [item, freed] : removals) {
        SCOPED_TRACE(item);
        ScratchFolder scratch;
        const std::string root = scratch.path();
        FakeHost host;
        inject(host, root, files);
        const DiskScanResult scanned = scanOf(DiskScanner(200, host), root);
        ASSERT_EQ(scanned.root.allocatedSize(), 19 * kMiB);

        const FileNode node = nodeAt(scanned.root, item);
        const std::vector<LinkedFile> within = linkedFilesWithin(node, scanned.linkedFiles);
        EXPECT_EQ(bytesFreedByRemoving(node, within), freed);
        std::vector<OwnerChange> changes;
        (void)linkedFilesAfterRemoving(within, std::vector<std::string>{node.path()}, changes);
        const std::optional<FileNode> left = scanned.root.removing(PathSet{node.path()});
        ASSERT_TRUE(left);
        const FileNode after = withOwnerChanges(*left, changes);

        std::filesystem::remove_all(root + "/" + item);
        for (const Injected& file : files)
            if (!std::filesystem::exists(root + "/" + file.path))
                host.extents.erase(std::filesystem::path(file.path).filename());
        const DiskScanResult fresh = scanOf(DiskScanner(200, host), root);
        EXPECT_EQ(after.allocatedSize(), 19 * kMiB - freed);
        // Folders that held a removed item have a new date on disk, which no tree rebuilt
        // without a scan can know.
        testing::expectSameNodes(after, fresh.root, std::numeric_limits<double>::infinity());
    }
}

// Removing the owning name of a hard-linked file that is also cloned: the file stays on disk,
// so nothing is promised; its other name takes what no path sorting before it holds.
TEST(SharedExtentsAfterARemoval, ALinkedCloneKeepsItsBytesUnderTheNameLeft) {
    ScratchFolder scratch;
    const std::string root = scratch.path();
    FakeHost host;
    inject(host, root,
           {{"a/orig", 8, {{300 * kMiB, 8 * kMiB}}},
            {"b/copy", 8, {{304 * kMiB, 4 * kMiB}}},
            {"b/part", 8, {{300 * kMiB, 2 * kMiB}}}});
    std::filesystem::create_directories(root + "/d");
    std::filesystem::create_hard_link(root + "/a/orig", root + "/d/orig-too");
    host.blocks["orig-too"] = 8 * kBlocksPerMiB;
    host.extents["orig-too"] = host.extents["orig"];
    const DiskScanResult scanned = scanOf(DiskScanner(200, host), root);
    ASSERT_EQ(scanned.root.allocatedSize(), 18 * kMiB);

    const FileNode node = nodeAt(scanned.root, "a");
    const std::vector<LinkedFile> within = linkedFilesWithin(node, scanned.linkedFiles);
    EXPECT_EQ(bytesFreedByRemoving(node, within), 0);
    std::vector<OwnerChange> changes;
    (void)linkedFilesAfterRemoving(within, std::vector<std::string>{node.path()}, changes);
    const FileNode after = withOwnerChanges(scanned.root.removing(PathSet{node.path()}).value(), changes);

    std::filesystem::remove_all(root + "/a");
    host.extents.erase("orig");
    const DiskScanResult fresh = scanOf(DiskScanner(200, host), root);
    // b sorts before d now: copy and part count their whole 8 MiB, orig-too the 2 MiB left.
    EXPECT_EQ(nodeAt(fresh.root, "d/orig-too").allocatedSize(), 2 * kMiB);
    testing::expectSameNodes(after, fresh.root, std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace quillmere
