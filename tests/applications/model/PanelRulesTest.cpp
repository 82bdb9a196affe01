/*
 * Checks the pure rules behind the applications panels and rows against small hand-built
 * attributions. It covers which leftover items start ticked and how TickOverrides flip them, and
 * which bytes and paths follow from those ticks. It also pins how counts, captions and subtitles
 * are worded, and how dropped paths and the list area are classified. Each test builds an
 * InstalledApp with testing::app and its items with testing::item, wraps them with attribution(),
 * and calls the free functions directly, so no widget or disk is involved. The texts:: checks fix
 * the exact strings these rules feed to the user.
 */
#include "applications/model/PanelRules.hpp"

#include "applications/LeftoverSamples.hpp"
#include "applications/model/ApplicationsTexts.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

using Group = LeftoverItem::Group;

using testing::app;
using testing::item;

// Wraps an app and its items into a LeftoverAttribution with 0 as the third field; every test here
// builds its attribution this way.
LeftoverAttribution attribution(const InstalledApp& a, std::vector<LeftoverItem> items) {
    return LeftoverAttribution{a, std::move(items), 0};
}

// By default the three unshared items are ticked and the one shared with Bar is not. Selected
// bytes count only ticked, unshared items: 300 + 900 + 100 = 1300. The uninstall paths leave out
// the app's own bundle path even while it is ticked, so only the support folder and the cache
// appear.
TEST(RemovablePanelRulesTest, TicksTargetsAndBytesFollowSharingAndOverrides) {
    const InstalledApp foo = app("/Applications/Foo.app", 300);
    const LeftoverAttribution a =
        attribution(foo, {item("/Applications/Foo.app", Group::application, 300),
                          item("/h/Library/Application Support/Foo", Group::supportAndContainers, 900),
                          item("/h/Library/Caches/com.foo", Group::cachesPreferencesAndState, 100),
                          item("/h/Library/Caches/shared", Group::cachesPreferencesAndState, 50, "Bar")});
    TickOverrides ticks;
    EXPECT_EQ(tickedItems(a, ticks).size(), 3u);
    EXPECT_EQ(selectedBytes(a, ticks), 1300);
    EXPECT_EQ(uninstallPaths(a, ticks),
              (std::set<std::string>{"/h/Library/Application Support/Foo", "/h/Library/Caches/com.foo"}));

    toggleTick(a.items[3], ticks); // the shared one: counted, listed, no bytes
    EXPECT_EQ(tickedItems(a, ticks).size(), 4u);
    EXPECT_EQ(selectedBytes(a, ticks), 1300);
    EXPECT_TRUE(uninstallPaths(a, ticks).contains("/h/Library/Caches/shared"));

    toggleTick(a.items[0], ticks); // unticking the bundle lowers the figures, never the target's app
    // Unticking the bundle gives 1300 − 300 = 1000.
    EXPECT_EQ(selectedBytes(a, ticks), 1000);
    EXPECT_FALSE(uninstallPaths(a, ticks).contains("/Applications/Foo.app"));
    // Ticking the bundle again does not bring its path back either: the bundle path is excluded
    // from uninstall paths whatever its tick.
    toggleTick(a.items[0], ticks);
    EXPECT_FALSE(uninstallPaths(a, ticks).contains("/Applications/Foo.app"));

    // The total ignores ticks and sharing: 300 + 900 + 100 + 50 = 1350.
    EXPECT_EQ(totalBytes(a), 1350);
    // Only the unshared cache counts as a cache item; the cache shared with Bar is in the same
    // group but is left out, so cache bytes are 100, not 150.
    EXPECT_EQ(cacheItems(a).size(), 1u);
    EXPECT_EQ(cacheBytes(a), 100);
}

