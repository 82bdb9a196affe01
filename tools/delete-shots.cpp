// Walks the real window through a removal over a scratch disk and pictures the screen at each
// step: an item selected, its delete sheet, the result, the window afterwards; then a System
// Data reclaim of the scratch home's caches. Removals go to a Trash in a scratch data folder.
// Usage: delete-shots OUTPUT_FOLDER light|dark   (under Xvfb; QT_SCALE_FACTOR=2 for 2x)

#include "ScreenStage.hpp"
#include "app/ContentView.hpp"
#include "app/MainWindow.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/ScanState.hpp"
#include "app/state/SelectionState.hpp"
#include "reclaim/view/DeleteConfirmationSheet.hpp"
#include "reclaim/view/DeleteSteps.hpp"
#include "reclaim/view/SheetControls.hpp"
#include "systemdata/SystemDataProbe.hpp"
#include "ui/Theme.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace quillmere;

namespace {

using screens::settle;

// Every wait in this tool shares one limit: 600 checks 25 milliseconds apart, read the way
// disk-shots passes seconds * 10 checks at 100, so about fifteen seconds before a step is reported
// as failed.
bool waitFor(const std::function<bool()>& done) {
    return screens::waitFor(done, 600, 25);
}

// The parent folders are made first because the stream cannot create them; the file is filled with
// that many 'q' bytes, so write(p, 3'000'000) leaves a 3,000,000-byte file.
void write(const std::string& path, std::size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'q');
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    // Set before anything in the window reads it, so the Trash that removals go to sits in the
    // scratch folder and is deleted with it.
    qputenv("XDG_DATA_HOME", scratch.filePath("data").toUtf8());
    QApplication app(argc, argv);
    QApplication::setFont(Theme::uiFont(13));
    // With no arguments the pictures go to the current folder in the light scheme.
    const QString folder = app.arguments().value(1, ".");
    const QString scheme = app.arguments().value(2, "light");
    QDir().mkpath(folder);

