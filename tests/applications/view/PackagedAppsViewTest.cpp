/*
 * Drives the whole applications view over the Linux fixture disk from the test support, with
 * FakePresenter receiving every removal request. LinuxScreen builds the state from
 * linuxEnvironment(linuxDisk()) and shows a 980×640 view on it. Its load() waits until the
 * inventory, the attribution and the orphan search are done. Tests then select apps or orphan
 * groups, tick through the panel, press its buttons and check the ReclaimTarget the presenter
 * recorded. Calling complete afterwards reports those paths as removed, so the tests can check how
 * the state and the panel react.
 */
#include "applications/model/LeftoverAttribution.hpp"
#include "applications/state/ApplicationsState.hpp"
#include "applications/view/AppIconCache.hpp"
#include "applications/view/ApplicationListView.hpp"
#include "applications/view/ApplicationsToolbar.hpp"
#include "applications/view/ApplicationsView.hpp"
#include "applications/view/DetailPanelWidgets.hpp"
#include "applications/view/DetailPanels.hpp"
#include "applications/view/PackagedAppPanel.hpp"
#include "support/ApplicationsTestSupport.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmere::testing {
namespace {

// Records what the panels ask to remove and answers as if the listed paths had gone.
class FakePresenter : public ReclaimPresenter {
public:
    // Keeps every target in order but only the latest callback, so complete answers the most
    // recent request.
    void present(QWidget*, ReclaimTarget target, Finished onFinished) override {
        targets.push_back(std::move(target));
        finish = std::move(onFinished);
    }
    // Reports each given path as succeeded by wrapping it in a FileNode named x. present must have
    // run first, so that finish holds a callback.
    void complete(const std::vector<std::string>& paths) {
        Reclaimer::Outcome outcome;
        for (const std::string& path : paths)
            outcome.succeeded.push_back(
                FileNode("x", path, true, false, 0, false, false, 0, false, 0, 0, 0, std::nullopt, {}));
        finish(outcome);
    }
    std::vector<ReclaimTarget> targets;
    Finished finish;
};

// Members are declared as presenter, state, view, so both exist before the view is built from
// them, and the view is destroyed first.
struct LinuxScreen {
    LinuxScreen()
        : state(std::make_shared<DiskApplicationServices>(linuxEnvironment(linuxDisk())), {},
                linuxDisk().home()),
          view(state, presenter, {}) {
        view.resize(980, 640);
        view.show();
    }
    // Polls for up to 30 seconds, delivering deferred deletes on each poll. Loading counts as done
    // only once both passes finish and at least one orphan group exists.
    [[nodiscard]] bool load() {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return state.isInventoryComplete() && state.isAttributionComplete() &&
                       !state.orphanGroups().empty();
            },
            30000);
    }
    // Looks an app up by bundle identifier and throws if the fixture has none, so a missing app
    // fails the test instead of dereferencing end.
    const InstalledApp& app(std::string_view identifier) const {
        const auto found = std::ranges::find(state.apps(), std::optional<std::string>(identifier),
                                             &InstalledApp::bundleIdentifier);
        if (found == state.apps().end()) throw std::runtime_error("no " + std::string(identifier));
        return *found;
    }
    // Selecting by path swaps the detail panel, and processing events lets that happen before the
    // panel is read. A null result means the panel is not a PackagedAppPanel.
    PackagedAppPanel* select(std::string_view identifier) {
        view.selectApp(app(identifier).path);
        QCoreApplication::processEvents();
        return qobject_cast<PackagedAppPanel*>(view.detailPanel());
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        for (const ApplicationRow& row : view.listView()->content().rows)
            names.push_back(row.app.name);
        return names;
    }
    FakePresenter presenter;
    ApplicationsState state;
    ApplicationsView view;
};

std::vector<std::string> pathsOf(const std::vector<LeftoverItem>& items) {
    std::vector<std::string> paths;
    for (const LeftoverItem& item : items)
        paths.push_back(item.path);
    return paths;
}

