/*
 * Checks the DiskInsights summaries of a scanned tree against small hand-built FileNode trees:
 * which nodes the classified walk yields as items, how each item is dated, and how the ranked
 * lists, kind and age breakdowns and untouched lists order and total those items. The local
 * helpers build nodes with chosen sizes and dates. visited collects every item in walk order, so
 * the bounded lists can be compared with a stable sort of the whole walk. Further cases cover
 * totals that stop at the int64_t maximum, calendar age bands, cancellation through an atomic
 * flag, and a chain too deep to walk one stack frame per level.
 */
#include "scan/DiskInsights.hpp"

#include "TreeBuilders.hpp"
#include "platform/HostSystem.hpp"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace quillmere {
namespace {

using namespace DiskInsights;
using testing::file;
using testing::folder;
using Paths = std::vector<std::string>;

constexpr Date kNow = 1'700'000'000; // November 2023
// One day in seconds; dates here count seconds, so kNow - kDay is one day before now.
constexpr Date kDay = 86'400;

// A plain file with a modification date; the two false flags leave it neither shared elsewhere nor
// cloud-only.
FileNode dated(const std::string& path, int64_t size, Date date) {
    return file(path, size, false, false, date);
}

// Builds a folder whose counts and size come from folderTotals over its children, with a date of
// its own that may be empty or implausible, so tests can see whether an item's date comes from the
// folder or from inside it.
FileNode datedFolder(const std::string& path, std::optional<Date> date, std::vector<FileNode> children) {
    const FileNode::Totals t = FileNode::folderTotals(children);
    return FileNode(lastPathComponent(path), path, true, false, t.allocatedSize, false, false,
                    t.cloudOnlyCount, false, t.folderCount, t.fileCount, t.sharedBytesTotal, date,
                    std::move(children));
}

// A node with no children but a nonzero size: by default a directory dated now, or, with
// isAggregate, a non-directory with no date. The breakdown test shows the first landing in the
// unexplored kind and the second in small files.
FileNode childless(const std::string& path, int64_t size, bool isAggregate = false) {
    return FileNode(lastPathComponent(path), path, !isAggregate, false, size, false, false, 0, isAggregate, 1,
                    0, 0, isAggregate ? std::nullopt : std::optional<Date>(kNow), {});
}

// Paths of the items in order, so whole lists compare in one EXPECT_EQ.
Paths paths(const std::vector<Item>& items) {
    Paths out;
    for (const Item& item : items)
        out.push_back(item.node.path());
    return out;
}

// Every item the classified walk yields, in the order it yields them.
std::vector<Item> visited(const FileNode& root) {
    std::vector<Item> items;
    visitClassifiedItems(root, [&](Item item) { items.push_back(std::move(item)); });
    return items;
}

TEST(DiskInsights, WalkStopsAtClassifiedItemsAndSkipsExcludedSubtrees) {
    const FileNode sharedFolder("Linked", "/r/Linked", true, false, 9, true, false, 0, false, 1, 1, 9,
                                std::nullopt, {file("/r/Linked/big.mp4", 9)});
    const FileNode root =
        folder("/r", {folder("/r/a", {file("/r/a/x.mp3", 10), folder("/r/a/b", {file("/r/a/b/y.pdf", 20)})}),
                      folder("/r/Foo.app", {file("/r/Foo.app/bin", 30)}),
                      file("/r/cloud.mov", 50, false, true), file("/r/linked.mov", 7, true), sharedFolder,
                      file("/r/empty.txt", 0), folder("/r/node_modules", {}), file("/r/z.zip", 40)});
    // Only these four come out: the walk goes into a and a/b but stops at Foo.app and yields it
    // whole. It leaves out the cloud-only file, the file and the folder marked shared elsewhere,
    // the zero-byte file and the empty node_modules.
    EXPECT_EQ(paths(visited(root)), (Paths{"/r/a/x.mp3", "/r/a/b/y.pdf", "/r/Foo.app", "/r/z.zip"}));
    // The root itself is never an item, even when it is a file.
    EXPECT_TRUE(visited(file("/r/lonely.mp4", 5)).empty());
}

TEST(DiskInsights, LargestItemsKeepTiesInWalkOrderAndLeaveUnnamedBytesOut) {
    std::vector<FileNode> photos;
    for (int i = 0; i < 100; ++i)
        photos.push_back(file("/r/Photos/p" + std::to_string(i) + ".jpg", 10));
    const FileNode root = folder(
        "/r", {folder("/r/Photos", photos), folder("/r/Foo.app", {file("/r/Foo.app/bin", 2000)}),
               childless("/r/Mounted", 9000), childless("/r/agg", 8000, true), file("/r/movie.mp4", 5000)});
    // Candidates are the movie (5000), the app (2000) and the hundred 10-byte photos; the
    // 9000-byte childless folder and the 8000-byte aggregate have no name of their own to list, so
    // they never appear.
    const std::vector<Item> largest = largestItems(root, 100);
    ASSERT_EQ(largest.size(), 100u);
    EXPECT_EQ(paths({largest.begin(), largest.begin() + 3}),
              (Paths{"/r/movie.mp4", "/r/Foo.app", "/r/Photos/p0.jpg"}));
    EXPECT_EQ(largest[1].kind, FileKind::applications);
    // The movie and the app take two places, so the photos fill the other 98 in walk order and the
    // tie at 10 bytes ends at p97.
    EXPECT_EQ(largest.back().node.path(), "/r/Photos/p97.jpg");
    // A limit of zero or below gives an empty list rather than failing.
    EXPECT_TRUE(largestItems(root, 0).empty());
    EXPECT_TRUE(largestItems(root, -1).empty());
}

TEST(DiskInsights, ItemDatesIgnoreImplausibleClocksAndLookInsidePackages) {
    const Date earliest = kEarliestPlausibleDate;
    const FileNode app = datedFolder(
        "/r/Old.app", earliest + kDay,
        {datedFolder("/r/Old.app/Contents", std::nullopt, {dated("/r/Old.app/Contents/bin", 8, kNow - kDay)}),
         file("/r/Old.app/cloud", 1, false, true, kNow - 3600)}); // bytes elsewhere still date the package
    // epoch.txt at 0 falls before kEarliestPlausibleDate, start.txt sits exactly on it, and x.app
    // has a plausible date of its own with only an implausible date inside.
    const FileNode root = folder("/r", {dated("/r/epoch.txt", 1, 0), dated("/r/start.txt", 1, earliest), app,
                                        childless("/r/Mounted", 4096),
                                        datedFolder("/r/x.app", 1e9, {dated("/r/x.app/f", 1, 5)})});
    const std::vector<Item> items = visited(root);
    ASSERT_EQ(items.size(), 5u);
    // Date 0 is dropped, so this item is undated.
    EXPECT_FALSE(items[0].modificationDate);
    // The earliest plausible date itself is kept: the bound is inclusive.
    EXPECT_EQ(items[1].modificationDate, earliest);
    // Old.app takes the newest plausible date found within it, the cloud-only child's kNow - 3600,
    // over both its own date and the binary's kNow - kDay.
    EXPECT_EQ(items[2].modificationDate, kNow - 3600);
    // The childless folder is an item but gets no date.
    EXPECT_FALSE(items[3].modificationDate);
    // Inside x.app only the implausible 5 is found, so its own 1e9 stands.
    EXPECT_EQ(items[4].modificationDate, 1e9);
    // A NaN date counts as no date.
    EXPECT_FALSE(newestDate(dated("/nan", 1, std::nan(""))));
}

TEST(DiskInsights, KindBreakdownSumsEveryItemButListsOnlyNamedOnes) {
    const FileNode root = folder("/r", {file("/r/a.mp4", 300), file("/r/b.mov", 500), file("/r/c.png", 1100),
                                        childless("/r/Mounted", 1000), childless("/r/agg", 50, true),
                                        file("/r/zero.pdf", 0), file("/r/d.mkv", 300)});
    const KindBreakdown breakdown = kindBreakdown(root, 2);
    // The total is every item's bytes, the childless folder and the aggregate included: 300 + 500
    // + 1100 + 1000 + 50 + 0 + 300 = 3250.
    EXPECT_EQ(breakdown.totalBytes, 3250);
    ASSERT_EQ(breakdown.buckets.size(), 4u);
    // Equal bytes keep the kinds' declaration order, whatever the walk met first.
    EXPECT_EQ(breakdown.buckets[0].kind, FileKind::videos);
    // Videos are a.mp4, b.mov and d.mkv, 1100 bytes in all, which ties with the single 1100-byte
    // image.
    EXPECT_EQ(breakdown.buckets[0].itemCount, 3);
    // With a limit of 2, b.mov (500) comes first, and the tie of a.mp4 and d.mkv at 300 is settled
    // by walk order.
    EXPECT_EQ(paths(breakdown.buckets[0].largestItems), (Paths{"/r/b.mov", "/r/a.mp4"}));
    EXPECT_EQ(breakdown.buckets[1].kind, FileKind::images);
    EXPECT_EQ(breakdown.buckets[2].kind, FileKind::unexplored);
    // The childless folder counts toward its bucket's bytes and items but is never named in
    // largestItems.
    EXPECT_EQ(breakdown.buckets[2].itemCount, 1);
    EXPECT_TRUE(breakdown.buckets[2].largestItems.empty());
    EXPECT_EQ(breakdown.buckets[3].kind, FileKind::smallFiles);

    EXPECT_TRUE(kindBreakdown(root, 0).buckets[0].largestItems.empty());
    // A tree holding only zero-byte items yields no buckets at all, not a bucket of zero.
    EXPECT_TRUE(kindBreakdown(folder("/e", {file("/e/zero.mp4", 0)}), 8).buckets.empty());
}

// A saved scan is read as written: its sizes may add up past what 64 bits hold.
TEST(DiskInsights, BreakdownsHoldSizesBeyond64BitsAtTheLimit) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Each file alone holds the largest int64_t value, so their sum cannot be represented.
    const FileNode root =
        folder("/r", {dated("/r/a.mp4", kMax, kNow - kDay), dated("/r/b.mp4", kMax, kNow - kDay)});
    const KindBreakdown kinds = kindBreakdown(root, 2);
    ASSERT_EQ(kinds.buckets.size(), 1u);
    // Bucket and total stop at the maximum instead of wrapping negative.
    EXPECT_EQ(kinds.buckets[0].bytes, kMax);
    EXPECT_EQ(kinds.totalBytes, kMax);
    const AgeBreakdown ages = ageBreakdown(root, kNow);
    EXPECT_EQ(ages.bytesByBand.at(AgeBand::pastYear), kMax);
    EXPECT_EQ(ages.totalBytes, kMax);
}

