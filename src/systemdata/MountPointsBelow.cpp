#include "systemdata/MountPointsBelow.hpp"

#include "base/PathText.hpp"

namespace quillmere {

MountPointsBelow::MountPointsBelow(const std::vector<platform::MountEntry>& mounts, const std::string& root) {
    const std::string prefix = folderPrefix(root);
    for (const platform::MountEntry& mount : mounts) {
        if (mount.mountPoint.size() <= prefix.size() || !mount.mountPoint.starts_with(prefix)) continue;
        const size_t slash = mount.mountPoint.rfind('/');
        const std::string folder = slash == 0 ? std::string("/") : mount.mountPoint.substr(0, slash);
        byFolder_[folder].insert(mount.mountPoint.substr(slash + 1));
    }
}

const std::unordered_set<std::string>* MountPointsBelow::namesIn(const std::string& folder) const {
    const auto found = byFolder_.find(folder);
    return found == byFolder_.end() ? nullptr : &found->second;
}

} // namespace quillmere
