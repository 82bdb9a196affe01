/*
 * Locates and lists the per-application data folders that Flatpak and Snap keep in the home
 * folder. dataFolder derives the path from the package system and identifier. linkedDataFolder and
 * dataCandidates both start from that path: the first reports the folder when it is a link, the
 * second lists its entries. dataFolders scans both parents for every such folder. orphanGroups
 * keeps those that no installed application claims, measures each in parallel, and turns each into
 * a group of one entry.
 */
#include "applications/model/PackagedData.hpp"

#include "applications/model/OrphanLeftovers.hpp"
#include "applications/model/PanelRules.hpp"
#include "base/PathText.hpp"
#include "platform/FolderListing.hpp"
#include "scan/FileNode.hpp"
#include "scan/TaskGroup.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace quillmere::packaged_data {

namespace {

using Packaging = InstalledApp::Packaging;
using Group = LeftoverItem::Group;

// lstat reads the entry itself without following a link; a failed call counts as not a link.
bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Rejects names that would leave the parent once appended: ".", "..", or anything with a "/", such
// as "a/../../b".
bool isUsableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string flatpakData(const std::string& home) {
    return appendingPathComponent(appendingPathComponent(home, ".var"), "app");
}

std::string snapData(const std::string& home) {
    return appendingPathComponent(home, "snap");
}

// Either marker is enough; "current" must be a symbolic link, while "common" may be any kind of
// item.
bool looksMadeBySnapd(const std::string& folder) {
    return platform::itemExists(appendingPathComponent(folder, "common")) ||
           isLink(appendingPathComponent(folder, "current"));
}

} // namespace

std::optional<std::string> dataFolder(const InstalledApp& app, const std::string& home) {
    // Without a usable identifier there is no folder; this check runs before the packaging switch,
    // so it holds for every system.
    if (!app.bundleIdentifier || !isUsableName(*app.bundleIdentifier)) return std::nullopt;
    switch (app.packaging) {
    case Packaging::bundle:
        return std::nullopt;
    case Packaging::flatpak:
        return appendingPathComponent(flatpakData(home), *app.bundleIdentifier);
    case Packaging::snap:
        return appendingPathComponent(snapData(home), *app.bundleIdentifier);
    }
    // Reached only for a packaging value outside the three cases.
    return std::nullopt;
}

std::optional<std::string> linkedDataFolder(const InstalledApp& app, const std::string& home) {
    const std::optional<std::string> folder = dataFolder(app, home);
    // A real directory, or no folder at all, gives none.
    if (!folder || !isLink(*folder)) return std::nullopt;
    const std::string inHome = folderPrefix(home);
    // A home of "/" is excluded, since every absolute path would begin with its prefix; a folder
    // outside the home prefix is returned whole.
    if (home != "/" && folder->starts_with(inHome)) return "~/" + folder->substr(inHome.size());
    return folder;
}

std::vector<LeftoverCandidate> dataCandidates(const InstalledApp& app, const std::string& home) {
    std::vector<LeftoverCandidate> found;
    const std::optional<std::string> folder = dataFolder(app, home);
    // A missing folder, a file in its place, or a failed listing all give an empty list.
    if (!folder || !platform::isDirectoryItem(*folder)) return found;
    const auto names = platform::listFolderNames(*folder, platform::HiddenNames::included);
    if (!names) return found;
    // The trailing "/" means a link resolving to the folder itself, or to a sibling such as
    // ".../org.appx" beside ".../org.app", is not counted as inside.
    const std::string inside = FileNode::canonicalPath(*folder) + "/";
    for (const std::string& name : *names) {
        const std::string path = appendingPathComponent(*folder, name);
        // A link leading out of the folder is not the application's to give: clearing it would
        // take whatever it points at.
        if (isLink(path) && !FileNode::canonicalPath(path).starts_with(inside)) continue;
        found.push_back({name, path,
                         name == "cache" ? Group::cachesPreferencesAndState : Group::supportAndContainers,
                         LeftoverItem::MatchSignal::bundleIdentifier});
    }
    // The partition is stable, so entries keep their listing order among the non-links and among
    // the links.
    std::ranges::stable_partition(found,
                                  [](const LeftoverCandidate& candidate) { return !isLink(candidate.path); });
    return found;
}

std::vector<DataFolder> dataFolders(const std::string& home) {
    std::vector<DataFolder> found;
    // Hidden names are not requested here, and entries that are not directories or have unusable
    // names are skipped.
    const auto collect = [&](const std::string& parent, Packaging packaging) {
        if (!platform::isDirectoryItem(parent)) return;
        const auto names = platform::listFolderNames(parent);
        if (!names) return;
        for (const std::string& name : *names) {
            const std::string path = appendingPathComponent(parent, name);
            if (!isUsableName(name) || !platform::isDirectoryItem(path)) continue;
            if (packaging == Packaging::snap && !looksMadeBySnapd(path)) continue;
            found.push_back({packaging, name, path});
        }
    };
    // Flatpak folders come before Snap folders in the result.
    collect(flatpakData(home), Packaging::flatpak);
    collect(snapData(home), Packaging::snap);
    return found;
}

std::vector<OrphanLeftoverGroup> orphanGroups(const std::string& home, const InstalledCheck& isInstalled,
                                              const std::vector<InstalledApp>& installedApps,
                                              const ItemSizer& sizer) {
    std::vector<DataFolder> orphans;
    for (DataFolder& folder : dataFolders(home)) {
        const bool claimed = std::ranges::any_of(installedApps, [&](const InstalledApp& app) {
            // Comparing the optional identifier with the folder's name never matches an
            // application without an identifier.
            return app.packaging == folder.packaging && app.bundleIdentifier == folder.identifier;
        });
        // The check is optional: an empty InstalledCheck is never called, which leaves only the
        // list to claim folders.
        if (!claimed && !(isInstalled && isInstalled(folder.packaging, folder.identifier)))
            orphans.push_back(std::move(folder));
    }

    // One slot per orphan, so tasks never share a write; a slot left empty marks a folder that
    // failed.
    std::vector<std::optional<OrphanEntry>> entries(orphans.size());
    TaskGroup tasks;
    for (size_t i = 0; i < orphans.size(); ++i)
        tasks.run([&, i] {
            try {
                entries[i] =
                    OrphanLeftoverAttributor::makeEntry(orphans[i].path, Group::supportAndContainers, sizer);
            } catch (...) {
                // A folder that cannot be examined is left out, as one that vanished.
            }
        });
    // The tasks refer to orphans, entries and sizer by reference, so they must all finish here.
    tasks.wait();

    std::vector<OrphanLeftoverGroup> groups;
    for (size_t i = 0; i < orphans.size(); ++i) {
        if (!entries[i]) continue;
        std::vector<OrphanEntry> one{std::move(*entries[i])};
        // What the folder is, by its system: it holds no support folder or container.
        std::string summary(sectionHeading(Group::supportAndContainers, orphans[i].packaging));
        // The identifier serves both as the guessed name and as the evidence.
        groups.push_back({.guessedAppName = orphans[i].identifier,
                          .evidence = orphans[i].identifier,
                          .summary = std::move(summary),
                          .entries = std::move(one)});
    }
    return groups;
}

} // namespace quillmere::packaged_data
