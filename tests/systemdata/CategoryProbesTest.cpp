/*
 * Tests for the system-data category probes. Each test builds a ProbeFixture with a scratch volume
 * and home. It writes files, or fake tool scripts under tools/, into that scratch area and injects
 * failures on the fixture's host, keyed by an entry's last name component. It then asks a probe
 * built from f.locations(...) for one category and checks that category's size, reclaimability,
 * explanation, mechanism and reclaim action. After every change to files or injected errors, a new
 * probe is built, and expected texts come either as literals or from the systemdata_text helpers
 * that produce them.
 */
#include "SystemDataTestSupport.hpp"
#include "scan/TreeBuilders.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

namespace text = systemdata_text;
using testing::allocatedBytes;
using testing::fileText;
using testing::makeFolder;
using testing::ProbeFixture;
using testing::writeFile;
using testing::writeScript;

// Builds a mount-table entry with zero device numbers and root "/", so only the mount point, file
// system type and source vary; the type decides which snapshot tool the probe runs, and for zfs
// the source names the dataset.
platform::MountEntry mount(const std::string& point, const std::string& type, const std::string& source) {
    return {0, 0, "/", point, type, source};
}

// ---- Local snapshots

TEST(LocalSnapshotsTest, OnlySnapshottingFileSystemsAreAskedAndAFailedListingIsNotCalledEmpty) {
    ProbeFixture f;
    // ext4: nothing to ask.
    SystemDataCategory c =
        f.probe(f.locations({mount(f.volume, "ext4", "/dev/sda1")})).localSnapshotsCategory();
    EXPECT_EQ(c.explanation, "No local snapshots exist on this volume right now.");
    EXPECT_EQ(c.reclaimabilityReason, "nothing present to reclaim");

    // btrfs with a tool that is missing, then one that fails.
    const auto btrfs = f.locations({mount(f.volume, "btrfs", "/dev/sda2")});
    // With no script at tools/btrfs the tool cannot run, and the category must say the snapshots
    // could not be listed rather than that none exist.
    c = f.probe(btrfs).localSnapshotsCategory();
    EXPECT_EQ(c.explanation,
              "Local snapshots of this volume couldn't be listed, so any space they hold stays in "
              "\"Can't be attributed\".");
    EXPECT_EQ(c.reclaimabilityReason,
              "Could not verify on this machine; treated as unknown rather than assumed empty.");
    // A script that writes to stderr and exits 1 gives the same unlisted text as a missing tool,
    // so a failed run and an absent tool are reported alike.
    writeScript(f.scratch / "tools/btrfs", "echo 'ERROR: permission denied' >&2; exit 1");
    EXPECT_EQ(f.probe(btrfs).localSnapshotsCategory().explanation, text::snapshotsUnlisted());

    // An empty listing that succeeded: none.
    writeScript(f.scratch / "tools/btrfs", "exit 0");
    // Exit 0 with no output is the case that reports no snapshots: a successful run, not empty
    // output alone, is what allows "none".
    EXPECT_EQ(f.probe(btrfs).localSnapshotsCategory().explanation, text::noSnapshots());
}

