// The windows and menus besides the main one: Escape closes About, Settings and the preview, as
// every desktop dialog does, and the preview and the menus take the window's appearance and
// follow its changes.
#include "app/ContentView.hpp"
#include "app/MainWindow.hpp"
#include "app/PreviewWindow.hpp"
#include "app/access/SettingsView.hpp"
#include "app/state/AppSettings.hpp"
#include "ui/Theme.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace quillmere {
namespace {

// Builds a shown main window over a temporary settings file and a host that lists one volume,
// reports disk access granted and finds no saved scan.
struct Window {
    QTemporaryDir folder;
    AppSettings settings{folder.filePath("settings.ini")};
    LaunchOptions options{{"quillmere"}, false};
    std::unique_ptr<MainWindow> window;

    Window() {
        ContentView::Host host;
        host.listVolumes = [] {
            return std::vector<ScannableVolume>{
                ScannableVolume{"/", "Disk", std::string("uuid-root"), 1000, 500, true, false, true}};
        };
        host.snapshotIO = SnapshotIO{[](ScanSnapshot) {}, [] { return std::optional<ScanSnapshot>(); }};
        host.hasFullDiskAccess = [] { return true; };
        host.openUrl = [](const QUrl&) {};
        // The saved-scan path points at a file in the temporary folder that is never created; the
        // previous-scan lookup returns nothing and removal reports success.
        const std::string saved = folder.filePath("none").toStdString();
        host.savedScan =
            SavedScanLocator{[saved] { return saved; }, [] { return std::optional<std::string>(); },
                             [](const std::string&) { return true; }};
        window = std::make_unique<MainWindow>(options, settings, host);
        window->show();
    }
};

// Activates first, since the key click goes to this window; failures carry the window's name in
// the message.
void expectClosedByEscape(QWidget* window, const char* name) {
    ASSERT_TRUE(window) << name;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << name;
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); })) << name << " stayed open";
}

// Each window is opened, activated and must hide on Escape. The preview is checked twice, the
// second time with its text editor focused, so the key must pass through the editor.
TEST(SecondaryWindows, EscapeClosesAboutSettingsAndThePreview) {
    Window w;
    w.window->openAbout();
    expectClosedByEscape(w.window->aboutWindow(), "About");
    w.window->openSettings();
    expectClosedByEscape(w.window->settingsWindow(), "Settings");
    PreviewWindow* preview = new PreviewWindow(&w.window->content());
    preview->makeKeyAndOrderFront();
    expectClosedByEscape(preview, "the preview");
    // The text page keeps no Escape of its own.
    preview->makeKeyAndOrderFront();
    preview->findChild<QPlainTextEdit*>()->setFocus();
    expectClosedByEscape(preview, "the preview with its text focused");
}

// Compares the three roles against Theme::qtPalette(true), the dark palette; a match on all three
// counts as dark.
bool darkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window) == Theme::qtPalette(true).color(QPalette::Window) &&
           palette.color(QPalette::Base) == Theme::qtPalette(true).color(QPalette::Base) &&
           palette.color(QPalette::WindowText) == Theme::qtPalette(true).color(QPalette::WindowText);
}

TEST(SecondaryWindows, ThePreviewAndTheMenusFollowTheWindowsAppearance) {
    Window w;
    w.settings.setAppearance("dark");
    ASSERT_TRUE(Theme::isDark(w.window.get()));
    PreviewWindow* preview = new PreviewWindow(&w.window->content());
    preview->makeKeyAndOrderFront();
    EXPECT_TRUE(darkPalette(preview->palette()));
    EXPECT_TRUE(darkPalette(preview->findChild<QPlainTextEdit*>()->palette()));

    // The application's menu, and the menu a text field gives on a right click.
    QMenu* application = w.window->menuBar()->actions().front()->menu();
    ASSERT_TRUE(application);
    auto* field = new QLineEdit(&w.window->content());
    // createStandardContextMenu hands ownership to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> context(field->createStandardContextMenu());
    for (QMenu* menu : {application, context.get()}) {
        // ensurePolished applies style and palette before they are read, since a menu not yet
        // shown has not been polished.
        menu->ensurePolished();
        EXPECT_TRUE(darkPalette(menu->palette())) << menu->title().toStdString();
    }

    // A change of appearance reaches the open preview and the menus too.
    w.settings.setAppearance("light");
    ASSERT_FALSE(Theme::isDark(w.window.get()));
    EXPECT_FALSE(Theme::isDark(preview->palette()));
    EXPECT_FALSE(Theme::isDark(application->palette()));
    std::unique_ptr<QMenu> later(field->createStandardContextMenu());
    later->ensurePolished();
    EXPECT_FALSE(Theme::isDark(later->palette()));
}

} // namespace
} // namespace quillmere
