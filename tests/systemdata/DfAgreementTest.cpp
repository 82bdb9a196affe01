// The figures the window shows of how full a disk is, set against df's on this machine's own disk.
#include "scan/VolumeFullness.hpp"
#include "systemdata/CommandRunner.hpp"
#include "systemdata/SystemDataProbe.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace quillmere {
namespace {

struct DfFigures {
    int64_t used = 0;
    int64_t available = 0;
    int percent = 0;
    bool operator==(const DfFigures&) const = default;
};

std::optional<std::string> dfProgram() {
    for (const char* candidate : {"/usr/bin/df", "/bin/df"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return std::nullopt;
}

// df's used, available and Use% of the disk holding `path`, from one look of its own.
std::optional<DfFigures> dfOf(const std::string& path) {
    const auto program = dfProgram();
    if (!program) return std::nullopt;
    const CommandResult run = runCommand(*program, {"-B1", "--output=used,avail,pcent", path}, 10);
    if (run.exitCode != 0) return std::nullopt;
    std::istringstream lines(run.output);
    std::string header;
    std::getline(lines, header);
    DfFigures figures;
    std::string percent;
    if (!(lines >> figures.used >> figures.available >> percent) || percent.empty() || percent.back() != '%')
        return std::nullopt;
    percent.pop_back();
    figures.percent = std::stoi(percent);
    return figures;
}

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