// With only the bundle there is one place, /A, and nothing to uninstall, because the bundle path
// never appears among uninstall paths.
TEST(RemovablePanelRulesTest, PlacesCountStandardisedParentFolders) {
    const InstalledApp foo = app("/A/Foo.app", 1);
    const LeftoverAttribution only = attribution(foo, {item("/A/Foo.app", Group::application, 1)});
    EXPECT_EQ(distinctFolderCount(only), 1);
    // Counts are worded with singular and plural forms, but removingCount keeps "items" even for
    // one.
    EXPECT_EQ(texts::itemCount(1), "1 item");
    EXPECT_EQ(texts::placeCount(1), "in 1 place");
    EXPECT_EQ(texts::placeCount(2), "in 2 places");
    EXPECT_EQ(texts::removingCount(1, 1), "Removing 1 of 1 items");
    EXPECT_TRUE(uninstallPaths(only, {}).empty());
    EXPECT_TRUE(cacheItems(only).empty());

    // The parents /A, /L/./Caches, /L/Caches and /L/Other/../Caches reduce to /A and /L/Caches
    // once normalised, so the count is 2, not 4.
    const LeftoverAttribution dotted =
        attribution(foo, {item("/A/Foo.app", Group::application, 1),
                          item("/L/./Caches/x", Group::cachesPreferencesAndState, 1),
                          item("/L/Caches/y", Group::cachesPreferencesAndState, 1),
                          item("/L/Other/../Caches/z", Group::cachesPreferencesAndState, 1)});
    EXPECT_EQ(distinctFolderCount(dotted), 2);
}

// The app is listed at /Links/Foo.app while its application item sits at /Applications/Foo.app.
// removedBundle is true when the removed paths include either one, and false when they hold only
// other leftovers or nothing.
TEST(RemovablePanelRulesTest, BundleRemovalIsRecognisedByRawOrCanonicalPath) {
    const InstalledApp linked = app("/Links/Foo.app", 1);
    const LeftoverAttribution a =
        attribution(linked, {item("/Applications/Foo.app", Group::application, 1),
                             item("/h/Caches/foo", Group::cachesPreferencesAndState, 1)});
    EXPECT_TRUE(removedBundle({"/Links/Foo.app"}, linked, a));
    EXPECT_TRUE(removedBundle({"/h/Caches/foo", "/Applications/Foo.app"}, linked, a));
    EXPECT_FALSE(removedBundle({"/h/Caches/foo"}, linked, a));
    // Without an attribution there is no application item to match, so the item's path alone does
    // not count.
    EXPECT_FALSE(removedBundle({"/Applications/Foo.app"}, linked, std::nullopt));
    EXPECT_FALSE(removedBundle({}, linked, a));
}

// The subtitle gives the bundle size and then the leftover state; while the attribution is absent,
// the leftover state reads as still being searched.
TEST(RowRulesTest, SubtitlesCaptionsAndBars) {
    const InstalledApp foo = app("/A/Foo.app", 300'000'000);
    ApplicationRow row{foo, std::nullopt};
    EXPECT_EQ(applicationSubtitle(row), "Bundle 300 MB · finding leftovers…");
    row.attribution = attribution(foo, {item("/A/Foo.app", Group::application, 300'000'000),
                                        item("/S/Foo", Group::supportAndContainers, 600'000'000),
                                        item("/C/foo", Group::cachesPreferencesAndState, 400'000'000)});
    // Leftovers exclude the bundle, so the share is 600 of 600 + 400 million = 60 %. That is
    // enough for the caption to name the largest item by the last part of its path.
    EXPECT_EQ(dominantLeftoverCaption(row), "mostly Foo") << "exactly 60 %";
    row.attribution->items[1].allocatedSize = 599'000'000;
    row.attribution->items[2].allocatedSize = 401'000'000;
    // At 599 of 1000 million the share falls below 60 %, so no caption is given.
    EXPECT_EQ(dominantLeftoverCaption(row), std::nullopt) << "59.9 %";
    // Sizes use decimal units: the leftover total of 1,000,000,000 bytes reads as 1 GB.
    EXPECT_EQ(applicationSubtitle(row), "Bundle 300 MB · leftovers 1 GB");

    // With only the bundle item left, the leftover total is zero, which is worded Zero KB.
    row.attribution->items.resize(1);
    EXPECT_EQ(applicationSubtitle(row), "Bundle 300 MB · leftovers Zero KB");
    // A protected app keeps its size, but its subtitle says it won't be removed instead of showing
    // leftovers.
    row.app.isProtected = true;
    EXPECT_EQ(applicationSubtitle(row), "Bundle 300 MB · sized, but Quillmere won’t remove it");

    // barWidth scales the width by value over scale: 140 × 50 / 100 = 70.
    EXPECT_DOUBLE_EQ(barWidth(140, 50, 100), 70);
    // So 140 × 5 / 1 = 700; the result is not capped at the full width.
    EXPECT_DOUBLE_EQ(barWidth(140, 5, 0), 700) << "a scale of 0 divides by 1";
    // A negative value gives a width of 0 rather than a negative one.
    EXPECT_DOUBLE_EQ(barWidth(140, -5, 100), 0);
    // A negative bundle size is worded Zero KB, and leftoverBytes is 0 for this row.
    ApplicationRow negative{app("/A/N.app", -20), std::nullopt};
    EXPECT_EQ(applicationSubtitle(negative), "Bundle Zero KB · finding leftovers…");
    EXPECT_EQ(leftoverBytes(negative), 0);
}

