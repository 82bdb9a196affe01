#pragma once

#include "scan/FileNode.hpp"
#include "scan/ScanAccumulator.hpp"

#include <vector>

namespace quillmere {

// Sets each claim's `countedElsewhere`: the bytes of its shared extents that a claim whose path
// sorts before its own (byte order) holds too, so that each physical byte of a device counts
// once, for the first path that holds it, whatever order the claims come in. Claims without
// extents keep what they count elsewhere (nothing, from a walk; what the helper's walk said). Time O(n log n)
// in the claims and their extents; memory grows with the separate ranges of the devices, never with their
// bytes.
void settleSharedExtents(std::vector<SharingRegistry::LinkOwner>& owners);

// `root` with the leaf at each owner's path counting its bytes (less those counted elsewhere
// through shared extents), no longer shared elsewhere, and the totals of every folder above it
// rebuilt. The walk marked every hard link and every file with shared extents shared; this
// gives each inode's bytes to one of its paths, and each shared extent's bytes to the claims
// settleSharedExtents chose, without regard to the order in which walkers met them. An owner
// with nothing left to count stays shared. An owner inside a folder that was folded into an
// aggregate counts in that aggregate. Paths are those the walk built below the root; one the
// tree does not hold changes nothing. Visits only the folders on the way to an owner: time
// linear in the owners' path components and those folders' children. Those folders are
// changed in place where `root` alone holds them, so a freshly scanned tree is settled without
// a second copy of its folders.
[[nodiscard]] FileNode withLinkedBytesOwned(FileNode root,
                                            const std::vector<SharingRegistry::LinkOwner>& owners);

} // namespace quillmere
