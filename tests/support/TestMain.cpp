// Test entry for code that needs no Qt application object: every test program runs with a home
// folder and XDG folders of its own, removed when it ends, never the caller's; one that a test
// started keeps those the test gave it.
#include "support/ScratchHome.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::string folder = (std::filesystem::temp_directory_path() / "quillmere-home-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    quillmere::testing::ScratchHome::enterUnlessChosen(folder);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
