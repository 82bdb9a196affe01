/*
 * Checks disk usage sums against the system's du tool. allocatedBytesOf must turn a stat block
 * count into bytes and hold an overflowing count at the largest int64. diskUsageOfDirectory must
 * match du over a tree with a hard link, a symlink and a chain 3000 folders deep, while the soft
 * descriptor limit is held at 256. duBytes supplies the reference figure.
 */
#include "platform/DiskUsage.hpp"

#include "platform/Fd.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/ChildProcess.hpp"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace quillmere::platform {
namespace {

// With -B1 and -s, du prints one line, "bytes<TAB>path". strtoll reads the leading digits and
// stops at the tab.
int64_t duBytes(const std::string& path) {
    return std::strtoll(quillmere::testing::runCommand({"du", "-B1", "-s", path}).output.c_str(), nullptr,
                        10);
}

// A file system may report any block count: past the largest figure the bytes stay at it.
TEST(DiskUsage, AnItemsBytesStayAtTheLargestFigure) {
    struct stat info {};
    // The largest blkcnt_t times the 512-byte block size overflows int64, so the result must
    // clamp.
    info.st_blocks = std::numeric_limits<blkcnt_t>::max();
    EXPECT_EQ(allocatedBytesOf(info), std::numeric_limits<int64_t>::max());
    info.st_blocks = 8;
    // 8 blocks of 512 bytes give 4096.
    EXPECT_EQ(allocatedBytesOf(info), 4096);
}

TEST(DiskUsage, CountsLikeDuAcrossWideAndDeepTreesWithFewDescriptors) {
    testing::ScratchFolder scratch;
    for (int i = 0; i < 300; ++i)
        testing::writeFile(scratch / ("tree/wide/d" + std::to_string(i % 30) + "/f" + std::to_string(i)),
                           3000);
    // du counts a hard-linked inode once, so the walk must not count f0 twice.
    ASSERT_EQ(::link((scratch / "tree/wide/d0/f0").c_str(), (scratch / "tree/wide/d1/again").c_str()), 0);
    ASSERT_EQ(::symlink("/usr", (scratch / "tree/link").c_str()), 0);
    // A chain deeper than the descriptors this test allows itself.
    Fd level(::open((scratch / "tree").c_str(), O_RDONLY | O_DIRECTORY));
    // The loop stops early if an openat fails, and the assertion after it then reports the
    // failure.
    for (int depth = 0; depth < 3000 && level; ++depth) {
        ASSERT_EQ(::mkdirat(level.get(), "c", 0755), 0);
        level = Fd(::openat(level.get(), "c", O_RDONLY | O_DIRECTORY));
    }
    ASSERT_TRUE(level);
    const int leaf = ::openat(level.get(), "leaf", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(::write(leaf, "x", 1), 1);
    ::close(leaf);
    // The deepest folder is let go before the limit is lowered, so the test itself holds only the
    // root.
    level.reset();

    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    // 256 descriptors is far fewer than the 3000 levels, so the walk cannot keep one open per
    // level.
    tight.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &tight);
    Fd root(::open((scratch / "tree").c_str(), O_RDONLY | O_DIRECTORY));
    const std::optional<int64_t> bytes = diskUsageOfDirectory(root.get());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, duBytes(scratch / "tree"));
    // A negative descriptor yields nullopt rather than a size.
    EXPECT_EQ(diskUsageOfDirectory(-1), std::nullopt);
}

} // namespace
} // namespace quillmere::platform
