/*
 * Tests SunburstLayout::appendSegments, which turns a folder's children into arcs of a ring,
 * together with makeSunburstLayout and the capacity gauge helpers built on its result. Arcs come
 * largest first, with ties in stored order. Each is given a share of the turn proportional to its
 * size, positional ids and a hue taken from where it lies. Arcs under 0.002 of the whole turn are
 * pooled into one overflow arc. Clones, cloud-only files and zero sizes take no share. The sibling
 * arcs under a parent must tile the parent's span exactly, with no gap and no rounding drift.
 */
#include "views/SunburstLayout.hpp"

#include "ViewsTestSupport.hpp"
#include "views/SunburstGeometry.hpp"
#include "views/SunburstTexts.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <map>

namespace quillmere::views {
namespace {

using test::aggregate;
using test::file;
using test::folder;

// Lays out the root's children on ring 0 across the whole turn, from fraction 0 to 1, with ids
// prefixed "root" and no ancestors.
std::vector<SunburstSegment> build(const FileNode& root) {
    std::vector<SunburstSegment> out;
    SunburstLayout::appendSegments(root.children(), 0, "root", {}, out, 0, 1, 1, test::fakeMeasurer());
    return out;
}

// Throws rather than returning nothing, so a missing id fails the test at once.
const SunburstSegment& byID(const std::vector<SunburstSegment>& segments, const std::string& id) {
    for (const auto& s : segments)
        if (s.id == id) return s;
    throw std::runtime_error("no arc " + id);
}

// With one child, that child's arc is the whole turn, from exactly 0.0 to 1.0.
TEST(SunburstLayoutBuilder, SharesOfTheTurnAndHuesFollowSizes) {
    const auto one = build(folder("/r", {file("/r/a", 5)}));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, "root/0");
    EXPECT_EQ(one[0].startFraction, 0.0);
    EXPECT_EQ(one[0].endFraction, 1.0);

    const auto two = build(folder("/r", {file("/r/small", 400), file("/r/big", 600)}));
    ASSERT_EQ(two.size(), 2u);
    // Sorted largest first, big's 600 of 1,000 bytes ends at 0.6, and small fills the remaining
    // 0.6 to 1.0.
    EXPECT_EQ(two[0].name, "big");
    EXPECT_DOUBLE_EQ(two[0].endFraction, 0.6);
    EXPECT_EQ(two[1].startFraction, two[0].endFraction);
    EXPECT_EQ(two[1].endFraction, 1.0);
    // The expected hues follow 46 − 54 × (middle ÷ span): big's middle at 0.3 gives 46 − 16.2 =
    // 29.8, and small's middle at 0.8 gives 46 − 43.2 = 2.8.
    EXPECT_NEAR(two[0].hue, 29.8, 1e-12);
    EXPECT_NEAR(two[1].hue, 2.8, 1e-12);
    EXPECT_EQ(two[0].saturation, 0.88);
    EXPECT_EQ(two[0].brightness, 0.53);

    // hue() falls from 46 as its first argument grows towards the second. Past the second it stays
    // at −8, as 1.5 of 1 shows. A zero second argument gives 46. A quarter of a half (ratio 0.5)
    // gives 46 − 27 = 19.
    EXPECT_EQ(SunburstLayout::hue(0, 1), 46);
    EXPECT_EQ(SunburstLayout::hue(1.5, 1), -8);
    EXPECT_EQ(SunburstLayout::hue(0.5, 0), 46);
    EXPECT_DOUBLE_EQ(SunburstLayout::hue(0.25, 0.5), 19);
}

// The pooling threshold is 0.002 of the turn, compared inclusively: a share of exactly 0.002 keeps
// its own arc.
TEST(SunburstLayoutBuilder, PoolsArcsBelowTheThresholdAlsoInNarrowParents) {
    // 19 of 10,000 is 0.0019 of the turn: pooled under the single child's own name.
    const auto pooled = build(folder("/r", {file("/r/big", 9981), file("/r/tiny", 19)}));
    ASSERT_EQ(pooled.size(), 2u);
    // A pooled arc has the fixed id "overflow" under its parent, no node, and the summed size of
    // what it holds.
    EXPECT_EQ(pooled[1].id, "root/overflow");
    EXPECT_TRUE(pooled[1].isOverflow);
    EXPECT_EQ(pooled[1].name, "tiny");
    EXPECT_FALSE(pooled[1].node);
    EXPECT_EQ(pooled[1].allocatedSize, 19);
    EXPECT_EQ(pooled[1].endFraction, 1.0);
    // 20 of 10,000 is exactly 0.002: its own arc.
    const auto own = build(folder("/r", {file("/r/big", 9980), file("/r/tiny", 20)}));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[1].id, "root/1");
    EXPECT_FALSE(own[1].isOverflow);

