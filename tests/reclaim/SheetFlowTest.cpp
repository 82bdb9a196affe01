/*
 * Follows a removal from the window's target to its result. reclaimerInput turns each kind of
 * ReclaimTarget into nodes, System Data entries and an optional application bundle. pinInput and
 * runReclaim then drive the Reclaimer that ReclaimFixture builds over real files, and
 * rootAfterRemoval rebuilds the scanned tree from the outcome. The tests also check that a birth
 * time after the scan's end refuses an item, that promised bytes stop at the int64 limit, and that
 * a move that throws reports each item failed.
 */
#include "reclaim/SheetFlow.hpp"

#include "reclaim/SheetContent.hpp"
#include "reclaim/SheetTestSupport.hpp"
#include "systemdata/ReclaimerTestSupport.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace quillmere {
namespace {

using namespace testing;
using Group = LeftoverItem::Group;

// Keeps the nodes' order, so comparisons check order as well as membership.
std::vector<std::string> paths(const std::vector<FileNode>& nodes) {
    std::vector<std::string> out;
    for (const FileNode& node : nodes)
        out.push_back(node.path());
    return out;
}

TEST(ReclaimerInputOf, SystemDataSkipsCategoriesWithoutAnAction) {
    auto unreclaimable = category("a", "A", 5, SystemDataReclaimAction::directoryContents("/c"));
    unreclaimable.isReclaimable = false; // not consulted
    // Only categories that carry an action become entries, in the order given: "none" has none and
    // drops out, leaving "a" and "b".
    const ReclaimerInput input = reclaimerInput(
        ReclaimTarget::systemData({category("none", "None", 9), unreclaimable,
                                   category("b", "B", 7, SystemDataReclaimAction::wholeItems({}))}));
    ASSERT_EQ(input.entries.size(), 2u);
    EXPECT_EQ(input.entries[0],
              (SystemDataReclaimEntry{"a", "A", 5, SystemDataReclaimAction::directoryContents("/c")}));
    EXPECT_EQ(input.entries[1].id, "b");
    EXPECT_TRUE(input.nodes.empty());
    EXPECT_FALSE(input.appBundle);
    // A target whose categories all lack an action gives no entries at all.
    EXPECT_TRUE(reclaimerInput(ReclaimTarget::systemData({category("none", "None", 9)})).entries.empty());
}

TEST(ReclaimerInputOf, UninstallTakesTheFirstBundleAndTickedLeftoversInOrder) {
    LeftoverAttribution attribution{
        app("Tide"),
        {leftover("Cache", "/h/Cache/", Group::cachesPreferencesAndState, 7, {}, 2),
         leftover("Tide.app", "/opt/Tide.app", Group::application, 500, {}, 1),
         leftover("Old.app", "/opt/Old.app", Group::application, 900),
         leftover("Support", "/h/Support", Group::supportAndContainers, 10),
         leftover("Loops", "/h/Loops", Group::soundLibrariesAndContent, 40)},
        0};
    // The ticked list runs Loops, Cache, Old.app, yet the nodes come out Cache then Loops, in the
    // attribution's order. Old.app is ticked but in the application group, so it is no node, and
    // the bundle is Tide.app, the first application item.
    const ReclaimerInput input = reclaimerInput(
        ReclaimTarget::appUninstall(app("Tide"), attribution, {"/h/Loops", "/h/Cache/", "/opt/Old.app"}));
    ASSERT_TRUE(input.appBundle);
    EXPECT_EQ(input.appBundle->path(), "/opt/Tide.app");
    EXPECT_EQ(input.appBundle->fields(),
              (NodeFields{.isDirectory = true, .allocatedSize = 500, .cloudOnlyCount = 1}));
    // "/h/Cache/" comes back without its trailing slash, and its cloud count of 2 carries into the
    // node's fields.
    EXPECT_EQ(paths(input.nodes), (std::vector<std::string>{"/h/Cache", "/h/Loops"}));
    EXPECT_EQ(input.nodes[0].fields(),
              (NodeFields{.isDirectory = true, .allocatedSize = 7, .cloudOnlyCount = 2}));
    EXPECT_EQ(input.nodes[0].name(), "Cache");

    // Without an application item the record itself is the bundle, with no cloud count.
    LeftoverAttribution bare{
        app("Tide", "/opt/Tide.app", 55), {leftover("X", "/x", Group::application, 1, {}, 3)}, 0};
    // Regrouping the only item leaves no application item, so the bundle is built from the app
    // record (Tide, 55 bytes) and X's cloud count of 3 is not carried over.
    bare.items[0].group = Group::supportAndContainers;
    const ReclaimerInput fallback =
        reclaimerInput(ReclaimTarget::appUninstall(app("Tide", "/opt/Tide.app", 55), bare, {}));
    ASSERT_TRUE(fallback.appBundle);
    EXPECT_EQ(fallback.appBundle->name(), "Tide");
    EXPECT_EQ(fallback.appBundle->fields(), (NodeFields{.isDirectory = true, .allocatedSize = 55}));
    EXPECT_TRUE(fallback.nodes.empty());
}

TEST(ReclaimerInputOf, CachesTakeEveryItemAndOrphansOnlyTickedOnes) {
    const ReclaimerInput caches = reclaimerInput(
        ReclaimTarget::appCaches(app("Tide"), {leftover("B", "/c/b", Group::cachesPreferencesAndState, 1),
                                               leftover("A", "/c/a", Group::cachesPreferencesAndState, 9)}));
    // Cache items keep the order given, B before A, not an order by path.
    EXPECT_EQ(paths(caches.nodes), (std::vector<std::string>{"/c/b", "/c/a"}));
    EXPECT_FALSE(caches.appBundle);

    OrphanLeftoverGroup group;
    group.entries = {orphan("a", "/o/a", 3), orphan("b", "/o/b", 8), orphan("c", "/o/c", 1)};
    // Orphans follow the group's order: "/o/c" and "/o/a" are ticked, and they come out a then c.
    EXPECT_EQ(paths(reclaimerInput(ReclaimTarget::orphanGroup(group, {"/o/c", "/o/a"})).nodes),
              (std::vector<std::string>{"/o/a", "/o/c"}));
    EXPECT_TRUE(reclaimerInput(ReclaimTarget::orphanGroup(group, {})).nodes.empty());
    EXPECT_EQ(paths(reclaimerInput(ReclaimTarget::node(file("/n", 1))).nodes),
              (std::vector<std::string>{"/n"}));
}

TEST(ReclaimerInputOf, PackagedItemsNeverTakeTheApplicationItself) {
    const ReclaimerInput input = reclaimerInput(ReclaimTarget::appItems(
        app("GIMP", "/flatpak/app/org.gimp.GIMP"),
        {leftover("data", "/h/data", Group::supportAndContainers, 9),
         leftover("org.gimp.GIMP", "/flatpak/app/org.gimp.GIMP", Group::application, 900),
         leftover("cache", "/h/cache", Group::cachesPreferencesAndState, 5)}));
    // The application leftover at the app's own path is left out, and no bundle is set, even
    // though the item was listed.
    EXPECT_EQ(paths(input.nodes), (std::vector<std::string>{"/h/data", "/h/cache"}));
    EXPECT_FALSE(input.appBundle);
}

TEST(RunReclaim, ClearingAPackagedApplicationMovesOnlyTheTickedFoldersToTheTrash) {
    ReclaimFixture fixture;
    writeFile(fixture / "flatpak/app/org.example.App/files/bin", 4000);
    writeFile(fixture / "home/.var/app/org.example.App/cache/blob", 3000);
    writeFile(fixture / "home/.var/app/org.example.App/data/store", 2000);
    writeFile(fixture / "home/.var/app/org.example.App/config/settings", 1000);
    fixture.capacity.script["*"] = {100, 100};
    const std::string data = fixture / "home/.var/app/org.example.App/";
    const auto outcome = runReclaim(
        fixture.reclaimer(), reclaimerInput(ReclaimTarget::appItems(
                                 app("App", fixture / "flatpak/app/org.example.App"),
                                 {leftover("cache", data + "cache", Group::cachesPreferencesAndState, 4096),
                                  leftover("data", data + "data", Group::supportAndContainers, 4096),
                                  leftover("org.example.App", fixture / "flatpak/app/org.example.App",
                                           Group::application, 8192)})));
    // config was never listed, and the application item is left out, so only cache and data move.
    EXPECT_EQ(paths(outcome.succeeded), (std::vector<std::string>{data + "cache", data + "data"}));
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_TRUE(fixture.inTrash("cache"));
    EXPECT_TRUE(fixture.inTrash("data"));
    EXPECT_FALSE(fixture.inTrash("config"));
    EXPECT_FALSE(fixture.inTrash("org.example.App"));
    struct stat info {};
    // lstat succeeding shows that the untouched files still stand at their paths.
    EXPECT_EQ(::lstat((data + "config/settings").c_str(), &info), 0);
    EXPECT_EQ(::lstat((fixture / "flatpak/app/org.example.App/files/bin").c_str(), &info), 0);
}

TEST(RootAfterRemoval, OnlyANodeOrSystemDataTargetWithARootAndASuccess) {
    // /r/a holds x (10 bytes) beside /r/b (5 bytes), so removing /r/a leaves 5.
    const FileNode root = folder("/r", {folder("/r/a", {file("/r/a/x", 10)}), file("/r/b", 5)});
    Reclaimer::Outcome outcome;
    outcome.succeeded = {*root.find("/r/a")};
    const auto target = ReclaimTarget::node(*root.find("/r/a"));
    const auto rebuilt = rootAfterRemoval(target, root, outcome);
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->find("/r/a"));
    EXPECT_EQ(rebuilt->allocatedSize(), 5);
    // No tree comes back without a root, for a caches target, for a System Data target whose
    // outcome lists no paths, or for a node target with no success.
    EXPECT_FALSE(rootAfterRemoval(target, std::nullopt, outcome));
    EXPECT_FALSE(rootAfterRemoval(ReclaimTarget::appCaches(app("Tide"), {}), root, outcome));
    EXPECT_FALSE(rootAfterRemoval(ReclaimTarget::systemData({}), root, outcome));
    EXPECT_FALSE(rootAfterRemoval(target, root, Reclaimer::Outcome{}));

