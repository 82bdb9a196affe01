// A scan of a disk that does not answer: its walk waits in the first call on the disk, so no
// figures ever come. The scanning screen still offers its stop button, and Stop or Escape gives
// the window back.
#include "app/BottomPathBar.hpp"
#include "app/CenterView.hpp"
#include "app/ContentView.hpp"
#include "app/MainTopBar.hpp"
#include "app/ScanScreens.hpp"
#include "app/VolumePickerView.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/NavigationHistory.hpp"
#include "app/state/ScanState.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/Gate.hpp"
#include "support/QuietWindowHost.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(SilentDisk, TheStopButtonComesWithoutFiguresAndStopOrEscapeGivesTheWindowBack) {
    // Scans keep their host until their last walker ends, after this test: both live on.
    static testing::Gate gate;
    static testing::FakeHost host;
    host.onCall = [](std::string_view call, const std::string&) {
        if (call == "root") gate.pass();
    };
    const testing::Gate::OpensAtExit release{gate};

    QTemporaryDir folder;
    AppSettings settings(folder.filePath("settings.ini"));
    settings.setHasCompletedPermissionGate(true);
    const LaunchOptions options{{"quillmere"}, false};
    const ScannableVolume silent{folder.path().toStdString(),
                                 "Silent",
                                 std::string("uuid-silent"),
                                 1 << 30,
                                 1 << 29,
                                 false,
                                 true,
                                 false};
    ContentView::Host windowHost =
        testing::quietWindowHost([silent] { return std::vector<ScannableVolume>{silent}; });
    windowHost.scanHost = &host;
    ContentView view(options, settings, windowHost);
    view.resize(980, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* bar = static_cast<MainTopBar*>(view.topBar());

    for (const bool byEscape : {false, true}) {
        const int arrived = gate.arrived();
        view.startScan(silent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.arrived() > arrived; }));
        ScanningIllustrationView* screen = view.centerView()->scanningScreen();
        ASSERT_EQ(view.centerView()->currentPage(), screen);
        QAbstractButton* stop = screen->progressBar()->stopButton();
        // Offered without figures, once the screen has waited for them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stop->isVisible(); }));
        EXPECT_FALSE(view.scanState().progress());
        EXPECT_FALSE(screen->progressBar()->showsFigures());
        EXPECT_FALSE(bar->tabs()->isVisible());
        if (byEscape)
            QTest::keyClick(&view, Qt::Key_Escape);
        else
            QTest::mouseClick(stop, Qt::LeftButton);
        EXPECT_TRUE(view.scanState().cancellation()->isCancelled());
        // The walk is still stuck; the window is given back without its result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.scanState().isScanning(); }));
        EXPECT_EQ(gate.waiting(), 1);
        EXPECT_FALSE(view.scanState().finishedScan());
        EXPECT_TRUE(qobject_cast<ReadyToScanView*>(view.centerView()->currentPage()));
        EXPECT_TRUE(bar->tabs()->isVisible());
        EXPECT_TRUE(bar->rescanButton()->isVisible());

        // The disk answers again: the abandoned walk ends and shows nothing.
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() == 0; }));
        gate.close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(view.scanState().finishedScan());
    }

    // A rescan from System Data waits there with an empty bar; Escape stops it there too.
    view.setSection(AppSection::systemData);
    const int arrived = gate.arrived();
    bar->rescanButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.arrived() > arrived; }));
    EXPECT_FALSE(bar->tabs()->isVisible());
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.scanState().isScanning(); }));
    EXPECT_TRUE(bar->tabs()->isVisible());
    EXPECT_EQ(view.section(), AppSection::systemData);
}

TEST(SilentDisk, AStoppedScanThatReadNothingNamesTheDiskItWasOf) {
    // After a scan of one disk, another that never answers is chosen and stopped: the window
    // offers to scan the silent one, and its path bar and System Data's start screen name that
    // one too, not the disk shown before.
    static testing::Gate gate;
    static testing::FakeHost host;
    host.onCall = [](std::string_view call, const std::string& name) {
        if (call == "root" && name == "silent") gate.pass();
    };
    const testing::Gate::OpensAtExit release{gate};

    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("healthy/inside"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("silent"));
    AppSettings settings(folder.filePath("settings.ini"));
    settings.setHasCompletedPermissionGate(true);
    const LaunchOptions options{{"quillmere"}, false};
    const auto volumeAt = [&](const char* name, const char* title) {
        return ScannableVolume{folder.filePath(name).toStdString(),
                               title,
                               std::string("uuid-") + name,
                               1 << 30,
                               1 << 29,
                               false,
                               true,
                               false};
    };
    const ScannableVolume healthy = volumeAt("healthy", "Healthy");
    const ScannableVolume silent = volumeAt("silent", "Silent");
    ContentView::Host windowHost = testing::quietWindowHost([healthy, silent] {
        return std::vector<ScannableVolume>{healthy, silent};
    });
    windowHost.scanHost = &host;
    ContentView view(options, settings, windowHost);
    view.resize(980, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* pathBar = static_cast<BottomPathBar*>(view.pathBar());

    view.startScan(healthy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.scanState().finishedScan().has_value(); }));
    ASSERT_EQ(pathBar->breadcrumb()->path(), QStringList{"Healthy"});

    const int arrived = gate.arrived();
    view.startScan(silent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.arrived() > arrived; }));
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.scanState().isScanning(); }));
    EXPECT_FALSE(view.scanState().finishedScan());
    EXPECT_TRUE(qobject_cast<ReadyToScanView*>(view.centerView()->currentPage()));
    EXPECT_TRUE(pathBar->isVisible());
    EXPECT_EQ(pathBar->breadcrumb()->path(), QStringList{"Silent"});
    EXPECT_EQ(view.history().volumeName(), "Silent");
}

} // namespace
} // namespace quillmere