    // In a parent of half a turn the threshold applies to the share of the turn, not of the parent.
    std::vector<SunburstSegment> narrow;
    const FileNode half = folder("/r/h", {file("/r/h/big", 9962), file("/r/h/tiny", 38)});
    // half spans 0.5 to 1. Its tiny child is 38 of 10,000, which is 0.0038 of the parent but
    // 0.0019 of the turn, so it is pooled. The 40 below works out to exactly 0.002 of the turn and
    // keeps its own arc.
    SunburstLayout::appendSegments(half.children(), 1, "root/0", {half}, narrow, 0.5, 1, 1,
                                   test::fakeMeasurer());
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_TRUE(narrow[1].isOverflow);
    EXPECT_EQ(narrow[1].id, "root/0/overflow");
    narrow.clear();
    const FileNode half2 = folder("/r/h", {file("/r/h/big", 9960), file("/r/h/tiny", 40)});
    SunburstLayout::appendSegments(half2.children(), 1, "root/0", {half2}, narrow, 0.5, 1, 1,
                                   test::fakeMeasurer());
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[1].id, "root/0/1");
    // A child's ancestors list holds the folder whose children were laid out, here half2.
    EXPECT_EQ(narrow[1].ancestors.size(), 1u);

    // Seventeen 1-byte files beside 100,000 bytes are each far under the threshold. They pool into
    // one arc named by their count, holding their total of 17.
    std::vector<FileNode> many{file("/r/big", 100000)};
    for (int i = 0; i < 17; ++i)
        many.push_back(file("/r/t" + std::to_string(i), 1));
    const auto more = build(folder("/r", many));
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].name, "17 more");
    EXPECT_EQ(more[1].allocatedSize, 17);
    EXPECT_EQ(more[1].startFraction, more[0].endFraction);
}

// Of these children only a (100) and the clones folder (300) get arcs. The clone file, the
// cloud-only file and the zero-byte file take no share, so clones ends at 300 ÷ 400 = 0.75.
TEST(SunburstLayoutBuilder, ClonesAndCloudOnlyFilesLeaveTheirSiblingsTheWholeArc) {
    const FileNode sharedFolder(std::string("clones"), "/r/clones", true, false, 300, true, false, 0, false,
                                1, 1, 300, std::nullopt, {});
    const auto arcs =
        build(folder("/r", {file("/r/a", 100), file("/r/clone", 900, true),
                            file("/r/cloud", 900, false, true), sharedFolder, file("/r/zero", 0)}));
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].name, "clones");
    EXPECT_DOUBLE_EQ(arcs[0].endFraction, 0.75);
    EXPECT_EQ(arcs[1].name, "a");
    EXPECT_EQ(arcs[1].endFraction, 1.0);

    // When no child has a share, no arc is produced.
    EXPECT_TRUE(build(folder("/r", {file("/r/clone", 9, true), file("/r/empty", 0)})).empty());
}

// A saved scan is read as written: its sizes may add up past what 64 bits hold.
TEST(SunburstLayoutBuilder, SizesWhoseSumOverflowsShareTheTurn) {
    // Two sizes just over half of the int64 maximum add up past what int64 holds. The layout must
    // still give each one half.
    constexpr int64_t kHalfPlus = std::numeric_limits<int64_t>::max() / 2 + 1;
    const auto arcs = build(folder("/r", {file("/r/a", kHalfPlus), file("/r/b", kHalfPlus)}));
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_DOUBLE_EQ(arcs[0].endFraction, 0.5);
    EXPECT_EQ(arcs[1].startFraction, arcs[0].endFraction);
}

