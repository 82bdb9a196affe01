#include "platform/SafePath.hpp"
#include "platform/Trash.hpp"
#include "platform/TrashDirectorySizes.hpp"
#include "platform/TrashTestSupport.hpp"
#include "scan/FileNode.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/ScratchMount.hpp"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace quillmere::platform {
namespace {

using testing::exists;
using testing::fileText;
using testing::ScratchFolder;
using testing::ScratchMount;
using testing::trashSettings;

std::string canonical(const ScratchFolder& scratch) {
    return FileNode::canonicalPath(scratch.path());
}

TEST(TrashSafety, AnItemAtOrAboveAMountPointStaysWholeWithTheMountNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    testing::writeFile(root + "/C/own.txt", 100);
    testing::makeFolder(root + "/C/inner");
    const ScratchMount inner = ScratchMount::tmpfs(root + "/C/inner");
    if (!inner.mounted()) GTEST_SKIP() << "mounting is not permitted here";
    testing::writeFile(root + "/C/inner/other-disk.bin", 5 << 20);
    const Trash trash(trashSettings(root + "/data", testing::liveMounts()));

    const auto holding = trash.moveToTrash(root, "C", std::nullopt);
    ASSERT_FALSE(holding);
    EXPECT_EQ(holding.error().kind, TrashError::Kind::holdsMount);
    EXPECT_EQ(holding.error().description(), "another file system is mounted inside it, at “" + root +
                                                 "/C/inner” — nothing of it was moved");
    const auto itself = trash.moveToTrash(root + "/C", "inner", std::nullopt);
    ASSERT_FALSE(itself);
    EXPECT_EQ(itself.error().description(),
              "another file system is mounted here, at “" + root + "/C/inner” — nothing of it was moved");

    EXPECT_EQ(testing::allocatedBytes(root + "/C/inner/other-disk.bin"), 5 << 20);
    EXPECT_TRUE(exists(root + "/C/own.txt"));
    EXPECT_FALSE(exists(root + "/data/Trash")) << "no record, no Trash";
    // A sibling whose name merely starts like the mounted folder's is not above it.
    testing::writeFile(root + "/C/inner-notes", 10);
    EXPECT_TRUE(trash.moveToTrash(root + "/C", "inner-notes", std::nullopt));
}

// Names that merely begin like a mounted folder's or like the Trash's are other folders.
TEST(TrashSafety, AFolderNamedLikeTheStartOfAMountOrOfTheTrashIsMovedLikeAnyOther) {
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    testing::writeFile(root + "/foo/file", 10);
    testing::makeFolder(root + "/foo2");
    std::vector<MountEntry> table = testing::liveMounts();
    table.push_back({.root = "/", .mountPoint = root + "/foo2", .fileSystemType = "tmpfs", .source = "x"});
    const Trash trash(trashSettings(root + "/data", table));
    const auto beside = trash.moveToTrash(root, "foo", std::nullopt);
    EXPECT_TRUE(beside) << "beside the mount at foo2: " << beside.error().description();
    testing::writeFile(root + "/data/Trash2/kept", 10);
    const auto notTheTrash = trash.moveToTrash(root + "/data", "Trash2", std::nullopt);
    EXPECT_TRUE(notTheTrash) << "beside the Trash: " << notTheTrash.error().description();
    EXPECT_TRUE(exists(root + "/data/Trash/files/Trash2/kept"));

    const auto mounted = trash.moveToTrash(root, "foo2", std::nullopt);
    ASSERT_FALSE(mounted);
    EXPECT_EQ(mounted.error().mountPoint, root + "/foo2");
    testing::writeFile(root + "/data/Trash/files/old", 10);
    const auto inTheTrash = trash.moveToTrash(root + "/data/Trash/files", "old", std::nullopt);
    ASSERT_FALSE(inTheTrash);
    EXPECT_EQ(inTheTrash.error().kind, TrashError::Kind::alreadyInTrash);
}

// A mount's root looked at by name (from the folder it is mounted on, here on a ramfs, which
// keeps no birth times) and held open (from inside, a tmpfs, which does) is one item: neither
// look may bring a birth time the other lacks, or the folder could never be emptied.
TEST(TrashSafety, AMountsRootLooksTheSameByNameAndHeldOpen) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    testing::makeFolder(root + "/ram");
    const ScratchMount ram("quillmere-test-ramfs", root + "/ram", "ramfs", 0, nullptr);
    if (!ram.mounted()) GTEST_SKIP() << "mounting is not permitted here";
    testing::makeFolder(root + "/ram/top");
    const ScratchMount top = ScratchMount::tmpfs(root + "/ram/top");
    ASSERT_TRUE(top.mounted());
    testing::writeFile(root + "/ram/top/inside", 10);
    const Fd held(::open((root + "/ram/top").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(held);
    const auto byName = identityOf(root + "/ram/top");
    const auto open = identityOfOpen(held.get());
    ASSERT_TRUE(byName && open);
    EXPECT_EQ(*byName, *open);
    const auto pin = pinItem(root + "/ram/top/inside");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->parent, *open);
    // Items inside do carry one: the two looks did not agree for want of any.
    EXPECT_TRUE(pin->item.bornAt);
}

TEST(TrashSafety, MountTableIsReadAtTheMoveNotBefore) {
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    testing::writeFile(root + "/C/file", 10);
    auto table = std::make_shared<std::vector<MountEntry>>(testing::liveMounts());
    TrashSettings settings = trashSettings(root + "/data", {});
    settings.mounts = [table] { return visibleMounts(*table); };
    const Trash trash(settings);
    table->push_back({.root = "/", .mountPoint = root + "/C/late", .fileSystemType = "tmpfs", .source = "x"});
    const auto moved = trash.moveToTrash(root, "C", std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().mountPoint, root + "/C/late");
    table->pop_back();
    EXPECT_TRUE(trash.moveToTrash(root, "C", std::nullopt));

    // A table that could not be read rules nothing out: the item stays where it is.
    testing::writeFile(root + "/D/file", 10);
    TrashSettings unreadable = settings;
    unreadable.mounts = [] { return std::nullopt; };
    const auto unread = Trash(unreadable).moveToTrash(root, "D", std::nullopt);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().kind, TrashError::Kind::mountsUnknown);
    EXPECT_TRUE(exists(root + "/D/file"));
    // A chroot's table lacks the mount holding its "/", yet lists every mount inside it.
    *table = {{.root = "/", .mountPoint = "/proc", .fileSystemType = "proc", .source = "proc"}};
    EXPECT_TRUE(trash.moveToTrash(root, "D", std::nullopt));
}