TEST(LocalSnapshotsTest, BtrfsAndZfsNamesAreCountedButNeverSizedOrOffered) {
    ProbeFixture f;
    // The fake tool records its arguments in scratch/args and prints two snapshot lines with a
    // blank line between them; the blank line must not count, so the expected count is 2.
    writeScript(f.scratch / "tools/btrfs",
                "echo \"$@\" > '" + f.scratch / "args" +
                    "'\n"
                    "echo 'ID 257 gen 9 cgen 9 top level 5 otime 2024-01-02 10:00:00 "
                    "path .snapshots/1/Snapshot'\n"
                    "echo ''\n"
                    "echo 'ID 258 gen 12 cgen 12 top level 5 otime 2024-01-03 10:00:00 "
                    "path .snapshots/2/snapshot'");
    SystemDataCategory c =
        f.probe(f.locations({mount(f.volume, "btrfs", "/dev/sda2")})).localSnapshotsCategory();
    // Pins the exact command: a snapshot-only subvolume listing of the mount point, not of the
    // device.
    EXPECT_EQ(fileText(f.scratch / "args"), "subvolume list -s " + f.volume + "\n");
    // Snapshots are counted by name but never sized, so even with two found the size stays 0,
    // nothing is reclaimable and no action is built.
    EXPECT_EQ(c.sizeBytes, 0);
    EXPECT_FALSE(c.isReclaimable);
    EXPECT_FALSE(c.reclaimAction.has_value());
    // The example quoted is the first listed path, kept with its case as printed.
    EXPECT_EQ(c.explanation, text::snapshotsFound(2, ".snapshots/1/Snapshot", "btrfs subvolume list"));
    EXPECT_TRUE(c.explanation.starts_with("2 local snapshot(s) exist (e.g. \".snapshots/1/Snapshot\")."));
    EXPECT_EQ(c.reclaimabilityReason, "Size is unknown, so nothing can be offered for deletion responsibly.");

    // The second name comes with a leading tab and trailing spaces and still counts, giving 2,
    // while the example remains the first name.
    writeScript(f.scratch / "tools/zfs", "echo \"$@\" > '" + f.scratch / "args" +
                                             "'\nprintf 'tank/root@daily-1\\n\\ttank/root@daily-2  \\n'");
    c = f.probe(f.locations({mount(f.volume, "zfs", "tank/root")})).localSnapshotsCategory();
    // For zfs the mount's source dataset is listed one level deep, headerless and name-only,
    // instead of the mount point.
    EXPECT_EQ(fileText(f.scratch / "args"), "list -H -t snapshot -o name -d 1 tank/root\n");
    EXPECT_EQ(c.explanation, text::snapshotsFound(2, "tank/root@daily-1", "zfs list"));
}

// ---- Backup snapshots

TEST(BackupSnapshotsTest, EachListedBackupIsAnItemAndAnUnreadableOneSizesToZero) {
    ProbeFixture f;
    // Backups are looked for in this folder on the scanned volume; each subfolder is one backup,
    // and the loose stray-file is not one.
    const std::string folder = f.volume + "/timeshift/snapshots";
    writeFile(folder + "/2024-01-01_10-00-00/localhost/etc/a", 9000);
    writeFile(folder + "/2024-02-01_10-00-00/localhost/etc/b", 5000);
    writeFile(folder + "/stray-file", 100);
    // Refusing to open the second backup's folder leaves its contents uncounted: sizeBytes covers
    // only the first, and the second folder's own allocated bytes become deniedBytesEstimate.
    f.host.openError["2024-02-01_10-00-00"] = EACCES;
    const SystemDataCategory c = f.probe(f.locations()).timeMachineBackupsCategory(std::nullopt, {});
    const int64_t readable = allocatedBytes(folder + "/2024-01-01_10-00-00/localhost/etc/a");
    EXPECT_EQ(c.sizeBytes, readable);
    EXPECT_TRUE(c.isReclaimable);
    EXPECT_EQ(c.deniedBytesEstimate, allocatedBytes(folder + "/2024-02-01_10-00-00"));
    // The explanation still counts 2, because an unreadable backup is listed even though it cannot
    // be sized.
    EXPECT_EQ(c.explanation, text::backupsFound(2, folder));
    const std::string canonical = FileNode::canonicalPath(folder);
    // Each backup is offered as a whole item at its canonical path, labelled with its folder name;
    // the unreadable one is offered with size 0.
    EXPECT_EQ(c.reclaimAction,
              SystemDataReclaimAction::wholeItems(
                  {{canonical + "/2024-01-01_10-00-00", "Timeshift backup — 2024-01-01_10-00-00", readable},
                   {canonical + "/2024-02-01_10-00-00", "Timeshift backup — 2024-02-01_10-00-00", 0}}));
}

TEST(BackupSnapshotsTest, NoBackupsOrOnlyUnreadableOnesAreNotOffered) {
    ProbeFixture f;
    // With no backup folder at all, the explanation names the path that was checked.
    SystemDataCategory c = f.probe(f.locations()).timeMachineBackupsCategory(std::nullopt, {});
    EXPECT_EQ(c.sizeBytes, 0);
    EXPECT_EQ(c.explanation, text::noBackups(f.volume + "/timeshift/snapshots"));
    EXPECT_FALSE(c.reclaimAction.has_value());
    // One empty backup folder sizes to 0; the reason text then counts 1 unreadable backup, and
    // nothing is offered.
    makeFolder(f.volume + "/timeshift/snapshots/one");
    c = f.probe(f.locations()).timeMachineBackupsCategory(std::nullopt, {});
    EXPECT_FALSE(c.isReclaimable);
    EXPECT_EQ(c.reclaimabilityReason, text::backupsUnreadableReason(1));
    EXPECT_FALSE(c.reclaimAction.has_value());
}

