#include "platform/Descriptors.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace quillmere::platform {
namespace {

// A program started with a low soft limit (a desktop's default of 1024, or less) would walk
// with few descriptors and fall back on reopening folders by name.
TEST(Descriptors, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max <= 64)
        GTEST_SKIP() << "the hard limit (" << original.rlim_max << ") leaves nothing to raise";
    rlimit lowered = original;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int64_t raised = raiseDescriptorLimit();
    const int64_t after = descriptorLimit();
    ::setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_EQ(after, static_cast<int64_t>(original.rlim_max));
    EXPECT_EQ(raised, after);
}

} // namespace
} // namespace quillmere::platform
