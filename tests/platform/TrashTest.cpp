/*
 * Tests moving items to the Trash by checking what lands on disk. The checks cover record text and
 * the encoding helpers, the choice between the home Trash and a topdir Trash, and the refusal of
 * changed, symlinked or Trash-holding items. They also cover full and read-only disks. UtcZone
 * fixes the zone that DeletionDate values are written in. SharedMemoryFolder and TopdirFixture put
 * items on a different disk from the home Trash, so that the per-disk Trash rules apply. Tests
 * that need mounting skip where root or mounting is not available.
 */
#include "platform/Trash.hpp"

#include "platform/TrashInfo.hpp"
#include "platform/TrashTestSupport.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/ChildProcess.hpp"
#include "support/ScratchMount.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quillmere::platform {
namespace {

using testing::exists;
using testing::fileText;
using testing::modeOf;
using testing::readlinkOf;
using testing::ScratchFolder;
using testing::trashSettings;

// Runs with TZ=UTC so dates in records are predictable, restoring the zone afterwards.
class UtcZone {
public:
    // The current TZ is kept, if set, so the destructor can put it back. tzset makes the C library
    // reread the zone.
    UtcZone() {
        if (const char* zone = std::getenv("TZ")) saved_ = zone;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // nullopt means TZ was unset, so the destructor unsets it again rather than setting it to an
    // empty string.
    std::optional<std::string> saved_;
};

TEST(TrashInfo, EncodesNamesAndShortensThemToFit) {
    // Letters, digits, '/' and the unreserved marks stay as they are. Every other byte, including
    // each byte of a UTF-8 sequence and invalid bytes like 0xFF, becomes %XX in uppercase hex.
    EXPECT_EQ(percentEncode("/a b/100%/new\nline/bad\xff/caf\xc3\xa9/x-_.!~*'()/;:@&=+$,?#"),
              "/a%20b/100%25/new%0Aline/bad%FF/caf%C3%A9/x-_.!~*'()/%3B%3A%40%26%3D%2B%24%2C%3F%23");
    for (const std::string& raw : {std::string("/a b/100%/new\nline"), std::string("/bad\xff\x01")})
        EXPECT_EQ(percentDecode(percentEncode(raw)), raw);
    // A truncated escape and a non-hex escape both fail to decode rather than passing through.
    EXPECT_EQ(percentDecode("%4"), std::nullopt);
    EXPECT_EQ(percentDecode("%zz"), std::nullopt);

    // Counter 1 leaves the name bare, and a higher counter appends ".n".
    EXPECT_EQ(trashEntryName("report.pdf", 1), "report.pdf");
    EXPECT_EQ(trashEntryName("report.pdf", 12), "report.pdf.12");
    const std::string longName(255, 'n');
    // The cap is 245 bytes with or without a suffix: 255 bytes become 245, and with ".3" the stem
    // is cut to 243 so the whole is again 245. Adding ".trashinfo" (10 bytes) brings the record
    // name to 255.
    EXPECT_EQ(trashEntryName(longName, 1).size(), 245u);
    EXPECT_EQ(trashEntryName(longName, 3), std::string(243, 'n') + ".3");
    // "é" is two bytes: a cut through it backs up to before it.
    const std::string accented = std::string(244, 'a') + "\xc3\xa9" + "zz";
    // The cut at 245 would fall on the second byte of "é", so it backs up to 244 and drops the
    // "zz" as well.
    EXPECT_EQ(trashEntryName(accented, 1), std::string(244, 'a'));

    UtcZone utc;
    // DeletionDate is the timestamp formatted in the local zone, which is why UtcZone is in effect
    // here.
    EXPECT_EQ(trashInfoText("/home/ann/a b.txt", 1700000000),
              "[Trash Info]\nPath=/home/ann/a%20b.txt\nDeletionDate=2023-11-14T22:13:20\n");
    // A directorysizes line holds the size in bytes, the timestamp and the percent-encoded name.
    EXPECT_EQ(directorySizesLine(8192, 1700000000, "my dir"), "8192 1700000000 my%20dir\n");
}

// Names with a space, a percent sign, a newline and an invalid byte are each kept verbatim as the
// entry name. Each record's Path is the percent-encoded absolute path.
TEST(Trash, HomeTrashKeepsEveryNameAndRecordsItExactly) {
    UtcZone utc;
    ScratchFolder scratch;
    const std::string dataHome = scratch / "data/share";
    const Trash trash(trashSettings(dataHome, testing::liveMounts()));
    const std::string names[] = {"a b", "100%", "new\nline", "bad\xff name"};
    for (const std::string& name : names) {
        const std::string item = scratch / ("in/" + name);
        testing::writeFile(item, 100);
        const ino_t inode = testing::lstatOf(item).st_ino;
        const auto moved = trash.moveToTrash(scratch / "in", name, std::nullopt);
        ASSERT_TRUE(moved) << moved.error().description();
        EXPECT_EQ(moved->entryName, name);
        EXPECT_EQ(moved->trashFolder, dataHome + "/Trash");
        EXPECT_EQ(fileText(dataHome + "/Trash/info/" + name + ".trashinfo"),
                  "[Trash Info]\nPath=" + percentEncode(item) + "\nDeletionDate=2023-11-14T22:13:20\n");
        EXPECT_FALSE(exists(item));
        // The same inode in files/ shows the item was renamed into place, not copied.
        EXPECT_EQ(testing::lstatOf(dataHome + "/Trash/files/" + name).st_ino, inode);
    }
    // All three Trash folders are created with mode 0700.
    for (const char* folder : {"/Trash", "/Trash/files", "/Trash/info"})
        EXPECT_EQ(modeOf(dataHome + folder) & 07777, 0700u) << folder;
    EXPECT_EQ(fileText(dataHome + "/Trash/info/a b.trashinfo"),
              "[Trash Info]\nPath=" + percentEncode(scratch.path()) +
                  "/in/a%20b\nDeletionDate=2023-11-14T22:13:20\n");

    // Moving each item back by hand to its decoded Path= restores it.
    for (const std::string& name : names) {
        const std::string record = fileText(dataHome + "/Trash/info/" + name + ".trashinfo");
        // The +5 skips "Path=", and the value runs to the next newline, which encoding guarantees
        // holds no raw newline.
        const size_t start = record.find("Path=") + 5;
        const std::optional<std::string> original =
            percentDecode(record.substr(start, record.find('\n', start) - start));
        ASSERT_TRUE(original);
        EXPECT_EQ(*original, scratch / ("in/" + name));
        // A plain rename back to the decoded path is enough to restore the item.
        ASSERT_EQ(::rename((dataHome + "/Trash/files/" + name).c_str(), original->c_str()), 0);
        EXPECT_EQ(fileText(*original), std::string(100, 'q'));
    }
}

// A second "notes" from another folder is stored as "notes.2". Moving a folder adds a
// directorysizes line, which moving files never does.
TEST(Trash, SameNameTwiceAndAFolderWithItsSize) {
    ScratchFolder scratch;
    const std::string dataHome = scratch / "data";
    const Trash trash(trashSettings(dataHome, testing::liveMounts()));
    testing::writeFile(scratch / "one/notes", 10);
    testing::writeFile(scratch / "two/notes", 20);
    testing::writeFile(scratch / "tree/folder/a", 5000);
    testing::writeFile(scratch / "tree/folder/deep/b", 70000);
    ASSERT_EQ(::link((scratch / "tree/folder/a").c_str(), (scratch / "tree/folder/a-again").c_str()), 0);
    ASSERT_EQ(::symlink("/usr", (scratch / "tree/folder/link").c_str()), 0);
    // du is measured before the move, while the folder is still at its first path.
    const std::string du = testing::runCommand({"du", "-B1", "-s", scratch / "tree/folder"}).output;

    const auto first = trash.moveToTrash(scratch / "one", "notes", std::nullopt);
    const auto second = trash.moveToTrash(scratch / "two", "notes", std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->entryName, "notes");
    EXPECT_EQ(second->entryName, "notes.2");
    EXPECT_EQ(fileText(dataHome + "/Trash/files/notes"), std::string(10, 'q'));
    EXPECT_EQ(fileText(dataHome + "/Trash/files/notes.2"), std::string(20, 'q'));
    EXPECT_NE(fileText(dataHome + "/Trash/info/notes.2.trashinfo").find("/two/notes\n"), std::string::npos);
    // Only files have moved so far, so no directorysizes file exists yet.
    EXPECT_FALSE(exists(dataHome + "/Trash/directorysizes")) << "files add no line";

    const auto folder = trash.moveToTrash(scratch / "tree", "folder", std::nullopt);
    ASSERT_TRUE(folder);
    struct stat record = testing::lstatOf(dataHome + "/Trash/info/folder.trashinfo");
    // The expected line is du's byte figure up to the tab, then the mtime of the folder's
    // .trashinfo, then the name.
    EXPECT_EQ(fileText(dataHome + "/Trash/directorysizes"),
              du.substr(0, du.find('\t')) + " " + std::to_string(record.st_mtime) + " folder\n");
    // A symlink inside the folder travels as a link; its target is not followed.
    EXPECT_EQ(readlinkOf(dataHome + "/Trash/files/folder/link"), "/usr");
}

// Something can lie in the Trash's files/ without a record of its own: put there by hand, or
// left by a tool that failed halfway. Its name is taken like any recorded one, never overwritten.
TEST(Trash, AnItemInTheTrashWithoutARecordIsNeverReplaced) {
    ScratchFolder scratch;
    const std::string dataHome = scratch / "data";
    const std::string files = dataHome + "/Trash/files/";
    const Trash trash(trashSettings(dataHome, testing::liveMounts()));
    testing::writeFile(files + "notes", 10);
    testing::makeFolder(files + "box"); // empty: a rename could put a folder in its place
    testing::writeFile(scratch / "in/notes", 20);
    testing::writeFile(scratch / "in/box/inside", 30);

    // An unrecorded entry already in files/ takes its name like a recorded one, so both new items
    // become ".2", and no record is written for the strangers.
    for (const std::string name : {"notes", "box"}) {
        const auto moved = trash.moveToTrash(scratch / "in", name, std::nullopt);
        ASSERT_TRUE(moved) << moved.error().description();
        EXPECT_EQ(moved->entryName, name + ".2");
        EXPECT_FALSE(exists(dataHome + "/Trash/info/" + name + ".trashinfo")) << "no record for the stranger";
        EXPECT_TRUE(exists(dataHome + "/Trash/info/" + name + ".2.trashinfo"));
    }
    EXPECT_EQ(fileText(files + "notes"), std::string(10, 'q'));
    EXPECT_EQ(fileText(files + "notes.2"), std::string(20, 'q'));
    // The empty folder was not replaced, even though a rename could have put a folder in its
    // place.
    EXPECT_TRUE(std::filesystem::is_empty(files + "box"));
    EXPECT_EQ(fileText(files + "box.2/inside"), std::string(30, 'q'));
}

// A folder on another file system than the scratch folders: /dev/shm is a tmpfs of its own.
class SharedMemoryFolder {
public:
    SharedMemoryFolder() {
        // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty, which tests check
        // before use.
        std::string pattern = "/dev/shm/quillmere-trash-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~SharedMemoryFolder() {
        // Only a folder this object created is removed.
        if (!path_.empty()) (void)testing::runCommand({"rm", "-rf", "--", path_});
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// A mount table in which `topdir` is a mount point of the scratch folder's own disk.
std::vector<MountEntry> tableWithTopdir(const std::string& topdir) {
    std::vector<MountEntry> mounts = testing::liveMounts();
    // An entry with root "/" at topdir makes topdir a mount point, while the live entries still
    // resolve every other path.
    mounts.push_back({.root = "/", .mountPoint = topdir, .fileSystemType = "ext4", .source = "fixture"});
    return mounts;
}

// Items of the scratch disk whose home Trash is on another disk, so they use their topdir.
struct TopdirFixture {
    ScratchFolder scratch;
    SharedMemoryFolder otherDisk;
    std::string topdir = scratch / "top";
    // Members start in declaration order, so scratch and topdir are ready before trash is built.
    // Because the home Trash lies under otherDisk, items under topdir must use a topdir Trash.
    Trash trash{trashSettings(otherDisk / "data", tableWithTopdir(topdir))};

    TopdirFixture() { testing::writeFile(topdir + "/dir/item name", 10); }
    std::expected<TrashedItem, TrashError> moveItem() const {
        return trash.moveToTrash(topdir + "/dir", "item name", std::nullopt);
    }
};

// There are three cases. A sticky shared .Trash holds a per-uid folder. A .Trash that is not
// sticky is passed over for .Trash-uid, created 0700. A .Trash that is a symlink, even to a sticky
// folder, is passed over too.
TEST(Trash, TopdirTrashIsTheStickySharedFolderOrTheUsersOwn) {
    const std::string uid = std::to_string(::geteuid());
    {
        TopdirFixture f;
        ASSERT_EQ(::mkdir((f.topdir + "/.Trash").c_str(), 01777), 0);
        ::chmod((f.topdir + "/.Trash").c_str(), 01777);
        const auto moved = f.moveItem();
        ASSERT_TRUE(moved) << moved.error().description();
        EXPECT_EQ(moved->trashFolder, f.topdir + "/.Trash/" + uid);
        // In a topdir Trash the recorded path is relative to topdir, not absolute.
        EXPECT_EQ(moved->recordedPath, "dir/item name");
        EXPECT_NE(fileText(f.topdir + "/.Trash/" + uid + "/info/item name.trashinfo")
                      .find("\nPath=dir/item%20name\n"),
                  std::string::npos);
        EXPECT_TRUE(exists(f.topdir + "/.Trash/" + uid + "/files/item name"));
        EXPECT_FALSE(exists(f.otherDisk / "data/Trash"));
    }
    {
        TopdirFixture f;
        ASSERT_EQ(::mkdir((f.topdir + "/.Trash").c_str(), 0777), 0); // not sticky
        const auto moved = f.moveItem();
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->trashFolder, f.topdir + "/.Trash-" + uid);
        EXPECT_EQ(modeOf(f.topdir + "/.Trash-" + uid) & 07777, 0700u);
        EXPECT_TRUE(exists(f.topdir + "/.Trash-" + uid + "/files/item name"));
        EXPECT_FALSE(exists(f.topdir + "/.Trash/" + uid));
    }
    {
        TopdirFixture f;
        ASSERT_EQ(::mkdir((f.scratch / "sticky").c_str(), 01777), 0);
        ::chmod((f.scratch / "sticky").c_str(), 01777);
        ASSERT_EQ(::symlink((f.scratch / "sticky").c_str(), (f.topdir + "/.Trash").c_str()), 0);
        const auto moved = f.moveItem();
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->trashFolder, f.topdir + "/.Trash-" + uid) << "a symlinked .Trash is not used";
        EXPECT_FALSE(exists(f.scratch / ("sticky/" + uid)));
    }
}

// In each case, a per-user Trash that is a symlink or owned by another uid fails with
// noUsableTrash. Nothing is written into it or through it, and the item stays where it was.
TEST(Trash, SymlinkedOrForeignUserTrashFailsTheItemWritingNothing) {
    const std::string uid = std::to_string(::geteuid());
    {
        TopdirFixture f;
        testing::makeFolder(f.scratch / "elsewhere");
        ASSERT_EQ(::symlink((f.scratch / "elsewhere").c_str(), (f.topdir + "/.Trash-" + uid).c_str()), 0);
        const auto moved = f.moveItem();
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(), TrashError{TrashError::Kind::noUsableTrash});
        EXPECT_EQ(moved.error().description(),
                  "its disk has no Trash Quillmere can use — it was left where it is");
        EXPECT_TRUE(std::filesystem::is_empty(f.scratch / "elsewhere"));
        EXPECT_TRUE(exists(f.topdir + "/dir/item name"));
    }
    {
        TopdirFixture f;
        const std::string own = f.topdir + "/.Trash-" + uid;
        ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
        // Owning uid euid+1 makes the folder someone else's Trash.
        ASSERT_EQ(::chown(own.c_str(), ::geteuid() + 1, ::getegid()), 0);
        const auto moved = f.moveItem();
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().kind, TrashError::Kind::noUsableTrash);
        EXPECT_TRUE(std::filesystem::is_empty(own));
        EXPECT_TRUE(exists(f.topdir + "/dir/item name"));
    }
    {
        // The home Trash too: a link in its place is never written through.
        ScratchFolder scratch;
        testing::makeFolder(scratch / "data");
        testing::makeFolder(scratch / "elsewhere");
        ASSERT_EQ(::symlink((scratch / "elsewhere").c_str(), (scratch / "data/Trash").c_str()), 0);
        testing::writeFile(scratch / "item", 10);
        const Trash trash(trashSettings(scratch / "data", testing::liveMounts()));
        EXPECT_EQ(trash.moveToTrash(scratch.path(), "item", std::nullopt).error().kind,
                  TrashError::Kind::noUsableTrash);
        EXPECT_TRUE(std::filesystem::is_empty(scratch / "elsewhere"));
        EXPECT_TRUE(exists(scratch / "item"));
    }
    {
        // A foreign files/ inside one's own Trash is just as unusable.
        TopdirFixture f;
        const std::string own = f.topdir + "/.Trash-" + uid;
        testing::makeFolder(own + "/files");
        // Only files/ belongs to another uid here; that is enough to refuse the whole Trash.
        ASSERT_EQ(::chown((own + "/files").c_str(), ::geteuid() + 1, ::getegid()), 0);
        EXPECT_EQ(f.moveItem().error().kind, TrashError::Kind::noUsableTrash);
        EXPECT_TRUE(std::filesystem::is_empty(own + "/files"));
    }
}

