/*
 * Builds the Applications screen's texts that depend on a name, a count or a byte size, by joining
 * fixed wording with `formatByteCount` and the header's `plural`. Each function returns a fresh
 * string and keeps no state.
 */
#include "applications/model/ApplicationsTexts.hpp"

#include "base/Format.hpp"

#include <algorithm>

namespace quillmere::texts {

std::string dataFolderIsLink(std::string_view folder) {
    return "Its data folder, " + std::string(folder) +
           ", is a symbolic link. Quillmere doesn't follow links, so nothing behind it is listed or cleared "
           "here.";
}

// The search text sits inside curly quotes, with the full stop placed before the closing quote.
std::string noMatch(std::string_view searchText) {
    return "No applications match “" + std::string(searchText) + ".”";
}

// A negative total is clamped to zero before formatting, so it never shows as a negative size. The
// leading two spaces and dash let this run straight after a section heading, as
// `kInstalledHeadingTail` does.
std::string orphanSectionTail(int64_t totalBytes, int64_t placeCount) {
    return "  —  " + formatByteCount(std::max<int64_t>(totalBytes, 0)) + " in " + std::to_string(placeCount) +
           " place" + plural(placeCount) +
           " whose app is gone. Quillmere is guessing; nothing is ticked by default.";
}

std::string itemCount(int64_t count) {
    return std::to_string(count) + " item" + plural(count);
}

std::string placeCount(int64_t count) {
    return "in " + std::to_string(count) + " place" + plural(count);
}

std::string removingCount(int64_t ticked, int64_t total) {
    return "Removing " + std::to_string(ticked) + " of " + std::to_string(total) + " items";
}

std::string uninstallButton(std::string_view appName) {
    return "Uninstall " + std::string(appName) + "…";
}

// Same clamp as the orphan tail: a negative cache total is shown as zero bytes.
std::string clearCachesButton(int64_t cacheBytes) {
    return "Clear " + formatByteCount(std::max<int64_t>(cacheBytes, 0)) + " of caches…";
}

std::string sharedLocation(std::string_view otherAppName) {
    return "shared with " + std::string(otherAppName) + " — kept";
}

std::string notInstalledLine(int64_t entryCount) {
    return "Not installed · " + std::to_string(entryCount) + " folder" + plural(entryCount) + " left behind";
}

std::string selectedCount(int64_t count) {
    return std::to_string(count) + " selected";
}

// A null pointer leaves its part out, and the separator appears only when both parts exist. A
// version "2.1" and developer "Dev" give "Version 2.1 · Dev"; a developer alone gives just "Dev";
// two nulls give an empty string.
std::string versionAndDeveloper(const std::string* version, const std::string* developer) {
    std::string line;
    if (version) line = "Version " + *version;
    if (developer) line += (line.empty() ? "" : " · ") + *developer;
    return line;
}

// Only snap packaging selects "snap remove "; every other packaging value, bundle included, gets
// "flatpak uninstall ".
std::string removalCommand(const InstalledApp& app) {
    const std::string identifier = app.bundleIdentifier.value_or(app.name);
    return (app.packaging == InstalledApp::Packaging::snap ? "snap remove " : "flatpak uninstall ") +
           identifier;
}

} // namespace quillmere::texts