TEST(DiskInsights, AgeBandsFollowCalendarYearsBeforeNow) {
    // Bands come from calendar years counted back from now through platform::addingYears, not from
    // fixed day counts.
    const Date five = *platform::addingYears(kNow, -5);
    const Date two = *platform::addingYears(kNow, -2);
    const Date one = *platform::addingYears(kNow, -1);
    EXPECT_EQ(ageBand(std::nullopt, kNow), AgeBand::undated);
    EXPECT_EQ(ageBand(five - 1, kNow), AgeBand::overFiveYears);
    // Exactly five years back already falls in the newer band and one second earlier is over five
    // years; the same holds at two years and at one year.
    EXPECT_EQ(ageBand(five, kNow), AgeBand::twoToFiveYears);
    EXPECT_EQ(ageBand(two, kNow), AgeBand::oneToTwoYears);
    EXPECT_EQ(ageBand(one - 1, kNow), AgeBand::oneToTwoYears);
    EXPECT_EQ(ageBand(one, kNow), AgeBand::pastYear);
    // A date after now is treated as within the past year.
    EXPECT_EQ(ageBand(kNow + 365 * kDay, kNow), AgeBand::pastYear);
    // A now that is not finite gives undated for any date.
    EXPECT_EQ(ageBand(kNow, INFINITY), AgeBand::undated);
}

