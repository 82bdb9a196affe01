// The main window closed beside real FUSE mounts whose daemons were stopped, one inside the
// scanned folder and one in the home folder's cache: after a scan started and stopped and with
// System Data shown, probed with that cache, the window's teardown returns while both mounts
// stay silent (what it leaves running is abandoned, never joined).
#include "app/CenterView.hpp"
#include "app/ContentView.hpp"
#include "app/MainWindow.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/ScanState.hpp"
#include "platform/Mounts.hpp"
#include "support/StalledMountTest.hpp"
#include "systemdata/SystemDataProbe.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;

class StalledTeardown : public StalledMountTest {
protected:
    StalledTeardown() : StalledMountTest("scanned/inner") {}
};

TEST_F(StalledTeardown, TheWindowGoesWhileAScannedAndACacheMountDoNotAnswer) {
    const std::string home = folder.path() + "/home";
    fs::create_directories(home + "/.cache/stalled");
    std::ofstream(home + "/.cache/thumbnail") << std::string(10000, 't');
    std::ofstream(folder.path() + "/scanned/file") << std::string(8192, 'f');
    std::string reason;
    const auto cacheMount = StalledMount::make(home + "/.cache/stalled", reason);
    if (!cacheMount) GTEST_SKIP() << reason;

    AppSettings settings{QString::fromStdString(folder.path() + "/Quillmere.conf")};
    settings.setHasCompletedPermissionGate(true);
    const LaunchOptions options{{"quillmere"}, false};
    ContentView::Host host;
    host.listVolumes = [lister = VolumeLister()](const VolumeListUpdate& update) {
        return lister.list(update);
    };
    host.snapshotIO = SnapshotIO{[](ScanSnapshot) {}, [] { return std::optional<ScanSnapshot>(); }};
    host.hasFullDiskAccess = [] { return true; };
    // System Data of the test's own home folder, whose cache holds the stopped mount.
    host.probeSystemData = [volume = folder.path(), home](const DiskScanResult&) {
        const SystemDataLocations locations = SystemDataLocations::make(
            volume, home, [](const char*) { return std::optional<std::string>(); },
            platform::mountTable(platform::MountHost::system()), [](const std::string&) { return false; });
        return SystemDataProbe(locations, SystemDataProbeServices::system())
            .probe(std::nullopt, std::nullopt, std::nullopt, {});
    };
    host.openUrl = [](const QUrl&) {};
    auto window = std::make_unique<MainWindow>(options, settings, host);
    window->show();
    ContentView& view = window->content();
    mount->stall();
    cacheMount->stall();
    const ScannableVolume scanned{
        folder.path() + "/scanned", "Scanned", std::string("uuid-scanned"), 16 << 20, 0, false, false, true};

    // A scan started and stopped, then one run to its end, which System Data probes after.
    view.startScan(scanned);
    ASSERT_TRUE(view.centerView());
    view.centerView()->stopScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.scanState().isScanning(); }, 30000));
    view.startScan(scanned);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.scanState().finishedScan().has_value(); }, 30000));
    view.setSection(AppSection::systemData);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.systemDataReport().has_value(); }, 30000))
        << "System Data never came in";
    for (const SystemDataCategory& category : view.systemDataReport()->categories)
        EXPECT_NE(category.explanation, systemdata_text::notResponding()) << category.id;

    window->close();
    EXPECT_TRUE(returnsWhileStalled(*mount, [&] { window.reset(); }))
        << "the window's teardown waited on a mount";
    EXPECT_TRUE(cacheMount->isStalled());
}

} // namespace
} // namespace quillmere::testing
