/*
 * Keeps a scan's running totals and its claims on shared bytes, both fed by many walkers at once.
 * ScanAccumulator adds each walker's sizes under one mutex and, inside that lock, turns them into
 * progress events on the channel, with a per-entry breakdown merged from a map and a packed list
 * of names. SharingRegistry gathers hard-linked inodes in 64 locked shards and clones in one
 * locked list. It keeps the path that sorts first as each inode's owner and hands every claim out
 * through takeOwners once the walk is over.
 */
#include "scan/ScanAccumulator.hpp"

#include "scan/BufferRelease.hpp"
#include "scan/TaskGroup.hpp"

#include <array>

namespace quillmere {

void ScanAccumulator::record(int64_t bytes, int64_t files, const std::string& topLevelName,
                             FunctionRef<std::string()> currentPath) {
    std::lock_guard guard(lock_);
    bytesScanned_ += bytes;
    filesScanned_ += files;
    filesSinceLastEmit_ += files;
    topLevelBytes_[topLevelName] += bytes;
    emitIfDue(currentPath);
}

void ScanAccumulator::recordTopLevel(int64_t bytes,
                                     std::span<const std::pair<std::string_view, int64_t>> leaves,
                                     FunctionRef<std::string()> currentPath) {
    std::lock_guard guard(lock_);
    const auto files = static_cast<int64_t>(leaves.size());
    bytesScanned_ += bytes;
    filesScanned_ += files;
    filesSinceLastEmit_ += files;
    // A name the packed buffer takes gets its bytes at the same index in leafBytes_. A name it
    // does not take is counted in the map instead, and topLevelTotals merges both.
    for (const auto& [name, counted] : leaves) {
        if (leafNames_.append(name))
            leafBytes_.push_back(counted);
        else
            topLevelBytes_[std::string(name)] += counted;
    }
    emitIfDue(currentPath);
}

std::map<std::string, int64_t> ScanAccumulator::topLevelTotals() const {
    // Runs with lock_ already held, from emitIfDue. Leaf names are added on top of the map's
    // entries, so a name found in both gets the sum of the two.
    std::map<std::string, int64_t> totals(topLevelBytes_.begin(), topLevelBytes_.end());
    for (size_t i = 0; i < leafBytes_.size(); ++i)
        totals[std::string(leafNames_.name(i))] += leafBytes_[i];
    return totals;
}

void ScanAccumulator::emitIfDue(FunctionRef<std::string()> currentPath) {
    // Every event copies the top-level map. Once the root holds more entries than
    // kWideRootEntries, events wait for as many files as the map holds, which keeps the
    // copying linear in the files; a root of ordinary width reports every batch.
    const auto entries = static_cast<int64_t>(topLevelBytes_.size() + leafBytes_.size());
    // With batchSize 200, a root of 100 entries emits every 200 files, while one of 10,000 entries
    // (above 4096) emits every 10,000 files.
    const int64_t interval = entries > kWideRootEntries ? std::max<int64_t>(batchSize_, entries) : batchSize_;
    if (filesSinceLastEmit_ < interval) return;
    // The counter is reset even when nothing is sent, so a reader that has gone costs one check
    // per interval rather than one per record.
    filesSinceLastEmit_ = 0;
    if (channel_->isTerminated()) return; // nobody reads: no copy to make
    (void)channel_->yield(ScanProgress{bytesScanned_, filesScanned_, currentPath(), topLevelTotals()});
}

void ScanAccumulator::forgetRootEntries() {
    std::lock_guard guard(lock_);
    topLevelBytes_ = {};
    releaseContents(leafNames_.text);
    releaseContents(leafNames_.starts);
    releaseContents(leafBytes_);
}

void ScanAccumulator::appendDeniedPaths(std::vector<DeniedPath> paths) {
    std::lock_guard guard(lock_);
    for (DeniedPath& path : paths)
        deniedPaths_.push_back(std::move(path));
}

void ScanAccumulator::appendDeniedPath(DeniedPath path) {
    std::lock_guard guard(lock_);
    deniedPaths_.push_back(std::move(path));
}

std::vector<DeniedPath> ScanAccumulator::deniedPaths() const {
    std::lock_guard guard(lock_);
    return deniedPaths_;
}

bool SharingRegistry::noteLinkedPath(const Identity& identity, std::string path, int64_t bytes,
                                     uint64_t linkCount) {
    LinkShard& shard = shardOf(identity);
    std::lock_guard guard(shard.lock);
    // try_emplace inserts a default owner only for an inode not yet seen, and isNew tells the two
    // cases apart under the shard's lock, so exactly one caller per inode gets true.
    const auto [found, isNew] = shard.owners.try_emplace(identity);
    LinkOwner& owner = found->second;
    if (isNew) {
        owner = LinkOwner{.path = std::move(path),
                          .bytes = bytes,
                          .device = identity.device,
                          .inode = identity.inode,
                          .linkCount = linkCount};
        return true;
    }
    // The smaller path stays owner. With owner "/b/x" and a new "/a/y", the owner becomes "/a/y"
    // and "/b/x" joins otherPaths, so the outcome does not depend on which walker came first.
    if (path < owner.path) std::swap(path, owner.path);
    owner.otherPaths.push_back(path);
    return false;
}

void SharingRegistry::noteLinkedExtents(const Identity& identity,
                                        std::vector<platform::SharedExtent> extents) {
    LinkShard& shard = shardOf(identity);
    std::lock_guard guard(shard.lock);
    // Extents for an inode never noted through noteLinkedPath are dropped.
    if (const auto found = shard.owners.find(identity); found != shard.owners.end()) {
        found->second.device = identity.device;
        found->second.sharedExtents = std::move(extents);
    }
}

void SharingRegistry::noteClone(const Identity& identity, std::string path, int64_t bytes,
                                std::vector<platform::SharedExtent> extents) {
    // Clones are not keyed by identity: each call adds one more claim, to a single list under
    // clonesLock_ rather than to the shards.
    LinkOwner clone{.path = std::move(path),
                    .bytes = bytes,
                    .device = identity.device,
                    .inode = identity.inode,
                    .linkCount = 1,
                    .sharedExtents = std::move(extents)};
    std::lock_guard guard(clonesLock_);
    clones_.push_back(std::move(clone));
}

int64_t SharingRegistry::bytesMetBefore(uint64_t device, std::span<const platform::SharedExtent> extents) {
    std::lock_guard guard(clonesLock_);
    return metSoFar_.count(device, extents);
}

std::vector<SharingRegistry::LinkOwner> SharingRegistry::takeOwners() {
    // Each shard's owners have their place in the list, in shard order, and are moved there
    // and freed on a thread of their own: in a tree of many hard links this is tens of
    // milliseconds of scattered reads and frees, after the walk, with every other core idle.
    std::array<size_t, kLinkShards + 1> offsets{};
    // The first pass turns shard sizes into start indices. Shard sizes 3, 0, 2 give offsets 0, 3,
    // 3, 5 and a list of 5 entries.
    for (size_t i = 0; i < kLinkShards; ++i) {
        std::lock_guard guard(linkShards_[i].lock);
        offsets[i + 1] = offsets[i] + linkShards_[i].owners.size();
    }
    std::vector<LinkOwner> owners(offsets[kLinkShards]);
    TaskGroup group;
    // Each task fills only its own range from offsets[i] to offsets[i+1], so tasks write the
    // shared vector without a lock between them. The ranges fit only while no note arrives between
    // the two passes.
    for (size_t i = 0; i < kLinkShards; ++i) {
        if (offsets[i + 1] == offsets[i]) continue;
        group.run([this, i, &offsets, &owners] {
            LinkShard& shard = linkShards_[i];
            std::lock_guard guard(shard.lock);
            size_t next = offsets[i];
            for (auto& [identity, owner] : shard.owners)
                owners[next++] = std::move(owner);
            shard.owners.clear();
        });
    }
    // The tasks hold offsets and owners by reference, so they must all finish before either goes
    // out of scope.
    group.wait();
    std::lock_guard guard(clonesLock_);
    owners.reserve(owners.size() + clones_.size());
    for (LinkOwner& clone : clones_)
        owners.push_back(std::move(clone));
    clones_ = {};
    // Clones follow every hard-link owner in the list. The met ranges serve only this walk's
    // progress, so they are reset along with the clones.
    metSoFar_ = {};
    return owners;
}

} // namespace quillmere