// Another item put in the confirmed one's place while the Trash is made ready (the mount table
// is read in between) is moved back at once and the move refused; the confirmed item, moved
// aside, is untouched, and the Trash keeps no record of either.
TEST(TrashSafety, AnItemSwappedInJustBeforeTheMoveGoesBack) {
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    testing::writeFile(root + "/in/item", 10);
    TrashSettings settings = trashSettings(root + "/data", {});
    settings.mounts = [root] {
        std::filesystem::rename(root + "/in/item", root + "/in/aside");
        testing::writeFile(root + "/in/item", 20);
        return visibleMounts(testing::liveMounts());
    };
    const Trash trash(settings);
    const auto moved = trash.moveToTrash(root + "/in", "item", std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, TrashError::Kind::changed);
    EXPECT_EQ(fileText(root + "/in/item"), std::string(20, 'q'));
    EXPECT_EQ(fileText(root + "/in/aside"), std::string(10, 'q'));
    EXPECT_TRUE(std::filesystem::is_empty(root + "/data/Trash/files"));
    EXPECT_TRUE(std::filesystem::is_empty(root + "/data/Trash/info"));
}

// A moved item that cannot be looked at in the Trash cannot be told from another put in the
// confirmed one's place: it goes back, and the move is refused with the reason the look gave.
TEST(TrashSafety, AMoveThatCannotBeCheckedGoesBackAndFails) {
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    testing::writeFile(root + "/in/item", 10);
    TrashSettings settings = trashSettings(root + "/data", testing::liveMounts());
    settings.lookAtMoved = [](int, const std::string&) {
        return std::expected<ItemIdentity, TrashError>(std::unexpected(TrashError::fromErrno(EIO)));
    };
    const auto moved = Trash(settings).moveToTrash(root + "/in", "item", std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), TrashError::fromErrno(EIO));
    EXPECT_EQ(fileText(root + "/in/item"), std::string(10, 'q'));
    EXPECT_TRUE(std::filesystem::is_empty(root + "/data/Trash/files"));
    EXPECT_TRUE(std::filesystem::is_empty(root + "/data/Trash/info"));

    // Its place taken meanwhile, it cannot go back and stays in the Trash with its record; the
    // move is refused all the same, saying where to look, and what took its place is untouched.
    settings.lookAtMoved = [root](int, const std::string&) {
        testing::writeFile(root + "/in/item", 30);
        return std::expected<ItemIdentity, TrashError>(std::unexpected(TrashError::fromErrno(EIO)));
    };
    const auto stayed = Trash(settings).moveToTrash(root + "/in", "item", std::nullopt);
    ASSERT_FALSE(stayed);
    EXPECT_EQ(stayed.error().kind, TrashError::Kind::unchecked);
    EXPECT_EQ(fileText(root + "/data/Trash/files/item"), std::string(10, 'q'));
    EXPECT_TRUE(exists(root + "/data/Trash/info/item.trashinfo"));
    EXPECT_EQ(fileText(root + "/in/item"), std::string(30, 'q'));
}