// orphanEntryCount totals entries across the groups, so one group with two entries counts as two
// places.
TEST(RowRulesTest, OrphanSectionCountsPlacesNotGroups) {
    OrphanLeftoverGroup one{
        std::nullopt, "x", "", {OrphanEntry{"x", "/L/x", Group::supportAndContainers, 10, 0, {}}}};
    EXPECT_EQ(orphanEntryCount({one}), 1);
    EXPECT_EQ(
        texts::orphanSectionTail(10, 1),
        "  —  10 bytes in 1 place whose app is gone. Quillmere is guessing; nothing is ticked by default.");
    OrphanLeftoverGroup two = one;
    two.entries.push_back(OrphanEntry{"y", "/L/y", Group::supportAndContainers, 10, 0, {}});
    EXPECT_EQ(orphanEntryCount({two}), 2);
    EXPECT_NE(texts::orphanSectionTail(20, 2).find(" in 2 places whose"), std::string::npos);
    // A negative byte count is worded Zero KB.
    EXPECT_NE(texts::orphanSectionTail(-5, 2).find("Zero KB"), std::string::npos);
}

// Orphan entries start unticked. Ticks are looked up by path, so the two entries at /L/a are
// ticked together: tickedEntries then lists 3 entries while tickedPaths, a set, has 2.
TEST(OrphanPanelRulesTest, NothingIsTickedUntilTheUserTicksAndDuplicatePathsTickTogether) {
    OrphanLeftoverGroup group{"Gone",
                              "Gone",
                              "",
                              {OrphanEntry{"a", "/L/a", Group::supportAndContainers, 10, 0, {}},
                               OrphanEntry{"b", "/L/b", Group::cachesPreferencesAndState, 20, 0, {}},
                               OrphanEntry{"a", "/L/a", Group::supportAndContainers, 10, 0, {}}}};
    TickOverrides ticks;
    EXPECT_TRUE(tickedEntries(group, ticks).empty());
    EXPECT_EQ(tickedBytes(group, ticks), 0);
    ticks["/L/b"] = true;
    EXPECT_EQ(tickedPaths(group, ticks), std::set<std::string>{"/L/b"});
    ticks["/L/a"] = true;
    EXPECT_EQ(tickedEntries(group, ticks).size(), 3u);
    EXPECT_EQ(tickedPaths(group, ticks).size(), 2u);
    // Setting /L/a back to false leaves only the 20 bytes of /L/b.
    ticks["/L/a"] = false;
    EXPECT_EQ(tickedBytes(group, ticks), 20);
    EXPECT_EQ(texts::notInstalledLine(1), "Not installed · 1 folder left behind");
    EXPECT_EQ(texts::notInstalledLine(4), "Not installed · 4 folders left behind");
    // With no guessed name, orphanTitle falls back to the evidence text.
    group.guessedAppName.reset();
    group.evidence = "com.gone.plist";
    EXPECT_EQ(orphanTitle(group), "com.gone.plist");
}

