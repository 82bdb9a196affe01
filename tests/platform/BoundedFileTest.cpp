#include "platform/BoundedFile.hpp"

#include "platform/Bounded.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::platform {
namespace {

size_t linesStartingWith(const std::string& text, std::string_view start) {
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.starts_with(start);
    return count;
}

// Files under /proc report a size of zero and are made up as they are read.
TEST(BoundedFile, FilesThatReportNoSizeAreReadToTheirEndWithinTheBound) {
    std::ostringstream viaStream;
    viaStream << std::ifstream("/proc/self/mountinfo").rdbuf();
    const auto mounts = readBoundedFile("/proc/self/mountinfo", 1u << 20);
    ASSERT_TRUE(mounts.has_value());
    EXPECT_FALSE(mounts->empty());
    EXPECT_EQ(*mounts, viaStream.str());
    EXPECT_EQ(readBoundedFile("/proc/self/mountinfo", 10).error(), BoundedReadError::tooLarge);

    // Longer than any first read: every mapping's block ends with its flags line, so a text
    // cut short has one block fewer of those than it has mappings.
    const auto maps = readBoundedFile("/proc/self/smaps", 64u << 20);
    ASSERT_TRUE(maps.has_value());
    EXPECT_GT(maps->size(), 16u * 1024);
    EXPECT_EQ(linesStartingWith(*maps, "VmFlags:"), linesStartingWith(*maps, "Rss:"));
    EXPECT_TRUE(maps->ends_with('\n'));
}

// What is read for display (icons, desktop entries, property lists) may be anything a user
// could put in an application's folder: only regular files are read, and nothing else is ever
// waited on.
TEST(BoundedFile, OnlyRegularFilesAreReadAndAFifoIsNeverWaitedOn) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("bounded-file-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string regular = (folder / "icon.png").string();
    const std::string fifo = (folder / "fifo.png").string();
    const std::string link = (folder / "link.png").string();
    std::ofstream(regular) << "pixels";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(regular, link);

    // Given a minute; a call that waits for a writer gets one then, and the test fails.
    const auto answered = callWithin<bool>(std::chrono::seconds(60), [fifo] {
        struct stat info {};
        return !readBoundedFile(fifo, 1024) && !openRegularFile(fifo, info);
    });
    if (!answered) platform::Fd(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    EXPECT_EQ(answered, std::optional<bool>(true)) << "a FIFO was waited on";

    EXPECT_EQ(readBoundedFile(regular, 1024), std::string("pixels"));
    EXPECT_EQ(readBoundedFile(regular, 5).error(), BoundedReadError::tooLarge);
    struct stat info {};
    const Fd opened = openRegularFile(link, info);
    ASSERT_TRUE(opened);
    EXPECT_EQ(info.st_size, 6);
    EXPECT_FALSE(openRegularFile(link, info, true)) << "a link is refused where it must not be followed";
    EXPECT_FALSE(openRegularFile(folder.string(), info)) << "a folder is not a file";
    fs::remove_all(folder);
}

} // namespace
} // namespace quillmere::platform
