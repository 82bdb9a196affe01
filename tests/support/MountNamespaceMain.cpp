// Test entry for model tests that mount file systems: the process first moves into a mount
// namespace of its own, so that no other process on the machine meets what the tests mount,
// and everything mounted goes when the last process in it ends. Then as TestMain: a home
// folder and XDG folders of its own.
#include "support/ScratchHome.hpp"
#include "support/StalledMount.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Before any thread starts: threads keep the namespace they were started in.
    if (const std::string problem = quillmere::testing::enterPrivateMountNamespace(); !problem.empty())
        std::fprintf(stderr, "Tests that mount will be skipped: %s\n", problem.c_str());
    std::string folder = (std::filesystem::temp_directory_path() / "quillmere-home-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    quillmere::testing::ScratchHome::enterUnlessChosen(folder);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
