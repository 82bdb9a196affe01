#pragma once

// A window host that reads nothing of this computer but the volumes it is given: no saved
// scan, access granted, an empty System Data report, no desktop to open addresses in.
#include "app/ContentView.hpp"

#include <QUrl>

namespace quillmere::testing {

inline ContentView::Host quietWindowHost(VolumeSource volumes) {
    ContentView::Host host;
    host.listVolumes = std::move(volumes);
    host.snapshotIO = SnapshotIO{[](ScanSnapshot) {}, [] { return std::optional<ScanSnapshot>(); }};
    host.hasFullDiskAccess = [] { return true; };
    host.probeSystemData = [](const DiskScanResult&) { return SystemDataReport{}; };
    host.openUrl = [](const QUrl&) {};
    return host;
}

} // namespace quillmere::testing
