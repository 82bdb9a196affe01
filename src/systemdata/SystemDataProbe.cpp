#include "systemdata/SystemDataProbe.hpp"

#include "base/Saturating.hpp"
#include "platform/Thread.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ranges>

namespace quillmere {

namespace text = systemdata_text;

SystemDataProbe::SystemDataProbe(SystemDataLocations locations, SystemDataProbeServices services)
    : locations_(std::move(locations)), services_(std::move(services)) {
    if (!services_.host) services_.host = &platform::ScanHost::system();
}

FolderSize SystemDataProbe::directorySize(const std::string& folder, const std::optional<FileNode>& scanRoot,
                                          const std::vector<DeniedPath>& deniedPaths) const {
    return quillmere::directorySize(folder, scanRoot, deniedPaths, *services_.host);
}

std::expected<int64_t, SystemDataProbeError> SystemDataProbe::volumeUsedBytes() const {
    struct statvfs info {};
    if (!services_.statVfs || services_.statVfs(locations_.volume.c_str(), &info) != 0 || info.f_frsize == 0)
        return std::unexpected(SystemDataProbeError::volumeCapacityUnavailable);
    const auto used = static_cast<int64_t>(info.f_blocks - std::min(info.f_bfree, info.f_blocks));
    return used * static_cast<int64_t>(info.f_frsize);
}

namespace {

// The row of a probe that failed inside, or stopped getting answers: empty and not offered.
SystemDataCategory unmeasured(const SystemDataProbe::ProbeTask& probe, bool answered,
                              std::chrono::milliseconds silence) {
    SystemDataCategory row;
    row.id = probe.id;
    row.name = probe.name;
    row.measured = false;
    row.explanation = answered ? text::probeFailed() : text::notResponding();
    row.reclaimabilityReason = answered ? std::string(text::nothingToReclaim) : text::notRespondingReason();
    if (!answered) row.mechanism = text::notRespondingMechanism(silence);
    return row;
}

// The row of a probe still going.
SystemDataCategory beingMeasured(std::string id, std::string name) {
    SystemDataCategory row;
    row.id = std::move(id);
    row.name = std::move(name);
    row.measured = false;
    row.explanation = text::beingMeasured();
    row.reclaimabilityReason = text::beingMeasuredReason();
    return row;
}

} // namespace

std::vector<SystemDataCategory> SystemDataProbe::runConcurrently(const std::vector<ProbeTask>& probes,
                                                                 std::chrono::milliseconds silence,
                                                                 const RowsProgress& progress) {
    // Shared with the probes' threads, which may outlive this call when a probe stopped answering.
    struct Run {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::optional<SystemDataCategory>> slots;
        std::vector<bool> done;
    };
    auto run = std::make_shared<Run>();
    run->slots.resize(probes.size());
    run->done.resize(probes.size(), false);
    const auto runOne = [](const std::shared_ptr<Run>& shared, size_t i, const CategoryProbe& probe) {
        std::optional<SystemDataCategory> category;
        try {
            category = probe();
        } catch (...) {
        }
        std::lock_guard guard(shared->lock);
        shared->slots[i] = std::move(category);
        shared->done[i] = true;
        shared->changed.notify_all();
    };
    for (size_t i = 0; i < probes.size(); ++i) {
        const bool started = platform::startDetachedThread(
            [run, i, probe = probes[i].run, runOne] { runOne(run, i, probe); }, 1024 * 1024);
        if (!started) runOne(run, i, probes[i].run); // no thread to be had: run it here
    }

    // Each counted probe's last answer and when it was seen to change.
    using Clock = std::chrono::steady_clock;
    std::vector<uint64_t> lastCount(probes.size(), 0);
    std::vector<Clock::time_point> lastChange(probes.size(), Clock::now());
    std::vector<bool> silent(probes.size(), false);
    const auto rows = [&] {
        std::vector<SystemDataCategory> categories;
        categories.reserve(probes.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            if (run->done[i] && run->slots[i])
                categories.push_back(*run->slots[i]);
            else if (run->done[i] || silent[i])
                categories.push_back(unmeasured(probes[i], run->done[i], silence));
            else
                categories.push_back(beingMeasured(probes[i].id, probes[i].name));
        }
        return categories;
    };
    size_t settledShown = 0;
    std::unique_lock guard(run->lock);
    for (;;) {
        const auto now = Clock::now();
        bool waiting = false;
        auto wake = Clock::time_point::max();
        for (size_t i = 0; i < probes.size(); ++i) {
            if (run->done[i] || silent[i]) continue;
            if (!probes[i].answers) {
                waiting = true;
                continue;
            }
            const uint64_t count = probes[i].answers->load(std::memory_order_relaxed);
            if (count != lastCount[i]) {
                lastCount[i] = count;
                lastChange[i] = now;
            } else if (now - lastChange[i] >= silence) {
                silent[i] = true;
                continue;
            }
            waiting = true;
            wake = std::min(wake, lastChange[i] + silence);
        }
        if (!waiting) break;
        const auto settled = static_cast<size_t>(std::ranges::count_if(
            std::views::iota(size_t{0}, probes.size()), [&](size_t i) { return run->done[i] || silent[i]; }));
        if (progress && settled != settledShown) {
            settledShown = settled;
            std::vector<SystemDataCategory> partial = rows();
            // A slow receiver holds no probe back from handing in its row.
            guard.unlock();
            try {
                progress(partial);
            } catch (...) {
            }
            guard.lock();
            continue; // rows may have settled meanwhile
        }
        const auto doneCount = std::ranges::count(run->done, true);
        const auto anotherEnds = [&] { return std::ranges::count(run->done, true) != doneCount; };
        if (wake == Clock::time_point::max())
            run->changed.wait(guard, anotherEnds);
        else
            run->changed.wait_until(guard, wake, anotherEnds);
    }

    return rows();
}

SystemDataReport SystemDataProbe::inProgress(std::vector<SystemDataCategory> rows, int64_t usedBytes,
                                             ScanCoverage coverage) {
    rows.push_back(beingMeasured(systemdata_ids::denied, text::deniedName()));
    return {.volumeUsedBytes = usedBytes,
            .categories = std::move(rows),
            .remainder = beingMeasured(systemdata_ids::remainder, text::remainderName(coverage)),
            .coverage = coverage};
}

SystemDataReport SystemDataProbe::assemble(std::vector<SystemDataCategory> probed,
                                           std::optional<int64_t> scanTotalBytes, int64_t usedBytes,
                                           std::optional<int64_t> scanHiddenBytes, ScanCoverage coverage) {
    int64_t named = 0;
    int64_t deniedSum = 0;
    for (const SystemDataCategory& category : probed) {
        named = saturatingAdd(named, category.sizeBytes);
        deniedSum = saturatingAdd(deniedSum, category.deniedBytesEstimate);
    }
    const int64_t attributed = scanTotalBytes ? std::max(*scanTotalBytes, named) : named;
    const int64_t unexplained = std::max<int64_t>(usedBytes - attributed, 0);
    const int64_t denied = std::min(unexplained, scanHiddenBytes.value_or(deniedSum));
    // A coverage that contradicts the figures given is read from the figures.
    if (scanTotalBytes)
        coverage = coverage == ScanCoverage::stopped ? ScanCoverage::stopped : ScanCoverage::complete;
    else
        coverage = coverage == ScanCoverage::otherDisk ? ScanCoverage::otherDisk : ScanCoverage::none;

    SystemDataCategory deniedRow{systemdata_ids::denied,
                                 text::deniedName(),
                                 denied,
                                 text::deniedExplanation(denied, scanHiddenBytes.has_value()),
                                 false,
                                 text::deniedReason(),
                                 text::deniedMechanism(scanHiddenBytes.has_value()),
                                 std::nullopt,
                                 0};
    probed.push_back(std::move(deniedRow));
    SystemDataCategory remainder{systemdata_ids::remainder,
                                 text::remainderName(coverage),
                                 unexplained - denied,
                                 text::remainderExplanation(coverage),
                                 false,
                                 text::remainderReason(),
                                 text::remainderMechanism(coverage),
                                 std::nullopt,
                                 0};
    return {.volumeUsedBytes = usedBytes,
            .categories = std::move(probed),
            .remainder = std::move(remainder),
            .coverage = coverage};
}

SystemDataReport SystemDataProbe::probe(std::optional<int64_t> scanTotalBytes,
                                        std::optional<int64_t> volumeUsedBytesArgument,
                                        const std::optional<FileNode>& scanRoot,
                                        const std::vector<DeniedPath>& deniedPaths, ScanCoverage coverage,
                                        std::chrono::milliseconds silence,
                                        const ReportProgress& progress) const {
    // A probe that stops getting answers is left to end on its own, after this returns: each
    // owns a copy of the probe, of the scan's tree and denied list, and a host that counts its
    // answers.
    struct Inputs {
        std::optional<FileNode> root;
        std::vector<DeniedPath> denied;
    };
    const auto inputs = std::make_shared<const Inputs>(Inputs{scanRoot, deniedPaths});
    using Measure = SystemDataCategory (*)(const SystemDataProbe&, const Inputs&);
    const auto task = [&](std::string id, std::string name, Measure measure) {
        auto answers = std::make_shared<std::atomic<uint64_t>>(0);
        auto host = std::make_shared<AnsweringScanHost>(*services_.host, answers);
        SystemDataProbeServices services = answeringServices(services_, answers);
        services.host = host.get();
        auto own = std::make_shared<const SystemDataProbe>(locations_, std::move(services));
        return ProbeTask{std::move(id), std::move(name),
                         [own, host, inputs, measure] { return measure(*own, *inputs); }, std::move(answers)};
    };
    const std::vector<ProbeTask> table{
        task(systemdata_ids::localSnapshots, text::localSnapshotsName(),
             [](const SystemDataProbe& p, const Inputs&) { return p.localSnapshotsCategory(); }),
        task(systemdata_ids::timeMachine, text::backupsName(),
             [](const SystemDataProbe& p, const Inputs& in) {
                 return p.timeMachineBackupsCategory(in.root, in.denied);
             }),
        task(systemdata_ids::deviceBackups, text::deviceBackupsName(),
             [](const SystemDataProbe& p, const Inputs& in) {
                 return p.deviceBackupsCategory(in.root, in.denied);
             }),
        task(systemdata_ids::derivedData, text::derivedDataName(),
             [](const SystemDataProbe& p, const Inputs& in) {
                 return p.derivedDataCategory(in.root, in.denied);
             }),
        task(systemdata_ids::userCaches, text::userCachesName(),
             [](const SystemDataProbe& p, const Inputs& in) {
                 return p.userCachesCategory(in.root, in.denied);
             }),
        task(systemdata_ids::systemCaches, text::systemCachesName(),
             [](const SystemDataProbe& p, const Inputs& in) {
                 return p.systemCachesCategory(in.root, in.denied);
             }),
        task(systemdata_ids::mailDownloads, text::mailName(),
             [](const SystemDataProbe& p, const Inputs& in) {
                 return p.mailDownloadsCategory(in.root, in.denied);
             }),
        task(systemdata_ids::cloudContent, text::cloudName(),
             [](const SystemDataProbe& p, const Inputs&) { return p.cachedICloudContentCategory(); }),
    };
    int64_t used = 0;
    if (volumeUsedBytesArgument)
        used = *volumeUsedBytesArgument;
    else if (const auto read = volumeUsedBytes())
        used = *read;
    // The coverage as the finished report will word it.
    const ScanCoverage shownCoverage =
        scanTotalBytes ? (coverage == ScanCoverage::stopped ? ScanCoverage::stopped : ScanCoverage::complete)
                       : (coverage == ScanCoverage::otherDisk ? ScanCoverage::otherDisk : ScanCoverage::none);
    RowsProgress rows;
    if (progress)
        rows = [&](const std::vector<SystemDataCategory>& partial) {
            progress(inProgress(partial, used, shownCoverage));
        };
    std::vector<SystemDataCategory> probed = runConcurrently(table, silence, rows);
    std::optional<int64_t> hidden;
    if (scanTotalBytes)
        hidden =
            bytesHiddenByPermissions(used, *scanTotalBytes, deniedPaths, coverage != ScanCoverage::stopped);
    return assemble(std::move(probed), scanTotalBytes, used, hidden, coverage);
}

std::vector<std::string> trimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace quillmere
