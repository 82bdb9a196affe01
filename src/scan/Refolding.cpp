/*
 * Refolds small items along a set of folders after a tree changes. `refoldingAlong` turns the
 * folder, pinned and held-back path lists into component tries (`Steps`) and walks depth first
 * down only the folders on the route. On the way back up, `refolded` decides whether each folder's
 * children fold again under the threshold their total gives, with held-back bytes left out of the
 * sizes. Each rebuilt folder replaces its copy among the parent's children before the parent
 * itself is refolded.
 */
#include "scan/Refolding.hpp"

#include "base/PathText.hpp"
#include "base/Saturating.hpp"
#include "scan/SmallItemFolding.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace quillmere {
namespace {

// Paths below the root as a tree of their components.
struct Steps {
    // Owns its child steps, keyed by component; a missing key means no listed path passes through
    // that name.
    std::unordered_map<std::string, std::unique_ptr<Steps>> next;
    int64_t heldBytes = 0; // held back at or below this step
    bool isHeldFile = false;

    // Adds `bytes` held back at every step of the way, the last one being the file.
    void add(std::string_view below, int64_t bytes = 0) {
        Steps* at = this;
        // The root step takes the bytes too, so its heldBytes is the sum of everything held below
        // the root.
        at->heldBytes = saturatingAdd(at->heldBytes, bytes);
        // Empty components are skipped, so "a//b/" makes the same steps as "a/b".
        while (!below.empty()) {
            const size_t slash = below.find('/');
            const std::string_view component = below.substr(0, slash);
            below.remove_prefix(slash == std::string_view::npos ? below.size() : slash + 1);
            if (component.empty()) continue;
            std::unique_ptr<Steps>& step = at->next[std::string(component)];
            if (!step) step = std::make_unique<Steps>();
            at = step.get();
            at->heldBytes = saturatingAdd(at->heldBytes, bytes);
        }
        // Only a positive amount marks a held file; route and pin paths are added with zero bytes.
        at->isHeldFile = bytes > 0;
    }
    const Steps* find(std::string_view name) const {
        const auto found = next.find(std::string(name));
        return found == next.end() ? nullptr : found->second.get();
    }
};

// Paths outside the root are dropped, and the rest are stored relative to it.
Steps stepsBelow(const std::string& rootPath, const std::vector<std::string>& paths) {
    const std::string prefix = folderPrefix(rootPath);
    Steps steps;
    for (const std::string& path : paths)
        if (path.starts_with(prefix)) steps.add(std::string_view(path).substr(prefix.size()));
    return steps;
}

// The folder's children folded again; nothing when they stay as they are. Sizes leave out
// what `held` holds back below each child (what no child holds is inside the aggregate).
std::optional<std::vector<FileNode>> refolded(const FileNode& folder, const std::vector<FileNode>& children,
                                              const Steps* pinned, const Steps* held) {
    std::vector<int64_t> sizes(children.size());
    std::vector<bool> counted(children.size());
    int64_t heldInChildren = 0;
    std::optional<size_t> aggregate;
    for (size_t i = 0; i < children.size(); ++i) {
        const FileNode& child = children[i];
        const Steps* step = held && !child.isAggregate() ? held->find(child.name()) : nullptr;
        // Only the fold decision uses this size, less everything held back at or below the child;
        // the node keeps its full size.
        sizes[i] = child.allocatedSize() - (step ? step->heldBytes : 0);
        // A held file is left out of the total entirely, while a held folder still counts what
        // remains after the subtraction.
        counted[i] = !child.isExcludedFromTotals() && !(step && step->isHeldFile && !child.isDirectory());
        if (step) heldInChildren = saturatingAdd(heldInChildren, step->heldBytes);
        if (child.isAggregate()) aggregate = i;
    }
    // Held bytes that no named child accounts for must sit inside the aggregate: with 100 held in
    // this folder and 60 found under named children, the aggregate's size drops by 40.
    if (held && aggregate) sizes[*aggregate] -= std::max<int64_t>(held->heldBytes - heldInChildren, 0);
    int64_t total = 0;
    for (size_t i = 0; i < children.size(); ++i)
        if (counted[i]) total = saturatingAdd(total, sizes[i]);
    const std::optional<double> threshold = foldThreshold(total);
    if (!threshold) return std::nullopt;
    std::vector<bool> folds(children.size(), false);
    int64_t items = 0;
    size_t newlyFolded = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        const FileNode& child = children[i];
        // An existing aggregate always joins the new fold and brings its own item count.
        if (child.isAggregate()) {
            folds[i] = true;
            items = saturatingAdd(items, foldedItemCount(child));
        } else if (foldsUnder(*threshold, sizes[i], counted[i], pinned && pinned->find(child.name()))) {
            folds[i] = true;
            items = saturatingAdd(items, 1);
            ++newlyFolded;
        }
    }
    // A fold must take in at least one item not already folded and hold at least two items: an old
    // aggregate of 3 plus one new child gives 4 and refolds.
    if (newlyFolded == 0 || items < 2) return std::nullopt;
    std::vector<FileNode> kept;
    FileNode::Totals sums{.folderCount = 0};
    for (size_t i = 0; i < children.size(); ++i) {
        if (folds[i])
            sums.add(children[i]);
        else
            kept.push_back(children[i]);
    }
    // The new aggregate goes last, after the kept children in their original order.
    kept.push_back(makeAggregate(folder.ownFolderPath(), items, sums));
    return kept;
}

} // namespace

