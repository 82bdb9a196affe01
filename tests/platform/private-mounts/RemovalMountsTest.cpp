// Removals against file systems mounted while the item moves, and mounted under another path
// that shows the same folder.
#include "platform/Trash.hpp"
#include "platform/TrashTestSupport.hpp"
#include "scan/FileNode.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/ScratchMount.hpp"
#include "support/StalledMount.hpp"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmere::platform {
namespace {

using testing::exists;
using testing::ScratchFolder;
using testing::ScratchMount;

// The live mounts at or below `folder`.
std::vector<std::string> mountsUnder(const std::string& folder) {
    std::vector<std::string> found;
    for (const MountEntry& mount : parseMountInfo(testing::fileText("/proc/self/mountinfo")))
        if (mount.mountPoint == folder || mount.mountPoint.starts_with(folder + "/"))
            found.push_back(mount.mountPoint);
    return found;
}

// A file system mounted inside the folder after the table was read, before the rename, goes to
// the Trash with it: the table read again afterwards sends both back, and the folder is refused
// with the mount's sentence, named where it is.
TEST(RemovalMounts, AMountMadeAsTheFolderMovesGoesBackWithIt) {
    if (const std::string problem = testing::mountNamespaceProblem(); !problem.empty())
        GTEST_SKIP() << problem;
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    testing::writeFile(root + "/C/own.txt", 10);
    testing::makeFolder(root + "/C/inner");
    std::optional<ScratchMount> late;
    TrashSettings settings = testing::trashSettings(root + "/data", {});
    settings.mounts = [&] {
        std::optional<std::vector<MountEntry>> table = readMountTable(MountHost::system());
        if (!late) late.emplace(ScratchMount::tmpfs(root + "/C/inner"));
        return table;
    };
    const auto moved = Trash(settings).moveToTrash(root, "C", std::nullopt);
    if (!late->mounted()) GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_FALSE(moved) << "the folder went to the Trash with a disk mounted in it";
    EXPECT_EQ(moved.error().description(), "another file system is mounted inside it, at “" + root +
                                               "/C/inner” — nothing of it was moved");
    EXPECT_TRUE(exists(root + "/C/own.txt"));
    EXPECT_EQ(mountsUnder(root + "/C"), std::vector<std::string>{root + "/C/inner"});
    EXPECT_TRUE(mountsUnder(root + "/data").empty());
    EXPECT_TRUE(std::filesystem::is_empty(root + "/data/Trash/files"));
    EXPECT_TRUE(std::filesystem::is_empty(root + "/data/Trash/info"));
}

// A file system mounted on the moved folder itself once it is in the Trash holds it there: it
// cannot go back, and the refusal says where it is and what to do before emptying the Trash.
TEST(RemovalMounts, AFolderAMountHoldsInTheTrashSaysSo) {
    if (const std::string problem = testing::mountNamespaceProblem(); !problem.empty())
        GTEST_SKIP() << problem;
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    testing::writeFile(root + "/C/own.txt", 10);
    std::optional<ScratchMount> late;
    int reads = 0;
    TrashSettings settings = testing::trashSettings(root + "/data", {});
    settings.mounts = [&] {
        if (++reads == 2) late.emplace(ScratchMount::tmpfs(root + "/data/Trash/files/C"));
        return readMountTable(MountHost::system());
    };
    const auto moved = Trash(settings).moveToTrash(root, "C", std::nullopt);
    if (!late || !late->mounted()) GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_FALSE(moved);
    EXPECT_EQ(
        moved.error().description(),
        "another file system was mounted inside it as it went to the Trash, at “" + root +
            "/data/Trash/files/C”, and it couldn't be put back — unmount that disk before you empty the "
            "Trash");
    EXPECT_TRUE(exists(root + "/data/Trash/info/C.trashinfo")) << "it can be restored once unmounted";
}

// The folder bound elsewhere privately, and a disk mounted under that other path: the table
// names the mount only there, yet it lies inside the folder, and on one of its items.
TEST(RemovalMounts, AMountSeenOnlyThroughAPrivateBindIsFound) {
    if (const std::string problem = testing::mountNamespaceProblem(); !problem.empty())
        GTEST_SKIP() << problem;
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    testing::writeFile(root + "/X/sub/file", 10);
    testing::makeFolder(root + "/B");
    const ScratchMount bind((root + "/X").c_str(), root + "/B", nullptr, MS_BIND, nullptr);
    if (!bind.mounted()) GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_EQ(::mount(nullptr, (root + "/B").c_str(), nullptr, MS_PRIVATE, nullptr), 0);
    const ScratchMount disk = ScratchMount::tmpfs(root + "/B/sub");
    ASSERT_TRUE(disk.mounted());
    ASSERT_EQ(mountsUnder(root + "/X"), std::vector<std::string>{}) << "the bind was not private";
    const Trash trash(testing::trashSettings(root + "/data", testing::liveMounts()));

    const auto folder = trash.moveToTrash(root, "X", std::nullopt);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().description(),
              "another file system is mounted inside it, at “" + root + "/B/sub” — nothing of it was moved");
    const auto item = trash.moveToTrash(root + "/X", "sub", std::nullopt);
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error().description(),
              "another file system is mounted here, at “" + root + "/B/sub” — nothing of it was moved");
    EXPECT_TRUE(exists(root + "/X/sub/file"));
    // What the bind shows beside it is no other disk.
    testing::writeFile(root + "/X/plain", 10);
    EXPECT_TRUE(trash.moveToTrash(root + "/X", "plain", std::nullopt));
}