// A swap the put-back cannot undo (its place taken again meanwhile) leaves another item than
// the confirmed one in the Trash: the refusal says so and where it lies, not that it stayed.
TEST(TrashSafety, ASwapThatDefeatsThePutBackSaysWhatWentToTheTrash) {
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    testing::writeFile(root + "/in/item", 10);
    TrashSettings settings = trashSettings(root + "/data", {});
    bool swapped = false;
    settings.mounts = [&] {
        if (!std::exchange(swapped, true)) {
            std::filesystem::rename(root + "/in/item", root + "/in/aside");
            testing::writeFile(root + "/in/item", 20);
        }
        return visibleMounts(testing::liveMounts());
    };
    settings.lookAtMoved = [root](int filesFd, const std::string& entry) {
        testing::writeFile(root + "/in/item", 30);
        return identityAt(filesFd, entry);
    };
    const auto moved = Trash(settings).moveToTrash(root + "/in", "item", pinItem(root + "/in/item").value());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, TrashError::Kind::swappedIn);
    EXPECT_EQ(moved.error().description(),
              "another item had taken its place and went to the Trash instead, as “" + root +
                  "/data/Trash/files/item” — it isn't the item you confirmed, and it couldn't be put back; "
                  "restore it from the Trash");
    EXPECT_EQ(fileText(root + "/data/Trash/files/item"), std::string(20, 'q'));
    EXPECT_TRUE(exists(root + "/data/Trash/info/item.trashinfo")) << "it can be restored";
    EXPECT_EQ(fileText(root + "/in/aside"), std::string(10, 'q'));
    EXPECT_EQ(fileText(root + "/in/item"), std::string(30, 'q'));
}

