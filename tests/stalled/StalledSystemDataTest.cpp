// System Data beside a real FUSE mount whose daemon was stopped, inside the home folder's cache
// (as a network share mounted there): the probe comes back with every row measured, the
// cache's own files counted and the mount left alone.
#include "platform/Mounts.hpp"
#include "support/StalledMountTest.hpp"
#include "systemdata/SystemDataProbe.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;

class StalledSystemData : public StalledMountTest {
protected:
    StalledSystemData() : StalledMountTest("home/.cache/stalled") {}
};

int64_t allocatedBytes(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_blocks) * 512 : -1;
}

TEST_F(StalledSystemData, EveryRowIsMeasuredAndTheMountInTheCacheIsLeftAlone) {
    const std::string home = folder.path() + "/home";
    std::ofstream(home + "/.cache/thumbnail") << std::string(10000, 't');
    const SystemDataLocations locations = SystemDataLocations::make(
        folder.path(), home, [](const char*) { return std::optional<std::string>(); },
        platform::mountTable(platform::MountHost::system()), [](const std::string&) { return false; });
    ASSERT_EQ(locations.userCaches, home + "/.cache");
    const SystemDataProbe probe(locations, SystemDataProbeServices::system());
    mount->stall();

    SystemDataReport report;
    EXPECT_TRUE(returnsWhileStalled(*mount, [&] {
        report = probe.probe(std::nullopt, std::nullopt, std::nullopt, {});
    })) << "the probe waited on the stopped mount";
    ASSERT_EQ(report.categories.size(), 9u);
    for (const SystemDataCategory& category : report.categories)
        EXPECT_NE(category.explanation, systemdata_text::notResponding()) << category.id;
    const auto caches = std::ranges::find(report.categories, std::string(systemdata_ids::userCaches),
                                          &SystemDataCategory::id);
    ASSERT_NE(caches, report.categories.end());
    EXPECT_EQ(caches->sizeBytes, allocatedBytes(home + "/.cache/thumbnail"));
    EXPECT_TRUE(mount->isStalled());
}

} // namespace
} // namespace quillmere::testing