// ---- Device backups

void writeInfoPlist(const std::string& path, const std::string& entries) {
    // Creates the parent folders first, because the ofstream below only opens a file and would
    // write nothing into a missing folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Wraps the given key and value pairs in a minimal XML property-list dictionary.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        << entries << "</dict></plist>\n";
}

TEST(DeviceBackupsTest, NamesFollowThePropertyListsPrecedenceAndDatesFallBackToTheFolder) {
    ProbeFixture f;
    // Device backups live in this fixed folder under the fixture home, and each subfolder is one
    // backup.
    const std::string folder = f.home + "/Library/Application Support/MobileSync/Backup";
    writeFile(folder + "/aaa/data", 8000);
    // aaa has both name keys, and the expected label uses the display name, so it outranks the
    // device name; its date element is readable and used.
    writeInfoPlist(folder + "/aaa/Info.plist",
                   "<key>Device Name</key><string>iPhone</string>"
                   "<key>Display Name</key><string>Ann's iPhone</string>"
                   "<key>Last Backup Date</key><date>2024-03-01T00:00:00Z</date>");
    writeFile(folder + "/bbb/data", 8000);
    // In bbb the display name is an integer rather than a string, so the device name is used; the
    // date is a string rather than a date element, so the folder's modification time is used
    // instead.
    writeInfoPlist(folder + "/bbb/Info.plist", "<key>Display Name</key><integer>7</integer>"
                                               "<key>Device Name</key><string>iPad</string>"
                                               "<key>Last Backup Date</key><string>yesterday</string>");
    writeFile(folder + "/ccc/data", 8000);
    // Neither name nor date can come from this file, so the label falls back to the folder name
    // and the folder's modification time.
    std::ofstream(folder + "/ccc/Info.plist") << "bplist00\xd1\x01\x02\xff\xff\xff"; // truncated, hostile
    // ddd and eee hold no counted bytes, so of five subfolders only three become items.
    writeFile(folder + "/ddd/Info.plist", 0);                                        // sizes to 0: no item
    makeFolder(folder + "/eee");
    const SystemDataCategory c = f.probe(f.locations()).deviceBackupsCategory(std::nullopt, {});
    ASSERT_TRUE(c.reclaimAction.has_value());
    const auto& items = std::get<SystemDataReclaimAction::WholeItems>(c.reclaimAction->value).items;
    ASSERT_EQ(items.size(), 3u);
    // Expected labels write a date as "day" followed by whole days since the epoch; this lambda
    // derives that text from the folder's own modification time.
    const auto mtimeDay = [&](const std::string& name) {
        return "day " + std::to_string(testing::lstatOf(folder + "/" + name).st_mtim.tv_sec / 86400);
    };
    EXPECT_EQ(items[0].label, "Ann's iPhone — backed up day 19783"); // 2024-03-01
    EXPECT_EQ(items[1].label, "iPad — backed up " + mtimeDay("bbb"));
    EXPECT_EQ(items[2].label, "ccc — backed up " + mtimeDay("ccc"));
    // An item's url is its canonical backup folder, not the Info.plist inside it.
    EXPECT_EQ(items[0].url, FileNode::canonicalPath(folder + "/aaa"));
    EXPECT_EQ(c.explanation, "Local backups of iPhones and iPads made through Finder or iTunes.");
    EXPECT_TRUE(c.isReclaimable);
    // The category size is exactly the sum of the three item sizes.
    EXPECT_EQ(c.sizeBytes, items[0].sizeBytes + items[1].sizeBytes + items[2].sizeBytes);
}

