/*
 * Derives what the applications panel shows and acts on from an attribution or an orphan group:
 * tick states, byte totals, path sets for removal or clearing, captions, subtitles, badges and bar
 * widths. Every tick function reads and writes a TickOverrides map keyed by item path. The map
 * holds only the explicit choices, and the default differs by use. Leftover items start ticked
 * unless shared, while orphan entries and items for clearing start unticked.
 */
#include "applications/model/PanelRules.hpp"

#include "applications/model/ApplicationsTexts.hpp"
#include "applications/model/TextRules.hpp"
#include "base/Format.hpp"
#include "base/PathText.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <ranges>

namespace quillmere {
namespace {

using Group = LeftoverItem::Group;

// The last component's extension, trailing "/" ignored.
std::string_view extensionOf(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const size_t dot = name.rfind('.');
    // A name that is only an extension (".app") has none, as the platform reads it.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Purely lexical: "/a/b/../c/file" gives "/a/c", and a path ending in "/" gives itself without the
// slash, since parent_path only drops the empty last element.
std::string parentFolder(const std::string& path) {
    return std::filesystem::path(path).parent_path().lexically_normal().generic_string();
}

// The bytes of `items`, whatever range holds them.
template <std::ranges::input_range Items> int64_t bytesOf(Items&& items) {
    int64_t bytes = 0;
    for (const auto& item : items)
        bytes += item.allocatedSize;
    return bytes;
}

} // namespace

bool isTicked(const LeftoverItem& item, const TickOverrides& overrides) {
    // An explicit choice wins; without one, an item shared with another application starts
    // unticked.
    if (const auto found = overrides.find(item.path); found != overrides.end()) return found->second;
    return !item.sharedWithAppName.has_value();
}

void toggleTick(const LeftoverItem& item, TickOverrides& overrides) {
    // Stores the opposite of the current state, so a second toggle writes the default back as an
    // explicit entry rather than erasing it.
    overrides[item.path] = !isTicked(item, overrides);
}

std::vector<LeftoverItem> tickedItems(const LeftoverAttribution& attribution,
                                      const TickOverrides& overrides) {
    std::vector<LeftoverItem> ticked;
    std::ranges::copy_if(attribution.items, std::back_inserter(ticked),
                         [&](const LeftoverItem& item) { return isTicked(item, overrides); });
    return ticked;
}

int64_t selectedBytes(const LeftoverAttribution& attribution, const TickOverrides& overrides) {
    // A shared item adds nothing here even when the user ticked it.
    return bytesOf(attribution.items | std::views::filter([&](const LeftoverItem& item) {
                       return isTicked(item, overrides) && !item.sharedWithAppName;
                   }));
}

std::set<std::string> uninstallPaths(const LeftoverAttribution& attribution, const TickOverrides& overrides) {
    std::set<std::string> paths;
    for (const LeftoverItem& item : attribution.items)
        if (item.group != Group::application && isTicked(item, overrides)) paths.insert(item.path);
    return paths;
}

int64_t totalBytes(const LeftoverAttribution& attribution) {
    // Counts the bundle and shared items too.
    return bytesOf(attribution.items);
}

// Items ".../Caches/a" and ".../Caches/b" count as one folder, and the bundle's parent counts as
// well.
int64_t distinctFolderCount(const LeftoverAttribution& attribution) {
    std::set<std::string> folders;
    for (const LeftoverItem& item : attribution.items)
        folders.insert(parentFolder(item.path));
    return static_cast<int64_t>(folders.size());
}

std::vector<LeftoverItem> cacheItems(const LeftoverAttribution& attribution) {
    std::vector<LeftoverItem> items = attribution.itemsIn(Group::cachesPreferencesAndState);
    // Shared caches are dropped whatever their tick state.
    std::erase_if(items, [](const LeftoverItem& item) { return item.sharedWithAppName.has_value(); });
    return items;
}

int64_t cacheBytes(const LeftoverAttribution& attribution) {
    return bytesOf(cacheItems(attribution));
}

bool removedBundle(const std::vector<std::string>& removedPaths, const InstalledApp& app,
                   const std::optional<LeftoverAttribution>& attribution) {
    // Holds the app's path plus every application-group item's path, so a removal reported under
    // either spelling counts.
    std::vector<std::string> bundlePaths{app.path};
    if (attribution)
        for (const LeftoverItem& item : attribution->items)
            if (item.group == Group::application) bundlePaths.push_back(item.path);
    return std::ranges::any_of(removedPaths, [&](const std::string& removed) {
        return std::ranges::any_of(bundlePaths,
                                   [&](const std::string& bundle) { return pathsEqual(removed, bundle); });
    });
}

int64_t leftoverBytes(const ApplicationRow& row) {
    // Clamped, so a combined total below the bundle's own size shows zero rather than a negative
    // amount.
    return std::max<int64_t>(combinedTotal(row) - row.app.allocatedSize, 0);
}

std::optional<std::string> dominantLeftoverCaption(const ApplicationRow& row) {
    if (!row.attribution) return std::nullopt;
    // Example: a 100 MB leftover whose largest item holds 70 MB gives "mostly" plus that item's
    // name (0.7 ≥ 0.6); with a 50 MB largest item there is no caption.
    const int64_t leftover = combinedTotal(row) - row.app.allocatedSize;
    if (leftover < 1) return std::nullopt;
    const LeftoverItem* largest = nullptr;
    for (const LeftoverItem& item : row.attribution->items)
        if (item.group != Group::application && (!largest || item.allocatedSize > largest->allocatedSize))
            largest = &item;
    if (!largest) return std::nullopt;
    if (static_cast<double>(largest->allocatedSize) / static_cast<double>(leftover) < 0.6)
        return std::nullopt;
    return "mostly " + largest->name;
}

std::string applicationSubtitle(const ApplicationRow& row) {
    std::string subtitle = (row.app.isPackaged() ? "Installed " : "Bundle ") +
                           formatByteCount(std::max<int64_t>(row.app.allocatedSize, 0));
    // Protected bundles show no leftover figure, and neither do rows still waiting for their
    // attribution.
    if (row.app.isProtected) return subtitle + " · sized, but Quillmere won’t remove it";
    if (!row.attribution) return subtitle + " · finding leftovers…";
    subtitle += " · leftovers " + formatByteCount(leftoverBytes(row));
    if (const auto caption = dominantLeftoverCaption(row)) subtitle += " — " + *caption;
    return subtitle;
}

double barWidth(double width, int64_t bytes, int64_t scale) {
    // A scale below 1 is treated as 1 to avoid dividing by zero, and negative results become 0;
    // width 200, bytes 50, scale 100 gives 100.
    const double s = static_cast<double>(std::max<int64_t>(scale, 1));
    return std::max(width * static_cast<double>(bytes) / s, 0.0);
}

int64_t orphanEntryCount(const std::vector<OrphanLeftoverGroup>& groups) {
    int64_t count = 0;
    for (const OrphanLeftoverGroup& group : groups)
        count += static_cast<int64_t>(group.entries.size());
    return count;
}

bool isTicked(const OrphanEntry& entry, const TickOverrides& overrides) {
    const auto found = overrides.find(entry.path);
    // Orphan entries start unticked: only an explicit true ticks one.
    return found != overrides.end() && found->second;
}

std::vector<OrphanEntry> tickedEntries(const OrphanLeftoverGroup& group, const TickOverrides& overrides) {
    std::vector<OrphanEntry> ticked;
    std::ranges::copy_if(group.entries, std::back_inserter(ticked),
                         [&](const OrphanEntry& entry) { return isTicked(entry, overrides); });
    return ticked;
}

int64_t tickedBytes(const OrphanLeftoverGroup& group, const TickOverrides& overrides) {
    return bytesOf(tickedEntries(group, overrides));
}

std::set<std::string> tickedPaths(const OrphanLeftoverGroup& group, const TickOverrides& overrides) {
    std::set<std::string> paths;
    for (const OrphanEntry& entry : tickedEntries(group, overrides))
        paths.insert(entry.path);
    return paths;
}

std::string orphanTitle(const OrphanLeftoverGroup& group) {
    // The guessed name when there is one, otherwise the evidence text.
    return group.guessedAppName.value_or(group.evidence);
}

bool isWebsiteData(const LeftoverItem& item) {
    static constexpr std::array<std::string_view, 3> kFolders{"WebKit", "HTTPStorages", "Cookies"};
    // Any path component equal to one of the three names, in exact case, marks the item:
    // ".../Caches/WebKit/Data" counts, ".../webkit" does not.
    for (const auto& component : std::filesystem::path(item.path))
        if (std::ranges::find(kFolders, component.native()) != kFolders.end()) return true;
    return false;
}

int64_t cachesAndContainersBytes(const std::optional<LeftoverAttribution>& attribution) {
    if (!attribution) return 0;
    // This total and websiteDataBytes split the non-application items with no overlap; website
    // data is matched in every group, the application group included.
    return bytesOf(attribution->items | std::views::filter([](const LeftoverItem& item) {
                       return item.group != Group::application && !isWebsiteData(item);
                   }));
}

int64_t websiteDataBytes(const std::optional<LeftoverAttribution>& attribution) {
    if (!attribution) return 0;
    return bytesOf(attribution->items | std::views::filter(isWebsiteData));
}

std::vector<std::string> leftoverPaths(const std::optional<LeftoverAttribution>& attribution) {
    std::vector<std::string> paths;
    if (attribution)
        for (const LeftoverItem& item : attribution->items)
            if (item.group != Group::application) paths.push_back(item.path);
    return paths;
}

// Its default differs from isTicked: clearing starts with nothing ticked, shared or not.
bool isTickedForClearing(const LeftoverItem& item, const TickOverrides& overrides) {
    const auto found = overrides.find(item.path);
    return found != overrides.end() && found->second;
}

void toggleClearingTick(const LeftoverItem& item, TickOverrides& overrides) {
    overrides[item.path] = !isTickedForClearing(item, overrides);
}

std::vector<LeftoverItem> clearableItems(const LeftoverAttribution& attribution) {
    std::vector<LeftoverItem> items;
    std::ranges::copy_if(attribution.items, std::back_inserter(items),
                         [](const LeftoverItem& item) { return item.group != Group::application; });
    return items;
}

std::vector<LeftoverItem> tickedClearableItems(const LeftoverAttribution& attribution,
                                               const TickOverrides& overrides) {
    std::vector<LeftoverItem> items = clearableItems(attribution);
    std::erase_if(items, [&](const LeftoverItem& item) { return !isTickedForClearing(item, overrides); });
    return items;
}

int64_t tickedClearableBytes(const LeftoverAttribution& attribution, const TickOverrides& overrides) {
    const std::vector<LeftoverItem> ticked = tickedClearableItems(attribution, overrides);
    // Shared items may be ticked and listed, but they add no bytes.
    return bytesOf(ticked |
                   std::views::filter([](const LeftoverItem& item) { return !item.sharedWithAppName; }));
}

// Only support and containers get a package-specific heading; every other group falls back to its
// raw value.
std::string_view sectionHeading(LeftoverItem::Group group, InstalledApp::Packaging packaging) {
    if (group == LeftoverItem::Group::supportAndContainers) {
        if (packaging == InstalledApp::Packaging::flatpak) return texts::kFlatpakDataHeading;
        if (packaging == InstalledApp::Packaging::snap) return texts::kSnapDataHeading;
    }
    return LeftoverItem::rawValue(group);
}

// Reads the package system from the folder layout alone. "/home/u/snap/foo" is snap because its
// parent is "snap", and "/home/u/.var/app/org.x" is flatpak. Anything else, including an entry
// inside those folders such as ".../org.x/cache", is bundle.
InstalledApp::Packaging dataFolderPackaging(std::string_view entryPath) {
    // Trailing slashes are stripped, but a lone "/" is kept.
    while (entryPath.size() > 1 && entryPath.back() == '/')
        entryPath.remove_suffix(1);
    const auto parentOf = [](std::string_view path) {
        const size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    };
    const auto nameOf = [](std::string_view path) {
        const size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    };
    const std::string_view parent = parentOf(entryPath);
    if (nameOf(parent) == "snap") return InstalledApp::Packaging::snap;
    if (nameOf(parent) == "app" && nameOf(parentOf(parent)) == ".var")
        return InstalledApp::Packaging::flatpak;
    return InstalledApp::Packaging::bundle;
}

std::optional<std::string_view> rowBadge(const InstalledApp& app) {
    switch (app.packaging) {
    case InstalledApp::Packaging::flatpak:
        return texts::kFlatpakBadge;
    case InstalledApp::Packaging::snap:
        return texts::kSnapBadge;
    case InstalledApp::Packaging::bundle:
        break;
    }
    // Packaged apps always get their system's badge, even when protected; the built-in badge is
    // only for protected bundles.
    if (app.isProtected) return texts::kBuiltIn;
    return std::nullopt;
}

bool looksLikeApplication(std::string_view path) {
    const std::string_view extension = extensionOf(path);
    // Case-insensitive: "Tool.APP" and "Tool.App" qualify, since only the path side is lowercased
    // before comparing.
    return extension.size() == 3 &&
           std::ranges::equal(extension, std::string_view("app"),
                              [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

bool isInspectableApplication(std::string_view path) {
    // Unlike looksLikeApplication, this requires exact case.
    return extensionOf(path) == "app";
}

ListAreaContent listAreaContent(bool hasApps, bool isInventoryComplete, bool hasFilteredRows, bool hasOrphans,
                                std::string_view searchText) {
    // Loading shows only while there are no apps and the inventory is incomplete. Filtered rows or
    // orphans bring up the list. Otherwise a search of only whitespace counts as no search.
    if (!hasApps && !isInventoryComplete) return ListAreaContent::loading;
    if (hasFilteredRows || hasOrphans) return ListAreaContent::list;
    return text::trimmedWhitespaceAndNewlines(searchText).empty() ? ListAreaContent::headerOnly
                                                                  : ListAreaContent::noMatch;
}

} // namespace quillmere
