/*
 * Checks that helperGuideFor picks the source tree's guide only when the executable's path lies
 * inside the build folder, and picks the installed guide for any other path, including an empty
 * one.
 */
#include "access/HelperGuide.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(HelperGuide, TheInstalledProgramReadsTheInstalledGuideABuildReadsItsTree) {
    const std::string installed = "/usr/share/quillmere/helper.md", tree = "/src/q/docs/helper.md";
    EXPECT_EQ(helperGuideFor("/src/q/build/release/src/quillmere", "/src/q/build/release", installed, tree),
              tree);
    // A trailing slash on the build folder gives the same answer as without it.
    EXPECT_EQ(helperGuideFor("/src/q/build/release/src/quillmere", "/src/q/build/release/", installed, tree),
              tree);
    EXPECT_EQ(helperGuideFor("/usr/bin/quillmere", "/src/q/build/release", installed, tree), installed);
    // A sibling folder whose name starts like the build tree's is not inside it.
    EXPECT_EQ(helperGuideFor("/src/q/build/release2/src/quillmere", "/src/q/build/release", installed, tree),
              installed);
    // An empty executable path is treated as an installed program.
    EXPECT_EQ(helperGuideFor("", "/src/q/build/release", installed, tree), installed);
}

} // namespace
} // namespace quillmere