// For a packaged app, the clearable items are every item except the application's own folder, the
// shared Twin config included, giving 3 of 4. None of them starts ticked.
TEST(PackagedPanelRulesTest, NothingStartsTickedTheApplicationIsNeverClearedAndSharedBytesDoNotCount) {
    InstalledApp gimp = app("/flatpak/app/org.gimp.GIMP", 300);
    gimp.packaging = InstalledApp::Packaging::flatpak;
    gimp.bundleIdentifier = "org.gimp.GIMP";
    const LeftoverAttribution a =
        attribution(gimp, {item("/flatpak/app/org.gimp.GIMP", Group::application, 300),
                           item("/h/.var/app/org.gimp.GIMP/data", Group::supportAndContainers, 900),
                           item("/h/.var/app/org.gimp.GIMP/config", Group::supportAndContainers, 50, "Twin"),
                           item("/h/.var/app/org.gimp.GIMP/cache", Group::cachesPreferencesAndState, 100)});
    EXPECT_EQ(clearableItems(a).size(), 3u);
    TickOverrides ticks;
    EXPECT_TRUE(tickedClearableItems(a, ticks).empty());
    EXPECT_EQ(tickedClearableBytes(a, ticks), 0);
    for (const LeftoverItem& each : a.items)
        toggleClearingTick(each, ticks);
    // Ticking the application's own item still leaves it out.
    EXPECT_EQ(tickedClearableItems(a, ticks), clearableItems(a));
    // Ticked bytes skip the shared config: 900 + 100 = 1000, not 1050.
    EXPECT_EQ(tickedClearableBytes(a, ticks), 1000);
    toggleClearingTick(a.items[1], ticks);
    // Unticking the data folder leaves only the 100-byte cache, though two items stay ticked.
    EXPECT_EQ(tickedClearableBytes(a, ticks), 100);
    EXPECT_EQ(tickedClearableItems(a, ticks).size(), 2u);

    // The row says what installed it, and the subtitle does not call its folder a bundle.
    ApplicationRow row{gimp, a};
    // Leftovers are 900 + 50 + 100 = 1050 bytes, worded 1 KB. The data folder holds 900 of them,
    // over 60 %, so the caption names it.
    EXPECT_EQ(applicationSubtitle(row), "Installed 300 bytes · leftovers 1 KB — mostly data");
    EXPECT_EQ(rowBadge(gimp), "Flatpak");
    // The removal command is built from the packaging and the bundle identifier.
    EXPECT_EQ(texts::removalCommand(gimp), "flatpak uninstall org.gimp.GIMP");
    gimp.packaging = InstalledApp::Packaging::snap;
    gimp.bundleIdentifier = "firefox";
    EXPECT_EQ(rowBadge(gimp), "Snap");
    EXPECT_EQ(texts::removalCommand(gimp), "snap remove firefox");
    // An app made with the third argument true gets the built-in badge; a plain bundle gets none.
    EXPECT_EQ(rowBadge(app("/S/Calc.app", 1, true)), "Built into the system");
    EXPECT_EQ(rowBadge(app("/A/Foo.app", 1)), std::nullopt);
}

// Items under folders named exactly WebKit, HTTPStorages or Cookies count as website data whatever
// their group: 100 + 20 + 1 = 121. The lowercase webkit folder is not matched and counts under
// caches and containers instead.
TEST(ProtectedPanelRulesTest, WebsiteDataIsAnExactFolderNameWhateverTheGroup) {
    const InstalledApp safari = app("/Applications/Safari.app", 5, true);
    const LeftoverAttribution a = attribution(
        safari,
        {item("/Applications/Safari.app", Group::application, 5),
         item("/h/Library/Containers/com.safari/Data/Library/WebKit/x", Group::supportAndContainers, 100),
         item("/h/Library/Containers/com.safari/webkit/y", Group::supportAndContainers, 10),
         item("/h/Library/HTTPStorages/com.safari", Group::cachesPreferencesAndState, 20),
         item("/h/Library/Cookies/Foo.binarycookies", Group::application, 1)});
    EXPECT_EQ(websiteDataBytes(a), 121);
    EXPECT_EQ(cachesAndContainersBytes(a), 10);
    // Three of the five paths remain; the two left out are the two items in the application group.
    EXPECT_EQ(leftoverPaths(a).size(), 3u);
    // No attribution means no website data.
    EXPECT_EQ(websiteDataBytes(std::nullopt), 0);
    EXPECT_TRUE(leftoverPaths(attribution(safari, {a.items.front()})).empty());
}

