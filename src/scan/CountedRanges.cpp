/*
 * Counts, per device, the bytes of a file's extents that earlier calls or earlier extents already
 * covered, then records them. Plain extents merge into a map of disjoint ranges; encoded extents
 * are kept by start offset with the longest length seen.
 */
#include "scan/CountedRanges.hpp"

#include "base/Saturating.hpp"

#include <algorithm>
#include <iterator>

namespace quillmere {

int64_t CountedRanges::count(uint64_t device, std::span<const platform::SharedExtent> extents) {
    Device& counted = devices_[device];
    int64_t before = 0;
    for (const platform::SharedExtent& extent : extents) {
        if (extent.length <= 0 || extent.physicalOffset < 0) continue;
        if (extent.encoded) {
            int64_t& longest = counted.encoded[extent.physicalOffset];
            // For example, a 4096-byte part counted earlier and an 8192-byte part now give 4096
            // counted before, and the kept length becomes 8192.
            before = saturatingAdd(before, std::min(longest, extent.length));
            longest = std::max(longest, extent.length);
            continue;
        }
        const int64_t start = extent.physicalOffset;
        const int64_t end = saturatingAdd(start, extent.length);
        // The first kept range that ends at or after `start`: it overlaps or touches.
        auto range = counted.ranges.upper_bound(start);
        // Ends are exclusive, so a kept [0,10) and a new [10,20) touch: 0 bytes overlap, and they
        // merge into [0,20).
        if (range != counted.ranges.begin() && std::prev(range)->second >= start) --range;
        int64_t mergedStart = start;
        int64_t mergedEnd = end;
        while (range != counted.ranges.end() && range->first <= end) {
            before = saturatingAdd(
                before, std::max<int64_t>(0, std::min(end, range->second) - std::max(start, range->first)));
            mergedStart = std::min(mergedStart, range->first);
            mergedEnd = std::max(mergedEnd, range->second);
            range = counted.ranges.erase(range);
        }
        counted.ranges.emplace_hint(range, mergedStart, mergedEnd);
    }
    return before;
}

size_t CountedRanges::rangeCount() const {
    size_t total = 0;
    for (const auto& [device, counted] : devices_)
        total += counted.ranges.size() + counted.encoded.size();
    return total;
}

} // namespace quillmere
