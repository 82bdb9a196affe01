#pragma once

// Keeping a hard-linked file's bytes counted once, under its first name, and a shared range's
// under the first path holding it, when a tree changes after its scan: when trees walked apart
// are joined, and when some of its names or clones go.

#include "scan/FileNode.hpp"
#include "scan/LinkedFile.hpp"

#include <span>
#include <string>
#include <vector>

namespace quillmere {

// A name of a linked file that starts or stops counting the file's bytes.
struct OwnerChange {
    std::string path;
    bool owns = false;   // the name now counts the bytes (true) or no longer does (false)
    int64_t bytes = 0;   // the file's allocated bytes, which a name shared elsewhere shows
    int64_t counted = 0; // what the owning name counts of them
    // What the name counted before when it already owned part of them (a clone some of whose
    // ranges a removed path counted); 0 for a name shared elsewhere until now.
    int64_t countedBefore = 0;
};

// `root` with each change made at its name, and every folder above it (an aggregate holding
// the name, when it was folded away) counting the bytes anew. A name the tree does not hold,
// or one already as asked, changes nothing. Paths are those the walk built below the root.
// Changes the nodes on the way in place where `root` alone holds them; time linear in the
// changes' path components and the children of the folders they pass.
[[nodiscard]] FileNode withOwnerChanges(FileNode root, std::span<const OwnerChange> changes);

// Joins the linked files of a tree walked apart (a grafted folder) to `into`: a file both
// hold keeps every name, the one that sorts first (byte order) owning, and the other tree's
// owner is told to stop counting in `changes`.
void joinLinkedFiles(std::vector<LinkedFile>& into, std::vector<LinkedFile> other,
                     std::vector<OwnerChange>& changes);

// Settles the shared extents of `files` anew once trees walked apart are joined, so that each
// physical byte counts once, for the first path holding it, as one walk of the whole counts
// it: each file whose owner now counts otherwise is told in `changes`. Files without extents
// (links alone, and clones from a helper that sent none) keep what they counted.
void settleJoinedExtents(std::vector<LinkedFile>& files, std::vector<OwnerChange>& changes);

// The linked files left when the items at `removedPaths` (and all below them) go: a file
// keeps the names that stay, and when its owner went, the first name left takes the bytes
// (told in `changes`); a file with no name left is dropped. The shared extents of those left
// are settled again, so a range a removed path counted goes to the next path holding it.
[[nodiscard]] std::vector<LinkedFile> linkedFilesAfterRemoving(std::span<const LinkedFile> files,
                                                               std::span<const std::string> removedPaths,
                                                               std::vector<OwnerChange>& changes);

// Those of `files` with a name at or below `node`, and every one with shared extents (whose
// ranges may pass to a file elsewhere): all a removal of it needs to know.
[[nodiscard]] std::vector<LinkedFile> linkedFilesWithin(const FileNode& node,
                                                        std::span<const LinkedFile> files);

// The bytes that removing `node` gives back: none for a file whose bytes count under another
// path (a further hard link, or a clone of extents counted before); otherwise its size less
// what stays on disk: the bytes of linked files inside it that a name outside it keeps (in the
// tree or known only by the link count), and the ranges of its clones another file holds.
[[nodiscard]] int64_t bytesFreedByRemoving(const FileNode& node, std::span<const LinkedFile> files);

} // namespace quillmere
