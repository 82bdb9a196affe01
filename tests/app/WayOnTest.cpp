// The window never leaves the user without a way on: with two disks, every control of the top
// bar and of the picker, pressed in each section and in many orders, leaves the section tabs on
// screen, or a screen without them that offers its own way back to them.
#include "app/CenterView.hpp"
#include "app/ContentView.hpp"
#include "app/MainTopBar.hpp"
#include "app/MainWindow.hpp"
#include "app/VolumePickerView.hpp"
#include "app/access/SettingsView.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/ScanState.hpp"
#include "app/state/SelectionState.hpp"
#include "support/QuietWindowHost.hpp"
#include "ui/SegmentedPills.hpp"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Puts an environment variable back as it was when the test ends.
struct ScopedVariable {
    const char* name;
    std::optional<QByteArray> before;
    ScopedVariable(const char* name, const QByteArray& value)
        : name(name), before(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (before)
            qputenv(name, *before);
        else
            qunsetenv(name);
    }
};

// A window over two small disks of the test's own, each scanned in a moment; the Applications
// section reads an empty system of its own.
class TwoDisks : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* disk : {"first", "second"}) {
            const fs::path root = fs::path(folder.path().toStdString()) / disk;
            fs::create_directories(root / "sub");
            std::ofstream(root / "sub" / "a.bin") << std::string(9000, 'a');
            std::ofstream(root / "b.txt") << "b";
        }
        settings.setHasCompletedPermissionGate(true);
        window = std::make_unique<MainWindow>(options, settings, host());
        window->resize(1100, 760);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view().pickerVolumes().size() == 2; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view().picker() && view().picker()->tiles().size() == 2; }));
    }

    void TearDown() override {
        if (!window) return;
        if (view().scanState().isScanning()) view().scanState().cancellation()->cancel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view().scanState().isScanning(); }));
        window.reset();
    }

    ContentView::Host host() {
        const std::string base = folder.path().toStdString();
        ContentView::Host host = testing::quietWindowHost([base] {
            return std::vector<ScannableVolume>{
                ScannableVolume{base + "/first", "First", std::string("uuid-first"), 1 << 30, 1 << 29, false,
                                false, true},
                ScannableVolume{base + "/second", "Second", std::string("uuid-second"), 1 << 30, 1 << 28,
                                false, true, false}};
        });
        host.savedScan = SavedScanLocator{[base] { return base + "/no-saved-scan"; },
                                          [] { return std::optional<std::string>("uuid-first"); },
                                          [](const std::string&) { return true; }};
        return host;
    }

    ContentView& view() { return window->content(); }
    MainTopBar& bar() { return *static_cast<MainTopBar*>(view().topBar()); }

    static QPoint centreOf(const QWidget* widget) { return widget->rect().center(); }
    static void click(QWidget* widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
    static void click(QWidget* widget) { click(widget, centreOf(widget)); }

    bool tabsShown() {
        if (!bar().tabs()->isVisible()) return false;
        for (AppSection section : {AppSection::macintoshHD, AppSection::systemData, AppSection::applications})
            if (!bar().tabs()->tab(section)->isVisible()) return false;
        return true;
    }
    bool pickerWithWayBack() {
        VolumePickerView* picker = view().picker();
        return picker && picker->isVisible() && picker->backButton()->isVisible();
    }

    // What a step may have started (a scan of one of the small disks) ends by itself.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view().scanState().isScanning(); }, 30000));
        QCoreApplication::processEvents();
    }

    // After a step: the tabs are on screen, or the picker with its way back is.
    void expectWayOn(const std::string& step) {
        settle();
        EXPECT_TRUE(tabsShown() || pickerWithWayBack()) << "no way on after " << step;
    }

    void chooseTile(int index) {
        ASSERT_TRUE(view().picker());
        click(view().picker()->tiles().at(index));
    }

    // The Settings window opens over the main one; Escape closes it, and the main window
    // takes the keyboard again.
    void openAndCloseSettings() {
        click(bar().settingsButton());
        SettingsView* form = window->settingsWindow();
        ASSERT_TRUE(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->settingsWindow() || !form->isVisible(); }));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QTemporaryDir folder;
    ScopedVariable systemRoot{"QUILLMERE_SYSTEM_ROOT", folder.filePath("system").toUtf8()};
    ScopedVariable home{"HOME", folder.filePath("home").toUtf8()};
    AppSettings settings{folder.filePath("settings.ini")};
    LaunchOptions options{{"quillmere"}, false};
    std::unique_ptr<MainWindow> window;
};

