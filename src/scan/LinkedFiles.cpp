#include "scan/LinkedFiles.hpp"

#include "base/PathText.hpp"
#include "base/Saturating.hpp"
#include "scan/LinkedBytes.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quillmere {
namespace {

int64_t countedBytes(const LinkedFile& file) {
    return file.bytes - file.countedElsewhere;
}

bool isSameOrInside(std::string_view path, std::string_view item) {
    return path == item || (path.size() > item.size() && path.starts_with(item) &&
                            (item.ends_with('/') || path[item.size()] == '/'));
}

// What a change did to the bytes its folders count and to those they know are shared.
struct Delta {
    int64_t counted = 0;
    int64_t shared = 0;
};

void adjust(FileNode& node, const Delta& delta) {
    NodeFields fields = node.fields();
    fields.allocatedSize = std::max<int64_t>(saturatingAdd(fields.allocatedSize, delta.counted), 0);
    fields.sharedBytesTotal = std::max<int64_t>(saturatingAdd(fields.sharedBytesTotal, delta.shared), 0);
    node.setFields(fields);
}

// The change made at a leaf; nothing when it already is as asked.
std::optional<Delta> changeLeaf(FileNode& leaf, const OwnerChange& change) {
    NodeFields fields = leaf.fields();
    if (change.owns && !fields.isSharedElsewhere) {
        // Owning part already, it counts what settling again gave it.
        if (fields.allocatedSize == change.counted || change.counted <= 0) return std::nullopt;
        const Delta delta{.counted = fields.isCloudOnly ? 0 : change.counted - fields.allocatedSize};
        fields.allocatedSize = change.counted;
        leaf.setFields(fields);
        return delta;
    }
    if (fields.isSharedElsewhere != change.owns) return std::nullopt;
    if (change.owns && change.counted <= 0) return std::nullopt; // all counted through other files
    Delta delta;
    if (change.owns) {
        delta = {.counted = fields.isCloudOnly ? 0 : change.counted, .shared = -fields.sharedBytesTotal};
        fields.isSharedElsewhere = false;
        fields.allocatedSize = change.counted;
        fields.sharedBytesTotal = 0;
    } else {
        delta = {.counted = fields.isCloudOnly ? 0 : -fields.allocatedSize, .shared = change.bytes};
        fields.isSharedElsewhere = true;
        fields.allocatedSize = change.bytes;
        fields.sharedBytesTotal = change.bytes;
    }
    leaf.setFields(fields);
    return delta;
}

// What an aggregate holding the changed name counts anew.
Delta aggregateDelta(const OwnerChange& change) {
    if (change.owns && change.countedBefore > 0)
        return Delta{.counted = change.counted - change.countedBefore};
    return change.owns ? Delta{.counted = change.counted, .shared = -change.bytes}
                       : Delta{.counted = -change.counted, .shared = change.bytes};
}

void addTo(Delta& total, const Delta& delta) {
    total.counted = saturatingAdd(total.counted, delta.counted);
    total.shared = saturatingAdd(total.shared, delta.shared);
}

// A name's folder below the root and its last component.
std::pair<std::string_view, std::string_view> split(std::string_view below) {
    const size_t slash = below.rfind('/');
    if (slash == std::string_view::npos) return {{}, below};
    return {below.substr(0, slash), below.substr(slash + 1)};
}

// Beyond this many names in one folder its children are looked up by name through an index.
constexpr size_t kScannedNames = 8;

// Makes the changes whose names lie directly in the folder `folder` below `root` (empty: the
// root itself), `names` being what follows the folder in each; then counts their sum anew in
// every folder on the way (in the aggregate holding them, where the way was folded away).
void applyInFolder(FileNode& root, std::string_view folder, std::span<const OwnerChange* const> changes,
                   std::span<const std::string_view> names) {
    std::vector<FileNode*> folders{&root};
    Delta total;
    std::string_view rest = folder;
    bool reached = true;
    while (!rest.empty()) {
        FileNode& at = *folders.back();
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty()) continue; // a doubled "/" names nothing
        const auto children = at.children();
        std::optional<size_t> found;
        std::optional<size_t> aggregate;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i].isAggregate())
                aggregate = i;
            else if (!found && children[i].name() == name)
                found = i;
        }
        if (found && children[*found].isDirectory()) {
            folders.push_back(&at.mutableChild(*found));
            continue;
        }
        // Folded with other small items: the aggregate counts for every name below.
        if (found || !aggregate) return;
        for (const OwnerChange* change : changes)
            if (change->counted > 0) addTo(total, aggregateDelta(*change));
        adjust(at.mutableChild(*aggregate), total);
        reached = false;
        break;
    }
    if (reached) {
        FileNode& at = *folders.back();
        if (at.children().empty()) return;
        at.mutableChild(0); // sole now: its children stay where they are while names point into them
        const auto children = at.children();
        std::optional<size_t> aggregate;
        std::unordered_map<std::string_view, size_t> byName;
        const bool indexed = changes.size() > kScannedNames;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i].isAggregate())
                aggregate = i;
            else if (indexed)
                byName.try_emplace(children[i].name(), i);
        }
        for (size_t k = 0; k < changes.size(); ++k) {
            const OwnerChange& change = *changes[k];
            std::optional<size_t> found;
            if (indexed) {
                if (const auto entry = byName.find(names[k]); entry != byName.end()) found = entry->second;
            } else {
                for (size_t i = 0; i < children.size() && !found; ++i)
                    if (!children[i].isAggregate() && children[i].name() == names[k]) found = i;
            }
            if (found) {
                if (children[*found].isDirectory()) continue;
                if (const std::optional<Delta> delta = changeLeaf(at.mutableChild(*found), change))
                    addTo(total, *delta);
            } else if (aggregate && change.counted > 0 && !names[k].empty()) {
                const Delta delta = aggregateDelta(change);
                adjust(at.mutableChild(*aggregate), delta);
                addTo(total, delta);
            }
        }
    }
    if (total.counted == 0 && total.shared == 0) return;
    for (FileNode* each : folders)
        adjust(*each, total);
}

} // namespace