    // Every path below is built from this form and later looked up with find, so it must match the
    // form the scan's tree records.
    const std::string volume = FileNode::canonicalPath(scratch.filePath("disk").toStdString());
    const std::string home = volume + "/home/ann";
    // Projects holds 3,000,000 + 1,500,000 + 2,000 = 4,502,000 bytes and is the folder removed
    // below; .cache holds 520,000 bytes and is the reclaimed user caches.
    write(home + "/Projects/render-cache.bin", 3'000'000);
    write(home + "/Projects/footage.mkv", 1'500'000);
    write(home + "/Projects/notes.txt", 2'000);
    write(home + "/Music/album.flac", 900'000);
    write(home + "/.cache/thumbnails/a.png", 400'000);
    write(home + "/.cache/fontconfig/b.cache", 120'000);

    // The host lists only the scratch disk, saves no snapshot and loads none, so no earlier scan
    // is restored, and probes System Data for the scratch home from the finished scan's root and
    // denied paths.
    ContentView::Host host{
        [volume] {
            return std::vector<ScannableVolume>{
                {volume, "Scratch", std::nullopt, 1 << 30, 1 << 29, true, false, true}};
        },
        SnapshotIO{[](ScanSnapshot) {}, [] { return std::optional<ScanSnapshot>(); }}, [] { return true; },
        [volume, home](const DiskScanResult& scan) {
            const auto locations = SystemDataLocations::make(
                volume, home, [](const std::string&) { return std::optional<std::string>(); }, {},
                [](const std::string&) { return false; });
            return SystemDataProbe(locations, SystemDataProbeServices::system())
                .probe(scan.root.allocatedSize(), 12'000'000, scan.root, scan.deniedPaths);
        }};
    LaunchOptions options{{"quillmere", "--debug-skip-permission-gate", "--appearance", scheme.toStdString()},
                          false};
    // Settings are kept in the scratch folder, away from the real ones.
    AppSettings settings(scratch.filePath("settings.ini"));
    MainWindow window(options, settings, host);
    // The menu bar's height is added so the area below it is 980 by 700.
    window.resize(980, 700 + window.menuBar()->sizeHint().height());
    window.move(0, 0);
    window.show();
    window.activateWindow();
    ContentView& view = window.content();

    int step = 0;
    // Each picture waits 600 milliseconds to settle and is numbered in order, so step 3 named
    // "result" in dark becomes delete-03-result-dark.png.
    const auto shoot = [&](const QString& name) {
        settle(600);
        const QString path =
            QString("%1/delete-%2-%3-%4.png").arg(folder).arg(++step, 2, 10, QChar('0')).arg(name, scheme);
        screens::saveWindowAsShown(window, path);
    };
    // qobject_cast yields null when the widget is not a confirmation sheet, which each use below
    // checks.
    const auto sheetOf = [](QWidget* widget) { return qobject_cast<DeleteConfirmationSheet*>(widget); };

    // The volumes are listed off the main thread: the scratch disk is offered once they are in.
    if (!waitFor([&] { return !view.pickerVolumes().empty(); })) {
        std::cerr << "the scratch disk was never listed\n";
        return 1;
    }
    // The host offers one volume, so the front is the scratch disk.
    view.startScan(view.pickerVolumes().front());
    if (!waitFor([&] { return !view.scanState().isScanning() && view.scanState().finishedScan(); })) {
        std::cerr << "the scan of the scratch disk did not finish\n";
        return 1;
    }
    // Opens each level down to the home folder, then selects Projects, the folder the Delete
    // button will act on.
    view.openNode(*view.scanState().finishedScan()->root.find(volume + "/home"));
    view.openNode(*view.scanState().finishedScan()->root.find(home));
    view.selection().setSelectedNode(*view.scanState().finishedScan()->root.find(home + "/Projects"));
    shoot("selected");

    // Every visible button is checked, and a later match replaces an earlier one.
    QAbstractButton* deleteButton = nullptr;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().startsWith("Delete")) deleteButton = button;
    if (!deleteButton) {
        std::cerr << "no Delete button on screen\n";
        return 1;
    }
    deleteButton->click();
    // The sheet is read straight after the click.
    DeleteConfirmationSheet* sheet = sheetOf(view.deleteSheet());
    if (!sheet) return 1;
    // Centred across the window and raised 200 pixels above its middle.
    sheet->move(window.frameGeometry().center() - QPoint(sheet->width() / 2, 200));
    shoot("sheet");
    sheet->confirmView()->confirmButton()->click();
    if (!waitFor([&] { return sheet->outcome().has_value(); })) {
        std::cerr << "the removal never ended\n";
        return 1;
    }
    shoot("result");
    sheet->resultView()->doneButton()->click();
    shoot("after");

    view.setSection(AppSection::systemData);
    if (!waitFor([&] { return view.systemDataReport().has_value(); })) {
        std::cerr << "System Data never reported\n";
        return 1;
    }
    shoot("systemdata");
    // Only the user caches row is handed to the reclaim.
    for (const SystemDataCategory& category : view.systemDataReport()->categories)
        if (category.id == systemdata_ids::userCaches) view.requestSystemDataReclaim({category});
    sheet = sheetOf(view.systemDataReclaimSheet());
    if (!sheet) return 1;
    sheet->move(window.frameGeometry().center() - QPoint(sheet->width() / 2, 200));
    shoot("reclaim-sheet");
    sheet->confirmView()->confirmButton()->click();
    if (!waitFor([&] { return sheet->outcome().has_value(); })) {
        std::cerr << "the removal never ended\n";
        return 1;
    }
    shoot("reclaim-result");
    // Taken before Done so the wait below can tell a fresh probe by a larger token.
    const int64_t token = view.systemDataReprobeToken();
    sheet->resultView()->doneButton()->click();
    if (!waitFor([&] { return view.systemDataReprobeToken() > token; })) {
        std::cerr << "System Data was not probed again\n";
        return 1;
    }
    shoot("reclaim-after");
    return 0;
}
