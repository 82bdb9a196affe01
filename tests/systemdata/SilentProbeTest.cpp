// A category probe whose disk stops answering part-way: the report comes back with that row
// saying so and every other row measured, while the probe is still waiting.
#include "SystemDataTestSupport.hpp"
#include "support/Gate.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <ranges>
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

// A probe over `fixture` whose look at any file named "stuck" waits until `gate` opens, as a
// file on a file system whose server went away does. The host lives as long as any probe's
// services still hold it: the stuck probe goes on after the report, on its own.
SystemDataProbe probeStuckAt(testing::ProbeFixture& fixture, const std::shared_ptr<testing::Gate>& gate) {
    auto host = std::make_shared<testing::FakeHost>();
    host->onStat = [gate](const std::string& name) {
        if (name == "stuck") gate->pass();
    };
    SystemDataProbeServices services = fixture.services();
    services.host = host.get();
    services.formatDate = [host, format = services.formatDate](Date date) { return format(date); };
    return SystemDataProbe(fixture.locations(), services);
}

TEST(SilentProbe, ARowWhoseDiskStopsAnsweringSaysSoAndTheOthersAreMeasured) {
    testing::ProbeFixture fixture;
    const SystemDataLocations locations = fixture.locations();
    testing::writeFile(locations.userCaches + "/a", 4096);
    testing::writeFile(locations.userCaches + "/stuck", 4096);
    testing::writeFile(locations.derivedData + "/Build/out.o", 8192);
    auto gate = std::make_shared<testing::Gate>();
    const SystemDataProbe probe = probeStuckAt(fixture, gate);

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

TEST(SilentProbe, TheOtherRowsAreHandedOnWhileOneProbeIsStillWaiting) {
    testing::ProbeFixture fixture;
    const SystemDataLocations locations = fixture.locations();
    testing::writeFile(locations.userCaches + "/stuck", 4096);
    testing::writeFile(locations.derivedData + "/Build/out.o", 8192);
    auto gate = std::make_shared<testing::Gate>();
    const SystemDataProbe probe = probeStuckAt(fixture, gate);

    // The caches' probe waits at the gate, far inside its bound of an hour, until the other rows
    // have been handed on; only then, once it is seen waiting there, does the gate open. Should
    // they be held back, the watchdog opens it after a minute and the test fails instead of
    // hanging.
    std::vector<SystemDataReport> handed;
    std::atomic<bool> othersHanded = false;
    std::atomic<bool> returned = false;
    const auto othersIn = [](const SystemDataReport& report) {
        return std::ranges::all_of(report.categories | std::views::take(8),
                                   [](const SystemDataCategory& row) {
                                       return row.id == systemdata_ids::userCaches || row.measured;
                                   });
    };
    std::jthread watchdog([&, gate](std::stop_token stop) {
        for (int i = 0; i < 6000 && !stop.stop_requested() && !returned; ++i) {
            if (othersHanded && gate->waiting() == 1) break;
            std::this_thread::sleep_for(10ms);
        }
        gate->open();
    });
    const SystemDataReport report =
        probe.probe(std::nullopt, int64_t{1} << 30, std::nullopt, {}, ScanCoverage::complete, 1h,
                    [&](const SystemDataReport& partial) {
                        handed.push_back(partial);
                        if (othersIn(partial) && !row(partial, systemdata_ids::userCaches).measured)
                            othersHanded = true;
                    });
    returned = true;
    watchdog.request_stop();
    watchdog.join();

    const auto whileStuck = std::ranges::find_if(handed, [&](const SystemDataReport& partial) {
        return othersIn(partial) && !row(partial, systemdata_ids::userCaches).measured;
    });
    ASSERT_NE(whileStuck, handed.end()) << "the other rows waited for the probe that did not answer";
    const SystemDataCategory& caches = row(*whileStuck, systemdata_ids::userCaches);
    EXPECT_FALSE(caches.measured);
    EXPECT_EQ(caches.explanation, text::beingMeasured());
    EXPECT_FALSE(caches.isReclaimable);
    EXPECT_EQ(row(*whileStuck, systemdata_ids::derivedData).sizeBytes,
              testing::allocatedBytes(locations.derivedData + "/Build/out.o"));
    // What is derived from every row waits for all of them, rather than counting the missing row as
    // space nobody can name.
    ASSERT_EQ(whileStuck->categories.size(), 9u);
    EXPECT_EQ(whileStuck->categories.back().explanation, text::beingMeasured());
    EXPECT_FALSE(whileStuck->remainder.measured);
    EXPECT_EQ(whileStuck->remainder.explanation, text::beingMeasured());
    EXPECT_EQ(whileStuck->volumeUsedBytes, int64_t{1} << 30);

    // The finished report is as it always was, the late row measured.
    EXPECT_TRUE(row(report, systemdata_ids::userCaches).measured);
    EXPECT_TRUE(report.remainder.measured);
    EXPECT_EQ(report.categories.size(), 9u);
}

} // namespace
} // namespace quillmere