FileNode withOwnerChanges(FileNode root, std::span<const OwnerChange> changes) {
    if (changes.empty()) return root;
    const std::string prefix = folderPrefix(root.path());
    // Names of one folder side by side, so that each folder is found once and a wide one is
    // indexed once: a hundred thousand links into one folder cost no more than its listing.
    struct Placed {
        std::string_view folder;
        std::string_view name;
        const OwnerChange* change;
    };
    std::vector<Placed> placed;
    for (const OwnerChange& change : changes) {
        if (!change.path.starts_with(prefix) || change.path.size() <= prefix.size()) continue;
        const auto [folder, name] = split(std::string_view(change.path).substr(prefix.size()));
        placed.push_back({folder, name, &change});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.folder < b.folder; });
    std::vector<const OwnerChange*> group;
    std::vector<std::string_view> names;
    for (size_t first = 0; first < placed.size();) {
        size_t end = first;
        group.clear();
        names.clear();
        for (; end < placed.size() && placed[end].folder == placed[first].folder; ++end) {
            group.push_back(placed[end].change);
            names.push_back(placed[end].name);
        }
        applyInFolder(root, placed[first].folder, group, names);
        first = end;
    }
    return root;
}

void joinLinkedFiles(std::vector<LinkedFile>& into, std::vector<LinkedFile> other,
                     std::vector<OwnerChange>& changes) {
    if (other.empty()) return;
    std::map<std::pair<uint64_t, uint64_t>, size_t> byIdentity;
    for (size_t i = 0; i < into.size(); ++i)
        byIdentity.emplace(std::pair(into[i].device, into[i].inode), i);
    for (LinkedFile& file : other) {
        const auto known = byIdentity.find({file.device, file.inode});
        if (known == byIdentity.end()) {
            byIdentity.emplace(std::pair(file.device, file.inode), into.size());
            into.push_back(std::move(file));
            continue;
        }
        LinkedFile& joined = into[known->second];
        // Of two owners, the one that sorts second stops counting.
        if (file.path < joined.path) {
            std::swap(file.path, joined.path);
            std::swap(file.bytes, joined.bytes);
            std::swap(file.countedElsewhere, joined.countedElsewhere);
        }
        if (joined.sharedExtents.empty()) joined.sharedExtents = std::move(file.sharedExtents);
        changes.push_back(
            {.path = file.path, .owns = false, .bytes = file.bytes, .counted = countedBytes(file)});
        joined.linkCount = std::max(joined.linkCount, file.linkCount);
        joined.otherPaths.push_back(file.path);
        for (const std::string_view path : file.otherPaths)
            joined.otherPaths.push_back(path);
    }
}