TEST(Trash, ItemOnAnotherFileSystemGoesToThatMountsTrash) {
    SharedMemoryFolder shm;
    ScratchFolder scratch;
    ASSERT_FALSE(shm.path().empty());
    testing::writeFile(shm / "100% sure", 10);
    const std::vector<MountEntry> mounts = testing::liveMounts();
    // /dev/shm must lie on its own mount, not on "/", for the per-mount Trash to be tested.
    const std::optional<MountEntry> mount = mountContaining(mounts, shm.path());
    ASSERT_TRUE(mount && mount->mountPoint != "/");
    const std::string mountTrash = mount->mountPoint + "/.Trash-" + std::to_string(::geteuid());
    // A Trash that existed before the test is left in place during cleanup; only folders this test
    // created are removed.
    const bool hadTrash = exists(mountTrash);
    const Trash trash(trashSettings(scratch / "data", mounts));
    const auto moved = trash.moveToTrash(shm.path(), "100% sure", std::nullopt);
    ASSERT_TRUE(moved) << moved.error().description();
    const std::string expectedTrash = mount->mountPoint + "/.Trash-" + std::to_string(::geteuid());
    const std::string record = fileText(expectedTrash + "/info/" + moved->entryName + ".trashinfo");
    const std::string stored = expectedTrash + "/files/" + moved->entryName;
    // Whether the item landed is recorded before cleanup unlinks it, so the expectations below
    // still see the result.
    const bool storedExists = exists(stored);
    ::unlink(stored.c_str());
    ::unlink((expectedTrash + "/info/" + moved->entryName + ".trashinfo").c_str());
    // rmdir removes files/ and info/ before the Trash folder itself, since each must be empty.
    if (!hadTrash)
        for (const char* folder : {"/files", "/info", ""})
            ::rmdir((mountTrash + folder).c_str());
    EXPECT_EQ(moved->trashFolder, expectedTrash);
    EXPECT_TRUE(storedExists);
    // substr(size + 1) drops the mount point and its slash, leaving the path relative to the
    // mount. "100% sure" encodes to "100%25%20sure".
    EXPECT_NE(record.find("\nPath=" + percentEncode(shm.path().substr(mount->mountPoint.size() + 1)) +
                          "/100%25%20sure\n"),
              std::string::npos)
        << record;
    EXPECT_FALSE(exists(scratch / "data/Trash"));
}

