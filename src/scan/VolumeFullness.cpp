/*
 * Turns a volume's used and free byte counts into the figures the window shows. Negative inputs
 * count as zero, and the capacity is their saturated sum. The percentage is rounded up.
 * shownCapacity falls back to the volume's total size when used plus free is zero.
 */
#include "scan/VolumeFullness.hpp"

#include "base/Saturating.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmere {

VolumeFullness volumeFullness(int64_t usedBytes, int64_t freeBytes) {
    const int64_t used = std::max<int64_t>(usedBytes, 0);
    const int64_t free = std::max<int64_t>(freeBytes, 0);
    return {used, free, saturatingAdd(used, free)};
}

VolumeFullness volumeFullness(const ScannableVolume& volume) {
    return volumeFullness(volume.usedCapacityBytes, volume.availableCapacityBytes);
}

int64_t shownCapacity(const ScannableVolume& volume) {
    const int64_t capacity = volumeFullness(volume).capacityBytes;
    return capacity >= 1 ? capacity : volume.totalCapacityBytes;
}

double VolumeFullness::fraction() const {
    // A zero capacity would divide by zero, so it reads as empty.
    if (capacityBytes < 1) return 0;
    return std::clamp(static_cast<double>(usedBytes) / static_cast<double>(capacityBytes), 0.0, 1.0);
}

int VolumeFullness::percent() const {
    if (capacityBytes < 1 || usedBytes < 1) return 0;
    // usedBytes × 100 must fit in int64_t. For example, used 1 and capacity 1000 give hundredfold
    // 100 and whole 0, with a nonzero remainder, so the result is 1.
    if (usedBytes <= std::numeric_limits<int64_t>::max() / 100) {
        const int64_t hundredfold = usedBytes * 100;
        const int64_t whole = hundredfold / capacityBytes;
        return static_cast<int>(whole + (hundredfold % capacityBytes != 0 ? 1 : 0));
    }
    // Past what the exact sum holds, as df does too: in floating point, rounded up.
    const double percent =
        std::ceil(static_cast<double>(usedBytes) * 100 / static_cast<double>(capacityBytes));
    // The cap keeps the floating-point result within a percentage whatever rounding does.
    return static_cast<int>(std::min(percent, 100.0));
}

} // namespace quillmere
