// Shows the main window over a made-up disk in the states worth looking at and saves a
// picture of the screen for each, as the desktop shows it.
// Usage: window-shots OUTPUT_FOLDER WIDTH HEIGHT light|dark [one]   (QT_SCALE_FACTOR=2 for 2x)
// "one" lists the startup disk alone, "many" seven disks.
// The size is the content's; the window adds its menu bar.
#include "ScreenStage.hpp"
#include "app/ContentView.hpp"
#include "app/MainWindow.hpp"
#include "app/PreviewWindow.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/NavigationHistory.hpp"
#include "app/state/ScanState.hpp"
#include "app/state/SelectionState.hpp"
#include "ui/Theme.hpp"
#include "views/QuickLook.hpp"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

using namespace quillmere;

namespace {

using screens::settle;

bool waitFor(const std::function<bool()>& done) {
    // Waits through the shared screen helper and hands back its result unchanged; the two numbers
    // are passed straight to it.
    return screens::waitFor(done, 400, 25);
}

// Builds a small fixed tree under "/": home holding a 90,000,000,000-byte film, a root swapfile of
// 8,000,000,000, and usr holding a 21,000,000,000-byte lib, which is 119,000,000,000 bytes in all.
ScanSnapshot madeUpScan() {
    const FolderPath root = FolderPath::root("/");
    // Each file is made with a file count of 1 and its byte figure as the allocated size, so the
    // tree's sizes come from these leaves alone.
    const auto file = [](const FolderPath& parent, const char* name, int64_t bytes) {
        return FileNode::under(parent, name, NodeFields{.allocatedSize = bytes, .fileCount = 1});
    };
    const FolderPath home = root.child("home");
    std::vector<FileNode> children{
        FileNode::folder(home, "home", std::nullopt, {file(home, "films.mkv", 90'000'000'000)}),
        file(root, "swapfile", 8'000'000'000),
        FileNode::folder(root.child("usr"), "usr", std::nullopt,
                         {file(root.child("usr"), "lib", 21'000'000'000)})};
    // The "uuid-root" here matches the startup volume listed in main, so this scan is tied to the
    // first disk.
    return ScanSnapshot{FileNode::folder(root, "/", std::nullopt, std::move(children)), "uuid-root", "Disk",
                        0};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(Theme::uiFont(13));
    const QStringList args = app.arguments();
    const QString folder = args.value(1, ".");
    // Width and height default to 980 and 700 when missing; a non-numeric argument turns into 0
    // through toInt.
    const QSize size(args.value(2, "980").toInt(), args.value(3, "700").toInt());
    const QString scheme = args.value(4, "light");
    QDir().mkpath(folder);
    // One temporary folder holds every settings file, so no run writes into the user's own
    // settings.
    QTemporaryDir settingsFolder;

    const bool oneDisk = args.value(5) == "one";
    const bool manyDisks = args.value(5) == "many";
    // The sixth argument picks the disk set: "one" gives "-one", "many" gives "-many", and
    // anything else gives no suffix and the three disks below.
    const QString variant = oneDisk ? "-one" : (manyDisks ? "-many" : "");
    const auto shoot = [&](MainWindow& window, const QString& name) {
        settle(700);
        // The arg calls fill %1 and %2, then %3, %4, and finally %5 and %6 together, so "picker"
        // in dark with "one" at 980x700 becomes "OUT/picker-one-980x700-dark.png".
        const QString path = QString("%1/%2%6-%3x%4-%5.png")
                                 .arg(folder, name)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(scheme, variant);
        screens::saveWindowAsShown(window, path);
    };

    std::vector<ScannableVolume> volumes{
        ScannableVolume{"/", ScannableVolume::startupName(), std::string("uuid-root"), 494'384'795'648,
                        123'456'789'012, true, false, true, 346'208'766'797},
        ScannableVolume{"/media/u/Backup", "Backup", std::string("uuid-b"), 2'000'398'934'016,
                        1'500'000'000'000, false, true, false, 400'398'934'016},
        ScannableVolume{"/media/u/card", "32 GB Volume", std::string("uuid-c"), 31'914'983'424, 1'000'000'000,
                        false, true, false, 30'914'983'424}};
    // Keeps only the first entry, the startup disk at "/".
    if (oneDisk) volumes.resize(1);
    // Adds Data 1 to Data 4 only for "many", giving seven disks; for i=2 the fifth field is
    // 400,000,000,000 and the last is 1,000,204,886,016 minus that, or 600,204,886,016.
    for (int i = 1; manyDisks && i <= 4; ++i)
        volumes.push_back(ScannableVolume{"/media/u/Data" + std::to_string(i), "Data " + std::to_string(i),
                                          "uuid-d" + std::to_string(i), 1'000'204'886'016,
                                          400'000'000'000 * i / 2, false, false, true,
                                          1'000'204'886'016 - 400'000'000'000 * i / 2});
    const auto host = [&](bool withScan) {
        // The volume list is captured by value, so each host sees the list as it stands once the
        // disk set is chosen.
        return ContentView::Host{[volumes] { return volumes; },
                                 SnapshotIO{[](ScanSnapshot) {},
                                            [withScan]() -> std::optional<ScanSnapshot> {
                                                // Without a scan the loader returns nothing and the
                                                // window starts with no saved snapshot; saving is
                                                // ignored either way.
                                                if (!withScan) return std::nullopt;
                                                return madeUpScan();
                                            }},
                                 [] { return true; }};
    };
    const auto open = [&](std::vector<std::string> extra, bool withScan, AppSettings& settings) {
        LaunchOptions* options =
            new LaunchOptions{{"quillmere", "--appearance", scheme.toStdString()}, false};
        options->arguments.insert(options->arguments.end(), extra.begin(), extra.end());
        auto* window = new MainWindow(*options, settings, host(withScan));
        // Adds the menu bar's preferred height so the content area, not the whole window, matches
        // the requested size.
        window->resize(size + QSize(0, window->menuBar()->sizeHint().height()));
        window->move(0, 0);
        window->show();
        window->activateWindow(); // as the desktop's window manager does; bare Xvfb has none
        // Blocks until the launch task reports it has finished, so every shot sees the window
        // after startup work.
        QEventLoop loop;
        QObject::connect(&window->content(), &ContentView::launchTaskFinished, &loop, &QEventLoop::quit);
        window->content().runLaunchTask();
        loop.exec();
        return window;
    };

    {
        // Each window gets its own settings file so the view mode and choices of one pass don't
        // leak into the next.
        AppSettings settings(settingsFolder.filePath("picker.ini"));
        // No scan is offered, so the window opens on the disk picker.
        MainWindow* window = open({"--debug-skip-permission-gate"}, false, settings);
        shoot(*window, "picker");
        window->content().setSection(AppSection::systemData);
        shoot(*window, "systemdata-before");
        // A scan running while System Data is shown: its figures, no button.
        window->content().scanState().requestScan();
        window->content().scanState().setProgress(ScanProgress{61'234'567'890, 1'234'567, "/home", {}});
        shoot(*window, "systemdata-scanning");
        // The window is deleted before the next block opens a fresh one.
        delete window;
    }
    for (const char* mode : {"list", "sunburst"}) {
        AppSettings settings(settingsFolder.filePath(QString("tree-%1.ini").arg(mode)));
        settings.setDiskViewMode(std::string(mode) == "list" ? DiskViewMode::list : DiskViewMode::sunburst);
        // With a scan loaded and the largest item selected, the inspector shows that item in both
        // list and sunburst modes.
        MainWindow* window = open({"--debug-skip-permission-gate", "--debug-select-largest"}, true, settings);
        shoot(*window, QString("tree-%1-inspector").arg(mode));
        if (std::string(mode) == "list") {
            // The disk button from System Data: the picker over the scan, with its way back.
            window->content().setSection(AppSection::systemData);
            // Choosing another disk from System Data shows the picker over the existing scan;
            // leavePicker returns to it for the steps below.
            window->content().chooseAnotherDisk();
            shoot(*window, "picker-way-back");
            window->content().leavePicker();
            // The preview of a text file and the menu a text field gives, in the window's appearance.
            QTemporaryDir files;
            const QString text = files.filePath("notes.txt");
            {
                QFile file(text);
                if (file.open(QIODevice::WriteOnly))
                    file.write("Quillmere reads and sizes; it removes only what you tick and confirm.\n");
            }
            // The preview is parented to the content view, and the coordinator is given a function
            // that always returns this one window.
            auto* preview = new PreviewWindow(&window->content());
            views::QuickLookCoordinator quickLook([preview] { return preview; });
            quickLook.preview(text.toStdString(), "notes.txt");
            // Places the preview 660 pixels left of the main window's top-right corner and 120
            // pixels below it.
            preview->move(window->frameGeometry().topRight() - QPoint(660, -120));
            // Waits until the preview has loaded the file before it is captured; a timeout is not
            // checked.
            waitFor([&] { return preview->content().has_value(); });
            settle(300);
            screens::saveWindowAsShown(*preview, QString("%1/preview-%2x%3-%4.png")
                                                     .arg(folder)
                                                     .arg(size.width())
                                                     .arg(size.height())
                                                     .arg(scheme));
            preview->close();
            window->content().setSection(AppSection::applications);
            settle(300);
            // findChild returns the first line edit anywhere in the window, and the menu is shot
            // only if that field is on screen in the Applications section.
            if (auto* field = window->findChild<QLineEdit*>(); field && field->isVisible()) {
                // The standard context menu belongs to the caller, which is why it is deleted once
                // captured.
                QMenu* menu = field->createStandardContextMenu();
                menu->popup(field->mapToGlobal(field->rect().bottomLeft()));
                settle(300);
                screens::saveWindowAsShown(*menu, QString("%1/menu-%2x%3-%4.png")
                                                      .arg(folder)
                                                      .arg(size.width())
                                                      .arg(size.height())
                                                      .arg(scheme));
                delete menu;
            }
            // Leaves System Data and comes back before the scan is finished, so the section is
            // shown afresh with the finished result.
            window->content().setSection(AppSection::macintoshHD);
            window->content().setSection(AppSection::systemData);
            // Finishes the scan with the made-up tree's root and the name "Disk", giving System
            // Data's view of a completed read.
            window->content().scanState().finishScan(DiskScanResult{madeUpScan().root, {}, 0, 1.0},
                                                     std::nullopt, "Disk");
            shoot(*window, "systemdata-reading");
        }
        delete window;
    }
    // Exits with 0 whether or not each picture was saved.
    return 0;
}
