/*
 * Picks the helper guide to show by where the running program lives: its path, read from
 * /proc/self/exe, is checked against the build folder.
 */
#include "access/HelperGuide.hpp"

#include <climits>
#include <unistd.h>

namespace quillmere {

std::string helperGuideFor(const std::string& runningProgram, const std::string& buildTree,
                           const std::string& installedGuide, const std::string& treeGuide) {
    // The trailing slash stops a sibling such as /src/build2/app from matching a build folder of
    // /src/build.
    const std::string folder = buildTree.ends_with('/') ? buildTree : buildTree + "/";
    return runningProgram.starts_with(folder) ? treeGuide : installedGuide;
}

std::string helperGuidePath() {
    char target[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    const std::string program = length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
    return helperGuideFor(program, QUILLMERE_BUILD_TREE, QUILLMERE_INSTALLED_HELPER_GUIDE,
                          QUILLMERE_TREE_HELPER_GUIDE);
}

} // namespace quillmere