void settleJoinedExtents(std::vector<LinkedFile>& files, std::vector<OwnerChange>& changes) {
    if (std::none_of(files.begin(), files.end(),
                     [](const LinkedFile& file) { return !file.sharedExtents.empty(); }))
        return;
    std::vector<int64_t> countedBefore;
    countedBefore.reserve(files.size());
    for (const LinkedFile& file : files)
        countedBefore.push_back(countedBytes(file));
    settleSharedExtents(files);
    for (size_t i = 0; i < files.size(); ++i) {
        const LinkedFile& file = files[i];
        const int64_t before = std::max<int64_t>(countedBefore[i], 0);
        const int64_t after = std::max<int64_t>(countedBytes(file), 0);
        if (after == before) continue;
        // All of it counted through a file that sorts first: the name is shared elsewhere.
        if (after == 0)
            changes.push_back({.path = file.path, .owns = false, .bytes = file.bytes, .counted = before});
        else
            changes.push_back({.path = file.path,
                               .owns = true,
                               .bytes = file.bytes,
                               .counted = after,
                               .countedBefore = before});
    }
}

std::vector<LinkedFile> linkedFilesAfterRemoving(std::span<const LinkedFile> files,
                                                 std::span<const std::string> removedPaths,
                                                 std::vector<OwnerChange>& changes) {
    const auto removed = [&](std::string_view path) {
        return std::any_of(removedPaths.begin(), removedPaths.end(),
                           [&](const std::string& item) { return isSameOrInside(path, item); });
    };
    std::vector<LinkedFile> left;
    left.reserve(files.size());
    // For each file left, what its owner counted before, or nothing when the owner is new.
    std::vector<std::optional<int64_t>> countedBefore;
    countedBefore.reserve(files.size());
    bool extentsWent = false;
    for (const LinkedFile& file : files) {
        LinkedFile kept = file;
        kept.otherPaths.eraseIf(removed);
        if (!removed(file.path)) {
            left.push_back(std::move(kept));
            countedBefore.push_back(countedBytes(file));
            continue;
        }
        extentsWent = extentsWent || !file.sharedExtents.empty();
        if (kept.otherPaths.empty()) continue;
        // The first name left takes the bytes.
        kept.path = *std::min_element(kept.otherPaths.begin(), kept.otherPaths.end());
        kept.otherPaths.eraseIf([&](std::string_view path) { return path == kept.path; });
        left.push_back(std::move(kept));
        countedBefore.push_back(std::nullopt);
    }
    // The ranges a removed path counted first go to the next path holding them.
    if (extentsWent) settleSharedExtents(left);
    for (size_t i = 0; i < left.size(); ++i) {
        const LinkedFile& file = left[i];
        if (!countedBefore[i])
            changes.push_back(
                {.path = file.path, .owns = true, .bytes = file.bytes, .counted = countedBytes(file)});
        else if (countedBytes(file) != *countedBefore[i])
            changes.push_back({.path = file.path,
                               .owns = true,
                               .bytes = file.bytes,
                               .counted = countedBytes(file),
                               .countedBefore = std::max<int64_t>(*countedBefore[i], 0)});
    }
    return left;
}

std::vector<LinkedFile> linkedFilesWithin(const FileNode& node, std::span<const LinkedFile> files) {
    const std::string path = node.path();
    std::vector<LinkedFile> within;
    for (const LinkedFile& file : files)
        if (!file.sharedExtents.empty() || isSameOrInside(file.path, path) ||
            std::any_of(file.otherPaths.begin(), file.otherPaths.end(),
                        [&](std::string_view other) { return isSameOrInside(other, path); }))
            within.push_back(file);
    return within;
}

int64_t bytesFreedByRemoving(const FileNode& node, std::span<const LinkedFile> files) {
    if (node.isSharedElsewhere()) return 0;
    int64_t kept = 0;
    const std::string path = node.path();
    for (const LinkedFile& file : files) {
        if (!isSameOrInside(file.path, path)) continue;
        // Names the file system knows beyond those the tree holds keep the bytes on disk.
        const uint64_t inside = 1 + static_cast<uint64_t>(std::count_if(
                                        file.otherPaths.begin(), file.otherPaths.end(),
                                        [&](std::string_view other) { return isSameOrInside(other, path); }));
        if (inside == 1 + file.otherPaths.size() && file.linkCount > inside)
            kept = saturatingAdd(kept, std::max<int64_t>(countedBytes(file), 0));
    }
    // What the names and clones left take over stays on disk too: a linked file's bytes go to
    // a name outside, a removed clone's ranges to the next file holding them.
    std::vector<OwnerChange> changes;
    (void)linkedFilesAfterRemoving(files, std::span<const std::string>(&path, 1), changes);
    for (const OwnerChange& change : changes)
        kept = saturatingAdd(kept, std::max<int64_t>(change.counted - change.countedBefore, 0));
    // A size below zero (a corrupt record) is left as it is; the sheet shows it as zero.
    return kept == 0 ? node.allocatedSize() : std::max<int64_t>(node.allocatedSize() - kept, 0);
}

} // namespace quillmere
