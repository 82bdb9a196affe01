// Removing some names of a hard-linked file: what the sheet promises, what the removal reports
// as promised, and the tree it leaves, against a fresh scan of what is left on disk.
#include "reclaim/SheetContent.hpp"
#include "reclaim/SheetFlow.hpp"
#include "scan/LinkedFiles.hpp"
#include "systemdata/ReclaimerTestSupport.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

namespace quillmere {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Folders that held a removed item have a new modification time on disk, which no tree
// rebuilt without a scan can know: dates are not compared.
constexpr double kAnyDate = std::numeric_limits<double>::infinity();

class LinkedRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.capacity.script["*"] = {100, 100};
        writeFile(tree + "/other/data.bin", 1 << 20);
    }

    DiskScanResult scan() const {
        std::optional<DiskScanResult> result = DiskScanner().scanToEnd(tree, true, "/nonexistent-home");
        EXPECT_TRUE(result);
        return result ? std::move(*result) : DiskScanResult{};
    }

    // The node at `path` of `scanned` as the window asks for its removal.
    static ReclaimTarget targetAt(const DiskScanResult& scanned, const std::string& path) {
        const std::optional<FileNode> node = scanned.root.find(path);
        EXPECT_TRUE(node) << path;
        const FileNode found = node.value_or(FileNode());
        return ReclaimTarget::node(found, std::nullopt, linkedFilesWithin(found, scanned.linkedFiles));
    }

    // Promises `promised`, moves the item to the Trash and leaves the tree a fresh scan gives.
    void expectRemoval(const DiskScanResult& scanned, const std::string& path, int64_t promised) {
        SCOPED_TRACE(path);
        const ReclaimTarget target = targetAt(scanned, path);
        EXPECT_EQ(sheetContent(target).reclaimableBytes, promised);
        const Reclaimer::Outcome outcome = runReclaim(fixture.reclaimer(), reclaimerInput(target));
        ASSERT_EQ(outcome.succeeded.size(), 1u);
        EXPECT_EQ(outcome.promisedBytes, promised);
        const std::optional<FileNode> after = rootAfterRemoval(target, scanned.root, outcome);
        ASSERT_TRUE(after);
        expectSameNodes(*after, scan().root, kAnyDate);
    }

    ReclaimFixture fixture;
    std::string tree = fixture / "tree";
};

// The folder owning a 10 MiB file whose other link lives elsewhere: only the folder's own
// file comes back, and the link left takes the bytes. The Trash keeps a name of the file
// too, so a fresh scan sees the one name left in the tree owning it. Each folder holds a file
// of its own, so that none is folded away with the other small items.
TEST_F(LinkedRemoval, TheFolderOwningOneOfTwoLinksPromisesOnlyItsOwnBytesAndTheOtherTakesThem) {
    writeFile(tree + "/a/big.bin", 10 << 20);
    writeFile(tree + "/a/own.bin", 64 * 1024);
    writeFile(tree + "/z/own.bin", 64 * 1024);
    fs::create_hard_link(tree + "/a/big.bin", tree + "/z/big.bin");
    const DiskScanResult scanned = scan();
    ASSERT_FALSE(scanned.root.find(tree + "/a/big.bin")->isSharedElsewhere());
    EXPECT_EQ(sheetContent(targetAt(scanned, tree + "/a/big.bin")).reclaimableBytes, 0);
    expectRemoval(scanned, tree + "/a", allocatedBytes(tree + "/a/own.bin"));
    EXPECT_FALSE(scan().root.find(tree + "/z/big.bin")->isSharedElsewhere());
}

// Either name of the file on its own: nothing comes back, and the name left owns the bytes.
TEST_F(LinkedRemoval, OneOfTwoLinksPromisesNothingWhicheverOwnsTheBytes) {
    writeFile(tree + "/a/big.bin", 10 << 20);
    writeFile(tree + "/a/own.bin", 64 * 1024);
    writeFile(tree + "/z/own.bin", 64 * 1024);
    fs::create_hard_link(tree + "/a/big.bin", tree + "/z/big.bin");
    expectRemoval(scan(), tree + "/z/big.bin", 0);
    writeFile(tree + "/m/big.bin", 10 << 20);
    writeFile(tree + "/m/own.bin", 64 * 1024);
    writeFile(tree + "/n/own.bin", 64 * 1024);
    fs::create_hard_link(tree + "/m/big.bin", tree + "/n/big.bin");
    expectRemoval(scan(), tree + "/m/big.bin", 0);
}

// A name outside the scanned tree keeps the bytes on disk whatever goes inside it.
TEST_F(LinkedRemoval, ANameOutsideTheScannedTreeKeepsTheBytes) {
    writeFile(tree + "/a/big.bin", 10 << 20);
    writeFile(tree + "/a/own.bin", 64 * 1024);
    fs::create_hard_link(tree + "/a/big.bin", fixture / "elsewhere.bin");
    expectRemoval(scan(), tree + "/a", allocatedBytes(tree + "/a/own.bin"));
}

// Every name inside what goes: the bytes come back once. A name inside that does not own
// them, its owner outside, brings nothing.
TEST_F(LinkedRemoval, AFolderHoldingEveryNamePromisesTheBytesOnce) {
    writeFile(tree + "/both/x/big.bin", 10 << 20);
    writeFile(tree + "/both/y/own.bin", 64 * 1024);
    fs::create_hard_link(tree + "/both/x/big.bin", tree + "/both/y/big.bin");
    writeFile(tree + "/b/owner.bin", 1 << 20);
    writeFile(tree + "/c/own.bin", 64 * 1024);
    fs::create_hard_link(tree + "/b/owner.bin", tree + "/c/shared.bin");
    const DiskScanResult scanned = scan();
    EXPECT_EQ(sheetContent(targetAt(scanned, tree + "/c")).reclaimableBytes,
              allocatedBytes(tree + "/c/own.bin"));
    expectRemoval(scanned, tree + "/both",
                  allocatedBytes(tree + "/both/x/big.bin") + allocatedBytes(tree + "/both/y/own.bin"));
}

// A file whose bytes count under another path (a clone of extents counted before, or a link)
// promises nothing, also without knowing the tree's links (a saved scan).
TEST(LinkedRemovalWithoutLinks, AFileCountedElsewherePromisesNothing) {
    const FileNode clone("copy", "/r/copy", false, false, 8 << 20, true, false, 0, false, 0, 1, 8 << 20,
                         std::nullopt, {});
    EXPECT_EQ(sheetContent(ReclaimTarget::node(clone)).reclaimableBytes, 0);
    EXPECT_EQ(reclaimerInput(ReclaimTarget::node(clone)).promisedBytes, 0);
}

} // namespace
} // namespace quillmere
