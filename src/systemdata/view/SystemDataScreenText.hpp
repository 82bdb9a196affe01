#pragma once

#include "systemdata/SystemDataReport.hpp"

#include <QString>
#include <optional>
#include <string>

// The System Data screen's own texts, in one place.
namespace quillmere::systemdata_screen_text {

inline QString leftTitle() {
    return QStringLiteral("Quillmere calls this one number.");
}
// The last sentence holds only once a scan of this disk has completed: until then the last
// slice is what no scan has reached yet, or a provisional figure.
inline QString leftParagraph(ScanCoverage coverage = ScanCoverage::complete) {
    const QString start = QStringLiteral(
        "No storage settings on Linux lump all of this into one \u201cSystem Data\u201d number. This screen "
        "adds up every slice below to make one. ");
    switch (coverage) {
    case ScanCoverage::complete:
        return start + QStringLiteral("Every one of these slices is a real thing with a real size.");
    case ScanCoverage::stopped:
        return start +
               QStringLiteral("Every one of these slices is a real thing with a real size, but for the "
                              "last: what the stopped scan did not reach.");
    case ScanCoverage::none:
    case ScanCoverage::otherDisk:
        break;
    }
    return start +
           QStringLiteral("Every one of these slices is a real thing with a real size, but for the last, "
                          "which stays provisional until a scan of this disk completes.");
}
inline QString header() {
    return QStringLiteral("What's actually in it");
}
// Which disk the figures describe: always the startup disk, named; and when the last scan walked
// another disk, that this screen is not about that one. Empty when the disk's name is unknown.
inline QString diskLine(const std::string& volumeName, const std::optional<std::string>& scannedVolumeName) {
    if (volumeName.empty()) return {};
    QString line =
        QStringLiteral("On the startup disk, \u201c%1\u201d.").arg(QString::fromStdString(volumeName));
    if (scannedVolumeName)
        line +=
            QStringLiteral(" The last scan was of \u201c%1\u201d; System Data always describes the startup "
                           "disk.")
                .arg(QString::fromStdString(*scannedVolumeName));
    return line;
}
inline QString reclaim() {
    return QStringLiteral("Reclaim\u2026");
}
inline QString leaveAlone() {
    return QStringLiteral("Leave alone");
}
inline QString noAction() {
    return QStringLiteral("No action");
}
inline QString footerSuffix() {
    return QStringLiteral(" can be reclaimed safely");
}
inline QString reclaimAll() {
    return QStringLiteral("Reclaim all safe items\u2026");
}
inline QString ringTitle() {
    return QStringLiteral("System Data");
}
inline QString ringReclaimableSuffix() {
    return QStringLiteral(" reclaimable");
}

} // namespace quillmere::systemdata_screen_text
