#include "applications/model/InstalledApps.hpp"

#include "applications/model/TextRules.hpp"
#include "base/PathText.hpp"
#include "platform/FolderListing.hpp"

#include <unordered_set>

namespace quillmere {

namespace {

// Exact comparison with pathExtension's result, so "Tool.APP" does not count here.
bool hasAppExtension(std::string_view name) {
    return pathExtension(name) == "app";
}

// Only A to Z change, so the result has the same byte count as the input, and a position found in
// it is valid in the original text.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string fileNameWithoutExtension(std::string_view path) {
    std::string_view name = lastPathComponent(path);
    // rfind takes the last dot, so "Notes.v2.app" gives "Notes.v2"; the dot > 0 test keeps a name
    // such as ".hidden" whole instead of emptying it.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

} // namespace

std::optional<std::string> noSigningTeam(const std::string&) {
    return std::nullopt;
}

// The result follows the order of the folders given, then each listing's order; a missing or
// unreadable folder is skipped.
std::vector<std::string> bundlePaths(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    std::unordered_set<std::string> seen;
    const auto take = [&](const std::string& entry) {
        // The set keys on the standardized path, but the entry is stored as built, so a bundle
        // reached through two folders appears once, under the first spelling met.
        if (seen.insert(standardizedPath(entry)).second) found.push_back(entry);
    };
    for (const std::string& folder : folders) {
        const std::optional<std::vector<std::string>> names = platform::listFolderNames(folder);
        if (!names) continue;
        for (const std::string& name : *names) {
            const std::string entry = appendingPathComponent(folder, name);
            // Plain files are passed over, whatever their name.
            if (!platform::isDirectoryItem(entry)) continue;
            if (hasAppExtension(name)) {
                take(entry);
                continue;
            }
            // A group folder: one level down, and there any ".app" entry counts.
            const std::optional<std::vector<std::string>> children = platform::listFolderNames(entry);
            // Inside a group folder the children are taken by name alone, with no directory check
            // and no further descent.
            if (!children) continue;
            for (const std::string& child : *children)
                if (hasAppExtension(child)) take(appendingPathComponent(entry, child));
        }
    }
    return found;
}

std::optional<std::string> copyrightHolder(const platform::PropertyListDictionary& info) {
    const std::string* copyright = info.findString("NSHumanReadableCopyright");
    if (!copyright) return std::nullopt;
    std::string_view rest = *copyright;
    constexpr std::string_view symbol = "©", letter = "(c)";
    // "©" is searched first, and "(c)" only when it is absent, in any letter case; the position
    // found in the lowercased copy applies to rest because lowercasing keeps the length.
    if (const size_t mark = rest.find(symbol); mark != std::string_view::npos) {
        rest.remove_prefix(mark + symbol.size());
    } else if (const size_t spelled = asciiLowercased(rest).find(letter); spelled != std::string::npos) {
        rest.remove_prefix(spelled + letter.size());
    }
    std::string holder = text::trimmed(rest, text::isBlank);
    // Years and their separators lead up to the name. Passed over in one sweep: a bundle's line
    // may hold millions of them, and taking them off one at a time copied the rest each time.
    const std::u32string points = text::codePoints(holder);
    size_t name = 0;
    // Stops at the first code point that is not numeric, '-', ',' or blank, so digits that come
    // after a letter stay in the name.
    while (name < points.size() && (text::isNumeric(points[name]) || points[name] == '-' ||
                                    points[name] == ',' || text::isBlank(points[name])))
        ++name;
    if (name > 0) holder = text::utf8(std::u32string_view(points).substr(name));
    // The phrase, in any letter case, is cut off together with everything after it.
    if (const size_t reserved = asciiLowercased(holder).find("all rights reserved");
        reserved != std::string::npos)
        holder.resize(reserved);
    // Trims both ends, so the final "." of a name such as "Inc." goes too.
    holder = text::trimmed(holder, [](char32_t c) { return c == '.' || c == ' ' || text::isBlank(c); });
    if (holder.empty()) return std::nullopt;
    return holder;
}

// An empty team identifier reader is replaced by noSigningTeam, so teamIdentifier_ can always be
// called.
BundleReader::BundleReader(ProtectedLocations protection, ItemSizer sizer,
                           TeamIdentifierReader teamIdentifier)
    : protection_(std::move(protection)), sizer_(std::move(sizer)),
      teamIdentifier_(teamIdentifier ? std::move(teamIdentifier) : noSigningTeam) {}

bool BundleReader::isProtected(const std::string& bundlePath) const {
    return protection_.isProtectedPath(bundlePath);
}

InstalledApp BundleReader::read(const std::string& bundlePath,
                                std::shared_ptr<ScanCancellation> cancellation) const {
    const platform::PropertyListDictionary info =
        platform::readPropertyListDictionary(appendingPathComponent(bundlePath, "Contents/Info.plist"));
    // Tries the keys in the given order and returns the first one that findString reports.
    const auto text = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
        for (const char* key : keys)
            if (const std::string* value = info.findString(key)) return *value;
        return std::nullopt;
    };
    InstalledApp app;
    // A bundle with neither name key is shown by its file name, so "Notes.app" becomes "Notes".
    app.name = text({"CFBundleDisplayName", "CFBundleName"}).value_or(fileNameWithoutExtension(bundlePath));
    app.version = text({"CFBundleShortVersionString", "CFBundleVersion"});
    app.developer = teamIdentifier_(bundlePath);
    if (!app.developer) app.developer = copyrightHolder(info);
    app.bundleIdentifier = text({"CFBundleIdentifier"});
    app.path = bundlePath;
    app.isProtected = isProtected(bundlePath);
    // The cancellation is handed on to the sizer, and only the allocated size of its measurement
    // is kept.
    app.allocatedSize = sizer_.sizeDirectory(bundlePath, std::move(cancellation)).allocatedSize;
    return app;
}

} // namespace quillmere