TEST(DiskInsights, AgeBreakdownAndUntouchedItemsUseTheItemsDates) {
    const FileNode app = datedFolder(
        "/r/Old.app", kNow - 3000 * kDay,
        {dated("/r/Old.app/a", 100, kNow - 4000 * kDay), dated("/r/Old.app/b", 100, kNow - kDay)});
    const FileNode root =
        folder("/r", {dated("/r/ancient.mp4", 1000, kNow - 3000 * kDay), app,
                      dated("/r/mid.pdf", 30, kNow - 1000 * kDay), dated("/r/epoch.txt", 7, 0),
                      childless("/r/Mounted", 4000), childless("/r/agg", 50, true),
                      dated("/r/older.zip", 2, kNow - 3500 * kDay)});
    // overFiveYears is ancient.mp4 (1000 bytes, 3000 days back) plus older.zip (2); twoToFiveYears
    // is mid.pdf at 1000 days; pastYear is the app, dated by its child of yesterday; undated is
    // the epoch file, the childless folder and the aggregate, 7 + 4000 + 50 = 4057.
    const AgeBreakdown expected{.bytesByBand = {{AgeBand::overFiveYears, 1002},
                                                {AgeBand::twoToFiveYears, 30},
                                                {AgeBand::pastYear, 200},
                                                {AgeBand::undated, 4057}},
                                .totalBytes = 5289};
    EXPECT_EQ(ageBreakdown(root, kNow), expected);
    // An empty folder yields a default breakdown: no bands and a zero total.
    EXPECT_EQ(ageBreakdown(folder("/e", {}), kNow), AgeBreakdown{});

    // The app changed yesterday inside, so its old own date does not make it untouched.
    EXPECT_EQ(paths(untouchedItems(root, kNow - 900 * kDay)),
              (Paths{"/r/ancient.mp4", "/r/mid.pdf", "/r/older.zip"}));
    // older.zip lies exactly at this cutoff and is not older than it, so the comparison is strict.
    EXPECT_TRUE(untouchedItems(root, kNow - 3500 * kDay).empty());
}