using testing::ScratchMount;

// A bind mount is its own mount point, so an item under it goes to bound/.Trash-uid. That folder
// is the same one seen as source/.Trash-uid.
TEST(Trash, ItemUnderABindMountGoesToThatMountsTrash) {
    ScratchFolder scratch;
    testing::makeFolder(scratch / "source");
    testing::makeFolder(scratch / "bound");
    const std::string source = scratch / "source";
    const ScratchMount bind(source.c_str(), scratch / "bound", nullptr, MS_BIND, nullptr);
    if (!bind.mounted()) GTEST_SKIP() << "mounting is not permitted here";
    testing::writeFile(scratch / "bound/item", 10);
    const Trash trash(trashSettings(scratch / "data", testing::liveMounts()));
    const auto moved = trash.moveToTrash(scratch / "bound", "item", std::nullopt);
    ASSERT_TRUE(moved) << moved.error().description();
    EXPECT_EQ(moved->trashFolder, scratch / ("bound/.Trash-" + std::to_string(::geteuid())));
    EXPECT_EQ(moved->recordedPath, "item");
    EXPECT_TRUE(exists(scratch / ("source/.Trash-" + std::to_string(::geteuid()) + "/files/item")));
    EXPECT_FALSE(exists(scratch / "data/Trash/info/item.trashinfo")) << "the failed home record is removed";
}

