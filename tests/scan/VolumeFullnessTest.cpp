#include "scan/VolumeFullness.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace quillmere {
namespace {

ScannableVolume volumeWith(int64_t total, int64_t used, int64_t available) {
    return ScannableVolume{.url = "/media/disk",
                           .name = "Disk",
                           .totalCapacityBytes = total,
                           .availableCapacityBytes = available,
                           .usedCapacityBytes = used};
}

// An ext4 disk of 100 blocks keeps 5 for the administrator: with 50 free, 45 are free to a
// user. df prints 50 used, 45 available and 53 % (50 ÷ 95, rounded up), and so do we; the
// free figure and the capacity beside it make the same 53 %.
TEST(VolumeFullnessTest, AReserveForTheAdministratorIsNeitherUsedNorFree) {
    const int64_t block = 4096;
    const ScannableVolume volume = volumeWith(100 * block, 50 * block, 45 * block);
    const VolumeFullness fullness = volumeFullness(volume);
    EXPECT_EQ(fullness.usedBytes, 50 * block);
    EXPECT_EQ(fullness.freeBytes, 45 * block);
    EXPECT_EQ(fullness.capacityBytes, 95 * block);
    EXPECT_EQ(fullness.percent(), 53);
    EXPECT_DOUBLE_EQ(fullness.fraction(), 50.0 / 95.0);
    EXPECT_EQ(shownCapacity(volume), 95 * block);
    // The text's own two figures give the percentage back.
    const double fromText =
        100.0 * double(fullness.capacityBytes - fullness.freeBytes) / double(fullness.capacityBytes);
    EXPECT_EQ(static_cast<int>(std::ceil(fromText)), fullness.percent());
}

TEST(VolumeFullnessTest, ThePercentageRoundsUpAsDfDoes) {
    EXPECT_EQ(volumeFullness(25, 75).percent(), 25);  // exact: no rounding
    EXPECT_EQ(volumeFullness(1, 999).percent(), 1);   // anything on it shows
    EXPECT_EQ(volumeFullness(999, 1).percent(), 100); // 99.9 % reads 100 %, as in df
    EXPECT_EQ(volumeFullness(251, 749).percent(), 26);
    EXPECT_EQ(volumeFullness(0, 1000).percent(), 0);
    EXPECT_EQ(volumeFullness(1000, 0).percent(), 100);
    EXPECT_DOUBLE_EQ(volumeFullness(999, 1).fraction(), 0.999); // the ring is drawn exactly
}

TEST(VolumeFullnessTest, EmptyNegativeAndHugeFiguresStayInRange) {
    // The stand-in for a startup disk that did not answer: nothing known, its total shown.
    const ScannableVolume fallback = volumeWith(0, 0, 0);
    EXPECT_EQ(volumeFullness(fallback).percent(), 0);
    EXPECT_EQ(volumeFullness(fallback).fraction(), 0);
    EXPECT_EQ(shownCapacity(volumeWith(500, 0, 0)), 500);

    EXPECT_EQ(volumeFullness(-5, 10), (VolumeFullness{0, 10, 10}));
    EXPECT_EQ(volumeFullness(10, -5).percent(), 100);

    // Past what used × 100 holds: still df's rounding, never above 100 %.
    const int64_t big = std::numeric_limits<int64_t>::max() / 4;
    EXPECT_EQ(volumeFullness(big, big).percent(), 50);
    EXPECT_EQ(volumeFullness(big * 3, big).percent(), 75);
    const int64_t max = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(volumeFullness(max, max).capacityBytes, max);
    EXPECT_LE(volumeFullness(max, max).percent(), 100);
}

} // namespace
} // namespace quillmere