// The bounded lists keep only the few items they show; they must come out as a stable sort of
// every item the walk visits would, ties included.
TEST(DiskInsights, BoundedListsEqualAStableSortOfTheWholeWalk) {
    constexpr const char* kExtensions[] = {"mov", "jpg", "zip", "pdf", "dat"};
    // A fixed seed and a linear congruential step make the tree the same on every run; the top
    // bits of the state serve as each random value.
    uint64_t seed = 7;
    const auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    std::vector<FileNode> folders;
    for (int f = 0; f < 30; ++f) {
        const std::string base = "/r/d" + std::to_string(f);
        std::vector<FileNode> files;
        for (int i = 0; i < 40; ++i) {
            // Few distinct sizes, so ties are everywhere.
            const int64_t size = 100 * static_cast<int64_t>(next() % 6);
            const Date date = kNow - static_cast<double>(next() % 2000) * kDay;
            files.push_back(
                dated(base + "/f" + std::to_string(i) + "." + kExtensions[next() % 5], size, date));
        }
        // Each folder also gets a package whose single inner file gives it a random size and date,
        // so package dating and ranking are checked alongside plain files.
        files.push_back(datedFolder(base + "/P" + std::to_string(f) + ".app", kNow - 1500 * kDay,
                                    {dated(base + "/x", 100 * static_cast<int64_t>(1 + next() % 5),
                                           kNow - static_cast<double>(next() % 2000) * kDay)}));
        folders.push_back(folder(base, std::move(files)));
    }
    const FileNode root = folder("/r", std::move(folders));

    // The reference list: every item of the walk, minus the small-files kind as the bounded lists
    // do, sorted by size descending with ties kept in walk order.
    std::vector<Item> all = visited(root);
    std::erase_if(all, [](const Item& item) { return item.kind == FileKind::smallFiles; });
    std::stable_sort(all.begin(), all.end(), [](const Item& a, const Item& b) {
        return a.node.allocatedSize() > b.node.allocatedSize();
    });
    // The first count items of a copy, or all of them if there are fewer.
    const auto firstOf = [](std::vector<Item> items, size_t count) {
        items.resize(std::min(count, items.size()));
        return items;
    };
    // Compares paths first, then kind and date position by position, so a list with the right
    // paths but a wrongly dated package still fails.
    const auto same = [](const std::vector<Item>& got, const std::vector<Item>& expected) {
        EXPECT_EQ(paths(got), paths(expected));
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].kind);
            EXPECT_EQ(got[i].modificationDate, expected[i].modificationDate);
        }
    };
    // 5000 is above the number of items, so the whole sorted walk must come back.
    for (const size_t limit : {1u, 7u, 100u, 5000u})
        same(largestItems(root, static_cast<int64_t>(limit)), firstOf(all, limit));

    const KindBreakdown kinds = kindBreakdown(root, 3);
    for (const KindBucket& bucket : kinds.buckets) {
        std::vector<Item> ofKind;
        for (const Item& item : all)
            if (item.kind == bucket.kind) ofKind.push_back(item);
        // Each bucket's top three must equal the first three items of its kind in the reference
        // order.
        same(bucket.largestItems, firstOf(ofKind, 3));
    }

    const Date cutoff = kNow - 1000 * kDay;
    std::vector<Item> untouched;
    // Undated items are never untouched, and an item dated exactly at the cutoff is not untouched
    // either.
    for (const Item& item : all)
        if (item.modificationDate && *item.modificationDate < cutoff) untouched.push_back(item);
    same(largestUntouchedItems(root, cutoff, 9), firstOf(untouched, 9));
    // With a limit above the count, the bounded list holds as many items as untouchedItems
    // returns.
    EXPECT_EQ(largestUntouchedItems(root, cutoff, 100000).size(), untouchedItems(root, cutoff).size());
    EXPECT_TRUE(largestUntouchedItems(root, cutoff, 0).empty());
}

