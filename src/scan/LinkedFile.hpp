#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillmere {

// A hard-linked file of a scanned tree: which inode it is, how many names the file system
// gives it, and every one of them the tree holds. Its bytes count once, under `path`, the
// name that sorts first (byte order); the tree marks every other name shared elsewhere.
struct LinkedFile {
    std::string path;             // the name that owns the bytes
    int64_t bytes = 0;            // the file's allocated bytes
    int64_t countedElsewhere = 0; // of those, bytes in extents another file already counted
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t linkCount = 0;              // its names on disk, in the tree or not; 0 when unknown
    std::vector<std::string> otherPaths; // the tree's other names of it, in no order

    bool operator==(const LinkedFile&) const = default;
};

} // namespace quillmere