TEST(DeviceBackupsTest, AnUnreadableDateIsAnUnknownDateAndItemlessBytesCarryNoAction) {
    ProbeFixture f;
    // The folder is canonicalised up front so the hand-built scan tree's paths match the probe's
    // canonical lookup and the tree is used instead of a walk.
    const std::string folder =
        FileNode::canonicalPath(f.home + "/Library/Application Support/MobileSync/Backup");
    makeFolder(folder + "/fff");
    // The scan tree holds the backup, so no walk is needed; its date cannot be read.
    const FileNode tree =
        testing::folder(folder, {testing::folder(folder + "/fff", {testing::file(folder + "/fff/x", 4096)})});
    // Failing the stat of fff leaves its date unreadable, and with no plist to fall back on, the
    // label says "an unknown date".
    f.host.statError["fff"] = EACCES;
    SystemDataCategory c = f.probe(f.locations()).deviceBackupsCategory(tree, {});
    ASSERT_TRUE(c.reclaimAction.has_value());
    EXPECT_EQ(std::get<SystemDataReclaimAction::WholeItems>(c.reclaimAction->value).items.at(0).label,
              "fff — backed up an unknown date");

    ProbeFixture g;
    // A loose file directly in the backup folder adds to the size and makes the category
    // reclaimable, yet with no subfolder there is no item, so no action is built.
    const std::string loose = g.home + "/Library/Application Support/MobileSync/Backup/loose-file";
    writeFile(loose, 4096);
    c = g.probe(g.locations()).deviceBackupsCategory(std::nullopt, {});
    EXPECT_EQ(c.sizeBytes, allocatedBytes(loose));
    EXPECT_TRUE(c.isReclaimable);
    EXPECT_FALSE(c.reclaimAction.has_value());

    ProbeFixture h;
    c = h.probe(h.locations()).deviceBackupsCategory(std::nullopt, {});
    // What was looked for on this computer, in words, not in a place this system never has.
    EXPECT_EQ(c.explanation, "No iOS device has been backed up to this computer: your home folder holds no "
                             "device backups of Finder or iTunes.");
    // The mechanism names the path that was checked, written with ~ for the home folder.
    EXPECT_EQ(c.mechanism, "check for ~/Library/Application Support/MobileSync/Backup");
}

TEST(DeviceBackupsTest, DatesAreWrittenInTheLocalesMediumStyle) {
    // The checks stay independent of locale by requiring only the year's digits and no colon in
    // the text.
    const std::string text = formatMediumDate(1709294400); // 2024-03-01 12:00 UTC
    EXPECT_NE(text.find("2024"), std::string::npos) << text;
    EXPECT_EQ(text.find(':'), std::string::npos) << text; // no time of day
}

// ---- Caches, build data, mail

TEST(CacheProbesTest, UserCachesWordTheirUnreadableEntriesAndOfferTheFolderContents) {
    ProbeFixture f;
    writeFile(f.home + "/.cache/app/blob", 20000);
    // Each locked entry is refused at open: all three are counted in the explanation's unreadable
    // sentence, and their bytes go to deniedBytesEstimate rather than sizeBytes.
    for (const char* locked : {"l1", "l2", "l3"})
        writeFile(f.home + "/.cache/" + std::string(locked) + "/x", 100), f.host.openError[locked] = EACCES;
    SystemDataCategory c = f.probe(f.locations()).userCachesCategory(std::nullopt, {});
    EXPECT_EQ(c.explanation,
              "Things apps keep under ~/.cache so they don't re-download or re-compute. Safe to "
              "remove; apps refill what they actually need. 3 item(s) were unreadable and are not "
              "included.");
    // Reclaiming empties the cache folder's contents; the folder itself is not offered for
    // deletion.
    EXPECT_EQ(c.reclaimAction,
              SystemDataReclaimAction::directoryContents(FileNode::canonicalPath(f.home + "/.cache")));
    EXPECT_EQ(c.sizeBytes, allocatedBytes(f.home + "/.cache/app/blob"));
    EXPECT_GT(c.deniedBytesEstimate, 0);
    // Once the injected errors are cleared, the unreadable sentence is dropped entirely rather
    // than reporting zero items.
    f.host.openError.clear();
    c = f.probe(f.locations()).userCachesCategory(std::nullopt, {});
    EXPECT_TRUE(c.explanation.ends_with("apps refill what they actually need."));

    // With no cache folder, size 0 means nothing is reclaimable and no action is offered.
    ProbeFixture empty;
    c = empty.probe(empty.locations()).userCachesCategory(std::nullopt, {});
    EXPECT_EQ(c.sizeBytes, 0);
    EXPECT_FALSE(c.isReclaimable);
    EXPECT_EQ(c.reclaimabilityReason, "nothing present to reclaim");
    EXPECT_FALSE(c.reclaimAction.has_value());
}

