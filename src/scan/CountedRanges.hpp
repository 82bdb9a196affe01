#pragma once

#include "platform/ScanHost.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <unordered_map>

namespace quillmere {

// The byte ranges of each device already counted, so that every physical byte is counted once
// whatever the boundaries of the extents that name it: a clone whose middle was rewritten
// names pieces of the original's extent, and two range clones of one source may overlap.
// Overlapping and touching ranges are merged, so memory grows with the number of separate
// ranges, never with their bytes. Not synchronized: one owner asks at a time.
class CountedRanges {
public:
    // Of these extents of one file, in order, the bytes counted before (by earlier calls or by
    // earlier extents of this call); counts the rest from now on.
    [[nodiscard]] int64_t count(uint64_t device, std::span<const platform::SharedExtent> extents);
    // How many separate ranges are kept, over all devices.
    [[nodiscard]] size_t rangeCount() const;

private:
    struct Device {
        std::map<int64_t, int64_t> ranges; // start to end (exclusive), disjoint and not touching
        // An encoded extent names the device only by its start; each part of it that a file
        // refers to reports that start with the part's own length. The longest part counted
        // so far stands for what of it was counted.
        std::unordered_map<int64_t, int64_t> encoded;
    };
    std::unordered_map<uint64_t, Device> devices_;
};

} // namespace quillmere
