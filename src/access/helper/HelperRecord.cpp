/*
 * Serializes a scanned FileNode tree into the helper's wire record, depth first, and hands the
 * text to a sink in fixed-size pieces as it grows. An explicit stack of Visit frames replaces
 * recursion. Each frame opens a folder's record, writes its children's records separated by
 * commas, then writes one aggregate record and closes the folder. Children that are not written,
 * such as names that are not valid UTF-8 and extra aggregates, are summed into the frame's
 * counters and appear only through that trailing aggregate. The root's record closes with the
 * hard-link list instead of a plain record end.
 */
#include "access/helper/HelperRecord.hpp"

#include "access/PrivilegedNode.hpp"
#include "access/PrivilegedNodeText.hpp"
#include "base/PathText.hpp"
#include "base/Saturating.hpp"
#include "base/Unicode.hpp"
#include "scan/SmallItemFolding.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace quillmere {

namespace {

// Scan dates count seconds from 1970 and the wire counts them from 2001, so the offset is
// subtracted; a node without a date stays without one.
std::optional<double> wireDate(const FileNode& node) {
    if (const auto date = node.modificationDate()) return *date - kSecondsFrom1970To2001;
    return std::nullopt;
}

// The fields follow RecordHead's order; the aggregate record that writeScannedTree builds from
// folded sums fills the same slots.
RecordHead headOf(const FileNode& node, std::string_view name, std::string_view path) {
    return RecordHead{name,
                      path,
                      node.isDirectory(),
                      node.allocatedSize(),
                      node.folderCount(),
                      node.fileCount(),
                      wireDate(node),
                      node.isAggregate(),
                      node.isSharedElsewhere(),
                      node.sharedBytesTotal()};
}

// Aggregates are written as leaves even when they are folders, so their own children never reach
// the wire.
bool hasChildrenOnTheWire(const FileNode& node) {
    return node.isDirectory() && !node.isAggregate();
}

// A folder being written: where its children stand, and what it folds into its aggregate.
struct Visit {
    const FileNode* node;
    std::string path;
    // Index of the next child of `node` to look at; it equals the child count once the folder is
    // done.
    std::size_t next = 0;
    // Whether a comma must come before the next record in this folder's list.
    bool wroteChild = false;
    // The first aggregate child met; any later one is folded into the counters instead.
    const FileNode* aggregate = nullptr; // its own, written last
    // When this is zero and `aggregate` is set, the aggregate is written unchanged.
    int64_t foldedItems = 0;
    int64_t foldedBytes = 0;
    int64_t foldedFolders = 0;
    int64_t foldedFiles = 0;
    int64_t foldedShared = 0;

    // Each sum saturates, so a huge tree stops at the int64 maximum instead of wrapping. `items`
    // is how many entries the child stands for: 1 for a skipped name, or folders plus files for a
    // folded aggregate.
    void fold(const FileNode& child, int64_t items) {
        foldedItems = saturatingAdd(foldedItems, items);
        // What counts under another path stays out of the aggregate's size, as out of its folder's.
        if (!child.isExcludedFromTotals()) foldedBytes = saturatingAdd(foldedBytes, child.allocatedSize());
        foldedShared = saturatingAdd(foldedShared, child.sharedBytesTotal());
        foldedFolders = saturatingAdd(foldedFolders, child.folderCount());
        foldedFiles = saturatingAdd(foldedFiles, child.fileCount());
    }
};

} // namespace