TEST(CacheProbesTest, AMissetCacheVariableNeverMakesTheHomeFolderTheUserCaches) {
    ProbeFixture f;
    writeFile(f.home + "/Documents/thesis", 30000);
    // Each value is refused: the home with or without a slash, the volume, "/", folders inside
    // home such as Documents and .local, and a relative path; the location falls back to ~/.cache
    // every time.
    for (const std::string& value : {f.home, f.home + "/", f.volume, std::string("/"), f.home + "/Documents",
                                     f.home + "/.local", std::string("relative/cache")}) {
        const SystemDataLocations table = f.locations({}, {{"XDG_CACHE_HOME", value}});
        EXPECT_EQ(table.userCaches, f.home + "/.cache") << value;
        EXPECT_EQ(table.userCachesDisplay, "~/.cache") << value;
        // The fallback ~/.cache does not exist here, so the size is 0 and the thesis under
        // Documents is never counted as cache.
        EXPECT_EQ(f.probe(table).userCachesCategory(std::nullopt, {}).sizeBytes, 0) << value;
    }
    // An accepted value has its trailing slash dropped and is displayed with ~ when it lies inside
    // home.
    const SystemDataLocations moved = f.locations({}, {{"XDG_CACHE_HOME", f.home + "/.var/cache/"}});
    EXPECT_EQ(moved.userCaches, f.home + "/.var/cache");
    EXPECT_EQ(moved.userCachesDisplay, "~/.var/cache");
    // A value outside home is displayed as given.
    EXPECT_EQ(f.locations({}, {{"XDG_CACHE_HOME", "/srv/cache"}}).userCachesDisplay, "/srv/cache");
    // A protected location is refused too.
    EXPECT_EQ(acceptedCacheVariable("/srv/cache", f.home, {}, [](const std::string&) { return true; }),
              std::nullopt);
}

TEST(CacheProbesTest, SystemCachesAndMailAreNeverOffered) {
    ProbeFixture f;
    writeFile(f.volume + "/var/cache/apt/pkgcache.bin", 50000);
    // private is refused at open, so only the apt file is sized and the explanation reports 1
    // unreadable item.
    writeFile(f.volume + "/var/cache/private/x", 50000);
    f.host.openError["private"] = EACCES;
    SystemDataCategory c = f.probe(f.locations()).systemCachesCategory(std::nullopt, {});
    EXPECT_EQ(c.sizeBytes, allocatedBytes(f.volume + "/var/cache/apt/pkgcache.bin"));
    // System caches are measured but never reclaimable and never carry an action.
    EXPECT_FALSE(c.isReclaimable);
    EXPECT_FALSE(c.reclaimAction.has_value());
    EXPECT_EQ(c.explanation, text::systemCachesExplanation("/var/cache", 1));

    // Mail from the two client folders is summed; mailExplanation(0) means no unreadable entries
    // were met.
    writeFile(f.home + "/.thunderbird/profile/Mail/Inbox", 70000);
    writeFile(f.home + "/.local/share/evolution/mail/local/x", 3000);
    c = f.probe(f.locations()).mailDownloadsCategory(std::nullopt, {});
    EXPECT_EQ(c.sizeBytes, allocatedBytes(f.home + "/.thunderbird/profile/Mail/Inbox") +
                               allocatedBytes(f.home + "/.local/share/evolution/mail/local/x"));
    EXPECT_FALSE(c.isReclaimable);
    EXPECT_EQ(c.explanation, text::mailExplanation(0));
}

