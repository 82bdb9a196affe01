#pragma once

#include "scan/ScannableVolume.hpp"

#include <cstdint>

namespace quillmere {

// How full a volume is, in the figures df prints: used is (blocks − free blocks), free is what
// an ordinary user may still write, and the capacity those two make up leaves out the blocks
// kept for the administrator, which nobody else may fill. Every figure the window shows of a
// volume's fullness (the picker's ring and its text, the rings' gauge, the hub) comes from here,
// so that none contradicts another or df.
struct VolumeFullness {
    int64_t usedBytes = 0;
    int64_t freeBytes = 0;
    int64_t capacityBytes = 0; // used + free

    bool operator==(const VolumeFullness&) const = default;

    // used ÷ capacity, in [0, 1]; 0 for a volume of no capacity.
    double fraction() const;
    // df's "Use%": used × 100 ÷ (used + free), rounded up, so a disk that has anything on it
    // never reads 0 % and one with any room left reads 100 % only when it rounds there.
    int percent() const;
};

// Negative figures (never given by the kernel) count as none.
VolumeFullness volumeFullness(int64_t usedBytes, int64_t freeBytes);
VolumeFullness volumeFullness(const ScannableVolume& volume);

// The capacity the window shows for a volume: what VolumeFullness counts, or the total size
// when the volume says nothing of its use (the stand-in for a startup disk that did not answer).
int64_t shownCapacity(const ScannableVolume& volume);

} // namespace quillmere
