// The window beside a real FUSE mount whose daemon was stopped: it comes up at once and lists
// the other volumes, Stop during a scan of the stalled mount itself gives the window back, and
// the access audit never waits on the main thread.
#include "app/CenterView.hpp"
#include "app/ContentView.hpp"
#include "app/ScanScreens.hpp"
#include "app/VolumePickerView.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/ScanState.hpp"
#include "platform/HostSystem.hpp"
#include "support/Gate.hpp"
#include "support/QuietWindowHost.hpp"
#include "support/StalledMountTest.hpp"

#include <QAbstractButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;

class StalledWindow : public StalledMountTest {
protected:
    StalledWindow() : StalledMountTest("stalled") {}

    void SetUp() override {
        StalledMountTest::SetUp();
        settings.setHasCompletedPermissionGate(true);
    }

    ContentView::Host host() {
        ContentView::Host host = quietWindowHost([] { return ScannableVolume::mountedVolumes(); });
        return host;
    }

    bool lists(const ContentView& view, const std::string& url) {
        const auto volumes = view.pickerVolumes();
        return std::ranges::any_of(volumes, [&](const ScannableVolume& v) { return v.url == url; });
    }

    AppSettings settings{QString::fromStdString(folder.path() + "/Quillmere.conf")};
    LaunchOptions options{{"quillmere"}, false};
};

TEST_F(StalledWindow, TheWindowComesUpAtOnceAndListsEveryOtherVolume) {
    mount->stall();
    ContentView view(options, settings, host());
    view.resize(980, 700);
    view.show();
    ASSERT_TRUE(view.picker());
    // The list comes in while the window is up; the stopped mount is not in it, "/" is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.pickerVolumes().empty(); }, 30000));
    EXPECT_FALSE(lists(view, mountPoint));
    EXPECT_TRUE(lists(view, "/"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.picker()->tiles().isEmpty(); }));
}

TEST_F(StalledWindow, StopDuringAScanOfTheStalledMountGivesTheWindowBack) {
    ContentView view(options, settings, host());
    view.resize(980, 700);
    view.show();
    mount->stall();
    view.startScan(
        ScannableVolume{mountPoint, "Stalled", std::string("uuid-stalled"), 16 << 20, 0, false, false, true});
    ASSERT_TRUE(view.centerView());
    ASSERT_TRUE(view.scanState().isScanning());
    view.centerView()->stopScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.scanState().isScanning(); }, 30000));
    EXPECT_FALSE(view.scanState().finishedScan());
    EXPECT_TRUE(qobject_cast<ReadyToScanView*>(view.centerView()->currentPage()));
}

// The user's way out of such a scan: the stop button comes without figures, and the button or
// Escape end the scan for the window while its walk still waits on the mount.
TEST_F(StalledWindow, TheStopButtonComesWithoutFiguresAndStopOrEscapeGiveTheWindowBack) {
    ContentView view(options, settings, host());
    view.resize(980, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    mount->stall();
    const ScannableVolume stalled{mountPoint, "Stalled", std::string("uuid-stalled"), 16 << 20, 0, false,
                                  false,      true};
    for (const bool byEscape : {false, true}) {
        view.startScan(stalled);
        ScanningIllustrationView* screen = view.centerView()->scanningScreen();
        QAbstractButton* stop = screen->progressBar()->stopButton();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stop->isVisible(); }, 30000));
        EXPECT_FALSE(view.scanState().progress());
        if (byEscape)
            QTest::keyClick(&view, Qt::Key_Escape);
        else
            QTest::mouseClick(stop, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.scanState().isScanning(); }, 30000));
        EXPECT_FALSE(view.scanState().finishedScan());
        EXPECT_TRUE(qobject_cast<ReadyToScanView*>(view.centerView()->currentPage()));
        EXPECT_TRUE(view.topBar()->isVisible());
    }
}

TEST_F(StalledWindow, TheAccessAuditReadsTheStalledVolumeOffTheMainThread) {
    ContentView view(options, settings, host());
    view.show();
    // Scanned while the daemon answers: the audit reads the volume's capacity.
    view.startScan(
        ScannableVolume{mountPoint, "Stalled", std::string("uuid-stalled"), 16 << 20, 0, false, false, true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.scanState().isScanning(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.accessAudit().has_value(); }, 30000));
    const int64_t used = view.accessAudit()->volumeUsedBytes;
    EXPECT_GT(used, 0);

    mount->stall();
    view.reprobeAccess();
    // Back at once: the audit shown is still the last one while the capacity is read...
    ASSERT_TRUE(view.accessAudit());
    EXPECT_EQ(view.accessAudit()->volumeUsedBytes, used);
    // ...and a volume that does not answer counts as unreadable.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.accessAudit() && view.accessAudit()->volumeUsedBytes == 0; }, 30000));
}

// A home folder on a disk that stopped answering: coming back to the window asks whether it
// can be read, and the window never waits for the answer.
TEST_F(StalledWindow, ReturningToTheWindowNeverWaitsOnTheHomeFolder) {
    auto stalledHome = std::make_shared<std::atomic<bool>>(false);
    ContentView::Host stalling = host();
    stalling.hasFullDiskAccess = [stalledHome, probe = mountPoint + "/inside"] {
        return !*stalledHome || platform::isReadableFile(probe);
    };
    ContentView view(options, settings, stalling);
    view.show();
    ASSERT_TRUE(view.isFullDiskAccessGranted());
    mount->stall();
    *stalledHome = true;
    EXPECT_TRUE(returnsWhileStalled(*mount, [&] { view.reprobeAccess(); }))
        << "the window waited on the home folder";
    EXPECT_TRUE(view.isFullDiskAccessGranted()) << "the last answer stands while the disk is silent";
}

} // namespace
} // namespace quillmere::testing
