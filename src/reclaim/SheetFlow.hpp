#pragma once

#include "reclaim/ReclaimTarget.hpp"
#include "systemdata/Reclaimer.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillmere {

// What the Reclaimer is given for a target: nodes and System Data entries, or for an uninstall
// the bundle with its leftovers.
struct ReclaimerInput {
    std::vector<FileNode> nodes;
    std::vector<SystemDataReclaimEntry> entries;
    std::optional<FileNode> appBundle; // set exactly for an uninstall; `nodes` are its leftovers
    // A time by which the scan that showed `nodes` had listed them; nothing when unknown.
    std::optional<Date> nodesListedBy;
    // What the removal promises, when it is not the items' sizes: a node whose bytes are
    // partly counted under names that stay.
    std::optional<int64_t> promisedBytes;
};

// Built on the main thread when the user confirms.
ReclaimerInput reclaimerInput(const ReclaimTarget& target);

// A leftover or orphan entry as the node the Reclaimer moves.
FileNode leftoverNode(const std::string& name, const std::string& path, int64_t allocatedSize,
                      int64_t cloudOnlyCount);

// Every item the input names as it is now (see Reclaimer::pin). A node that came to be after its
// scan had listed it is another item than the one shown, and is refused as replaced. Reads the
// file system.
ReclaimPins pinInput(const Reclaimer& reclaimer, const ReclaimerInput& input);

// The pins of one confirmation, taken on a thread of their own with a Reclaimer `make` builds
// there, so that the main thread never waits on a disk; the removal waits for them. Ready with
// none when they could not be taken, and the removal then pins its items when it starts.
class PendingPins {
public:
    static std::shared_ptr<PendingPins> start(std::function<Reclaimer()> make, ReclaimerInput input);
    // Blocks until the pins are taken; nothing when they could not be.
    const ReclaimPins* wait();
    // The confirmation is gone: pins not begun yet are not taken. Never waits, so a disk that
    // stopped answering under a call already made holds nobody.
    void abandon() { isAbandoned_ = true; }

private:
    void settle(std::optional<ReclaimPins> pins);

    std::atomic<bool> isAbandoned_{false};
    std::mutex lock_;
    std::condition_variable ready_;
    bool isReady_ = false;
    std::optional<ReclaimPins> pins_;
};

// Runs the removal to its end; blocks, so it runs off the main thread. With `pins`, only what
// was pinned moves; without, the items are pinned (see pinInput) as it starts. Should the Reclaimer throw,
// every item is reported failed rather than the removal passing for a success.
Reclaimer::Outcome runReclaim(const Reclaimer& reclaimer, const ReclaimerInput& input,
                              const ReclaimPins* pins = nullptr);
// The same with a Reclaimer made where it runs: making one reads the user's folders and the
// mount table, which must not hold the window.
Reclaimer::Outcome runReclaim(const std::function<Reclaimer()>& makeReclaimer, const ReclaimerInput& input,
                              const ReclaimPins* pins = nullptr);

// The scanned tree without what went, for a node or System Data target with a root and a
// success; nothing otherwise. A linked file whose owning name went while another stays is
// counted under the first name left, as a fresh scan would. It looks every item on the way up
// on disk, so it runs off the main thread.
std::optional<FileNode> rootAfterRemoval(const ReclaimTarget& target,
                                         const std::optional<FileNode>& currentRoot,
                                         const Reclaimer::Outcome& outcome);

} // namespace quillmere