// An aggregate gets a positional id and its own arc like a file. It has no node and no ancestors,
// and it is not an overflow arc.
TEST(SunburstLayoutBuilder, AggregatesGetArcsWithoutNode) {
    const auto arcs = build(folder("/r", {file("/r/a", 500), aggregate("/r/(small items)", 500)}));
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[1].name, "(small items)");
    EXPECT_FALSE(arcs[1].node);
    EXPECT_TRUE(arcs[1].ancestors.empty());
    EXPECT_FALSE(arcs[1].isOverflow);
    EXPECT_EQ(arcs[1].id, "root/1");
}

TEST(SunburstLayoutBuilder, ThreeRingsDeepWithPositionalIdsAndExactlyFilledParents) {
    // root/0 = a (folder) > root/0/3 = a/d (folder) > root/0/3/1 = a/d/y (folder, children not drawn).
    const FileNode deeper = folder("/r/a/d/y", {file("/r/a/d/y/z", 1000)});
    const FileNode d = folder("/r/a/d", {file("/r/a/d/x", 2000), deeper, file("/r/a/d/w", 500)});
    const FileNode a = folder(
        "/r/a", {file("/r/a/p", 5000), file("/r/a/q", 4000), file("/r/a/s", 3600), d, file("/r/a/u", 600)});
    const FileNode root = folder("/r", {a, file("/r/b", 7), folder("/r/e", {}), file("/r/c", 7)});
    // The root total is 16,714 bytes. a alone is 16,700 (p + q + s + d's 3,500 + u). b and c, at 7
    // each, are about 0.0004 of the turn. The empty folder e gets no arc.
    const auto arcs = build(root);

    std::vector<std::string> ids;
    for (const auto& s : arcs)
        ids.push_back(s.id);
    EXPECT_EQ(
        ids, (std::vector<std::string>{"root/0", "root/0/0", "root/0/1", "root/0/2", "root/0/3", "root/0/3/0",
                                       "root/0/3/1", "root/0/3/2", "root/0/4", "root/overflow"}));
    const auto& y = byID(arcs, "root/0/3/1");
    EXPECT_EQ(y.ring, 2);
    EXPECT_EQ(y.node->path(), "/r/a/d/y");
    ASSERT_EQ(y.ancestors.size(), 2u);
    EXPECT_EQ(y.ancestors[0].path(), "/r/a");
    EXPECT_EQ(y.ancestors[1].path(), "/r/a/d");
    EXPECT_EQ(byID(arcs, "root/0/3").ancestors.size(), 1u);
    EXPECT_EQ(byID(arcs, "root/0").ancestors.size(), 0u);
    // b and c are equal: pooled together, in stored order, as "2 more".
    EXPECT_EQ(byID(arcs, "root/overflow").name, "2 more");

    // Every parent's arcs end exactly at the parent's end, and each starts where the last ended.
    std::map<std::string, const SunburstSegment*> parents;
    for (const auto& s : arcs)
        parents[s.id] = &s;
    std::map<std::string, double> lastEnd;
    // For each parent, the first child must start at the parent's start, 0 for the root, and each
    // later child where the previous one ended. Exact equality is required, not nearness.
    for (const auto& s : arcs) {
        const std::string parent = s.id.substr(0, s.id.rfind('/'));
        const double parentStart = parent == "root" ? 0.0 : parents.at(parent)->startFraction;
        EXPECT_EQ(s.startFraction, lastEnd.contains(parent) ? lastEnd[parent] : parentStart) << s.id;
        lastEnd[parent] = s.endFraction;
    }
    // The last arcs must end exactly at their parent's end: 1.0 for the root.
    EXPECT_EQ(lastEnd["root"], 1.0);
    EXPECT_EQ(lastEnd["root/0"], byID(arcs, "root/0").endFraction);
    EXPECT_EQ(lastEnd["root/0/3"], byID(arcs, "root/0/3").endFraction);
}