int64_t foldedItemCount(const FileNode& node) {
    if (!node.isAggregate()) return 1;
    const std::string path = node.path();
    const std::string_view component = lastPathComponent(path);
    constexpr std::string_view kPrefix = ".quillmere-aggregate-";
    int64_t count = 0;
    // A name without the prefix, with trailing text, or with a count of zero or less counts as one
    // item: ".quillmere-aggregate-12" gives 12, and ".quillmere-aggregate-12x" gives 1.
    if (!component.starts_with(kPrefix)) return 1;
    const std::string_view digits = component.substr(kPrefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    return error == std::errc() && end == digits.data() + digits.size() && count > 0 ? count : 1;
}

FileNode refoldingAlong(const FileNode& root, const std::vector<std::string>& folders,
                        const std::vector<std::string>& pinned,
                        const std::vector<std::pair<std::string, int64_t>>& heldBack) {
    const std::string rootPath = root.path();
    const Steps route = stepsBelow(rootPath, folders);
    const Steps pins = stepsBelow(rootPath, pinned);
    Steps held;
    const std::string prefix = folderPrefix(rootPath);
    for (const auto& [path, bytes] : heldBack)
        if (bytes > 0 && path.starts_with(prefix))
            held.add(std::string_view(path).substr(prefix.size()), bytes);
    // With no listed folder at or below the root nothing can change, so the root comes back
    // untouched.
    bool rootOnRoute = false;
    for (const std::string& folder : folders)
        rootOnRoute = rootOnRoute || folder == rootPath || folder.starts_with(folderPrefix(rootPath));
    if (!rootOnRoute) return root;

    // Deeper folders first, without recursion: folding a folder may fold a child away.
    struct Frame {
        FileNode node;
        const Steps* route;
        const Steps* pins;
        const Steps* held;
        std::vector<FileNode> children;
        std::vector<std::pair<size_t, const Steps*>> descents;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    const auto open = [&](const FileNode& node, const Steps* steps, const Steps* pinSteps,
                          const Steps* heldSteps) {
        const auto kids = node.children();
        Frame frame{node, steps, pinSteps, heldSteps, std::vector<FileNode>(kids.begin(), kids.end()), {}};
        // Only real folders on the route are descended; aggregates and folders off the route keep
        // their current children.
        for (size_t i = 0; i < frame.children.size(); ++i)
            if (frame.children[i].isDirectory() && !frame.children[i].isAggregate())
                if (const Steps* step = steps->find(frame.children[i].name()))
                    frame.descents.emplace_back(i, step);
        stack.push_back(std::move(frame));
    };
    open(root, &route, &pins, &held);
    while (true) {
        // The reference is taken anew each round because open may grow the stack and move its
        // frames; after open the loop continues at once rather than use it.
        Frame& frame = stack.back();
        if (frame.next < frame.descents.size()) {
            const auto [index, step] = frame.descents[frame.next++];
            const FileNode child = frame.children[index];
            // Pins and held amounts may end above a folder on the route, which leaves these null;
            // refolded then treats nothing as pinned or held.
            const Steps* childPins = frame.pins ? frame.pins->find(child.name()) : nullptr;
            const Steps* childHeld = frame.held ? frame.held->find(child.name()) : nullptr;
            open(child, step, childPins, childHeld);
            continue;
        }
        std::optional<std::vector<FileNode>> folded =
            refolded(frame.node, frame.children, frame.pins, frame.held);
        FileNode built = frame.node.rebuilt(folded ? std::move(*folded) : std::move(frame.children));
        stack.pop_back();
        if (stack.empty()) return built;
        Frame& parent = stack.back();
        // next was advanced before the child was opened, so next - 1 indexes the descent that just
        // finished.
        parent.children[parent.descents[parent.next - 1].first] = std::move(built);
    }
}

} // namespace quillmere
