#pragma once

#include "systemdata/SystemDataReclaimAction.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

// One named share of the volume's used space.
struct SystemDataCategory {
    std::string id; // stable kebab-case key; also the key of its tile style
    std::string name;
    int64_t sizeBytes = 0;
    std::string explanation;
    bool isReclaimable = false;
    std::optional<std::string> reclaimabilityReason; // absent when it is offered
    std::string mechanism;                           // how the figure was measured
    std::optional<SystemDataReclaimAction> reclaimAction;
    int64_t deniedBytesEstimate = 0;
    // False for a probe that failed or stopped getting answers: its size is unknown, not zero.
    bool measured = true;

    bool operator==(const SystemDataCategory&) const = default;
};

// How much of the probed volume the scan handed to the probe walked: none at all, none because
// it walked another disk, part of it (stopped), or all it could reach. What a scan never reached
// is not scanned yet, never space the probe could not see.
enum class ScanCoverage { none, otherDisk, stopped, complete };

// The breakdown of a volume's used bytes: always nine categories (the eight probed ones in
// their fixed order, then "denied-by-permissions") and the "cant-be-attributed" remainder.
struct SystemDataReport {
    int64_t volumeUsedBytes = 0; // 0 when unreadable
    std::vector<SystemDataCategory> categories;
    SystemDataCategory remainder;
    // The disk the figures describe (the startup disk), and, when the last scan walked another
    // disk, that disk's name: the screen says which one it shows. Empty when unknown.
    std::string volumeName;
    std::optional<std::string> scannedVolumeName;
    // How much of the disk the scan behind the remainder walked: its figure is settled only
    // after a complete scan.
    ScanCoverage coverage = ScanCoverage::complete;

    // The categories and the remainder summed, capped at the used bytes.
    int64_t totalBytes() const;

    bool operator==(const SystemDataReport&) const = default;
};

enum class SystemDataProbeError { volumeCapacityUnavailable };

namespace systemdata_ids {
inline constexpr const char* localSnapshots = "apfs-local-snapshots";
inline constexpr const char* timeMachine = "time-machine-local-backups";
inline constexpr const char* deviceBackups = "ios-device-backups";
inline constexpr const char* derivedData = "xcode-derived-data";
inline constexpr const char* userCaches = "user-caches";
inline constexpr const char* systemCaches = "system-caches";
inline constexpr const char* mailDownloads = "mail-downloads";
inline constexpr const char* cloudContent = "cached-icloud-content";
inline constexpr const char* denied = "denied-by-permissions";
inline constexpr const char* remainder = "cant-be-attributed";
} // namespace systemdata_ids

} // namespace quillmere