// The fixture yields five apps, each with an attribution, a badge and a combined total above the
// app's own size, plus two orphan groups.
TEST(PackagedAppsViewTest, ListsEveryApplicationWithItsDataAndTheOrphansAndSearchesNameAndDeveloper) {
    LinuxScreen screen;
    ASSERT_TRUE(screen.load());
    EXPECT_EQ(screen.state.apps().size(), 5u);
    // Largest combined total first: the snap's package file, then GIMP with its data.
    EXPECT_EQ(screen.rowNames(), (std::vector<std::string>{"Firefox", "GNU Image Manipulation Program",
                                                           "Podcasts", "Broken", "CacheOnly"}));
    for (const ApplicationRow& row : screen.view.listView()->content().rows) {
        SCOPED_TRACE(row.app.name);
        ASSERT_TRUE(row.attribution);
        EXPECT_TRUE(applicationSubtitle(row).starts_with("Installed ")) << applicationSubtitle(row);
        EXPECT_TRUE(rowBadge(row.app));
        EXPECT_GT(combinedTotal(row), row.app.allocatedSize);
    }
    std::vector<std::string> orphans;
    for (const OrphanLeftoverGroup& group : screen.view.listView()->content().orphanGroups)
        orphans.push_back(orphanTitle(group));
    EXPECT_EQ(orphans, (std::vector<std::string>{"org.example.Removed", "gone-tool"}));

    // setText does not emit textEdited, so the test emits it itself to run the search as typing
    // would.
    const auto search = [&](const QString& text) {
        screen.view.searchField()->lineEdit()->setText(text);
        emit screen.view.searchField()->textEdited(text);
        return screen.rowNames();
    };
    // Search matches the name and the developer without regard to case.
    EXPECT_EQ(search("gnome project"), std::vector<std::string>{"Podcasts"});
    EXPECT_EQ(search("IMAGE"), std::vector<std::string>{"GNU Image Manipulation Program"});
    EXPECT_EQ(search("mozilla"), std::vector<std::string>{"Firefox"});
    EXPECT_EQ(search("org.gimp"), std::vector<std::string>{}) << "the identifier is not searched";
}

// Nothing is ticked at first, so the delete button is disabled and a click offers nothing to the
// presenter.
TEST(PackagedAppsViewTest, ClearingTakesExactlyTheTickedItemsAndNeverTheApplication) {
    LinuxScreen screen;
    ASSERT_TRUE(screen.load());
    const InstalledApp gimp = screen.app("org.gimp.GIMP");
    PackagedAppPanel* panel = screen.select("org.gimp.GIMP");
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->calloutText().indexOf("Installed with Flatpak."), -1);
    EXPECT_NE(panel->calloutText().indexOf("flatpak uninstall org.gimp.GIMP"), -1);
    EXPECT_EQ(panel->footerText(), "Nothing selected");
    EXPECT_FALSE(panel->deleteButton()->isEnabled());
    panel->deleteButton()->click();
    EXPECT_TRUE(screen.presenter.targets.empty()) << "nothing ticked, nothing offered";

    const LeftoverAttribution before = *panel->attribution();
    const std::vector<LeftoverItem> items = clearableItems(before);
    // All four items are clearable, with the data folder first and the cache last.
    ASSERT_EQ(items.size(), 4u);
    const std::string data = items[0].path, cache = items[3].path;
    ASSERT_TRUE(data.ends_with("/data"));
    ASSERT_TRUE(cache.ends_with("/cache"));
    panel->toggle(data);
    panel->toggle(cache);
    // Toggling the application's own path changes nothing: the footer still counts two.
    panel->toggle(gimp.path);
    EXPECT_EQ(panel->footerText(), "2 selected");
    ASSERT_TRUE(panel->deleteButton()->isEnabled());
    panel->deleteButton()->click();
    ASSERT_EQ(screen.presenter.targets.size(), 1u);
    // The request is an AppItems target holding exactly data then cache, for the GIMP app.
    const auto& target = std::get<ReclaimTarget::AppItems>(screen.presenter.targets.back().value);
    EXPECT_EQ(pathsOf(target.items), (std::vector<std::string>{data, cache}));
    EXPECT_EQ(target.app, gimp);

    // Once the two paths are reported removed, the app and its panel stay and the two middle items
    // remain. The cache button hides because the cache is gone, and the footer resets.
    screen.presenter.complete({data, cache});
    // The application stays, its panel too; what went leaves the list.
    EXPECT_EQ(screen.state.apps().size(), 5u);
    EXPECT_EQ(qobject_cast<PackagedAppPanel*>(screen.view.detailPanel()), panel);
    EXPECT_EQ(pathsOf(clearableItems(*panel->attribution())),
              (std::vector<std::string>{items[1].path, items[2].path}));
    EXPECT_TRUE(panel->cacheButton()->isHidden());
    EXPECT_EQ(panel->footerText(), "Nothing selected");
}

