/*
 * Finds the saved scan snapshot and summarises it for the Settings window without building the
 * scan tree. standard() wires the store's file path, the identifier of the volume holding "/", and
 * an unlink that also counts an already missing file as removed. loadSavedScanSummary runs the
 * cheap checks on the file first and parses only the header at the end.
 */
#include "app/access/SavedScanSummary.hpp"

#include "scan/ScanSnapshot.hpp"

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

SavedScanLocator SavedScanLocator::standard() {
    return {[] { return ScanSnapshotStore::fileURL(); }, [] { return ScanSnapshotStore::volumeUUID("/"); },
            [](const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }};
}

std::optional<SavedScanSummary> loadSavedScanSummary(const SavedScanLocator& locator) {
    if (!locator.filePath || !locator.startupVolumeUUID) return std::nullopt;
    const std::string path = locator.filePath();
    struct stat status {};
    // A missing path, a directory or any other non-regular file gives no summary.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // An empty file, or one over kMaxFileBytes, is rejected before anything is read.
    if (status.st_size <= 0 || status.st_size > static_cast<off_t>(ScanSnapshotStore::kMaxFileBytes))
        return std::nullopt;
    // Seconds plus nanoseconds as a fraction: tv_sec 100 with tv_nsec 500000000 gives 100.5.
    const Date modified =
        static_cast<Date>(status.st_mtim.tv_sec) + static_cast<Date>(status.st_mtim.tv_nsec) / 1e9;
    const std::optional<std::string> volume = locator.startupVolumeUUID();
    if (!volume) return std::nullopt;
    // Only the name and the time are shown, so the tree is checked but never built.
    const std::optional<SnapshotHeader> header = ScanSnapshotStore::loadHeader(path);
    if (!header || header->volumeUUID != *volume) return std::nullopt;
    // A NaN or infinite time, or exactly kDistantPast, falls back to the file's modification time.
    const bool hasTime = std::isfinite(header->scannedAt) && header->scannedAt != kDistantPast;
    return SavedScanSummary{header->volumeName, hasTime ? header->scannedAt : modified};
}

} // namespace quillmere
