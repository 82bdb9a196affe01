// A category probe whose disk stops answering part-way: the report comes back with that row
// saying so and every other row measured, while the probe is still waiting.
#include "SystemDataTestSupport.hpp"
#include "support/Gate.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace quillmere {
namespace {

namespace text = systemdata_text;
using namespace std::chrono_literals;

const SystemDataCategory& row(const SystemDataReport& report, const std::string& id) {
    const auto found = std::ranges::find(report.categories, id, &SystemDataCategory::id);
    EXPECT_NE(found, report.categories.end()) << id;
    return *found;
}

TEST(SilentProbe, ARowWhoseDiskStopsAnsweringSaysSoAndTheOthersAreMeasured) {
    testing::ProbeFixture fixture;
    const SystemDataLocations locations = fixture.locations();
    testing::writeFile(locations.userCaches + "/a", 4096);
    testing::writeFile(locations.userCaches + "/stuck", 4096);
    testing::writeFile(locations.derivedData + "/Build/out.o", 8192);
    // The cache's "stuck" never answers a look until the gate opens, as a file on a file system
    // whose server went away. The host lives as long as any probe's services still hold it: the
    // stuck probe goes on after the report, on its own.
    auto gate = std::make_shared<testing::Gate>();
    auto host = std::make_shared<testing::FakeHost>();
    host->onStat = [gate](const std::string& name) {
        if (name == "stuck") gate->pass();
    };
    SystemDataProbeServices services = fixture.services();
    services.host = host.get();
    services.formatDate = [host, format = services.formatDate](Date date) { return format(date); };
    const SystemDataProbe probe(locations, services);

    // Given a minute to come back; should it wait for the stuck probe, the gate opens then
    // and the test fails instead of hanging.
    std::atomic<bool> returned = false;
    std::jthread watchdog([&, gate](std::stop_token stop) {
        for (int i = 0; i < 6000 && !stop.stop_requested() && !returned; ++i)
            std::this_thread::sleep_for(10ms);
        gate->open();
    });
    const SystemDataReport report =
        probe.probe(std::nullopt, int64_t{1} << 30, std::nullopt, {}, ScanCoverage::complete, 3s);
    returned = true;
    const bool stuckAllAlong = gate->waiting() == 1;
    watchdog.request_stop();
    watchdog.join();

    EXPECT_TRUE(stuckAllAlong) << "the report waited for the probe that did not answer";
    const SystemDataCategory& caches = row(report, systemdata_ids::userCaches);
    EXPECT_EQ(caches.explanation, text::notResponding());
    EXPECT_EQ(caches.sizeBytes, 0);
    EXPECT_FALSE(caches.measured) << "an unknown size would show as Zero KB";
    EXPECT_TRUE(row(report, systemdata_ids::derivedData).measured);
    EXPECT_FALSE(caches.isReclaimable);
    EXPECT_FALSE(caches.reclaimAction);
    EXPECT_EQ(caches.mechanism,
              "measurement abandoned after 3 seconds without an answer from the file system");
    const SystemDataCategory& derived = row(report, systemdata_ids::derivedData);
    EXPECT_EQ(derived.sizeBytes, testing::allocatedBytes(locations.derivedData + "/Build/out.o"));
    EXPECT_TRUE(derived.isReclaimable);
    EXPECT_EQ(report.categories.size(), 9u);
}

} // namespace
} // namespace quillmere
