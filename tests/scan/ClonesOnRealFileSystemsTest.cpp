// Clones made by the kernel on real btrfs and XFS images: the scan's totals against what the
// file system itself says it holds (btrfs) or the distinct data written (XFS).
#include "ScanTestSupport.hpp"
#include "support/LoopFileSystem.hpp"

#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <sstream>
#include <sys/ioctl.h>
#include <vector>

namespace quillmere {
namespace {

using testing::LoopFileSystem;
using testing::ScratchFolder;

constexpr int64_t kMiB = 1024 * 1024;

class Descriptor {
public:
    Descriptor(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
        EXPECT_GE(fd_, 0) << path;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// `mebibytes` of data that no other write here repeats (`seed` tells writes apart), at `offset`.
void writeData(const std::string& path, int64_t offset, int64_t mebibytes, uint64_t seed) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const Descriptor file(path, O_WRONLY | O_CREAT);
    std::vector<uint64_t> block(kMiB / sizeof(uint64_t));
    for (int64_t mebibyte = 0; mebibyte < mebibytes; ++mebibyte) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (seed << 40) ^ (static_cast<uint64_t>(mebibyte) << 20) ^ i;
        ASSERT_EQ(::pwrite(file.get(), block.data(), kMiB, offset + mebibyte * kMiB), kMiB) << path;
    }
    ASSERT_EQ(::fsync(file.get()), 0) << path;
}

// A whole-file clone of `source` at `target`, as cp --reflink=always makes.
void cloneFile(const std::string& source, const std::string& target) {
    const Descriptor from(source, O_RDONLY);
    const Descriptor to(target, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_EQ(::ioctl(to.get(), FICLONE, from.get()), 0) << target;
}

// `mebibytes` of `source` from `sourceOffset` on, cloned into `target` at `targetOffset`.
void cloneRange(const std::string& source, int64_t sourceOffset, const std::string& target,
                int64_t targetOffset, int64_t mebibytes) {
    const Descriptor from(source, O_RDONLY);
    const Descriptor to(target, O_WRONLY | O_CREAT);
    file_clone_range range{.src_fd = from.get(),
                           .src_offset = static_cast<uint64_t>(sourceOffset),
                           .src_length = static_cast<uint64_t>(mebibytes * kMiB),
                           .dest_offset = static_cast<uint64_t>(targetOffset)};
    ASSERT_EQ(::ioctl(to.get(), FICLONERANGE, &range), 0) << target;
}

// The cases every file system gets, each in a folder of its own; returns the distinct data
// written, in MiB, by folder.
std::map<std::string, int64_t> makeClones(const std::string& root) {
    // A clone rewritten in its middle.
    writeData(root + "/part/disk.img", 0, 64, 1);
    cloneFile(root + "/part/disk.img", root + "/part/disk.img.copy");
    writeData(root + "/part/disk.img.copy", 24 * kMiB, 16, 2);
    // Two overlapping range clones of one source.
    writeData(root + "/ranges/src", 0, 16, 3);
    cloneRange(root + "/ranges/src", 0, root + "/ranges/first", 0, 8);
    cloneRange(root + "/ranges/src", 4 * kMiB, root + "/ranges/second", 0, 8);
    // A file with two links, cloned whole.
    writeData(root + "/linked/file", 0, 8, 4);
    std::filesystem::create_hard_link(root + "/linked/file", root + "/linked/file-link");
    cloneFile(root + "/linked/file", root + "/linked/clone");
    return {{"part", 80}, {"ranges", 16}, {"linked", 8}};
}

DiskScanResult scanOf(const std::string& root) {
    std::optional<DiskScanResult> result = DiskScanner().scanToEnd(root, true, "/nonexistent-home");
    EXPECT_TRUE(result) << root;
    return result ? std::move(*result) : DiskScanResult{};
}

// Every folder's size, by path.
std::map<std::string, int64_t> folderTotals(const FileNode& root) {
    std::map<std::string, int64_t> totals;
    for (const auto& [path, fields] : testing::fieldsByPath(root))
        if (fields.isDirectory) totals[path] = fields.allocatedSize;
    return totals;
}

// Twenty scans give one set of folder totals; returns it.
std::map<std::string, int64_t> totalsOfRepeatedScans(const std::string& root) {
    const std::map<std::string, int64_t> first = folderTotals(scanOf(root).root);
    for (int scan = 1; scan < 20; ++scan)
        EXPECT_EQ(folderTotals(scanOf(root).root), first) << "scan " << scan + 1 << " moved bytes";
    return first;
}

// `btrfs filesystem du`'s exclusive plus set-shared bytes of `path`.
std::optional<int64_t> btrfsBytesOf(const std::string& path) {
    const std::optional<std::string> out =
        testing::outputOf("timeout -k 5 60 btrfs filesystem du -s --raw '" + path + "'");
    if (!out) return std::nullopt;
    std::istringstream lines(*out);
    std::string header, line;
    std::getline(lines, header);
    std::getline(lines, line);
    std::istringstream fields(line);
    int64_t total = 0, exclusive = -1, shared = -1;
    fields >> total >> exclusive >> shared;
    return exclusive < 0 || shared < 0 ? std::nullopt : std::optional<int64_t>(exclusive + shared);
}

TEST(ClonesOnRealFileSystems, BtrfsTotalsEqualWhatTheFileSystemCounts) {
    ScratchFolder scratch;
    LoopFileSystem disk(scratch.path(), "btrfs", "");
    if (!disk.unavailable().empty()) GTEST_SKIP() << "no btrfs image: " << disk.unavailable();
    if (!testing::outputOf("command -v btrfs")) GTEST_SKIP() << "the btrfs tool is not installed";
    const std::string root = disk.mountPoint();
    (void)makeClones(root);
    // Above btrfs's largest extent of 128 MiB, rewritten across that boundary.
    writeData(root + "/big/image", 0, 200, 5);
    cloneFile(root + "/big/image", root + "/big/image.copy");
    writeData(root + "/big/image.copy", 124 * kMiB, 8, 6);
    ::sync();

    const std::map<std::string, int64_t> totals = totalsOfRepeatedScans(root);
    for (const char* folder : {"part", "ranges", "linked", "big"}) {
        const std::optional<int64_t> counted = btrfsBytesOf(root + "/" + folder);
        ASSERT_TRUE(counted) << folder;
        EXPECT_EQ(totals.at(root + "/" + folder), *counted) << folder;
    }
    EXPECT_EQ(totals.at(root), btrfsBytesOf(root).value_or(-1));
    EXPECT_EQ(totals.at(root + "/big"), 208 * kMiB);
}

// Text that compresses well: `lines` lines of 64 bytes, told apart by `tag`.
void writeText(const std::string& path, int64_t offset, int64_t lines, char tag) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const Descriptor file(path, O_WRONLY | O_CREAT);
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 64);
    for (int64_t line = 0; line < lines; ++line) {
        std::string number = std::to_string(line);
        text += tag + std::string(62 - number.size(), '0') + number + '\n';
    }
    ASSERT_EQ(::pwrite(file.get(), text.data(), text.size(), offset), static_cast<ssize_t>(text.size()))
        << path;
    ASSERT_EQ(::fsync(file.get()), 0) << path;
}

TEST(ClonesOnRealFileSystems, CompressedBtrfsCountsEachCloneAtItsUncompressedSizeOnce) {
    ScratchFolder scratch;
    LoopFileSystem disk(scratch.path(), "btrfs", "", "compress=zstd");
    if (!disk.unavailable().empty()) GTEST_SKIP() << "no compressed btrfs image: " << disk.unavailable();
    const std::string root = disk.mountPoint();
    // Compressed extents of 128 KiB of text lie a few blocks apart, so the device ranges their
    // uncompressed lengths would name overlap: only the same extent may count once.
    constexpr int64_t kLinesPerMiB = kMiB / 64;
    writeText(root + "/text/log", 0, 32 * kLinesPerMiB, 'a');
    cloneFile(root + "/text/log", root + "/text/log.copy");
    writeText(root + "/text/log.copy", 8 * kMiB, 4 * kLinesPerMiB, 'b');
    for (const char tag : {'c', 'd', 'e'}) {
        const std::string name = root + "/apart/" + tag;
        writeText(name, 0, 4 * kLinesPerMiB, tag);
        cloneFile(name, name + ".copy");
    }
    ::sync();

    const std::map<std::string, int64_t> totals = totalsOfRepeatedScans(root);
    EXPECT_EQ(totals.at(root + "/text"), 36 * kMiB);
    EXPECT_EQ(totals.at(root + "/apart"), 12 * kMiB);
}

TEST(ClonesOnRealFileSystems, XfsTotalsEqualTheDistinctDataWritten) {
    ScratchFolder scratch;
    LoopFileSystem disk(scratch.path(), "xfs", "-m reflink=1");
    if (!disk.unavailable().empty()) GTEST_SKIP() << "no XFS image with reflink: " << disk.unavailable();
    const std::string root = disk.mountPoint();
    const std::map<std::string, int64_t> written = makeClones(root);
    ::sync();

    const std::map<std::string, int64_t> totals = totalsOfRepeatedScans(root);
    int64_t all = 0;
    for (const auto& [folder, mebibytes] : written) {
        EXPECT_EQ(totals.at(root + "/" + folder), mebibytes * kMiB) << folder;
        all += mebibytes * kMiB;
    }
    EXPECT_EQ(totals.at(root), all);
}

} // namespace
} // namespace quillmere
