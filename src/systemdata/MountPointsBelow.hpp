#pragma once

#include "platform/Mounts.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillmere {

// The mount points below a folder, by the folder that holds each: what a walk of the folder
// must leave alone without looking at it, since a file system that stopped answering keeps
// whoever looks (even a stat of its mount point) waiting for ever.
class MountPointsBelow {
public:
    // `root` is spelled as the table spells paths (symbolic links resolved).
    MountPointsBelow(const std::vector<platform::MountEntry>& mounts, const std::string& root);

    // The names of the mount points directly in `folder` (spelled as the table spells it);
    // nothing when none is.
    const std::unordered_set<std::string>* namesIn(const std::string& folder) const;
    bool empty() const { return byFolder_.empty(); }

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> byFolder_;
};

} // namespace quillmere
