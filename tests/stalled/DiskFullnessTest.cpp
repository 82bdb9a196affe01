// How full a real ext4 disk is, with the 5 % of blocks mkfs keeps for the administrator, as the
// volume list and the picker count it, set against df on the same mount.
#include "scan/ScannableVolume.hpp"
#include "scan/VolumeFullness.hpp"
#include "support/DfFigures.hpp"
#include "support/HelperProcess.hpp"
#include "support/StalledMount.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace quillmere::testing {
namespace {

TEST(DiskFullness, AnExt4DiskWithItsReserveReadsAsDfReadsIt) {
    TemporaryFolder folder;
    const std::string mountPoint = folder.path() + "/disk";
    std::filesystem::create_directories(mountPoint);
    std::string reason;
    const auto mount = StalledMount::make(mountPoint, reason, StalledMount::AsDisk::yes);
    if (!mount) GTEST_SKIP() << reason;
    // Nothing writes to the disk meanwhile: one look of each is enough.
    const std::optional<ScannableVolume> volume = ScannableVolume::volume(mountPoint);
    const std::optional<DfFigures> df = dfOf(mountPoint);
    ASSERT_TRUE(volume) << "the disk is not listed";
    ASSERT_TRUE(df) << "df cannot describe the disk";
    const VolumeFullness fullness = volumeFullness(*volume);
    // A reserve exists: what a user may write is less than what is not in use.
    ASSERT_LT(fullness.freeBytes, volume->totalCapacityBytes - fullness.usedBytes);
    EXPECT_EQ(fullness.usedBytes, df->used);
    EXPECT_EQ(fullness.freeBytes, df->available);
    EXPECT_EQ(fullness.percent(), df->percent);
    EXPECT_EQ(shownCapacity(*volume), df->used + df->available);
}

} // namespace
} // namespace quillmere::testing
