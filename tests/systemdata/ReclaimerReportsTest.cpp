// What the Reclaimer reports beyond moved and failed: the true reason a mount point stays, how
// much of a System Data row moved, and which moves rested on name and inode number alone.
#include "systemdata/ReclaimerTestSupport.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

using platform::TrashError;
using testing::exists;
using testing::failuresOf;
using testing::ReclaimFixture;

std::string mountSentence(const std::string& mountPoint) {
    return "another file system is mounted here, at “" + mountPoint + "” — nothing of it was moved";
}

// A mount point is kept for what is mounted there, and says so: as a scanned item, and as a
// child of a System Data folder, whose row then tells how many of its items moved and stayed.
// A mount point the policy protects for itself ("/usr") keeps the policy's reason.
TEST(ReclaimerReports, AMountPointIsRefusedWithItsOwnSentence) {
    ReclaimFixture f;
    testing::makeFolder(f / "disk");
    testing::writeFile(f / "cache/one", 10);
    testing::writeFile(f / "cache/two", 10);
    testing::makeFolder(f / "cache/card");
    ProtectionRoots roots = f.roots();
    roots.mountPoints = {"/", "/usr", f / "disk", f / "cache/card"};
    const SystemDataReclaimEntry caches{.id = "user-caches",
                                        .name = "User caches",
                                        .sizeBytes = 30,
                                        .action = SystemDataReclaimAction::directoryContents(f / "cache")};

    const Reclaimer::Outcome outcome =
        f.reclaimer(roots).reclaim({testing::folder(f / "disk", {}), testing::folder("/usr", {})}, {caches});
    EXPECT_EQ(failuresOf(outcome), (std::vector<std::pair<std::string, std::string>>{
                                       {f / "disk", mountSentence(f / "disk")},
                                       {"/usr", "protected — Quillmere will never remove this"}}));
    ASSERT_EQ(outcome.systemDataFailures.size(), 1u);
    EXPECT_EQ(outcome.systemDataFailures[0].reason, "card: " + mountSentence(f / "cache/card"));
    EXPECT_EQ(outcome.systemDataFailures[0].movedCount, 2u);
    EXPECT_EQ(outcome.systemDataFailures[0].stayedCount, 1u);
    EXPECT_EQ(outcome.systemDataRemovedPaths, (std::set<std::string>{f / "cache/one", f / "cache/two"}));
    EXPECT_TRUE(exists(f / "disk") && exists(f / "cache/card"));
}

// On a disk that keeps neither birth times nor file handles (a look that hides both plays it),
// a moved folder could only be told from another made in its place by its name and inode
// number, and the outcome says so; where the look has a birth time it says nothing.
TEST(ReclaimerReports, AMoveCheckedOnlyByNameAndInodeNumberIsReported) {
    ReclaimFixture f;
    platform::TrashSettings settings{
        .dataHome = f / "data",
        .uid = ::geteuid(),
        .mounts = [] { return platform::readMountTable(platform::MountHost::system()); },
        .now = [] { return std::time_t{1700000000}; }};
    settings.lookAt = [](int folderFd,
                         const std::string& name) -> std::expected<platform::ItemIdentity, TrashError> {
        std::expected<platform::ItemFacts, TrashError> facts = platform::factsAt(folderFd, name);
        if (!facts) return std::unexpected(facts.error());
        facts->bornAt.reset();
        facts->handle.clear();
        return platform::identityFrom(*facts);
    };
    settings.lookAtMoved = settings.lookAt;
    f.files = std::make_shared<testing::InjectedFileOperations>(settings);
    f.files->alterPin = [](platform::ItemPin& pin) {
        pin.item.bornAt.reset();
        pin.item.handle.clear();
    };
    testing::writeFile(f / "folder/inside", 10);
    const Reclaimer::Outcome outcome = f.reclaimer().reclaim({testing::folder(f / "folder", {})}, {});
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures[0].reason;
    EXPECT_EQ(outcome.looselyChecked, (std::vector<Reclaimer::LooselyChecked>{{"folder", 1, true}}));

    ReclaimFixture g;
    testing::writeFile(g / "plain", 10);
    EXPECT_TRUE(g.reclaimer().reclaim({testing::file(g / "plain", 10)}, {}).looselyChecked.empty());
}

} // namespace
} // namespace quillmere