TEST(CacheProbesTest, MissingMailFoldersAreNotCalledPrivacyProtected) {
    ProbeFixture f;
    // With no mail folder present, the text says so rather than calling the mail private or
    // unreadable.
    SystemDataCategory c = f.probe(f.locations()).mailDownloadsCategory(std::nullopt, {});
    EXPECT_EQ(c.explanation, "No mail folder exists on this account.");
    EXPECT_EQ(c.reclaimabilityReason, "nothing present to reclaim");
    EXPECT_EQ(c.mechanism, "check for the Thunderbird and Evolution mail folders");
    makeFolder(f.home + "/.thunderbird");
    // A mail folder that exists but cannot be opened gives the unlisted text and size 0, which
    // keeps refused and absent apart.
    f.host.openError[".thunderbird"] = EACCES;
    c = f.probe(f.locations()).mailDownloadsCategory(std::nullopt, {});
    EXPECT_EQ(c.explanation, text::mailUnlisted());
    EXPECT_EQ(c.sizeBytes, 0);
}

TEST(CacheProbesTest, DerivedDataIsOfferedWholeOnlyWhenPresentAndNonEmpty) {
    ProbeFixture f;
    SystemDataCategory c = f.probe(f.locations()).derivedDataCategory(std::nullopt, {});
    EXPECT_EQ(c.explanation, "No Xcode DerivedData folder exists on this account.");
    const std::string folder = f.home + "/Library/Developer/Xcode/DerivedData";
    // An existing but empty folder is still not reclaimable.
    makeFolder(folder);
    c = f.probe(f.locations()).derivedDataCategory(std::nullopt, {});
    EXPECT_FALSE(c.isReclaimable);
    writeFile(folder + "/App-x/Build/o", 5000);
    c = f.probe(f.locations()).derivedDataCategory(std::nullopt, {});
    // Once it holds a file, its contents are offered, with the folder kept.
    EXPECT_EQ(c.reclaimAction, SystemDataReclaimAction::directoryContents(FileNode::canonicalPath(folder)));
}

// ---- Cloud content

TEST(CloudContentTest, OnlyDownloadedCloudFilesAreMeasuredAndCloudOnlyOnesCounted) {
    ProbeFixture f;
    // With no cloud folder, the text says none is set up.
    SystemDataCategory c = f.probe(f.locations()).cachedICloudContentCategory();
    EXPECT_EQ(c.explanation, "No iCloud Drive folder is set up on this computer.");
    const std::string folder = f.home + "/Library/Mobile Documents";
    makeFolder(folder);
    // An existing empty cloud folder gets the general cloud explanation with count 0 and nothing
    // to reclaim.
    c = f.probe(f.locations()).cachedICloudContentCategory();
    EXPECT_EQ(c.explanation, text::cloudExplanation(0));
    EXPECT_EQ(c.reclaimabilityReason, "nothing present to reclaim");

    using D = platform::CloudItemStatus::Downloading;
    writeFile(folder + "/docs/kept", 9000);
    writeFile(folder + "/docs/current", 3000);
    writeFile(folder + "/docs/away", 9000);
    writeFile(folder + "/docs/unknown", 9000);
    writeFile(folder + "/docs/local", 9000);
    writeFile(folder + "/.hidden", 9000);
    // Status is keyed by file name: kept and current count as downloaded, away is cloud-only,
    // unknown has no download status, local gets no status at all, and .hidden is downloaded but
    // hidden.
    f.host.cloud["kept"] = platform::CloudItemStatus{true, D::downloaded, false};
    f.host.cloud["current"] = platform::CloudItemStatus{true, D::current, false};
    f.host.cloud["away"] = platform::CloudItemStatus{true, D::notDownloaded, false};
    f.host.cloud["unknown"] = platform::CloudItemStatus{true, D::absent, false};
    f.host.cloud[".hidden"] = platform::CloudItemStatus{true, D::downloaded, false};
    c = f.probe(f.locations()).cachedICloudContentCategory();
    // Only kept and current are sized; the hidden file is left out even though it is downloaded.
    EXPECT_EQ(c.sizeBytes, allocatedBytes(folder + "/docs/kept") + allocatedBytes(folder + "/docs/current"));
    EXPECT_EQ(c.explanation, text::cloudExplanation(2));
    const std::string canonical = FileNode::canonicalPath(folder);
    ASSERT_TRUE(c.reclaimAction.has_value());
    // The action evicts exactly the downloaded files; their order is not fixed, so the list is
    // sorted before comparing.
    auto files = std::get<SystemDataReclaimAction::EvictDownloadedICloudItems>(c.reclaimAction->value).files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{canonical + "/docs/current", canonical + "/docs/kept"}));
}

} // namespace
} // namespace quillmere