    // A System Data reclaim names what it moved by path, not by node.
    Reclaimer::Outcome emptied;
    // Removing /r/a/x by path keeps its folder /r/a and drops the 10 bytes, leaving 5.
    emptied.systemDataRemovedPaths = {"/r/a/x"};
    const auto withoutCache = rootAfterRemoval(ReclaimTarget::systemData({}), root, emptied);
    ASSERT_TRUE(withoutCache);
    EXPECT_TRUE(withoutCache->find("/r/a"));
    EXPECT_FALSE(withoutCache->find("/r/a/x"));
    EXPECT_EQ(withoutCache->allocatedSize(), 5);
    EXPECT_FALSE(rootAfterRemoval(target, root, emptied)) << "a node target goes by its successes";
}

TEST(RunReclaim, MovesTheNodesAndEmptyInputsGiveEmptyOutcomes) {
    ReclaimFixture fixture;
    makeFolder(fixture / "stuff");
    writeFile(fixture / "stuff/a.bin", 5000);
    fixture.capacity.script["*"] = {100, 100};
    const auto moved =
        runReclaim(fixture.reclaimer(),
                   reclaimerInput(ReclaimTarget::node(leftoverNode("stuff", fixture / "stuff", 8192, 0))));
    ASSERT_EQ(moved.succeeded.size(), 1u);
    EXPECT_TRUE(fixture.inTrash("stuff"));

    // The only category has no action, so the input is empty, and running it moves nothing and
    // reports nothing.
    const auto empty =
        runReclaim(fixture.reclaimer(), reclaimerInput(ReclaimTarget::systemData({category("x", "X", 1)})));
    EXPECT_TRUE(empty.succeeded.empty() && empty.failures.empty() && empty.systemDataSucceeded.empty() &&
                empty.systemDataFailures.empty());
}

