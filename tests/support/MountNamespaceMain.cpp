// Test entry for model tests that mount file systems: the process first moves into a mount
// namespace of its own, so that no other process on the machine meets what the tests mount,
// and everything mounted goes when the last process in it ends.
#include "support/StalledMount.hpp"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Before any thread starts: threads keep the namespace they were started in.
    if (const std::string problem = quillmere::testing::enterPrivateMountNamespace(); !problem.empty())
        std::fprintf(stderr, "Tests that mount will be skipped: %s\n", problem.c_str());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
