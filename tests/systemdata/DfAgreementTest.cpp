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

    // The listed volume and the probe read what df reads. The disk may change between two
    // looks (other programs write to it), so the figures are compared only between two df
    // looks that agree, a bounded number of times.
    const SystemDataProbe probe(SystemDataLocations{.volume = "/"}, SystemDataProbeServices::system());
    for (int attempt = 0; attempt < 20; ++attempt) {
        const auto before = dfOf("/");
        const ScannableVolume volume = ScannableVolume::startupVolume();
        const auto probedUsed = probe.volumeUsedBytes();
        const auto after = dfOf("/");
        if (!before || before != after) continue;
        if (volume.totalCapacityBytes < 1) GTEST_SKIP() << "/ is not listed as a disk here";
        const VolumeFullness fullness = volumeFullness(volume);
        EXPECT_EQ(fullness.usedBytes, before->used);
        EXPECT_EQ(fullness.freeBytes, before->available);
        EXPECT_EQ(fullness.percent(), before->percent);
        ASSERT_TRUE(probedUsed.has_value());
        EXPECT_EQ(*probedUsed, before->used);
        return;
    }
    GTEST_SKIP() << "the disk kept changing between two looks";
}

} // namespace
} // namespace quillmere