TEST(PackagedAppsViewTest, CachesClearApartAndSnapsSayHowTheyAreRemoved) {
    LinuxScreen screen;
    ASSERT_TRUE(screen.load());
    PackagedAppPanel* podcasts = screen.select("org.gnome.Podcasts");
    ASSERT_NE(podcasts, nullptr);
    std::vector<QString> headings;
    for (const TickList::Section& section : podcasts->tickList()->sections())
        headings.push_back(section.heading);
    // Podcasts' data is headed Flatpak data, and its caches sit under their own heading.
    EXPECT_EQ(headings, (std::vector<QString>{"Flatpak data", "Caches, preferences & state"}));
    ASSERT_FALSE(podcasts->cacheButton()->isHidden());
    // The cache button sends an AppCaches target holding only the cache folder.
    podcasts->cacheButton()->click();
    const auto& caches = std::get<ReclaimTarget::AppCaches>(screen.presenter.targets.back().value);
    ASSERT_EQ(caches.items.size(), 1u);
    EXPECT_TRUE(caches.items[0].path.ends_with("/.var/app/org.gnome.Podcasts/cache"));

    // A snap's callout names snap remove; Firefox has no cache to clear and two clearable items.
    PackagedAppPanel* firefox = screen.select("firefox");
    ASSERT_NE(firefox, nullptr);
    EXPECT_NE(firefox->calloutText().indexOf("Installed as a snap."), -1);
    EXPECT_NE(firefox->calloutText().indexOf("snap remove firefox"), -1);
    EXPECT_TRUE(firefox->cacheButton()->isHidden());
    EXPECT_EQ(clearableItems(*firefox->attribution()).size(), 2u);

    // An application without anything in the home folder says so instead of an empty list.
    InstalledApp bare = screen.app("org.example.Broken");
    AppIconCache icons;
    // A panel built directly from an attribution holding only the bundle item shows a notice
    // instead of a list, with delete disabled and no cache button.
    PackagedAppPanel alone(bare, LeftoverAttribution{bare, {LeftoverAttributor::bundleItem(bare)}, 0},
                           PanelServices{screen.state, screen.presenter, {}, icons});
    EXPECT_TRUE(alone.showsNothingToClear());
    EXPECT_EQ(alone.nothingToClearText(), "It keeps no caches or data in your home folder.");
    EXPECT_FALSE(alone.deleteButton()->isEnabled());
    EXPECT_TRUE(alone.cacheButton()->isHidden());
    // One whose data folder is a link says so: it may well keep data, just not where we look.
    LeftoverAttribution linked{bare, {LeftoverAttributor::bundleItem(bare)}, 0};
    linked.linkedDataFolder = "~/.var/app/org.example.Broken";
    // Swapping in an attribution with linkedDataFolder set changes only the notice, which then
    // names the link.
    alone.setAttribution(linked);
    EXPECT_TRUE(alone.showsNothingToClear());
    EXPECT_EQ(alone.nothingToClearText(),
              "Its data folder, ~/.var/app/org.example.Broken, is a symbolic link. Quillmere doesn't follow "
              "links, so nothing behind it is listed or cleared here.");
}

// The first orphan group, org.example.Removed, shows one section headed Flatpak data. Ticking its
// entry and deleting sends the whole folder as an OrphanGroup target. Once that path is reported
// removed, the group leaves the state and only gone-tool remains.
TEST(PackagedAppsViewTest, AnOrphanedFolderGoesWholeThroughTheOrphanPanel) {
    LinuxScreen screen;
    ASSERT_TRUE(screen.load());
    const OrphanLeftoverGroup removed = screen.state.orphanGroups().front();
    ASSERT_EQ(removed.guessedAppName, "org.example.Removed");
    screen.view.selectOrphanGroup(removed.id());
    QCoreApplication::processEvents();
    auto* panel = qobject_cast<OrphanPanel*>(screen.view.detailPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->tickList()->sections().size(), 1u);
    EXPECT_EQ(panel->tickList()->sections()[0].heading, "Flatpak data");
    EXPECT_FALSE(panel->deleteButton()->isEnabled());
    panel->toggle(removed.entries[0].path);
    panel->deleteButton()->click();
    const auto& target = std::get<ReclaimTarget::OrphanGroup>(screen.presenter.targets.back().value);
    EXPECT_EQ(target.tickedPaths,
              std::set<std::string>{linuxDisk().path("home/ann/.var/app/org.example.Removed")});
    screen.presenter.complete({removed.entries[0].path});
    ASSERT_EQ(screen.state.orphanGroups().size(), 1u);
    EXPECT_EQ(screen.state.orphanGroups()[0].guessedAppName, "gone-tool");
}

} // namespace
} // namespace quillmere::testing
