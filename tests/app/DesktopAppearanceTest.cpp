// The main window's colours with the appearance "system": the desktop's colour preference from
// the settings portal, followed while the application runs.
#include "app/MainWindow.hpp"
#include "app/PreviewWindow.hpp"
#include "app/state/AppSettings.hpp"
#include "support/FakeSettingsPortal.hpp"
#include "support/PrivateBus.hpp"
#include "ui/DesktopSettings.hpp"
#include "ui/Theme.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

using test::FakeSettingsPortal;
using test::kColorSchemeKey;

// Each test gets private buses from PrivateBus: one on which FakeSettingsPortal serves the colour
// scheme, and one that the application's DesktopSettings connects on.
class DesktopAppearance : public test::PrivateBus {
protected:
    // A host with no volumes, a snapshot store that neither saves nor loads, access granted and
    // links ignored; only desktopSettings matters to these tests.
    ContentView::Host host(platform::DesktopSettings& desktop) {
        ContentView::Host host;
        host.listVolumes = [] { return std::vector<ScannableVolume>{}; };
        host.snapshotIO = SnapshotIO{[](ScanSnapshot) {}, [] { return std::optional<ScanSnapshot>(); }};
        host.hasFullDiskAccess = [] { return true; };
        host.openUrl = [](const QUrl&) {};
        host.desktopSettings = &desktop;
        return host;
    }
    // Emits a setting change for the colour-scheme key from the portal's bus, as the desktop does
    // when its preference switches.
    void change(unsigned scheme) {
        FakeSettingsPortal::sendChange(portalBus_, kColorSchemeKey.first, kColorSchemeKey.second, scheme);
    }
    // The test calls this before building DesktopSettings, so the portal is already answering. A
    // failed ASSERT inside this void helper ends only the helper, not the test.
    void serve(unsigned scheme) {
        portal_.values[kColorSchemeKey] = scheme;
        portalBus_ = connect("portal");
        ASSERT_TRUE(portal_.serveOn(portalBus_));
    }

    QTemporaryDir folder_;
    FakeSettingsPortal portal_;
    // An unnamed connection until serve() replaces it with the portal's own.
    QDBusConnection portalBus_{QString()};
};

bool isDark(const QWidget& window) {
    return Theme::isDark(window.palette());
}

// A text field's menu as it shows: made afresh on each right click and polished to be shown.
bool contextMenuIsDark(QLineEdit& field) {
    // createStandardContextMenu gives ownership to the caller, so the unique_ptr deletes the menu
    // on return, and each call checks a freshly made one.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    menu->ensurePolished();
    return isDark(*menu);
}

TEST_F(DesktopAppearance, ADarkDesktopTurnsTheWindowDarkAndItsChangesFollowWithoutARestart) {
    serve(1);
    platform::DesktopSettings desktop(connect("app"));
    AppSettings settings(folder_.filePath("Quillmere.conf"));
    const LaunchOptions options{{"quillmere"}, false};
    MainWindow window(options, settings, host(desktop));
    window.show();
    // The scheme arrives over the bus asynchronously, hence the wait rather than an immediate
    // check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isDark(window); }, 30000));
    EXPECT_TRUE(isDark(window.content()));
    window.openAbout();
    window.openSettings();
    EXPECT_TRUE(isDark(*window.aboutWindow()));
    EXPECT_TRUE(isDark(*window.settingsWindow()));
    // So do the preview and the menus, windows of their own.
    auto* preview = new PreviewWindow(&window.content());
    preview->makeKeyAndOrderFront();
    EXPECT_TRUE(isDark(*preview));
    auto* field = new QLineEdit(&window.content());
    EXPECT_TRUE(contextMenuIsDark(*field));
    EXPECT_TRUE(isDark(*window.menuBar()->actions().front()->menu()));

    change(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isDark(window); }, 30000));
    EXPECT_FALSE(isDark(*window.settingsWindow()));
    EXPECT_FALSE(isDark(*preview));
    EXPECT_FALSE(contextMenuIsDark(*field));

    // A chosen appearance wins over the desktop's, and "system" follows it again.
    change(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isDark(window); }, 30000));
    // A chosen appearance applies at once, without a wait; the scheme changes sent next must leave
    // it in place.
    settings.setAppearance("light");
    EXPECT_FALSE(isDark(window));
    // Counting colorSchemeChanged proves that both changes were delivered before the window is
    // checked. Waiting on the window alone could pass before they arrive.
    QSignalSpy schemes(&desktop, &platform::DesktopSettings::colorSchemeChanged);
    change(2);
    change(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return schemes.size() == 2; }, 30000));
    EXPECT_FALSE(isDark(window));
    // Switching back to "system" applies the last scheme received right away, with no new change
    // needed.
    settings.setAppearance("system");
    EXPECT_TRUE(isDark(window));
}

} // namespace
} // namespace quillmere
