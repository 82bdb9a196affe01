#pragma once

#include <string>

namespace quillmere {

// The helper's guide that "open approval" shows. An installed program reads the installed
// copy (under the data folder, which Debian never drops, unlike share/doc); a program run from
// its build tree reads the guide in the source tree it was built from, so a change to the guide
// is seen without installing.
std::string helperGuidePath();

// The rule itself: `runningProgram` is the program's own resolved path, `buildTree` the folder
// it was built in.
std::string helperGuideFor(const std::string& runningProgram, const std::string& buildTree,
                           const std::string& installedGuide, const std::string& treeGuide);

} // namespace quillmere