// An item that came to be after its scan had ended is not the one the scan showed, though it
// has the same name: it stays, whether the pins were taken at the confirmation or as the
// removal starts. A birth within the clock's slack of the scan's end still counts as seen.
TEST(RunReclaim, AnItemMadeAfterItsScanEndedStaysAsReplaced) {
    ReclaimFixture fixture;
    writeFile(fixture / "item", 5000);
    const std::optional<double> born = platform::pinItem(fixture / "item").value().item.bornAt;
    if (!keepsBirthTimes(fixture.canonicalRoot)) GTEST_SKIP() << "this disk may keep no birth times";
    ASSERT_TRUE(born);
    const auto inputListedBy = [&](std::optional<Date> listedBy) {
        return reclaimerInput(ReclaimTarget::node(leftoverNode("item", fixture / "item", 8192, 0), listedBy));
    };

    // Listed sixty seconds before the item's birth, so the scan ended before the item was made,
    // and pinning fails with kind replaced.
    const ReclaimerInput early = inputListedBy(*born - 60);
    const ReclaimPins pins = pinInput(fixture.reclaimer(), early);
    ASSERT_FALSE(pins.at(fixture / "item").pin);
    EXPECT_EQ(pins.at(fixture / "item").pin.error().kind, platform::TrashError::Kind::replaced);
    // Given those pins or none, the run refuses the item in the same words, so the check holds
    // whether pins come from the confirmation or are taken as the removal starts.
    for (const ReclaimPins* given : {&pins, static_cast<const ReclaimPins*>(nullptr)}) {
        const auto outcome = runReclaim(fixture.reclaimer(), early, given);
        ASSERT_EQ(outcome.failures.size(), 1u);
        EXPECT_EQ(outcome.failures[0].reason, "it was replaced since the scan — it was left where it is");
        EXPECT_FALSE(fixture.inTrash("item"));
    }

    EXPECT_TRUE(pinInput(fixture.reclaimer(), inputListedBy(std::nullopt)).at(fixture / "item").pin)
        << "without the scan's time nothing is judged";
    // A birth time ahead of the clock (stamped while the clock ran fast) says nothing either.
    fixture.files->alterPin = [](platform::ItemPin& pin) { *pin.item.bornAt += 3600; };
    // The birth is pushed an hour ahead, so the same early listing now pins.
    EXPECT_TRUE(pinInput(fixture.reclaimer(), early).at(fixture / "item").pin);
    fixture.files->alterPin = nullptr;
    // 1.5 seconds before the birth falls within the clock's slack, where 60 seconds did not, so
    // the item moves.
    const auto moved = runReclaim(fixture.reclaimer(), inputListedBy(*born - 1.5));
    EXPECT_EQ(moved.succeeded.size(), 1u);
    EXPECT_TRUE(fixture.inTrash("item"));
}