// Equal sizes keep their stored order: the sort must be stable.
TEST(SunburstLayoutBuilder, EqualSizesKeepTheirStoredOrder) {
    const auto arcs = build(folder("/r", {file("/r/one", 5), file("/r/two", 5), file("/r/three", 5)}));
    ASSERT_EQ(arcs.size(), 3u);
    EXPECT_EQ(arcs[0].name, "one");
    EXPECT_EQ(arcs[1].name, "two");
    EXPECT_EQ(arcs[2].name, "three");
}

TEST(SunburstLayoutHost, UsedBytesAndCapacityFollowTheFolderOnScreen) {
    const FileNode root = folder("/r", {file("/r/a", 60)});
    // The host inputs are volume name, capacity, chain length and whether a scan is running. At
    // chain length 1 the capacity is the volume's own.
    const auto top = makeSunburstLayout(root, {"Disk", 1000, 1, true}, test::fakeMeasurer());
    EXPECT_EQ(top.usedBytes, 60);
    EXPECT_EQ(top.totalCapacityBytes, 1000);
    EXPECT_EQ(top.volumeName, "Disk");
    EXPECT_TRUE(top.isScanningNow);
    const auto below = makeSunburstLayout(root, {"Disk", 1000, 2, false}, test::fakeMeasurer());
    // One level down, at chain length 2, the capacity becomes the shown folder's used bytes, 60.
    EXPECT_EQ(below.totalCapacityBytes, 60);
    // Clones and cloud-only files count 0 used bytes, matching their missing arcs.
    EXPECT_EQ(sunburstUsedBytes(file("/r/clone", 50, true)), 0);
    EXPECT_EQ(sunburstUsedBytes(file("/r/cloud", 50, false, true)), 0);
    EXPECT_EQ(sunburstUsedBytes(file("/r/plain", 50)), 50);
    // A plain file has no children, so it yields no segments.
    EXPECT_TRUE(makeSunburstLayout(file("/r/plain", 50), {"Disk", 1000, 1, false}, test::fakeMeasurer())
                    .segments.empty());
}

// At the top level the gauge reads how full the volume is as df says (its used bytes of used
// plus free), whatever the scan saw; below it the gauge stays hidden, as before.
TEST(SunburstLayoutHost, TheGaugeReadsTheVolumesOwnFullnessAtTheTopOnly) {
    const FileNode root = folder("/r", {file("/r/a", 60)});
    // A disk with 50 used and 45 free to a user (5 kept for the administrator): capacity 95.
    const SunburstHostInputs host{"Disk", 95, 1, false, 50};
    const auto top = makeSunburstLayout(root, host, test::fakeMeasurer());
    EXPECT_EQ(top.usedBytes, 60); // the hub still counts what the scan saw
    // The gauge reads 50 of 95 from the volume, while usedBytes keeps the scan's 60. The tooltip's
    // free figure is 95 − 50 = 45.
    EXPECT_EQ(gaugeUsedBytes(top), 50);
    EXPECT_TRUE(isCapacityGaugeShown(top, true));
    EXPECT_DOUBLE_EQ(capacityGaugeFraction(top), 50.0 / 95.0);
    const TooltipContent tooltip = capacityGaugeTooltip(gaugeUsedBytes(top), top.totalCapacityBytes);
    EXPECT_EQ(tooltip.lines[0].text, "45 bytes free");

    SunburstHostInputs deeper = host;
    deeper.chainLength = 2;
    const auto below = makeSunburstLayout(root, deeper, test::fakeMeasurer());
    // Below the top level the volume's used bytes are dropped to 0, and the gauge is hidden.
    EXPECT_EQ(below.volumeUsedBytes, 0);
    EXPECT_FALSE(isCapacityGaugeShown(below, true));
    // A volume whose use is unknown: the gauge measures the scan, as it always did.
    const auto unknown = makeSunburstLayout(root, {"Disk", 1000, 1, false}, test::fakeMeasurer());
    // With no volume figure, the gauge falls back to the scan's 60 of 1,000, which is 0.06.
    EXPECT_DOUBLE_EQ(capacityGaugeFraction(unknown), 0.06);
}

} // namespace
} // namespace quillmere::views