TEST(Trash, FullOrReadOnlyDiskLeavesTheItemAndNoRecord) {
    ScratchFolder scratch;
    testing::makeFolder(scratch / "disk");
    // A small tmpfs of its own.
    const ScratchMount disk("quillmere-test", scratch / "disk", "tmpfs", 0, "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting is not permitted here";
    const std::string trashFolder = scratch / ("disk/.Trash-" + std::to_string(::geteuid()));
    testing::makeFolder(trashFolder + "/files");
    testing::makeFolder(trashFolder + "/info");
    testing::writeFile(scratch / "disk/item", 10);
    {
        // Fill the disk to its last page.
        const int fill = ::open((scratch / "disk/fill").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        // Writing continues until write returns 0 or fails with no space left.
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        ::close(fill);
    }
    const Trash trash(trashSettings(scratch / "data", testing::liveMounts()));
    const auto full = trash.moveToTrash(scratch / "disk", "item", std::nullopt);
    ASSERT_FALSE(full);
    // The record could not be written, so the item was not moved and info/ holds no partial
    // record.
    EXPECT_EQ(full.error().description(), "there's no room on its disk for the Trash's record of it");
    EXPECT_TRUE(exists(scratch / "disk/item"));
    EXPECT_TRUE(std::filesystem::is_empty(trashFolder + "/info"));

    // The fill file is removed before remounting, so the read-only mount, not lack of space, is
    // what fails the second move.
    ASSERT_EQ(::unlink((scratch / "disk/fill").c_str()), 0);
    ASSERT_TRUE(disk.remountReadOnly());
    const auto readOnly = trash.moveToTrash(scratch / "disk", "item", std::nullopt);
    ASSERT_FALSE(readOnly);
    EXPECT_EQ(readOnly.error().description(), "it's on a read-only disk");
    EXPECT_TRUE(exists(scratch / "disk/item"));
}

// A pin names the item as a later look at it does, and, where the disk keeps it, the time it
// was made: what tells an item from another made in its place, even under the inode number a
// removed item gave back.
TEST(Trash, APinTellsAnItemFromOneMadeAgainInItsPlace) {
    ScratchFolder scratch;
    // Wall-clock seconds as a double, the same unit in which bornAt is compared below.
    const auto clock = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const double before = clock();
    testing::writeFile(scratch / "parent/item", 10);
    const double after = clock();
    const ItemPin pin = pinItem(scratch / "parent/item").value();
    EXPECT_EQ(pin.item, identityOf(scratch / "parent/item").value());
    EXPECT_EQ(pin.parent, identityOf(scratch / "parent").value());
    // Without birth times there is nothing to bound or bump, so the rest of the test is skipped.
    if (!testing::keepsBirthTimes(scratch.path())) GTEST_SKIP() << "this disk may keep no birth times";
    ASSERT_TRUE(pin.item.bornAt);
    // File times are taken from a coarser clock than the system's: a tick either side.
    EXPECT_GE(*pin.item.bornAt, before - 0.05);
    EXPECT_LE(*pin.item.bornAt, after + 0.05);

    // The birth time is part of what the item is: the same inode born at another time is not it.
    ItemPin later = pin;
    *later.item.bornAt += 1;
    // The inode and everything else match and only the birth time differs by one second, yet the
    // move is refused as changed.
    EXPECT_EQ(Trash(trashSettings(scratch / "data", testing::liveMounts()))
                  .moveToTrash(scratch / "parent", "item", later)
                  .error()
                  .kind,
              TrashError::Kind::changed);

    // Made again until the disk hands the old inode number out again, as ext4 does at once.
    const Trash trash(trashSettings(scratch / "data", testing::liveMounts()));
    // Up to 50 rounds of unlink and recreate, stopping once the old inode number comes back.
    for (int attempt = 0; attempt < 50; ++attempt) {
        ASSERT_EQ(::unlink((scratch / "parent/item").c_str()), 0);
        testing::writeFile(scratch / "parent/item", 20);
        if (identityOf(scratch / "parent/item").value().inode == pin.item.inode) break;
    }
    // If the number never came back, the case cannot be staged on this disk.
    if (identityOf(scratch / "parent/item").value().inode != pin.item.inode)
        GTEST_SKIP() << "this disk gave the inode number to nothing new";
    // The same inode number with a new birth time is still refused, and the new file is left
    // untouched.
    EXPECT_EQ(trash.moveToTrash(scratch / "parent", "item", pin).error().kind, TrashError::Kind::changed);
    EXPECT_EQ(fileText(scratch / "parent/item"), std::string(20, 'q'));
}

// An item looked at by name in its folder and held open is one and the same item, also where
// another disk is mounted on it: a removal compares the two.
TEST(Trash, AnItemLooksTheSameByNameAndHeldOpen) {
    // For a plain folder and for one with a tmpfs mounted on it, the identity found by name from
    // the parent must equal the one found from an O_PATH descriptor of the folder itself.
    ScratchFolder scratch;
    testing::makeFolder(scratch / "plain");
    testing::makeFolder(scratch / "mounted");
    const auto heldOpen = [](const std::string& path) {
        const Fd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return identityOfOpen(folder.get()).value();
    };
    EXPECT_EQ(pinItem(scratch / "plain").value().item, heldOpen(scratch / "plain"));
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto mount = testing::ScratchMount::tmpfs(scratch / "mounted");
    if (!mount.mounted()) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(pinItem(scratch / "mounted").value().item, heldOpen(scratch / "mounted"));
}

// The parent is swapped for a symlink, then for a twin folder holding a hard link to the same
// file. After that the item is swapped for another, the paths are made unclear, and a final
// symlink is moved. Each refusal leaves everything in place.
TEST(Trash, RefusesItemsThatChangedSinceTheyWereConfirmed) {
    ScratchFolder scratch;
    const Trash trash(trashSettings(scratch / "data", testing::liveMounts()));
    testing::writeFile(scratch / "parent/item", 10);
    testing::writeFile(scratch / "decoy/item", 10);
    const std::optional<ItemPin> pin = pinItem(scratch / "parent/item").value();

    // The parent is swapped for a symlink to a folder holding an item of that name.
    ASSERT_EQ(::rename((scratch / "parent").c_str(), (scratch / "moved-away").c_str()), 0);
    ASSERT_EQ(::symlink((scratch / "decoy").c_str(), (scratch / "parent").c_str()), 0);
    EXPECT_EQ(trash.moveToTrash(scratch / "parent", "item", pin).error().kind, TrashError::Kind::changed);
    // A symlink in the parent path is refused even when no pin is given.
    EXPECT_EQ(trash.moveToTrash(scratch / "parent", "item", std::nullopt).error().kind,
              TrashError::Kind::changed)
        << "a symlink on the way is refused even without a pin";
    EXPECT_TRUE(exists(scratch / "decoy/item"));
    // No move got far enough to create the home Trash.
    EXPECT_FALSE(exists(scratch / "data/Trash"));

    // The parent replaced by another real folder holding the very same file (a hard link): the
    // item alone would pass, the folder's pin does not.
    testing::makeFolder(scratch / "twin");
    // The twin holds the very same inode, so only the parent's identity in the pin can tell the
    // folders apart.
    ASSERT_EQ(::link((scratch / "moved-away/item").c_str(), (scratch / "twin/item").c_str()), 0);
    ASSERT_EQ(::unlink((scratch / "parent").c_str()), 0);
    ASSERT_EQ(::rename((scratch / "twin").c_str(), (scratch / "parent").c_str()), 0);
    EXPECT_EQ(trash.moveToTrash(scratch / "parent", "item", pin).error().kind, TrashError::Kind::changed);
    EXPECT_TRUE(exists(scratch / "parent/item"));

    // The item itself replaced by another of the same name.
    testing::writeFile(scratch / "other/item", 10);
    const std::optional<ItemPin> before = pinItem(scratch / "other/item").value();
    testing::writeFile(scratch / "other/keep", 10);
    ASSERT_EQ(::unlink((scratch / "other/item").c_str()), 0);
    // Unlinking item and hard-linking keep in its place gives the name a different inode from the
    // one pinned.
    ASSERT_EQ(::link((scratch / "other/keep").c_str(), (scratch / "other/item").c_str()), 0);
    const auto replaced = trash.moveToTrash(scratch / "other", "item", before);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().description(), "it changed since you confirmed — it was left where it is");

    const auto gone = trash.moveToTrash(scratch / "other", "missing", std::nullopt);
    EXPECT_EQ(gone.error().description(), "it no longer exists");
    // A relative parent and a parent containing ".." are both unclearPath, as is a ".." name.
    for (const std::string& parent : {std::string("relative/other"), scratch / "other/../other"})
        EXPECT_EQ(trash.moveToTrash(parent, "keep", std::nullopt).error().kind, TrashError::Kind::unclearPath)
            << parent;
    EXPECT_EQ(trash.moveToTrash(scratch / "other", "..", std::nullopt).error().kind,
              TrashError::Kind::unclearPath);
    EXPECT_TRUE(exists(scratch / "other/keep"));

    // A final symlink is moved as the link itself.
    ASSERT_EQ(::symlink((scratch / "decoy/item").c_str(), (scratch / "other/link").c_str()), 0);
    // Pinning the link itself and moving it puts the link into files/; its target stays where it
    // is.
    ASSERT_TRUE(trash.moveToTrash(scratch / "other", "link", pinItem(scratch / "other/link").value()));
    EXPECT_EQ(readlinkOf(scratch / "data/Trash/files/link"), scratch / "decoy/item");
    EXPECT_TRUE(exists(scratch / "decoy/item"));
}

// The Trash, its folders and its contents are alreadyInTrash, and every folder above the home
// Trash is holdsTrash. Topdir Trash folders count for any uid, here 7.
TEST(Trash, RefusesTheTrashItselfAndWhatHoldsIt) {
    ScratchFolder scratch;
    const std::string dataHome = scratch / "home/.local/share";
    const Trash trash(trashSettings(dataHome, tableWithTopdir(scratch / "top")));
    testing::writeFile(scratch / "home/x", 1);
    // This first move creates the home Trash, so its folders exist to be refused.
    ASSERT_TRUE(trash.moveToTrash(scratch / "home", "x", std::nullopt));
    testing::writeFile(scratch / "top/.Trash-7/files/y", 1);
    testing::writeFile(scratch / "top/.Trash/7/files/y", 1);
    const struct {
        std::string parent, name;
        TrashError::Kind kind;
    } cases[] = {
        {dataHome + "/Trash/files", "x", TrashError::Kind::alreadyInTrash},
        {dataHome + "/Trash", "files", TrashError::Kind::alreadyInTrash},
        {dataHome, "Trash", TrashError::Kind::alreadyInTrash},
        {scratch / "home/.local", "share", TrashError::Kind::holdsTrash},
        {scratch / "home", ".local", TrashError::Kind::holdsTrash},
        {scratch / "top/.Trash-7/files", "y", TrashError::Kind::alreadyInTrash},
        {scratch / "top", ".Trash", TrashError::Kind::alreadyInTrash},
    };
    for (const auto& c : cases) {
        const auto moved = trash.moveToTrash(c.parent, c.name, std::nullopt);
        ASSERT_FALSE(moved) << c.parent << "/" << c.name;
        EXPECT_EQ(moved.error().kind, c.kind) << c.parent << "/" << c.name;
        // Every refusal leaves the item in place.
        EXPECT_TRUE(exists(c.parent + "/" + c.name));
    }
    EXPECT_EQ(TrashError{TrashError::Kind::alreadyInTrash}.description(),
              "it's already in the Trash — empty the Trash to free its space");
    EXPECT_EQ(TrashError{TrashError::Kind::holdsTrash}.description(),
              "it holds the Trash — it was left where it is");
}

TEST(Trash, TrashListShowsTheOriginalPaths) {
    // The check needs the trash-list tool installed.
    if (testing::programPath("trash-list").empty()) GTEST_SKIP() << "trash-cli is not installed";
    ScratchFolder scratch;
    const std::string dataHome = scratch / "data";
    const Trash trash(trashSettings(dataHome, testing::liveMounts(), std::time(nullptr)));
    for (const char* name : {"plain", "with space", "100%"}) {
        testing::writeFile(scratch / (std::string("in/") + name), 10);
        ASSERT_TRUE(trash.moveToTrash(scratch / "in", name, std::nullopt));
    }
    testing::makeFolder(scratch / "in/folder");
    ASSERT_TRUE(trash.moveToTrash(scratch / "in", "folder", std::nullopt));
    // It lists the Trash of every mounted disk too, and waits on any that does not answer: only
    // what it says of this test's folder is read, and no answer in time skips the comparison.
    const testing::CommandResult listed = testing::runCommand(
        {"trash-list"}, {.limit = std::chrono::seconds(30),
                         .environment = {{"XDG_DATA_HOME", dataHome}, {"HOME", scratch / "home"}},
                         .withErrors = true});
    // A timeout skips rather than fails, since trash-list can hang on another mounted disk.
    if (listed.timedOut)
        GTEST_SKIP() << "trash-list gave no answer within 30 s (a disk that does not answer?)";
    std::string listing;
    // Only lines naming this test's folder are kept, so other disks' Trash entries don't affect
    // the result.
    for (const std::string& line : testing::linesWithin(listed.output, scratch.path()))
        listing += line + "\n";
    for (const char* name : {"plain", "with space", "100%", "folder"})
        EXPECT_NE(listing.find(" " + (scratch / (std::string("in/") + name)) + "\n"), std::string::npos)
            << listed.output;
}

TEST(TrashError, DescribesFailuresAndKnowsPermissionErrors) {
    // EACCES and EPERM share one message, EROFS and ENOSPC have their own, and any other errno
    // falls back to strerror's text.
    EXPECT_EQ(TrashError::fromErrno(EACCES).description(),
              "you don't have permission to move it to the Trash");
    EXPECT_EQ(TrashError::fromErrno(EPERM).description(),
              "you don't have permission to move it to the Trash");
    EXPECT_EQ(TrashError::fromErrno(EROFS).description(), "it's on a read-only disk");
    EXPECT_EQ(TrashError::fromErrno(ENOSPC).description(),
              "there's no room on its disk for the Trash's record of it");
    EXPECT_EQ(TrashError::fromErrno(EBUSY).description(), std::string(std::strerror(EBUSY)));
    EXPECT_TRUE(TrashError::fromErrno(EACCES).isPermissionError());
    EXPECT_TRUE(TrashError::fromErrno(EPERM).isPermissionError());
    EXPECT_FALSE(TrashError::fromErrno(ENOENT).isPermissionError());
    // An errno alone does not make a permission error: with kind noUsableTrash, even EACCES gives
    // false.
    EXPECT_FALSE((TrashError{TrashError::Kind::noUsableTrash, EACCES}.isPermissionError()));
}

} // namespace
} // namespace quillmere::platform