TEST_F(TwoDisks, TheDiskButtonInEverySectionOffersThePickerWithAWayBackToThatSection) {
    chooseTile(0);
    settle();
    ASSERT_TRUE(tabsShown());
    const std::string first = view().selectedVolume()->url;
    const int64_t scans = view().scanState().rescanToken();
    for (AppSection section : {AppSection::macintoshHD, AppSection::systemData, AppSection::applications}) {
        // Back by the button, then by Escape: the section and the disk shown are as they were.
        for (const bool byEscape : {false, true}) {
            click(bar().tabs()->tab(section));
            ASSERT_EQ(view().section(), section);
            ASSERT_TRUE(bar().chooseAnotherDiskButton()->isVisible());
            click(bar().chooseAnotherDiskButton());
            ASSERT_TRUE(view().picker());
            EXPECT_TRUE(QTest::qWaitFor([&] { return view().picker()->isVisible(); }));
            EXPECT_TRUE(pickerWithWayBack());
            EXPECT_EQ(view().picker()->backButton()->text(), "Back to First");
            EXPECT_FALSE(tabsShown());
            if (byEscape)
                QTest::keyClick(window.get(), Qt::Key_Escape);
            else
                click(view().picker()->backButton());
            EXPECT_TRUE(tabsShown());
            EXPECT_EQ(view().section(), section);
            EXPECT_FALSE(view().picker());
            EXPECT_EQ(view().selectedVolume()->url, first);
            EXPECT_TRUE(view().scanState().finishedScan()) << "going back keeps the scan shown";
            EXPECT_EQ(view().scanState().rescanToken(), scans);
        }
    }
    // Choosing the other disk from System Data scans it and shows it on the disk section.
    click(bar().tabs()->tab(AppSection::systemData));
    click(bar().chooseAnotherDiskButton());
    ASSERT_TRUE(view().picker());
    chooseTile(1);
    settle();
    EXPECT_TRUE(tabsShown());
    EXPECT_EQ(view().section(), AppSection::macintoshHD);
    EXPECT_EQ(view().selectedVolume()->name, "Second");
    ASSERT_TRUE(view().scanState().finishedScan());
    EXPECT_EQ(view().scanState().finishedScan()->root.path(), view().selectedVolume()->url);
}

// Every control shown, pressed in many orders: after each press the tabs are on screen or the
// picker offers its way back, which itself is among the controls pressed.
TEST_F(TwoDisks, EveryControlInAnyOrderLeavesAWayOn) {
    chooseTile(0);
    settle();
    struct Control {
        std::string name;
        std::function<void()> press;
    };
    const auto shownControls = [&] {
        std::vector<Control> controls;
        if (tabsShown())
            for (AppSection section :
                 {AppSection::macintoshHD, AppSection::systemData, AppSection::applications})
                controls.push_back({"tab " + std::to_string(int(section)),
                                    [this, section] { click(bar().tabs()->tab(section)); }});
        if (bar().viewModeSwitcher()->isVisible())
            for (int i = 0; i < bar().viewModeSwitcher()->pillRects().size(); ++i)
                controls.push_back({"view mode " + std::to_string(i), [this, i] {
                                        SegmentedPills* pills = bar().viewModeSwitcher();
                                        click(pills, pills->pillRects()[i].center().toPoint());
                                    }});
        const std::vector<std::pair<std::string, TopBarIconButton*>> buttons{
            {"choose another disk", bar().chooseAnotherDiskButton()},
            {"rescan", bar().rescanButton()},
            {"details", bar().detailsButton()}};
        for (const auto& [name, button] : buttons)
            if (button->isVisible()) controls.push_back({name, [this, button] { click(button); }});
        if (bar().settingsButton()->isVisible())
            controls.push_back({"settings", [this] { openAndCloseSettings(); }});
        if (VolumePickerView* picker = view().picker(); picker && picker->isVisible()) {
            for (int i = 0; i < picker->tiles().size(); ++i)
                controls.push_back({"tile " + std::to_string(i), [this, i] { chooseTile(i); }});
            if (picker->backButton()->isVisible())
                controls.push_back({"back", [this] { click(view().picker()->backButton()); }});
        }
        controls.push_back({"escape", [this] { QTest::keyClick(window.get(), Qt::Key_Escape); }});
        // Not a control of the bars: a selection, which brings in the details button.
        if (view().section() == AppSection::macintoshHD && view().scanState().finishedScan())
            controls.push_back({"select an item", [this] {
                                    const FileNode& root = view().scanState().finishedScan()->root;
                                    if (!root.children().empty())
                                        view().selection().setSelectedNode(root.children().front());
                                }});
        return controls;
    };
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::string steps;
        for (int step = 0; step < 40; ++step) {
            const std::vector<Control> controls = shownControls();
            ASSERT_FALSE(controls.empty());
            const Control& control = controls[random() % controls.size()];
            steps += control.name + "; ";
            control.press();
            expectWayOn(steps);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
} // namespace quillmere
