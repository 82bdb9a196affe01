// Shows the main window over this computer's own disks and saves a picture of each screen whose
// figures can be checked against df: the picker, System Data after a stopped scan of the startup
// disk, then the rings, the kinds and System Data after a full scan of another disk, and
// Applications.
// Usage: disk-shots OUTPUT_FOLDER [OTHER_DISK_MOUNT_POINT] [MILLISECONDS_BEFORE_STOP]
// It reads the real disks and the home folder; settings go to a folder of its own, and the saved
// scan where XDG_DATA_HOME says (point it at a scratch folder).
#include "ScreenStage.hpp"
#include "app/ContentView.hpp"
#include "app/MainWindow.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/ScanState.hpp"
#include "systemdata/view/SystemDataView.hpp"
#include "ui/Theme.hpp"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <iostream>

using namespace quillmere;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(Theme::uiFont(13));
    const QString folder = screens::outputFolder(argc, argv);
    const std::string otherDisk = argc > 2 ? argv[2] : "";
    const int millisecondsBeforeStop = argc > 3 ? std::atoi(argv[3]) : 500;
    QTemporaryDir settingsFolder;
    AppSettings settings(settingsFolder.filePath("settings.ini"));
    LaunchOptions options{{"quillmere", "--debug-skip-permission-gate"}, false};
    MainWindow window(options, settings, ContentView::Host::system());
    window.resize(QSize(1180, 760) + QSize(0, window.menuBar()->sizeHint().height()));
    window.move(0, 0);
    window.show();
    window.activateWindow();
    ContentView& content = window.content();
    {
        QEventLoop loop;
        QObject::connect(&content, &ContentView::launchTaskFinished, &loop, &QEventLoop::quit);
        content.runLaunchTask();
        loop.exec();
    }
    const auto shoot = [&](const QString& name) {
        screens::settle(900);
        screens::saveWindowAsShown(window, folder + "/" + name + ".png");
    };
    // System Data's rows scrolled to their end, where the remainder is.
    const auto shootRowsEnd = [&](const QString& name) {
        if (auto* view = content.findChild<SystemDataView*>())
            for (QScrollArea* scroll : view->findChildren<QScrollArea*>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(name);
    };
    const auto volumeAt = [&](const std::string& url) -> std::optional<ScannableVolume> {
        for (const ScannableVolume& volume : content.pickerVolumes())
            if (volume.url == url) return volume;
        return std::nullopt;
    };
    const auto scanEnds = [&](int seconds) {
        return screens::waitFor([&] { return !content.scanState().isScanning(); }, seconds * 10, 100);
    };
    const auto newReport = [&](const std::optional<SystemDataReport>& before, int seconds) {
        return screens::waitFor(
            [&] { return content.systemDataReport() && content.systemDataReport() != before; }, seconds * 10,
            100);
    };
    screens::waitFor([&] { return !content.pickerVolumes().empty(); }, 50, 100);
    shoot("picker");

    const std::optional<ScannableVolume> startup = volumeAt("/");
    if (!startup) {
        std::cerr << "the startup disk is not listed\n";
        return 1;
    }
    std::optional<SystemDataReport> before = content.systemDataReport();
    content.startScan(*startup);
    screens::settle(millisecondsBeforeStop);
    content.scanState().cancellation()->cancel();
    if (!scanEnds(60)) std::cerr << "the stopped scan did not end\n";
    content.setSection(AppSection::systemData);
    if (!newReport(before, 60)) std::cerr << "no System Data report after the stop\n";
    shoot("systemdata-after-stop");
    shootRowsEnd("systemdata-after-stop-end");
    content.setSection(AppSection::macintoshHD);
    shoot("rings-after-stop");

    if (!otherDisk.empty()) {
        content.chooseAnotherDisk();
        shoot("picker-again");
        const std::optional<ScannableVolume> other = volumeAt(otherDisk);
        if (!other) {
            std::cerr << otherDisk << " is not listed\n";
            return 1;
        }
        before = content.systemDataReport();
        content.startScan(*other);
        if (!scanEnds(300)) std::cerr << "the scan of " << otherDisk << " did not end\n";
        shoot("rings-other-disk");
        settings.setDiskViewMode(DiskViewMode::byKind);
        shoot("kinds-other-disk");
        settings.setDiskViewMode(DiskViewMode::sunburst);
        content.setSection(AppSection::systemData);
        if (!newReport(before, 60)) std::cerr << "no System Data report after the other disk\n";
        shoot("systemdata-other-disk");
        shootRowsEnd("systemdata-other-disk-end");
    }
    content.setSection(AppSection::applications);
    screens::settle(5000);
    shoot("applications");
    return 0;
}