// A disk that keeps no birth times this computer stamped and hands the removed item's inode
// number to the next one made (FUSE), played by a look that hides those facts: its file handle
// tells the item made again apart, and where it gives none either, the time it last changed.
TEST(TrashSafety, AnItemMadeAgainIsToldApartWithoutItsBirthTime) {
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    const auto lookWithout = [](bool keepHandle) {
        return
            [keepHandle](int folderFd, const std::string& name) -> std::expected<ItemIdentity, TrashError> {
                std::expected<ItemFacts, TrashError> facts = factsAt(folderFd, name);
                if (!facts) return std::unexpected(facts.error());
                facts->bornAt.reset();
                if (!keepHandle) facts->handle.clear();
                facts->inode = 7;
                return identityFrom(*facts);
            };
    };
    for (const bool keepHandle : {true, false}) {
        TrashSettings settings = trashSettings(root + "/data", testing::liveMounts());
        settings.lookAt = lookWithout(keepHandle);
        settings.lookAtMoved = lookWithout(keepHandle);
        const Trash trash(settings);
        const auto pin = [&](const std::string& name) {
            const Fd folder(::open((root + "/in").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            return ItemPin{.parent = identityOfOpen(folder.get()).value(),
                           .item = settings.lookAt(folder.get(), name).value()};
        };
        // Unchanged, it moves, though the move itself stamps it changed.
        testing::writeFile(root + "/in/same", 10);
        const ItemPin same = pin("same");
        EXPECT_EQ(same.item.restsOnInodeNumber(), !keepHandle);
        ASSERT_TRUE(trash.moveToTrash(root + "/in", "same", same)) << "handle kept: " << keepHandle;

        testing::writeFile(root + "/in/item", 10);
        const ItemPin confirmed = pin("item");
        // Deleted and made again until it has another change time (a coarse clock gives one
        // time to all it stamps within a tick).
        for (int attempt = 0; attempt < 100000 && pin("item") == confirmed; ++attempt) {
            ASSERT_EQ(::unlink((root + "/in/item").c_str()), 0);
            testing::writeFile(root + "/in/item", 20);
        }
        ASSERT_NE(pin("item"), confirmed);
        const auto moved = trash.moveToTrash(root + "/in", "item", confirmed);
        ASSERT_FALSE(moved) << "handle kept: " << keepHandle;
        EXPECT_EQ(moved.error().kind, TrashError::Kind::changed);
        EXPECT_EQ(fileText(root + "/in/item"), std::string(20, 'q'));
        std::filesystem::remove(root + "/in/item");
    }
    // A folder whose contents changed is still the same folder; without a handle, only its name
    // and inode number can tell.
    testing::makeFolder(root + "/in/folder");
    const Fd folder(::open((root + "/in").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const ItemIdentity before = lookWithout(false)(folder.get(), "folder").value();
    testing::writeFile(root + "/in/folder/new", 10);
    EXPECT_EQ(lookWithout(false)(folder.get(), "folder").value(), before);
    EXPECT_TRUE(before.restsOnInodeNumber());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/data/Trash/files"),
                            std::filesystem::directory_iterator()),
              2)
        << "only the unchanged items went to the Trash";
}

TEST(TrashDirectorySizes, MergeReplacesOwnNamesAndKeepsEveryOtherLine) {
    const std::string current = "100 1 a\n200 2 b\ngarbage\n\n300 3 c";
    EXPECT_EQ(mergedDirectorySizes(current, {"250 9 b\n", "400 9 d\n"}),
              "100 1 a\ngarbage\n300 3 c\n250 9 b\n400 9 d\n");
    EXPECT_EQ(mergedDirectorySizes("", {"1 2 x%20y\n"}), "1 2 x%20y\n");
    EXPECT_EQ(mergedDirectorySizes("5 6 keep\n", {}), "5 6 keep\n");
}

// A Trash made by moving the folder "first" into it, and the folder "second" waiting to go.
struct TrashWithAFolder {
    ScratchFolder scratch;
    const std::string root = canonical(scratch);
    const Trash trash{trashSettings(root + "/data", testing::liveMounts())};
    const std::string cache = root + "/data/Trash/directorysizes";

    TrashWithAFolder() {
        testing::writeFile(root + "/in/first/a", 5000);
        testing::writeFile(root + "/in/second/b", 5000);
        EXPECT_TRUE(trash.moveToTrash(root + "/in", "first", std::nullopt)) << "makes the Trash";
    }
};

// Runs `work` on a thread of its own; should it not end within a while (it waits on a lock
// or an open that nobody lets go), `letGo` frees it, so that the suite goes on. Whether it ended
// by itself.
bool endsByItself(const std::function<void()>& work, const std::function<void()>& letGo) {
    std::atomic<bool> ended{false};
    std::thread run([&] {
        work();
        ended = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    const bool byItself = ended;
    if (!byItself) letGo();
    run.join();
    return byItself;
}

bool flushEndsByItself(DirectorySizesBatch& batch, const Fd& held) {
    return endsByItself([&] { batch.flush(); }, [&] { ::flock(held.get(), LOCK_UN); });
}

TEST(TrashDirectorySizes, OneRunWaitsForTheLockAndMergesWhatOthersWroteMeanwhile) {
    TrashWithAFolder made;
    const std::string& root = made.root;
    const Trash& trash = made.trash;
    const std::string& cache = made.cache;
    testing::writeFile(root + "/in/plain", 10);
    const std::string lockPath = root + "/data/Trash/directorysizes.lock";
    ASSERT_TRUE(exists(lockPath)) << "the lock file lies beside the cache";
    const std::string firstLine = fileText(cache);

    DirectorySizesBatch batch;
    ASSERT_TRUE(trash.moveToTrash(root + "/in", "second", std::nullopt, &batch));
    ASSERT_TRUE(trash.moveToTrash(root + "/in", "plain", std::nullopt, &batch));
    EXPECT_EQ(fileText(cache), firstLine) << "nothing is written before the run ends";

    // Another client holds the lock, and writes its line while this run waits for it.
    const Fd held(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    std::atomic<int> waits{0};
    batch.lockWait = [&](int attempt) {
        EXPECT_EQ(attempt, ++waits);
        if (attempt == 2) {
            std::ofstream(cache, std::ios::app) << "4096 1700000000 from-another-client\n";
            EXPECT_EQ(::flock(held.get(), LOCK_UN), 0);
        }
        return true;
    };
    EXPECT_TRUE(flushEndsByItself(batch, held));

    EXPECT_EQ(waits, 2) << "the run wrote its line without waiting for the lock";
    const std::string merged = fileText(cache);
    EXPECT_NE(merged.find(firstLine), std::string::npos) << merged;
    EXPECT_NE(merged.find(" from-another-client\n"), std::string::npos) << "a stale copy was written back";
    EXPECT_NE(merged.find(" second\n"), std::string::npos) << merged;
    EXPECT_EQ(merged.find(" plain\n"), std::string::npos) << "files have no line";

    // A lock never let go is given up on: the run ends, the cache as it was.
    testing::writeFile(root + "/in/third/c", 5000);
    ASSERT_TRUE(trash.moveToTrash(root + "/in", "third", std::nullopt, &batch));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    std::atomic<int> patience{0};
    batch.lockWait = [&](int attempt) { return ++patience, attempt < 3; };
    EXPECT_TRUE(flushEndsByItself(batch, held)) << "the run waited for the lock for good";
    EXPECT_EQ(patience, 3);
    EXPECT_EQ(fileText(cache), merged);
    EXPECT_TRUE(exists(root + "/data/Trash/files/third/c"));
    EXPECT_TRUE(batch.isEmpty());
}

// A FIFO in the cache's place (a stick's Trash can carry one) is left alone; the run ends
// rather than wait for a writer that never comes.
TEST(TrashDirectorySizes, ACacheThatIsNoPlainFileIsNeverWaitedOn) {
    TrashWithAFolder made;
    const std::string& root = made.root;
    const Trash& trash = made.trash;
    const std::string& cache = made.cache;
    ASSERT_EQ(::unlink(cache.c_str()), 0);
    ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0);

    bool moved = false;
    const bool ended = endsByItself(
        [&] {
            DirectorySizesBatch batch;
            moved = trash.moveToTrash(root + "/in", "second", std::nullopt, &batch).has_value();
            batch.flush();
        },
        [&] { ::close(::open(cache.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); });
    EXPECT_TRUE(ended) << "the run waited on the FIFO";
    EXPECT_TRUE(moved);
    EXPECT_TRUE(S_ISFIFO(testing::lstatOf(cache).st_mode));
    EXPECT_TRUE(exists(root + "/data/Trash/files/second/b"));
}

} // namespace
} // namespace quillmere::platform
