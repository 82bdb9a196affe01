/*
 * Runs the System Data probe on the startup volume after a disk scan and hands it only the scan
 * facts that describe that volume. deviceOfPath reads a path's device within the file-system time
 * limit. probeInputFor compares the scanned root's device with the probed volume's, and nameDisks
 * records the disk names. probeStartupVolume computes the input, names the disks once in a scratch
 * report, and stamps those names onto every partial report and the final one.
 */
#include "systemdata/SystemDataRun.hpp"

#include "base/PathText.hpp"
#include "platform/Bounded.hpp"
#include "platform/HostSystem.hpp"
#include "scan/ScannableVolume.hpp"
#include "systemdata/SystemDataProbe.hpp"

#include <sys/stat.h>

namespace quillmere {

std::optional<uint64_t> deviceOfPath(const std::string& path) {
    // The scanned folder may lie on a disk that has stopped answering since: then it cannot be
    // examined, and the probe runs as without a scan rather than never.
    return platform::callWithin<std::optional<uint64_t>>(platform::kFileSystemAnswerLimit,
                                                         [path]() -> std::optional<uint64_t> {
                                                             // Zero-initialised, and read only after stat
                                                             // succeeds; st_dev is widened to uint64_t so devices
                                                             // compare as plain numbers.
                                                             struct stat info {};
                                                             if (::stat(path.c_str(), &info) != 0)
                                                                 return std::nullopt;
                                                             return static_cast<uint64_t>(info.st_dev);
                                                         })
        .value_or(std::nullopt);
}

SystemDataProbeInput
probeInputFor(const DiskScanResult& scan, const std::string& volume,
              const std::function<std::optional<uint64_t>(const std::string&)>& deviceOf) {
    // The root and the volume are each examined once; either may come back empty if stat fails or
    // the limit passes.
    const auto scanned = deviceOf(scan.root.path());
    const auto probed = deviceOf(volume);
    // An unknown device on either side counts as another disk, so a scan that cannot be placed
    // never feeds this volume's figures. The designated initializer leaves the totals and root
    // empty and the denied paths empty.
    if (!scanned || !probed || *scanned != *probed) return {.coverage = ScanCoverage::otherDisk};
    // Field order follows SystemDataProbeInput: total, tree, denied paths, coverage. An unfinished
    // scan gives `stopped`, not `complete`.
    return {accountedBytes(scan), scan.root, scan.deniedPaths,
            scan.isComplete ? ScanCoverage::complete : ScanCoverage::stopped};
}

void nameDisks(SystemDataReport& report, ScanCoverage coverage, const std::string& scannedPath,
               const SystemDataDiskNames& names) {
    // An empty name function leaves the field as it was (empty string, or no scanned name).
    if (names.probedVolume) report.volumeName = names.probedVolume();
    if (coverage == ScanCoverage::otherDisk && names.scannedVolume)
        report.scannedVolumeName = names.scannedVolume(scannedPath);
}

SystemDataReport probeStartupVolume(const DiskScanResult& scan, const SystemDataProgress& progress) {
    const std::string volume = "/";
    const std::string home = platform::homeDirectory();
    const SystemDataProbeInput input = probeInputFor(scan, volume, deviceOfPath);
    const SystemDataProbe probe(SystemDataLocations::system(volume, home), SystemDataProbeServices::system());
    // Named once, before the rows come in, so every report on the way says which disk it shows.
    SystemDataReport names;
    // When ScannableVolume cannot resolve the scanned path, its last component stands in as the
    // disk name.
    nameDisks(names, input.coverage, scan.root.path(),
              {[] { return ScannableVolume::startupVolume().name; },
               [](const std::string& path) {
                   const std::optional<ScannableVolume> volume = ScannableVolume::volume(path);
                   return volume ? volume->name : std::string(lastPathComponent(path));
               }});
    // Takes the report by value and overwrites only the two name fields, so the probe's reports
    // need not carry names themselves.
    const auto named = [&](SystemDataReport report) {
        report.volumeName = names.volumeName;
        report.scannedVolumeName = names.scannedVolumeName;
        return report;
    };
    SystemDataProbe::ReportProgress partial;
    // Captures `progress` and `names` by reference, so `partial` must not outlive this call. With
    // no `progress` it stays empty.
    if (progress) partial = [&](const SystemDataReport& report) { progress(named(report)); };
    return named(probe.probe(input.scanTotalBytes, std::nullopt, input.scanRoot, input.deniedPaths,
                             input.coverage, platform::kFileSystemAnswerLimit, partial));
}

} // namespace quillmere