// Sizes a saved scan claims may add up past the largest figure: what a removal promised stops
// there, whether the removal ran or broke off.
TEST(RunReclaim, AbsurdSizesHoldThePromisedBytesAtTheLimit) {
    ReclaimFixture fixture;
    // max/2 + 1, so any two of these already pass the int64 maximum, and the three summed would
    // overflow without the limit.
    constexpr int64_t kHalf = std::numeric_limits<int64_t>::max() / 2 + 1;
    const ReclaimerInput input{
        {leftoverNode("a", fixture / "a", kHalf, 0), leftoverNode("b", fixture / "b", kHalf, 0)},
        {SystemDataReclaimEntry{"user-caches", "User caches", kHalf,
                                SystemDataReclaimAction::directoryContents(fixture / "c")}},
        std::nullopt};
    EXPECT_EQ(runReclaim(fixture.reclaimer(), input).promisedBytes, std::numeric_limits<int64_t>::max());
    // Every move now throws, so the second run breaks off, and the promise still stops at the
    // maximum.
    fixture.files->beforeMove = [](const std::string&) { throw std::runtime_error("gone"); };
    writeFile(fixture / "a", 10);
    EXPECT_EQ(runReclaim(fixture.reclaimer(), input).promisedBytes, std::numeric_limits<int64_t>::max());
    // The sheet's own total stops at the same limit.
    EXPECT_EQ(systemDataSheetContent({category("x", "X", kHalf), category("y", "Y", kHalf)}).reclaimableBytes,
              std::numeric_limits<int64_t>::max());
}

TEST(RunReclaim, AThrowingRemovalReportsEveryItemFailed) {
    ReclaimFixture fixture;
    fixture.files->beforeMove = [](const std::string&) { throw std::runtime_error("gone"); };
    const ReclaimerInput input{
        {leftoverNode("a", fixture / "a", 3, 0)},
        {SystemDataReclaimEntry{"user-caches", "User caches", 4,
                                SystemDataReclaimAction::directoryContents(fixture / "c")}},
        std::nullopt};
    // Gives the node a real file, so the run reaches a move and the throw.
    writeFile(fixture / "a", 10);
    const auto outcome = runReclaim(fixture.reclaimer(), input);
    EXPECT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.systemDataFailures.size(), 1u);
    // 3 + 4 is still reported as promised, though nothing moved.
    EXPECT_EQ(outcome.promisedBytes, 7);
    EXPECT_TRUE(outcome.succeeded.empty());
}

} // namespace
} // namespace quillmere
