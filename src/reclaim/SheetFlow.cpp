/*
 * Carries a confirmed ReclaimTarget through to the removal. reclaimerInput flattens the target
 * into nodes, System Data entries, an optional application bundle and, for a disk node, the
 * promised bytes. pinInput pins all of these through the Reclaimer and marks as replaced any node
 * born after the scan listed it. PendingPins runs that pinning on a detached thread and shares the
 * result through a mutex and a condition variable, so a caller can wait for it later. runReclaim
 * uses the pins it is given, or pins for itself, and turns any exception into an outcome where
 * everything failed. rootAfterRemoval then prunes the scanned tree of whatever left it.
 */
#include "reclaim/SheetFlow.hpp"

#include "base/Saturating.hpp"
#include "base/WallClock.hpp"
#include "reclaim/SheetTexts.hpp"
#include "scan/LinkedFiles.hpp"

#include <thread>

namespace quillmere {

FileNode leftoverNode(const std::string& name, const std::string& path, int64_t allocatedSize,
                      int64_t cloudOnlyCount) {
    // Trailing slashes are stripped except from a lone "/", so "/a/b/" becomes "/a/b".
    std::string urlPath = path;
    while (urlPath.size() > 1 && urlPath.back() == '/')
        urlPath.pop_back();
    return FileNode(name, urlPath, true, false, allocatedSize, false, false, cloudOnlyCount, false, 0, 0, 0,
                    std::nullopt, {});
}

namespace {

// In seconds, on the same scale as wallClockSeconds and the pinned birth times.
constexpr double kClockSlackSeconds = 2;

template <typename Item> FileNode nodeOf(const Item& item) {
    return leftoverNode(item.name, item.path, item.allocatedSize, item.cloudOnlyCount);
}

} // namespace

ReclaimerInput reclaimerInput(const ReclaimTarget& target) {
    ReclaimerInput input;
    // Only a disk node sets nodesListedBy and promisedBytes. For every other case they stay empty,
    // and the outcome keeps the promise the Reclaimer computes itself.
    if (const auto* node = std::get_if<ReclaimTarget::Node>(&target.value)) {
        input.nodes.push_back(node->node);
        input.nodesListedBy = node->listedBy;
        input.promisedBytes = bytesFreedByRemoving(node->node, node->linkedFiles);
    } else if (const auto* systemData = std::get_if<ReclaimTarget::SystemData>(&target.value)) {
        // Categories without a reclaim action are dropped from the input without notice.
        for (const SystemDataCategory& category : systemData->categories)
            if (category.reclaimAction)
                input.entries.push_back(
                    {category.id, category.name, category.sizeBytes, *category.reclaimAction});
    } else if (const auto* uninstall = std::get_if<ReclaimTarget::AppUninstall>(&target.value)) {
        const LeftoverItem* application = nullptr;
        for (const LeftoverItem& item : uninstall->attribution.items) {
            if (item.group == LeftoverItem::Group::application) {
                // The first application-group item becomes the bundle. Unticked leftovers are
                // never moved.
                if (!application) application = &item;
            } else if (uninstall->tickedPaths.contains(item.path)) {
                input.nodes.push_back(nodeOf(item));
            }
        }
        // Without an application item, the bundle is built from the installed app's own name, path
        // and size, with no cloud-only count.
        input.appBundle = application ? nodeOf(*application)
                                      : leftoverNode(uninstall->app.name, uninstall->app.path,
                                                     uninstall->app.allocatedSize, 0);
    } else if (const auto* caches = std::get_if<ReclaimTarget::AppCaches>(&target.value)) {
        for (const LeftoverItem& item : caches->items)
            input.nodes.push_back(nodeOf(item));
    } else if (const auto* packaged = std::get_if<ReclaimTarget::AppItems>(&target.value)) {
        // The application itself is its package system's to remove, whatever the list holds.
        for (const LeftoverItem& item : packaged->items)
            if (item.group != LeftoverItem::Group::application) input.nodes.push_back(nodeOf(item));
    } else if (const auto* orphans = std::get_if<ReclaimTarget::OrphanGroup>(&target.value)) {
        for (const OrphanEntry& entry : orphans->group.entries)
            if (orphans->tickedPaths.contains(entry.path)) input.nodes.push_back(nodeOf(entry));
    }
    return input;
}

ReclaimPins pinInput(const Reclaimer& reclaimer, const ReclaimerInput& input) {
    std::vector<FileNode> nodes = input.nodes;
    // The bundle is pinned together with the nodes, at the front.
    if (input.appBundle) nodes.insert(nodes.begin(), *input.appBundle);
    ReclaimPins pins = reclaimer.pin(nodes, input.entries);
    // The birth-time check needs a scan time, so it applies only to disk-node targets. The bundle
    // is not checked.
    if (!input.nodesListedBy) return pins;
    const double now = wallClockSeconds();
    for (const FileNode& node : input.nodes) {
        const auto pinned = pins.find(node.path());
        if (pinned == pins.end() || !pinned->second.pin || !pinned->second.pin->item.bornAt) continue;
        const double born = *pinned->second.pin->item.bornAt;
        // A birth time ahead of the clock was stamped while the clock ran ahead, and says
        // nothing of the scan; within the slack of the scan's end, a small correction of the
        // clock may have put an unchanged item after it.
        if (born > now + kClockSlackSeconds || born <= *input.nodesListedBy + kClockSlackSeconds) continue;
        pinned->second.pin = std::unexpected(platform::TrashError{platform::TrashError::Kind::replaced});
    }
    return pins;
}

std::shared_ptr<PendingPins> PendingPins::start(std::function<Reclaimer()> make, ReclaimerInput input) {
    // Shared ownership keeps the state alive for the detached thread even after the caller lets go
    // of it.
    auto pending = std::make_shared<PendingPins>();
    try {
        // Detached: pinning may wait on a disk that stopped answering, and closing the sheet
        // must not wait with it.
        std::thread([pending, make = std::move(make), input = std::move(input)] {
            std::optional<ReclaimPins> pins;
            try {
                // Abandonment is checked only once, before pinning begins. Any exception from
                // making the Reclaimer or from pinning leaves the pins empty.
                if (!pending->isAbandoned_) pins = pinInput(make(), input);
            } catch (...) {
            }
            // settle runs on every path, so wait never blocks forever.
            pending->settle(std::move(pins));
        }).detach();
    } catch (...) {
        // If the thread cannot start, the result is settled right away with nothing, and waiters
        // go on to pin for themselves or fail.
        pending->settle(std::nullopt);
    }
    return pending;
}

void PendingPins::settle(std::optional<ReclaimPins> pins) {
    {
        std::lock_guard guard(lock_);
        pins_ = std::move(pins);
        isReady_ = true;
    }
    // Waiters are woken after the lock is released, so they do not wake only to block on it.
    ready_.notify_all();
}

const ReclaimPins* PendingPins::wait() {
    std::unique_lock guard(lock_);
    // The predicate covers a settle that happens before wait, and spurious wakeups. The pointer is
    // null when pinning failed or was skipped, and stays valid as long as this object lives.
    ready_.wait(guard, [&] { return isReady_; });
    return pins_ ? &*pins_ : nullptr;
}

namespace {

// Every item failed: nothing of a removal that broke off passes for a success.
Reclaimer::Outcome interrupted(const ReclaimerInput& input) {
    Reclaimer::Outcome outcome;
    if (input.appBundle) {
        outcome.failures.push_back({*input.appBundle, sheet_text::interrupted});
        // Sizes are summed with saturation so that huge sums cannot overflow. A disk node's own
        // promise then replaces the sum.
        outcome.promisedBytes = saturatingAdd(outcome.promisedBytes, input.appBundle->allocatedSize());
    }
    for (const FileNode& node : input.nodes) {
        outcome.failures.push_back({node, sheet_text::interrupted});
        outcome.promisedBytes = saturatingAdd(outcome.promisedBytes, node.allocatedSize());
    }
    for (const SystemDataReclaimEntry& entry : input.entries) {
        outcome.systemDataFailures.push_back({entry, sheet_text::interrupted});
        outcome.promisedBytes = saturatingAdd(outcome.promisedBytes, entry.sizeBytes);
    }
    if (input.promisedBytes) outcome.promisedBytes = *input.promisedBytes;
    return outcome;
}

Reclaimer::Outcome promising(Reclaimer::Outcome outcome, const ReclaimerInput& input) {
    if (input.promisedBytes) outcome.promisedBytes = *input.promisedBytes;
    return outcome;
}

} // namespace

Reclaimer::Outcome runReclaim(const Reclaimer& reclaimer, const ReclaimerInput& input,
                              const ReclaimPins* pins) {
    try {
        std::optional<ReclaimPins> ownPins;
        // ownPins lives until the function returns, so the pointer stays valid through the reclaim
        // call.
        if (!pins) pins = &ownPins.emplace(pinInput(reclaimer, input));
        // The uninstall path does not pass through promising. promisedBytes is set only for
        // disk-node targets, which never carry a bundle.
        if (input.appBundle) return reclaimer.uninstall(*input.appBundle, input.nodes, pins);
        return promising(reclaimer.reclaim(input.nodes, input.entries, pins), input);
    } catch (...) {
        // Any exception, whether from pinning or from the reclaim, reports every item as
        // interrupted rather than leaving a partial success.
        return interrupted(input);
    }
}

Reclaimer::Outcome runReclaim(const std::function<Reclaimer()>& makeReclaimer, const ReclaimerInput& input,
                              const ReclaimPins* pins) {
    std::optional<Reclaimer> reclaimer;
    try {
        reclaimer.emplace(makeReclaimer());
    } catch (...) {
        // A failure to build the Reclaimer is reported the same way. Exceptions during the reclaim
        // itself are caught by the other overload.
        return interrupted(input);
    }
    return runReclaim(*reclaimer, input, pins);
}

std::optional<FileNode> rootAfterRemoval(const ReclaimTarget& target,
                                         const std::optional<FileNode>& currentRoot,
                                         const Reclaimer::Outcome& outcome) {
    // The result is nullopt both when there is no tree and, below, when nothing left the tree.
    if (!currentRoot) return std::nullopt;
    PathSet gone;
    // Moved disk nodes are matched by canonical path. The other application and orphan cases take
    // nothing out of the tree here.
    if (target.isNode()) {
        for (const FileNode& node : outcome.succeeded)
            gone.insert(FileNode::canonicalPath(node.path()));
    } else if (std::holds_alternative<ReclaimTarget::SystemData>(target.value)) {
        // What a System Data reclaim moved leaves the tree too, so the next report reads the
        // category folders as they are now instead of from the tree of the last scan.
        for (const std::string& path : outcome.systemDataRemovedPaths)
            gone.insert(path);
    }
    if (gone.empty()) return std::nullopt;
    std::optional<FileNode> left = currentRoot->removing(gone);
    const auto* node = std::get_if<ReclaimTarget::Node>(&target.value);
    // The hard-link adjustment is made only for a disk-node target that carries linked files. For
    // the rest, the pruned tree is returned as it is.
    if (!left || !node || node->linkedFiles.empty()) return left;
    std::vector<std::string> removed;
    for (const FileNode& item : outcome.succeeded)
        removed.push_back(item.path());
    std::vector<OwnerChange> changes;
    (void)linkedFilesAfterRemoving(node->linkedFiles, removed, changes);
    return withOwnerChanges(std::move(*left), changes);
}

} // namespace quillmere
