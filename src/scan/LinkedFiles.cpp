#include "scan/LinkedFiles.hpp"

#include "base/PathText.hpp"
#include "base/Saturating.hpp"

#include <algorithm>
#include <map>
#include <optional>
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

// Makes one change below `root`, whose path ends in "/" as `prefix`.
void apply(FileNode& root, std::string_view prefix, const OwnerChange& change) {
    if (!change.path.starts_with(prefix) || change.path.size() <= prefix.size()) return;
    std::string_view rest = std::string_view(change.path).substr(prefix.size());
    std::vector<FileNode*> folders{&root};
    std::optional<Delta> delta;
    while (!delta) {
        FileNode& folder = *folders.back();
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        const auto children = folder.children();
        std::optional<size_t> found;
        std::optional<size_t> aggregate;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i].isAggregate())
                aggregate = i;
            else if (!found && children[i].name() == name)
                found = i;
        }
        if (!found) {
            // Folded with other small items: the aggregate counts for the name.
            if (!aggregate || name.empty() || change.counted <= 0) return;
            delta = change.owns ? Delta{.counted = change.counted, .shared = -change.bytes}
                                : Delta{.counted = -change.counted, .shared = change.bytes};
            adjust(folder.mutableChild(*aggregate), *delta);
            break;
        }
        FileNode& child = folder.mutableChild(*found);
        if (slash == std::string_view::npos) {
            if (child.isDirectory()) return;
            delta = changeLeaf(child, change);
            if (!delta) return;
            break;
        }
        if (!child.isDirectory()) return;
        folders.push_back(&child);
        rest = rest.substr(slash + 1);
    }
    for (FileNode* folder : folders)
        adjust(*folder, *delta);
}

} // namespace

FileNode withOwnerChanges(FileNode root, std::span<const OwnerChange> changes) {
    if (changes.empty()) return root;
    const std::string prefix = folderPrefix(root.path());
    for (const OwnerChange& change : changes)
        apply(root, prefix, change);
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
        changes.push_back(
            {.path = file.path, .owns = false, .bytes = file.bytes, .counted = countedBytes(file)});
        joined.linkCount = std::max(joined.linkCount, file.linkCount);
        joined.otherPaths.push_back(file.path);
        for (const std::string_view path : file.otherPaths)
            joined.otherPaths.push_back(path);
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
    for (const LinkedFile& file : files) {
        LinkedFile kept = file;
        kept.otherPaths.eraseIf(removed);
        if (!removed(file.path)) {
            left.push_back(std::move(kept));
            continue;
        }
        if (kept.otherPaths.empty()) continue;
        // The first name left takes the bytes.
        kept.path = *std::min_element(kept.otherPaths.begin(), kept.otherPaths.end());
        kept.otherPaths.eraseIf([&](std::string_view path) { return path == kept.path; });
        changes.push_back(
            {.path = kept.path, .owns = true, .bytes = kept.bytes, .counted = countedBytes(kept)});
        left.push_back(std::move(kept));
    }
    return left;
}

std::vector<LinkedFile> linkedFilesWithin(const FileNode& node, std::span<const LinkedFile> files) {
    const std::string path = node.path();
    std::vector<LinkedFile> within;
    for (const LinkedFile& file : files)
        if (isSameOrInside(file.path, path) ||
            std::any_of(file.otherPaths.begin(), file.otherPaths.end(),
                        [&](std::string_view other) { return isSameOrInside(other, path); }))
            within.push_back(file);
    return within;
}

int64_t bytesFreedByRemoving(const FileNode& node, std::span<const LinkedFile> files) {
    if (node.isSharedElsewhere()) return 0;
    int64_t freed = node.allocatedSize();
    const std::string path = node.path();
    for (const LinkedFile& file : files) {
        if (!isSameOrInside(file.path, path)) continue;
        const uint64_t inside = 1 + static_cast<uint64_t>(std::count_if(
                                        file.otherPaths.begin(), file.otherPaths.end(),
                                        [&](std::string_view other) { return isSameOrInside(other, path); }));
        const bool everyNameInside = inside == 1 + file.otherPaths.size() && file.linkCount <= inside;
        if (!everyNameInside) freed = std::max<int64_t>(freed - std::max<int64_t>(countedBytes(file), 0), 0);
    }
    return freed;
}

} // namespace quillmere
