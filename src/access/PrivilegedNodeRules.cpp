// What makes a walked tree fit to graft: the rules every reply and every tree handed to the
// merge must meet, so that a graft can neither count bytes twice nor land in the wrong place,
// nor bring totals that no disk could hold.
#include "access/PrivilegedNodeRules.hpp"

#include "access/PrivilegedPaths.hpp"

#include <algorithm>
#include <climits>
#include <string>

namespace quillmere {

// The checks run in this order, so a record with several faults reports the first. An aggregate is
// held only to the first three checks. A folder counts itself among its folders, so its children's
// folders must stay strictly below its own: two subfolders of folderCount 1 plus three files need
// a folderCount of at least 3 and a fileCount of at least 3.
std::optional<PrivilegedNodeFault> recordFault(const RecordFigures& record, bool hasChildren,
                                               const ChildSums& children, int64_t maxBytes) {
    if (record.allocatedSize < 0 || record.folderCount < 0 || record.fileCount < 0)
        return PrivilegedNodeFault::negativeCount;
    if (hasChildren && (!record.isDirectory || record.isAggregate))
        return PrivilegedNodeFault::childrenOnLeaf;
    if (record.allocatedSize > maxBytes) return PrivilegedNodeFault::implausibleSize;
    if (record.isAggregate) return std::nullopt;
    if (!record.isDirectory)
        return record.folderCount == 0 && record.fileCount == 1
                   ? std::nullopt
                   : std::optional(PrivilegedNodeFault::totalsMismatch);
    if (children.overflowed || children.folderCount >= record.folderCount ||
        children.fileCount > record.fileCount)
        return PrivilegedNodeFault::totalsMismatch;
    return std::nullopt;
}

std::optional<PrivilegedNodeFault> linkedFilesFault(std::span<const LinkedFile> files,
                                                    std::string_view folderPath, int64_t maxBytes) {
    // isInside accepts a path that begins with the folder, goes on past the separating slash, and
    // has no . or .. component. For folder /a/b, /a/b/c passes, /a/bc fails the slash test, and
    // /a/b/ is too short.
    const std::string_view folder = withoutTrailingSlashes(folderPath);
    const auto isInside = [&](std::string_view path) {
        return path.starts_with(folder) && path.size() > folder.size() + 1 &&
               (folder == "/" || path[folder.size()] == '/') && path.find("/./") == std::string_view::npos &&
               path.find("/../") == std::string_view::npos && !path.ends_with("/.") && !path.ends_with("/..");
    };
    size_t extents = 0;
    for (const LinkedFile& file : files) {
        // The running total grows before the test, so the per-reply bound covers every file so
        // far, not just this one.
        extents += file.sharedExtents.size();
        if (file.sharedExtents.size() > kPrivilegedMostExtentsPerFile ||
            extents > kPrivilegedMostExtentsPerReply)
            return PrivilegedNodeFault::tooManyExtents;
        for (const platform::SharedExtent& extent : file.sharedExtents) {
            if (extent.physicalOffset < 0 || extent.length < 0) return PrivilegedNodeFault::negativeCount;
            // An extent must end within signed 64 bits: offset plus length may not pass INT64_MAX.
            if (extent.length > INT64_MAX - extent.physicalOffset)
                return PrivilegedNodeFault::integerOutOfRange;
        }
        if (file.bytes < 0 || file.countedElsewhere < 0) return PrivilegedNodeFault::negativeCount;
        if (file.bytes > maxBytes) return PrivilegedNodeFault::implausibleSize;
        if (file.countedElsewhere > file.bytes) return PrivilegedNodeFault::totalsMismatch;
        if (!isInside(file.path) || !std::all_of(file.otherPaths.begin(), file.otherPaths.end(), isInside))
            return PrivilegedNodeFault::pathMismatch;
    }
    return std::nullopt;
}

// Sorting puts equal names side by side, so one adjacent_find pass finds a repeat; the caller's
// vector is left reordered.
bool hasRepeatedName(std::vector<std::string_view>& components, int aggregates) {
    if (aggregates > 1) return true;
    std::sort(components.begin(), components.end());
    return std::adjacent_find(components.begin(), components.end()) != components.end();
}

std::optional<PrivilegedNodeFault> privilegedTreeFault(const PrivilegedNode& root, std::string_view askedPath,
                                                       int64_t maxBytes) {
    const std::string_view rootPath = withoutTrailingSlashes(root.path);
    // An aggregate root skips this test, since an aggregate's path is not looked at.
    if (!root.isAggregate && (!rootPath.starts_with('/') || rootPath != withoutTrailingSlashes(askedPath)))
        return PrivilegedNodeFault::pathMismatch;
    // Linked files are held to the folder asked for, which a non-aggregate root's path has just
    // been shown to match.
    if (const auto fault = linkedFilesFault(root.hardLinks, askedPath, maxBytes)) return fault;

    struct Visit {
        const PrivilegedNode* node;
        std::size_t depth;
        // These views point into the tree's own strings and stay valid while root lives.
        std::string_view parentPath; // empty for the root
    };
    std::vector<Visit> pending{{&root, 1, {}}};
    std::vector<std::string_view> components;
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        const PrivilegedNode& node = *visit.node;
        // The root is level 1, so a node at level 4096 is the deepest accepted, the same limit the
        // reader keeps.
        if (visit.depth > kPrivilegedNodeMaxDepth) return PrivilegedNodeFault::tooDeep;
        const std::string_view ownPath = visit.depth == 1 ? rootPath : withoutTrailingSlashes(node.path);
        // Each non-aggregate below the root must lie directly inside its parent's path. A child
        // that fails this is left out of the name list below and is reported when it is visited
        // itself.
        if (visit.depth > 1 && !node.isAggregate && !componentDirectlyInside(ownPath, visit.parentPath))
            return PrivilegedNodeFault::pathMismatch;
        ChildSums sums;
        components.clear();
        int aggregates = 0;
        for (const PrivilegedNode& child : node.children) {
            // Aggregates' figures count toward the sums as well.
            sums.add(child.allocatedSize, child.folderCount, child.fileCount);
            if (child.isAggregate) {
                ++aggregates;
            } else if (const auto component =
                           componentDirectlyInside(withoutTrailingSlashes(child.path), ownPath)) {
                components.push_back(*component);
            }
        }
        const RecordFigures figures{node.isDirectory, node.isAggregate, node.allocatedSize, node.folderCount,
                                    node.fileCount};
        if (const auto fault = recordFault(figures, !node.children.empty(), sums, maxBytes)) return fault;
        if (hasRepeatedName(components, aggregates)) return PrivilegedNodeFault::duplicateName;
        // Pushing in reverse makes the first child pop first, so faults are found in document
        // order.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            pending.push_back({&*child, visit.depth + 1, ownPath});
    }
    return std::nullopt;
}

} // namespace quillmere