// A child process mounts and unmounts a tmpfs inside a folder as fast as it can while the folder
// is removed, again and again: whatever the timing, no mounted disk is ever left in the Trash.
TEST(RemovalMounts, AMountRacingTheMoveIsNeverLeftInTheTrash) {
    if (const std::string problem = testing::mountNamespaceProblem(); !problem.empty())
        GTEST_SKIP() << problem;
    constexpr int kTries = 300;
    ScratchFolder scratch;
    const std::string root = FileNode::canonicalPath(scratch.path());
    testing::makeFolder(root + "/C/inner");
    {
        const ScratchMount probe = ScratchMount::tmpfs(root + "/C/inner");
        if (!probe.mounted()) GTEST_SKIP() << "mounting is not permitted here";
    }
    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<long> mounted{0};
    };
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared;
    const std::string source = "quillmere-race-" + std::to_string(::getpid());
    const std::string inner = root + "/C/inner";
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on: the child of a process that may have threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        for (long round = 0; round < 50'000'000 && !shared->stop; ++round) {
            if (::mount(source.c_str(), inner.c_str(), "tmpfs", 0, "size=64k") == 0)
                shared->mounted.fetch_add(1);
            // Every mount there: one whose folder was away in the Trash when it was to go is
            // under this one once the folder is back.
            for (int layer = 0; layer < 64 && ::umount2(inner.c_str(), 0) == 0; ++layer) {
            }
        }
        ::_exit(0);
    }
    // Live, so that the test sees what the child mounts.
    TrashSettings settings = testing::trashSettings(root + "/data", {});
    settings.mounts = [] { return readMountTable(MountHost::system()); };
    const Trash live(settings);
    int moved = 0;
    int refused = 0;
    std::vector<std::string> leftInTrash;
    // Past the tries, on (within bounds) until the race has let the folder go often enough and
    // met a mount.
    constexpr int kMoves = 100;
    for (int attempt = 0;
         attempt < 10 * kTries && leftInTrash.empty() && (attempt < kTries || moved < kMoves || !refused);
         ++attempt) {
        testing::makeFolder(inner);
        const auto result = live.moveToTrash(root, "C", std::nullopt);
        if (result) {
            ++moved;
        } else {
            EXPECT_EQ(result.error().kind, TrashError::Kind::holdsMount) << result.error().description();
            ++refused;
        }
        leftInTrash = mountsUnder(root + "/data");
    }
    shared->stop = true;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const std::string& point : mountsUnder(root))
        ::umount2(point.c_str(), MNT_DETACH);
    EXPECT_TRUE(leftInTrash.empty()) << leftInTrash.size() << " disks mounted in the Trash, at "
                                     << leftInTrash.front();
    EXPECT_GT(shared->mounted.load(), 0);
    EXPECT_GT(moved, 0) << "the race never let the folder go";
    EXPECT_GT(refused, 0) << "the race never met a mount";
    ::munmap(memory, sizeof(Shared));
}

} // namespace
} // namespace quillmere::platform
