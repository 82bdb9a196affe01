#pragma once

#include "base/FunctionRef.hpp"
#include "platform/ScanHost.hpp"
#include "scan/CountedRanges.hpp"
#include "scan/LinkedFile.hpp"
#include "scan/PackedNames.hpp"
#include "scan/ScanRecords.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quillmere {

// Counts what a scan's walkers have sized and turns the counts into progress events,
// one for about every `batchSize` files. Events are yielded under the lock, so they
// leave in the order of their totals.
class ScanAccumulator {
public:
    static constexpr int64_t kWideRootEntries = 4096;

    ScanAccumulator(std::shared_ptr<ScanEventChannel> channel, int batchSize)
        : channel_(std::move(channel)), batchSize_(batchSize < 1 ? 1 : batchSize) {}

    // `currentPath` is asked only when an event leaves, so deep walks build no text for nothing.
    void record(int64_t bytes, int64_t files, const std::string& topLevelName,
                FunctionRef<std::string()> currentPath);
    // Records leaves of the root itself, one file each: their names and counted bytes.
    void recordTopLevel(int64_t bytes, std::span<const std::pair<std::string_view, int64_t>> leaves,
                        FunctionRef<std::string()> currentPath);
    // The walk is over: no event shows the root's entries again, so their names and totals go.
    void forgetRootEntries();
    void appendDeniedPaths(std::vector<DeniedPath> paths);
    void appendDeniedPath(DeniedPath path);
    std::vector<DeniedPath> deniedPaths() const;

private:
    void emitIfDue(FunctionRef<std::string()> currentPath);
    std::map<std::string, int64_t> topLevelTotals() const;

    mutable std::mutex lock_;
    std::shared_ptr<ScanEventChannel> channel_;
    int batchSize_;
    int64_t bytesScanned_ = 0;
    int64_t filesScanned_ = 0;
    int64_t filesSinceLastEmit_ = 0;
    std::map<std::string, int64_t, std::less<>> topLevelBytes_;
    // The root's own leaves, each met once, kept as names in one buffer rather than as map
    // nodes: a root of half a million files would otherwise hold about as much again as its tree.
    PackedNames leafNames_;
    std::vector<int64_t> leafBytes_; // one for each of leafNames_
    std::vector<DeniedPath> deniedPaths_;
};

// Who owns shared bytes. A hard-linked inode's bytes go to the path of it that sorts first
// (byte order); so do the bytes of extents the kernel flags shared (clones, deduplicated
// ranges), each physical byte once, to the first path in that order whose file holds it. Both
// are decided once the walk is over (settleSharedExtents, withLinkedBytesOwned), so the same
// disk gives the same folder totals whichever walker met which file first. Until then every
// path with such bytes is marked shared elsewhere.
class SharingRegistry {
public:
    struct Identity {
        uint64_t device;
        uint64_t inode;
        bool operator==(const Identity&) const = default;
    };

    // One claim on shared bytes, by one path: a hard-linked inode (the path of it that sorts
    // first, with its other names) or a file with extents flagged shared. Once settled, the path
    // owns `bytes - countedElsewhere` of them; with none left it stays shared elsewhere. The
    // claims keep their extents so that they can be settled again once some of them are gone
    // (after a removal, the bytes a removed path owned go to the next path holding them).
    using LinkOwner = LinkedFile;

    // Notes one path of a hard-linked inode of `bytes` bytes and `linkCount` names, keeping the
    // one that sorts first as the owner and the others as its other names. True the first time
    // the inode is met (its shared extents are asked then, and progress counts its bytes then).
    bool noteLinkedPath(const Identity& identity, std::string path, int64_t bytes, uint64_t linkCount = 0);
    // The extents of the inode that the kernel flags shared.
    void noteLinkedExtents(const Identity& identity, std::vector<platform::SharedExtent> extents);
    // A file with one link whose extents the kernel flags shared.
    void noteClone(const Identity& identity, std::string path, int64_t bytes,
                   std::vector<platform::SharedExtent> extents);
    // Every claim noted, moved out, not yet settled: once the walk is over, the registry is no
    // longer asked (thousands of paths would otherwise be copied as it ends).
    [[nodiscard]] std::vector<LinkOwner> takeOwners();
    // For the progress counts alone: the bytes of these extents that a file met earlier in
    // this walk already holds; remembers the others. Which path owns them is settled later.
    [[nodiscard]] int64_t bytesMetBefore(uint64_t device, std::span<const platform::SharedExtent> extents);

private:
    struct Hash {
        size_t operator()(const Identity& i) const {
            return std::hash<uint64_t>()(i.inode * 0x9E3779B97F4A7C15ULL ^ i.device);
        }
    };
    // Inodes are spread over shards of their own lock: in a folder of hard links every entry
    // is noted, by every walker its entries are shared among, and one lock for all of them
    // kept the walkers queueing for it.
    static constexpr size_t kLinkShards = 64;
    struct alignas(64) LinkShard {
        std::mutex lock;
        std::unordered_map<Identity, LinkOwner, Hash> owners;
    };
    LinkShard& shardOf(const Identity& identity) {
        return linkShards_[(Hash{}(identity) >> 32) % kLinkShards];
    }

    std::array<LinkShard, kLinkShards> linkShards_;
    std::mutex clonesLock_; // guards clones_ and metSoFar_
    std::vector<LinkOwner> clones_;
    CountedRanges metSoFar_;
};

// The child walks one scan may have started and not yet finished.
class ConcurrencyBudget {
public:
    // One unit of the budget, given back when the permit goes.
    class Permit {
    public:
        Permit(Permit&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)) {}
        Permit& operator=(Permit&& other) noexcept {
            if (this != &other) {
                reset();
                budget_ = std::exchange(other.budget_, nullptr);
            }
            return *this;
        }
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit() { reset(); }
        void reset() noexcept {
            if (budget_) std::exchange(budget_, nullptr)->release();
        }

    private:
        friend class ConcurrencyBudget;
        explicit Permit(ConcurrencyBudget& budget) : budget_(&budget) {}
        ConcurrencyBudget* budget_;
    };

    explicit ConcurrencyBudget(int units) : remaining_(units) {}
    // A permit when a unit is free. Every walker asks at every folder it meets, mostly when
    // none is free: that answer only reads, so it leaves the other walkers' caches alone.
    [[nodiscard]] std::optional<Permit> tryAcquire() {
        int units = remaining_.load(std::memory_order_relaxed);
        while (units > 0)
            if (remaining_.compare_exchange_weak(units, units - 1, std::memory_order_acquire,
                                                 std::memory_order_relaxed))
                return Permit(*this);
        return std::nullopt;
    }
    [[nodiscard]] int remaining() const { return remaining_.load(std::memory_order_acquire); }
    // max(4 × active processors, 8)
    [[nodiscard]] static int unitsFor(int activeProcessors) { return std::max(4 * activeProcessors, 8); }

private:
    void release() noexcept { remaining_.fetch_add(1, std::memory_order_release); }
    // A cache line of its own: it changes as walks start and end, while what lies beside it
    // in a scan's shared state is read at every entry.
    alignas(64) std::atomic<int> remaining_;
};

} // namespace quillmere