// looksLikeApplication accepts a .app suffix in any case, with or without a trailing slash, but
// needs a name before it. isInspectableApplication also demands a lowercase .app and looks only at
// the last path part, so /x.app/Foo fails.
TEST(DropRulesTest, DragsTakeAnyCaseButOnlyExactAppIsInspected) {
    EXPECT_TRUE(looksLikeApplication("/x/Foo.app"));
    EXPECT_TRUE(looksLikeApplication("/x/FOO.APP"));
    EXPECT_TRUE(looksLikeApplication("/x/Foo.app/"));
    EXPECT_FALSE(looksLikeApplication("/x/Foo"));
    EXPECT_FALSE(looksLikeApplication("/x/Foo.apps"));
    EXPECT_FALSE(looksLikeApplication("/x/.app"));
    EXPECT_TRUE(isInspectableApplication("/x/Foo.app"));
    EXPECT_TRUE(isInspectableApplication("/x/Foo.app/"));
    EXPECT_FALSE(isInspectableApplication("/x/FOO.APP"));
    EXPECT_FALSE(isInspectableApplication("/x/Foo.App"));
    EXPECT_FALSE(isInspectableApplication("/x.app/Foo"));
}

// The last argument is the query text. Whitespace such as " \n" counts as no query and gives
// headerOnly, whereas " x " is a real query and gives noMatch.
TEST(ListAreaTest, LoadingOnlyUntilTheInventoryEndsAndNoMatchOnlyForARealQuery) {
    EXPECT_EQ(listAreaContent(false, false, false, true, "x"), ListAreaContent::loading);
    EXPECT_EQ(listAreaContent(false, true, false, true, ""), ListAreaContent::list);
    EXPECT_EQ(listAreaContent(false, true, false, false, " \n"), ListAreaContent::headerOnly);
    EXPECT_EQ(listAreaContent(false, true, false, false, " x "), ListAreaContent::noMatch);
    EXPECT_EQ(listAreaContent(true, false, false, false, "zz"), ListAreaContent::noMatch);
    EXPECT_EQ(listAreaContent(true, false, true, false, ""), ListAreaContent::list);
    // The no-match text quotes the query untouched, spaces kept.
    EXPECT_EQ(texts::noMatch(" zz "), "No applications match “ zz .”");
    // versionAndDeveloper leaves out whichever part is null; with both present, it joins them with
    // " · " and adds a Version prefix.
    EXPECT_EQ(texts::versionAndDeveloper(nullptr, nullptr), "");
    const std::string dev = "Acme";
    EXPECT_EQ(texts::versionAndDeveloper(nullptr, &dev), "Acme");
    const std::string version = "1.2";
    EXPECT_EQ(texts::versionAndDeveloper(&version, &dev), "Version 1.2 · Acme");
}

// What a package system keeps in an application's folder in the home folder is headed by that
// system's name; the other groups, and a bundle's support folders, keep their own titles.
TEST(PackagedPanelRulesTest, DataOfAPackageSystemIsHeadedByItsName) {
    using Packaging = InstalledApp::Packaging;
    // The support group takes the packaging's name for Flatpak and Snap; other groups, and
    // bundles, keep their fixed titles.
    EXPECT_EQ(sectionHeading(Group::supportAndContainers, Packaging::flatpak), "Flatpak data");
    EXPECT_EQ(sectionHeading(Group::supportAndContainers, Packaging::snap), "Snap data");
    EXPECT_EQ(sectionHeading(Group::supportAndContainers, Packaging::bundle), "Support & containers");
    EXPECT_EQ(sectionHeading(Group::cachesPreferencesAndState, Packaging::flatpak),
              "Caches, preferences & state");
    EXPECT_EQ(sectionHeading(Group::application, Packaging::snap), "The application");

    // dataFolderPackaging reads a .var/app/<id> folder as Flatpak and snap/<name> as Snap,
    // trailing slash allowed. A bare .var/app with no id, a plain app folder and a relative path
    // all fall back to bundle.
    EXPECT_EQ(dataFolderPackaging("/home/ann/.var/app/org.gimp.GIMP"), Packaging::flatpak);
    EXPECT_EQ(dataFolderPackaging("/home/ann/.var/app/org.gimp.GIMP/"), Packaging::flatpak);
    EXPECT_EQ(dataFolderPackaging("/home/ann/snap/firefox"), Packaging::snap);
    EXPECT_EQ(dataFolderPackaging("/home/ann/Library/Application Support/Gone"), Packaging::bundle);
    EXPECT_EQ(dataFolderPackaging("/home/ann/app/x"), Packaging::bundle); // "app" alone is no Flatpak folder
    EXPECT_EQ(dataFolderPackaging("/home/ann/.var/app"), Packaging::bundle);
    EXPECT_EQ(dataFolderPackaging("relative"), Packaging::bundle);
}

} // namespace
} // namespace quillmere
