// The figures the window shows of how full a disk is, set against df's on this machine's own disk.
#include "scan/VolumeFullness.hpp"
#include "support/DfFigures.hpp"
#include "systemdata/SystemDataProbe.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace quillmere {
namespace {

using testing::DfFigures;
using testing::dfOf;

TEST(DfAgreementTest, ThisMachinesDiskReadsAsDfReadsIt) {
    const std::optional<DfFigures> df = dfOf("/");
    if (!df) GTEST_SKIP() << "df cannot describe / here";
    // df's own two figures give its percentage back through our rounding.
    EXPECT_EQ(volumeFullness(df->used, df->available).percent(), df->percent);

    // The listed volume and the probe read what df reads. Other programs write to the disk
    // between any two looks, even two df looks that agree, so the bytes are compared within what
    // such writes move; counting the administrator's reserve as free, or the whole disk as the
    // capacity, would be off by gigabytes. The rounding is checked exactly above and on a disk
    // nothing writes to (DiskFullness).
    constexpr int64_t kWritesMeanwhile = int64_t{256} << 20;
    const SystemDataProbe probe(SystemDataLocations{.volume = "/"}, SystemDataProbeServices::system());
    const ScannableVolume volume = ScannableVolume::startupVolume();
    const auto probedUsed = probe.volumeUsedBytes();
    const auto after = dfOf("/");
    ASSERT_TRUE(after) << "df cannot describe / a second time";
    if (volume.totalCapacityBytes < 1) GTEST_SKIP() << "/ is not listed as a disk here";
    const VolumeFullness fullness = volumeFullness(volume);
    EXPECT_NEAR(fullness.usedBytes, after->used, kWritesMeanwhile);
    EXPECT_NEAR(fullness.freeBytes, after->available, kWritesMeanwhile);
    EXPECT_NEAR(fullness.percent(), after->percent, 1);
    ASSERT_TRUE(probedUsed.has_value());
    EXPECT_NEAR(*probedUsed, after->used, kWritesMeanwhile);
}

} // namespace
} // namespace quillmere
