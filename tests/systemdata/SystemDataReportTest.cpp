#include "SystemDataTestSupport.hpp"
#include "support/Eventually.hpp"
#include "systemdata/SystemDataRun.hpp"
#include "systemdata/SystemDataSlices.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <condition_variable>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>

namespace quillmere {
namespace {

namespace text = systemdata_text;

SystemDataCategory category(const std::string& id, int64_t size, int64_t denied = 0) {
    SystemDataCategory c;
    c.id = id;
    c.name = id;
    c.sizeBytes = size;
    c.deniedBytesEstimate = denied;
    return c;
}

std::vector<SystemDataCategory> eight(std::vector<int64_t> sizes, std::vector<int64_t> denied = {}) {
    std::vector<SystemDataCategory> out;
    for (size_t i = 0; i < 8; ++i)
        out.push_back(category("c" + std::to_string(i), i < sizes.size() ? sizes[i] : 0,
                               i < denied.size() ? denied[i] : 0));
    return out;
}

TEST(SystemDataReportTest, WithoutAScanTheNamedSumIsAttributedAndTheRemainderIsProvisional) {
    const SystemDataReport report =
        SystemDataProbe::assemble(eight({100, 200}, {0, 0, 50}), std::nullopt, 1000);
    ASSERT_EQ(report.categories.size(), 9u);
    EXPECT_EQ(report.categories[8].id, "denied-by-permissions");
    EXPECT_EQ(report.categories[8].sizeBytes, 50);
    EXPECT_EQ(report.remainder.id, "cant-be-attributed");
    EXPECT_EQ(report.remainder.sizeBytes, 1000 - 300 - 50);
    EXPECT_EQ(report.remainder.explanation, text::remainderExplanation(ScanCoverage::none));
    EXPECT_EQ(report.remainder.mechanism, text::remainderMechanism(ScanCoverage::none));
    EXPECT_TRUE(report.remainder.explanation.starts_with("Provisional:"));
    EXPECT_EQ(report.volumeUsedBytes, 1000);
    EXPECT_EQ(report.totalBytes(), 1000);
}

TEST(SystemDataReportTest, TheLargerOfScanTotalAndNamedSumIsAttributed) {
    // A scan total below the named sum: the named sum counts.
    EXPECT_EQ(SystemDataProbe::assemble(eight({500}), 100, 1000).remainder.sizeBytes, 500);
    const SystemDataReport report = SystemDataProbe::assemble(eight({500}), 800, 1000);
    EXPECT_EQ(report.remainder.sizeBytes, 200);
    EXPECT_EQ(report.remainder.explanation, text::remainderExplanation(ScanCoverage::complete));
    EXPECT_EQ(report.remainder.mechanism, text::remainderMechanism(ScanCoverage::complete));
}

// A saved scan may claim sizes no disk holds: the sums stop at the largest figure instead of
// wrapping around to a negative one, so nothing reads as free space.
TEST(SystemDataReportTest, AbsurdSizesHoldEverySumAtItsLimit) {
    constexpr int64_t kHalf = std::numeric_limits<int64_t>::max() / 2 + 1;
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    SystemDataReport report =
        SystemDataProbe::assemble(eight({kHalf, kHalf}, {kHalf, kHalf}), std::nullopt, 1000);
    EXPECT_EQ(report.remainder.sizeBytes, 0);
    EXPECT_EQ(report.categories[8].sizeBytes, 0);
    EXPECT_EQ(report.totalBytes(), 1000);
    for (SystemDataCategory& category : report.categories)
        category.isReclaimable = true;
    EXPECT_EQ(reclaimableBytes(report), kMost);
    EXPECT_EQ(totalSize(report.categories), kMost);
}

TEST(SystemDataReportTest, DeniedTakesAtMostTheUnexplainedBytes) {
    // Used below the attributed bytes: both derived rows are 0 whatever the estimates.
    SystemDataReport report = SystemDataProbe::assemble(eight({500}, {0, 300}), 900, 800);
    EXPECT_EQ(report.categories[8].sizeBytes, 0);
    EXPECT_EQ(report.categories[8].explanation, "Nothing was denied by a permission error this run.");
    EXPECT_EQ(report.remainder.sizeBytes, 0);
    // Estimates larger than the unexplained bytes: the denied row takes them all.
    report = SystemDataProbe::assemble(eight({500}, {0, 300}), 900, 1000);
    EXPECT_EQ(report.categories[8].sizeBytes, 100);
    EXPECT_EQ(report.categories[8].explanation, text::deniedExplanation(1, false));
    EXPECT_EQ(report.remainder.sizeBytes, 0);
    // The derived rows carry no estimate of their own.
    int64_t estimates = 0;
    for (const SystemDataCategory& c : report.categories)
        estimates += c.deniedBytesEstimate;
    EXPECT_EQ(estimates, 300);
    EXPECT_EQ(report.remainder.deniedBytesEstimate, 0);
    EXPECT_FALSE(report.categories[8].isReclaimable);
    EXPECT_FALSE(report.remainder.isReclaimable);
    EXPECT_FALSE(report.remainder.reclaimAction.has_value());
}

TEST(SystemDataReportTest, TheProbeCountsTheScansFoldersAndBlamesOnlyDeniedPaths) {
    testing::ProbeFixture fixture;
    const SystemDataProbe probe(fixture.locations(), fixture.services());
    const FolderPath root = FolderPath::root("/");
    DiskScanResult scan{
        FileNode::folder(root, "/", std::nullopt,
                         {FileNode::under(root, "f", NodeFields{.allocatedSize = 600, .fileCount = 1})}),
        {}};
    scan.folderBytes = 300;
    const auto reportFor = [&](const DiskScanResult& result) {
        const SystemDataProbeInput input =
            probeInputFor(result, "/", [](const std::string&) { return std::optional<uint64_t>(1); });
        return probe.probe(input.scanTotalBytes, 1000, input.scanRoot, input.deniedPaths, input.coverage);
    };
    // Nothing denied: the folders' blocks are accounted for and the rest is unattributed.
    SystemDataReport report = reportFor(scan);
    EXPECT_EQ(report.categories[8].sizeBytes, 0);
    EXPECT_EQ(report.remainder.sizeBytes, 100);
    // A denied path: everything unaccounted is behind it.
    scan.deniedPaths = {DeniedPath{"/secret", "/", 8}};
    report = reportFor(scan);
    EXPECT_EQ(report.categories[8].sizeBytes, 100);
    EXPECT_EQ(report.categories[8].sizeBytes, bytesHiddenByPermissions(scan, 1000));
    EXPECT_EQ(report.categories[8].explanation, text::deniedExplanation(100, true));
    EXPECT_EQ(report.remainder.sizeBytes, 0);
    EXPECT_EQ(report.remainder.name, "Can't be attributed");
    EXPECT_NE(report.remainder.explanation.find("genuinely couldn't see or size"), std::string::npos);
    // A stopped scan claims only the denied path's own blocks, and what it never reached is
    // not scanned yet: never space this process couldn't see.
    scan.isComplete = false;
    report = reportFor(scan);
    EXPECT_EQ(report.categories[8].sizeBytes, 8);
    EXPECT_EQ(report.remainder.sizeBytes, 92);
    EXPECT_EQ(report.remainder.id, "cant-be-attributed");
    EXPECT_EQ(report.remainder.name, "Not scanned yet");
    EXPECT_EQ(report.remainder.explanation, text::remainderExplanation(ScanCoverage::stopped));
    EXPECT_EQ(report.remainder.explanation.find("couldn't see or size:"), std::string::npos);
    EXPECT_EQ(report.remainder.mechanism, text::remainderMechanism(ScanCoverage::stopped));
    // Nothing denied, stopped: the same.
    scan.deniedPaths.clear();
    report = reportFor(scan);
    EXPECT_EQ(report.categories[8].sizeBytes, 0);
    EXPECT_EQ(report.remainder.sizeBytes, 100);
    EXPECT_EQ(report.remainder.name, "Not scanned yet");
}

// The words follow the figures the report was given: a scan total means a scan that ran (to
// its end or stopped), none means no scan of this disk (none at all, or one of another disk).
TEST(SystemDataReportTest, TheRemainderIsWordedByWhatTheScanCovered) {
    const auto remainder = [](std::optional<int64_t> total, ScanCoverage coverage) {
        return SystemDataProbe::assemble(eight({100}), total, 1000, std::nullopt, coverage).remainder;
    };
    EXPECT_EQ(remainder(500, ScanCoverage::complete).explanation,
              text::remainderExplanation(ScanCoverage::complete));
    EXPECT_EQ(remainder(500, ScanCoverage::stopped).name, "Not scanned yet");
    EXPECT_EQ(remainder(500, ScanCoverage::none).explanation,
              text::remainderExplanation(ScanCoverage::complete));
    EXPECT_EQ(remainder(500, ScanCoverage::otherDisk).name, "Can't be attributed");
    EXPECT_EQ(remainder(std::nullopt, ScanCoverage::stopped).explanation,
              text::remainderExplanation(ScanCoverage::none));
    const SystemDataCategory other = remainder(std::nullopt, ScanCoverage::otherDisk);
    EXPECT_EQ(other.name, "Can't be attributed");
    EXPECT_EQ(other.explanation, text::remainderExplanation(ScanCoverage::otherDisk));
    EXPECT_TRUE(other.explanation.starts_with("Provisional: the last scan was of another disk"));
    EXPECT_EQ(other.mechanism, text::remainderMechanism(ScanCoverage::none));
    EXPECT_EQ(other.sizeBytes, 900);
    // The report carries what the scan covered, for the screen's sentences about its slices.
    EXPECT_EQ(
        SystemDataProbe::assemble(eight({100}), 500, 1000, std::nullopt, ScanCoverage::stopped).coverage,
        ScanCoverage::stopped);
    EXPECT_EQ(
        SystemDataProbe::assemble(eight({100}), std::nullopt, 1000, std::nullopt, ScanCoverage::complete)
            .coverage,
        ScanCoverage::none);
}

TEST(SystemDataReportTest, TheTotalIsCappedAtTheUsedBytes) {
    SystemDataReport report = SystemDataProbe::assemble(eight({700, 700}), std::nullopt, 1000);
    EXPECT_EQ(report.totalBytes(), 1000);
    // Capacity unreadable: used 0 makes the total 0 while the categories keep their sizes.
    report = SystemDataProbe::assemble(eight({700, 700}, {5}), std::nullopt, 0);
    EXPECT_EQ(report.totalBytes(), 0);
    EXPECT_EQ(report.categories[0].sizeBytes, 700);
    EXPECT_EQ(report.categories[8].sizeBytes, 0);
}

TEST(SystemDataReportTest, ConcurrentProbesComeBackInTableOrderAndAFailingOneKeepsItsRow) {
    // Each probe waits until all eight have started, which they only can side by side, then
    // they end in reverse table order, so the order of the result is the table's own.
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    int lastEnded = 8;
    bool gaveUp = false;
    std::vector<SystemDataProbe::ProbeTask> table;
    for (int i = 0; i < 8; ++i)
        table.push_back({"id" + std::to_string(i), "name", [&, i] {
                             std::unique_lock guard(lock);
                             ++started;
                             changed.notify_all();
                             const auto arrived = [&] { return started == 8 || gaveUp; };
                             if (!changed.wait_for(guard, testing::kEventuallyLimit, arrived)) gaveUp = true;
                             changed.wait_for(guard, testing::kEventuallyLimit,
                                              [&] { return lastEnded == i + 1 || gaveUp; });
                             lastEnded = i;
                             changed.notify_all();
                             if (i == 5) throw std::bad_alloc();
                             return category("c" + std::to_string(i), i);
                         }});
    const std::vector<SystemDataCategory> result = SystemDataProbe::runConcurrently(table);
    EXPECT_FALSE(gaveUp) << "the probes did not run side by side";
    ASSERT_EQ(result.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(result[i].id, i == 5 ? "id5" : "c" + std::to_string(i));
    EXPECT_EQ(result[5].explanation, text::probeFailed());
    EXPECT_FALSE(result[5].isReclaimable);
}

TEST(SystemDataReportTest, UsedBytesCountReservedBlocksAsFreeAndAGivenFigureSkipsTheCapacityRead) {
    testing::ProbeFixture fixture;
    SystemDataProbeServices services = fixture.services();
    int reads = 0;
    services.statVfs = [&](const char*, struct statvfs* info) {
        ++reads;
        *info = {};
        info->f_frsize = 4096;
        info->f_blocks = 1000;
        info->f_bfree = 300;  // free, reserved blocks included
        info->f_bavail = 250; // what an ordinary user may use
        return 0;
    };
    const SystemDataProbe probe(fixture.locations(), services);
    EXPECT_EQ(probe.volumeUsedBytes(), 700 * 4096);
    reads = 0;
    EXPECT_EQ(probe.probe(std::nullopt, 12345, std::nullopt, {}).volumeUsedBytes, 12345);
    EXPECT_EQ(reads, 0);

    services.statVfs = [](const char*, struct statvfs*) { return -1; };
    const SystemDataProbe failing(fixture.locations(), services);
    EXPECT_EQ(failing.volumeUsedBytes(), std::unexpected(SystemDataProbeError::volumeCapacityUnavailable));
    const SystemDataReport report = failing.probe(5, std::nullopt, std::nullopt, {});
    EXPECT_EQ(report.volumeUsedBytes, 0);
    EXPECT_EQ(report.totalBytes(), 0);
    ASSERT_EQ(report.categories.size(), 9u);
    const std::vector<std::string> ids{"apfs-local-snapshots", "time-machine-local-backups",
                                       "ios-device-backups",   "xcode-derived-data",
                                       "user-caches",          "system-caches",
                                       "mail-downloads",       "cached-icloud-content",
                                       "denied-by-permissions"};
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(report.categories[i].id, ids[i]);
}

TEST(SystemDataRunTest, AnotherVolumesScanIsNotHandedToTheProbe) {
    const FolderPath root = FolderPath::root("/media/stick");
    DiskScanResult scan{
        FileNode::folder(root, "stick", std::nullopt,
                         {FileNode::under(root, "a", NodeFields{.allocatedSize = 700, .fileCount = 1})}),
        {DeniedPath{"/media/stick/x", "/media/stick", 4096}},
        4096,
        1.0};
    const auto devices = [](uint64_t stick) {
        return [stick](const std::string& path) -> std::optional<uint64_t> {
            if (path == "/media/stick") return stick;
            if (path == "/") return 1;
            return std::nullopt;
        };
    };
    SystemDataProbeInput input = probeInputFor(scan, "/", devices(2));
    EXPECT_FALSE(input.scanTotalBytes);
    EXPECT_FALSE(input.scanRoot);
    EXPECT_TRUE(input.deniedPaths.empty());
    EXPECT_EQ(input.coverage, ScanCoverage::otherDisk);
    input = probeInputFor(scan, "/", devices(1));
    EXPECT_EQ(input.scanTotalBytes, 700);
    ASSERT_TRUE(input.scanRoot);
    EXPECT_EQ(input.deniedPaths.size(), 1u);
    EXPECT_EQ(input.coverage, ScanCoverage::complete);
    scan.isComplete = false;
    EXPECT_EQ(probeInputFor(scan, "/", devices(1)).coverage, ScanCoverage::stopped);
    // A path that cannot be examined is not this disk either.
    EXPECT_EQ(probeInputFor(scan, "/", [](const std::string&) { return std::optional<uint64_t>(); }).coverage,
              ScanCoverage::otherDisk);
}

// The report names the disk it describes, and the other disk only when the scan was of that one.
TEST(SystemDataRunTest, TheReportNamesItsDiskAndTheOtherDiskScanned) {
    std::vector<std::string> asked;
    const SystemDataDiskNames names{[] { return std::string("Debian GNU/Linux"); },
                                    [&](const std::string& path) {
                                        asked.push_back(path);
                                        return std::string("Stick");
                                    }};
    SystemDataReport report;
    nameDisks(report, ScanCoverage::otherDisk, "/media/stick", names);
    EXPECT_EQ(report.volumeName, "Debian GNU/Linux");
    EXPECT_EQ(report.scannedVolumeName, "Stick");
    EXPECT_EQ(asked, std::vector<std::string>{"/media/stick"});
    for (const ScanCoverage coverage : {ScanCoverage::none, ScanCoverage::stopped, ScanCoverage::complete}) {
        SystemDataReport own;
        nameDisks(own, coverage, "/", names);
        EXPECT_EQ(own.volumeName, "Debian GNU/Linux");
        EXPECT_FALSE(own.scannedVolumeName);
    }
    EXPECT_EQ(asked.size(), 1u);
}

} // namespace
} // namespace quillmere