// A walk told to stop ends within a few thousand nodes, whatever is left of the tree; left
// alone, the same walks see every item.
TEST(DiskInsights, ACancelledWalkEndsEarly) {
    std::vector<FileNode> clips;
    for (int i = 0; i < 20'000; ++i)
        clips.push_back(dated("/r/c" + std::to_string(i) + ".mov", 10, kNow));
    const FileNode root = folder("/r", std::move(clips));
    std::atomic<bool> cancelled{false};
    // A flag that stays false changes nothing: all 20,000 clips are listed, and 10 bytes each make
    // 200,000.
    EXPECT_EQ(largestItems(root, 50'000, &cancelled).size(), 20'000u);
    EXPECT_EQ(ageBreakdown(root, kNow, &cancelled).totalBytes, 200'000);
    cancelled = true;
    // Once the flag is set, each walk stops early; the bounds only demand a stop well short of the
    // 20,000 nodes, not an exact count.
    EXPECT_LT(largestItems(root, 50'000, &cancelled).size(), 5'000u);
    EXPECT_LT(kindBreakdown(root, 8, &cancelled).totalBytes, 50'000);
    EXPECT_LT(ageBreakdown(root, kNow, &cancelled).totalBytes, 50'000);
    EXPECT_LT(largestUntouchedItems(root, kNow + kDay, 50'000, &cancelled).size(), 5'000u);

    // The walk inside a package to date it counts too: a cancelled list of a few large build
    // folders neither walks them whole nor lists one with a date it did not finish reading.
    std::vector<FileNode> modules;
    // Dates fall by one second per module, so m0 holds the newest date, kNow.
    for (int i = 0; i < 20'000; ++i)
        modules.push_back(dated("/p/node_modules/m" + std::to_string(i), 10, kNow - i));
    const FileNode project = folder("/p", {folder("/p/node_modules", std::move(modules))});
    // node_modules is a single item dated from the 20,000 nodes inside it; cancelled partway, it
    // is left out rather than listed with a partial date.
    EXPECT_TRUE(largestItems(project, 100, &cancelled).empty());
    cancelled = false;
    const std::vector<Item> whole = largestItems(project, 100, &cancelled);
    ASSERT_EQ(whole.size(), 1u);
    // Read to the end, the package takes its newest inner date.
    EXPECT_EQ(whole[0].modificationDate, kNow);
}

TEST(DiskInsights, DeepTreesAreWalkedWithoutRecursion) {
    // Builds a chain of 100,000 nested folders under /deep/d, so a walk that needed one stack
    // frame per level would not cope.
    std::vector<FolderPath> levels{FolderPath::root("/deep/d")};
    for (int i = 1; i < 100000; ++i)
        levels.push_back(levels.back().child("d"));
    FileNode chain =
        FileNode::under(levels.back(), "leaf.mp4", NodeFields{.allocatedSize = 7, .modificationDate = kNow});
    // Wraps the leaf from the innermost level outward, each level becoming the single child of the
    // one above.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        chain = FileNode::folder(*level, "d", std::nullopt, {chain});
    levels.clear();

    const std::vector<Item> items = visited(folder("/deep", {chain}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].node.name(), "leaf.mp4");
    // The walk that dates a package must go just as deep, and it finds the leaf's kNow, which is
    // later than the package's own 1e9.
    const std::vector<Item> packaged =
        largestItems(folder("/deep", {datedFolder("/deep/Deep.app", 1e9, {chain})}), 9);
    ASSERT_EQ(packaged.size(), 1u);
    EXPECT_EQ(packaged[0].modificationDate, kNow);
}

} // namespace
} // namespace quillmere
