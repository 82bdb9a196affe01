// Removals on FUSE disks, which keep no birth time this computer stamped and hand a removed
// item's inode number to the next item made: there the disk's file handle tells them apart.
#include "platform/SafePath.hpp"
#include "platform/Trash.hpp"
#include "platform/TrashTestSupport.hpp"
#include "scan/FileNode.hpp"
#include "scan/ScanTestSupport.hpp"
#include "scan/TreeBuilders.hpp"
#include "support/StalledMount.hpp"
#include "systemdata/Reclaimer.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillmere::platform {
namespace {

using testing::exists;
using testing::fileText;
using testing::ScratchFolder;

constexpr int kTries = 20;

// What became of `kTries` removals of an item confirmed, then deleted and made again under
// its name (with its folder, when `folderToo`) before the removal ran.
struct MadeAgain {
    int moved = 0;
    int refusedAsChanged = 0;
    int sameInode = 0;
};

MadeAgain removeItemsMadeAgain(const Trash& trash, const std::string& folder, bool folderToo) {
    MadeAgain result;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        testing::writeFile(folder + "/item", 10);
        const std::expected<ItemPin, TrashError> pin = pinItem(folder + "/item");
        EXPECT_TRUE(pin) << "the confirmation could not look at the item";
        if (!pin) return result;
        std::filesystem::remove_all(folderToo ? folder : folder + "/item");
        testing::writeFile(folder + "/item", 20);
        if (identityOf(folder + "/item").value().inode == pin->item.inode) ++result.sameInode;
        const auto moved = trash.moveToTrash(folder, "item", *pin);
        if (moved)
            ++result.moved;
        else if (moved.error().kind == TrashError::Kind::changed)
            ++result.refusedAsChanged;
        EXPECT_EQ(fileText(folder + "/item"), std::string(moved ? 0 : 20, 'q')) << "attempt " << attempt;
        std::filesystem::remove_all(folder + "/item");
    }
    return result;
}

// The disk's own items: a confirmed item moves, and one made again after the confirmation
// (and, on bindfs, a folder made again with it) stays where it is, every time.
void expectMadeAgainRefused(const std::string& mountPoint, const std::string& dataHome, bool folderToo) {
    const Trash trash(testing::trashSettings(dataHome, testing::liveMounts()));
    const std::string folder = mountPoint + "/parent";
    testing::makeFolder(folder);
    const ItemIdentity looked = identityOf(folder).value();
    EXPECT_FALSE(looked.bornAt) << "this disk's birth times were taken for this computer's";
    EXPECT_FALSE(looked.handle.empty()) << "the disk gave no file handle";

    const std::string files = mountPoint + "/.Trash-" + std::to_string(::geteuid()) + "/files";
    const auto inTrash = [&] {
        if (!exists(files)) return 0l;
        return long(
            std::distance(std::filesystem::directory_iterator(files), std::filesystem::directory_iterator()));
    };
    const long before = inTrash();
    testing::writeFile(folder + "/kept", 10);
    const ItemPin kept = pinItem(folder + "/kept").value();
    ASSERT_TRUE(trash.moveToTrash(folder, "kept", kept)) << "an unchanged item did not move";

    const MadeAgain result = removeItemsMadeAgain(trash, folder, folderToo);
    EXPECT_EQ(result.moved, 0) << "items made again went to the Trash (" << result.sameInode
                               << " of them under the confirmed one's inode number)";
    EXPECT_EQ(result.refusedAsChanged, kTries);
    EXPECT_EQ(inTrash(), before + 1) << "only the unchanged item went to the Trash";
}

TEST(RemovalOnFuse, AnItemMadeAgainOnFuse2fsIsRefused) {
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    testing::makeFolder(root + "/disk");
    std::string reason;
    const auto mount = testing::StalledMount::make(root + "/disk", reason);
    if (!mount) GTEST_SKIP() << reason;
    expectMadeAgainRefused(root + "/disk", root + "/data", false);
}

TEST(RemovalOnFuse, AnItemMadeAgainOnBindfsIsRefusedAlsoWithItsFolder) {
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    testing::makeFolder(root + "/source");
    testing::makeFolder(root + "/shown");
    std::string reason;
    const auto mount = testing::StalledMount::bindfs(root + "/source", root + "/shown", reason);
    if (!mount) GTEST_SKIP() << reason;
    expectMadeAgainRefused(root + "/shown", root + "/data", false);
    expectMadeAgainRefused(root + "/shown", root + "/data", true);
}

// The whole removal, as the confirmation sheet runs it: pinned when confirmed, run after the
// item was made again, it reports the change and moves nothing.
TEST(RemovalOnFuse, TheRemovalOfAConfirmedItemMadeAgainReportsTheChange) {
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    testing::makeFolder(root + "/source");
    testing::makeFolder(root + "/shown");
    std::string reason;
    const auto mount = testing::StalledMount::bindfs(root + "/source", root + "/shown", reason);
    if (!mount) GTEST_SKIP() << reason;
    const Reclaimer reclaimer(ReclaimerServices{
        .availableBytes = [](const std::string&) { return std::optional<int64_t>(0); },
        .runningExecutables = [] { return std::vector<std::string>{}; },
        .files = std::make_shared<TrashFileOperations>(
            testing::trashSettings(root + "/data", testing::liveMounts())),
        .protection = std::make_shared<const ProtectedLocations>(ProtectionRoots{.home = root + "/home"},
                                                                 [](const std::string&) { return false; })});
    testing::writeFile(root + "/shown/item", 10);
    const FileNode node = testing::file(root + "/shown/item", 10);
    const ReclaimPins pins = reclaimer.pin({node}, {});
    std::filesystem::remove(root + "/shown/item");
    testing::writeFile(root + "/shown/item", 20);
    const Reclaimer::Outcome outcome = reclaimer.reclaim({node}, {}, &pins);
    EXPECT_TRUE(outcome.succeeded.empty());
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].reason, "it changed since you confirmed — it was left where it is");
    EXPECT_EQ(fileText(root + "/shown/item"), std::string(20, 'q'));
    EXPECT_TRUE(outcome.looselyChecked.empty()) << "the disk gave a handle";
}

} // namespace
} // namespace quillmere::platform