bool writeScannedTree(const FileNode& root, std::size_t pieceBytes, FunctionRef<bool(std::string_view)> sink,
                      std::span<const LinkedFile> hardLinks) {
    std::string out;
    // The extra 4096 bytes leave room past a full piece before handOver drains it.
    out.reserve(pieceBytes + 4096);
    // Whole pieces as soon as they are full; what is left of the text waits for more.
    const auto handOver = [&](bool last) {
        size_t from = 0;
        // With pieceBytes 100 and 250 bytes waiting, a non-final call sends two pieces and keeps
        // 50; the final call sends those 50 as a short last piece.
        while (out.size() - from >= pieceBytes || (last && from < out.size())) {
            const size_t length = std::min(pieceBytes, out.size() - from);
            if (!sink(std::string_view(out).substr(from, length))) return false;
            from += length;
        }
        // Sent bytes are removed from the front, so the buffer holds only the unsent tail.
        out.erase(0, from);
        return true;
    };

    const std::string rootPath = root.path();
    std::string_view rootName = root.name();
    // A scan's root is named by its whole path; as a grafted folder it shows its own name.
    if (const auto slash = rootPath.rfind('/'); slash != std::string::npos && rootPath.size() > 1)
        rootName = std::string_view(rootPath).substr(slash + 1);
    appendRecordHead(out, headOf(root, rootName, rootPath));
    // A root written as a leaf still gets the hard-link ending.
    if (!hasChildrenOnTheWire(root)) {
        appendWalkedFolderEnd(out, hardLinks);
        return handOver(true);
    }
    std::vector<Visit> stack;
    stack.push_back({.node = &root, .path = rootPath});
    while (!stack.empty()) {
        // The reference is taken again on each turn because push_back can move the frames.
        Visit& visit = stack.back();
        const auto children = visit.node->children();
        // All children have been seen: emit the trailing aggregate, then close this folder.
        if (visit.next == children.size()) {
            if (visit.foldedItems > 0 || visit.aggregate) {
                if (visit.wroteChild) out += ',';
                // Nothing was folded, so the scan's aggregate goes out as it is.
                if (visit.foldedItems == 0) {
                    appendRecordHead(
                        out, headOf(*visit.aggregate, visit.aggregate->name(), visit.aggregate->path()));
                } else {
                    // The scan's aggregate joins the folded sums, counting its folders and files
                    // as items, and a new aggregate is named after the total.
                    if (visit.aggregate)
                        visit.fold(*visit.aggregate, saturatingAdd(visit.aggregate->folderCount(),
                                                                   visit.aggregate->fileCount()));
                    const std::string name = aggregateName(visit.foldedItems);
                    const std::string path =
                        appendingPathComponent(visit.path, aggregateComponent(visit.foldedItems));
                    appendRecordHead(out,
                                     RecordHead{name, path, false, visit.foldedBytes, visit.foldedFolders,
                                                visit.foldedFiles,
                                                visit.aggregate ? wireDate(*visit.aggregate) : std::nullopt,
                                                true, false, visit.foldedShared});
                }
                out += kRecordEnd;
            }
            // Only the root's record ends with the hard links; inner folders close with a plain
            // record end.
            if (stack.size() == 1)
                appendWalkedFolderEnd(out, hardLinks);
            else
                out += kRecordEnd;
            stack.pop_back();
            // Each closed folder is a point where full pieces can leave; a refused piece stops the
            // walk at once.
            if (!handOver(false)) return false;
            continue;
        }
        const FileNode& child = children[visit.next++];
        if (child.isAggregate()) {
            // The one aggregate goes last; a second, which a scan never makes, is folded in.
            if (visit.aggregate)
                visit.fold(child, saturatingAdd(child.folderCount(), child.fileCount()));
            else
                visit.aggregate = &child;
            continue;
        }
        // A name that JSON cannot carry is skipped and counted as one item, while its folder and
        // file counts, with everything it holds, still go into the sums.
        if (!isValidUtf8(child.name())) {
            visit.fold(child, 1);
            continue;
        }
        if (visit.wroteChild) out += ',';
        visit.wroteChild = true;
        // The path is built from the parent's written path when the child has a component below
        // it; otherwise the child's stored path is used.
        const auto component = child.componentBelow(*visit.node);
        std::string path = component ? appendingPathComponent(visit.path, *component) : child.path();
        appendRecordHead(out, headOf(child, child.name(), path));
        // A folder with children stays open on the stack, and its record is closed when its own
        // frame finishes.
        if (hasChildrenOnTheWire(child)) {
            stack.push_back({.node = &child, .path = std::move(path)});
        } else {
            out += kRecordEnd;
            if (!handOver(false)) return false;
        }
    }
    return handOver(true);
}

} // namespace quillmere
