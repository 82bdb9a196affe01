#include "app/ContentView.hpp"
#include "app/InspectorView.hpp"
#include "app/MainWindow.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/NavigationHistory.hpp"
#include "app/state/ScanState.hpp"
#include "app/state/SelectionState.hpp"
#include "platform/Mounts.hpp"
#include "reclaim/view/DeleteConfirmationSheet.hpp"
#include "reclaim/view/DeleteSteps.hpp"
#include "reclaim/view/ScrollingBox.hpp"
#include "reclaim/view/SheetControls.hpp"
#include "systemdata/ReclaimerTestSupport.hpp"
#include "systemdata/SystemDataProbe.hpp"
#include "ui/WrappingLabel.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace quillmere {
namespace {

using namespace testing;

bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

// A window over a fixture volume with a home folder in it; removals go to a real Trash of the
// window's own (not shared with the other tests of this program), and only the fixture home is
// protected.
struct ReclaimWindow {
    QTemporaryDir folder;
    std::string volume = FileNode::canonicalPath(folder.filePath("vol").toStdString());
    std::string home = volume + "/home/ann";
    std::string dataHome = FileNode::canonicalPath(folder.path().toStdString()) + "/data";
    std::string trash = dataHome + "/Trash";
    AppSettings settings{folder.filePath("settings.ini")};
    LaunchOptions options{{"quillmere", "--debug-skip-permission-gate"}, false};
    // Called before each move; the Reclaimer's maker may run after the window is gone, so it
    // holds this by its own reference.
    std::shared_ptr<std::function<void(const std::string&)>> beforeMove =
        std::make_shared<std::function<void(const std::string&)>>();
    // With an identifier, the volume's last scan is kept and shows again when it is picked.
    std::optional<std::string> volumeIdentifier;
    std::unique_ptr<MainWindow> window;

    explicit ReclaimWindow(std::optional<std::string> identifier = std::nullopt)
        : volumeIdentifier(std::move(identifier)) {
        writeFile(home + "/.cache/app1/data.bin", 20000);
        writeFile(home + "/.cache/blob", 9000);
        writeFile(home + "/Work/big/x.bin", 50000);
        writeFile(home + "/Work/small.txt", 100);
        window = std::make_unique<MainWindow>(options, settings, host());
        window->show();
    }
    ~ReclaimWindow() { window.reset(); }

    ContentView::Host host() {
        ContentView::Host h{
            [this] {
                return std::vector<ScannableVolume>{
                    {volume, "Fixture", volumeIdentifier, 1 << 30, 1 << 29, true, false, true}};
            },
            SnapshotIO{[](ScanSnapshot) {}, [] { return std::optional<ScanSnapshot>(); }},
            [] { return true; },
            [this](const DiskScanResult& scan) {
                const auto locations = SystemDataLocations::make(
                    volume, home, [](const std::string&) { return std::optional<std::string>(); }, {},
                    [](const std::string&) { return false; });
                const SystemDataProbe probe(locations, SystemDataProbeServices::system());
                return probe.probe(scan.root.allocatedSize(), 1 << 30, scan.root, scan.deniedPaths);
            }};
        h.makeReclaimer = [home = home, dataHome = dataHome, beforeMove = beforeMove] {
            ReclaimerServices services = ReclaimerServices::current();
            platform::TrashSettings trashSettings = platform::TrashSettings::current();
            trashSettings.dataHome = dataHome;
            auto files = std::make_shared<InjectedFileOperations>(trashSettings);
            files->beforeMove = *beforeMove;
            services.files = files;
            services.protection = std::make_shared<const ProtectedLocations>(
                ProtectionRoots{.home = home}, [](const std::string&) { return false; });
            return Reclaimer(services);
        };
        return h;
    }

    ContentView& view() { return window->content(); }

    void scan() {
        // The volumes are listed off the main thread.
        ASSERT_TRUE(waitUntil([&] { return !view().pickerVolumes().empty(); }));
        view().startScan(view().pickerVolumes().front());
        ASSERT_TRUE(waitUntil([&] { return !view().scanState().isScanning(); }));
        ASSERT_TRUE(view().scanState().finishedScan());
    }
    FileNode node(const std::string& path) { return *view().scanState().finishedScan()->root.find(path); }
    // Scans, and waits for the report's user caches.
    std::optional<SystemDataCategory> scannedUserCaches() {
        scan();
        if (!waitUntil([&] { return userCaches() != nullptr; })) return std::nullopt;
        return *userCaches();
    }

    DeleteConfirmationSheet* runSheet(QWidget* sheetWidget) {
        auto* sheet = qobject_cast<DeleteConfirmationSheet*>(sheetWidget);
        if (!sheet) return nullptr;
        sheet->confirm();
        return waitUntil([&] { return sheet->outcome().has_value(); }) ? sheet : nullptr;
    }
    const SystemDataCategory* userCaches() {
        const auto& report = view().systemDataReport();
        if (!report) return nullptr;
        for (const SystemDataCategory& category : report->categories)
            if (category.id == systemdata_ids::userCaches) return &category;
        return nullptr;
    }
};

TEST(ContentViewReclaim, DeletingASelectedFolderTrashesItAndEveryVisitFollowsTheNewRoot) {
    ReclaimWindow w;
    w.scan();
    ContentView& view = w.view();
    view.openNode(w.node(w.volume + "/home"));
    view.openNode(w.node(w.home));
    view.openNode(w.node(w.home + "/Work"));
    ASSERT_EQ(view.history().currentPath().back().path(), w.home + "/Work");
    const int64_t before = view.scanState().finishedScan()->root.allocatedSize();

    view.selection().setSelectedNode(w.node(w.home + "/Work/big"));
    view.inspector()->deleteSelection();
    ASSERT_TRUE(view.isDeleteConfirmationPresented());
    DeleteConfirmationSheet* sheet = w.runSheet(view.deleteSheet());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->resultView()->failed());
    EXPECT_TRUE(sheet->outcome()->measuredFreedBytes.has_value()); // read where the folder was
    EXPECT_TRUE(exists(w.trash + "/files/big"));
    EXPECT_TRUE(exists(w.trash + "/info/big.trashinfo"));
    EXPECT_NE(fileText(w.trash + "/info/big.trashinfo").find("Path=" + w.home + "/Work/big"),
              std::string::npos);
    EXPECT_TRUE(view.selection().selectedNode()); // nothing reaches the window before Done

    sheet->resultView()->doneButton()->click();
    EXPECT_FALSE(view.selection().selectedNode());
    const FileNode root = view.scanState().finishedScan()->root;
    EXPECT_FALSE(root.find(w.home + "/Work/big"));
    EXPECT_LT(root.allocatedSize(), before);
    const auto chain = view.history().currentPath();
    ASSERT_EQ(chain.back().path(), w.home + "/Work");
    EXPECT_TRUE(chain.front().sharesNodeWith(root));
    EXPECT_FALSE(chain.back().find(w.home + "/Work/big"));
    EXPECT_TRUE(waitUntil([&] { return !view.isDeleteConfirmationPresented(); }));
}

// A folder holding the owning name of a file linked from elsewhere: the sheet promises only
// what the folder holds of its own, and after Done the name left owns the bytes, as a fresh
// scan of the volume shows.
TEST(ContentViewReclaim, DeletingTheFolderOwningALinkedFilePromisesOnlyItsOwnBytes) {
    ReclaimWindow w;
    writeFile(w.home + "/Work/big/linked.bin", 1 << 20);
    std::filesystem::create_hard_link(w.home + "/Work/big/linked.bin", w.home + "/Work/linked.bin");
    const int64_t own = allocatedBytes(w.home + "/Work/big/x.bin");
    w.scan();
    ContentView& view = w.view();
    ASSERT_FALSE(w.node(w.home + "/Work/big/linked.bin").isSharedElsewhere());
    view.selection().setSelectedNode(w.node(w.home + "/Work/big"));
    view.inspector()->deleteSelection();
    DeleteConfirmationSheet* sheet = w.runSheet(view.deleteSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->content().reclaimableBytes, own);
    EXPECT_EQ(sheet->outcome()->promisedBytes, own);
    sheet->resultView()->doneButton()->click();

    const DiskScanResult& after = *view.scanState().finishedScan();
    EXPECT_FALSE(after.root.find(w.home + "/Work/linked.bin")->isSharedElsewhere());
    const auto fresh = DiskScanner().scanToEnd(w.volume, true, w.home);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(after.root.allocatedSize(), fresh->root.allocatedSize());
    EXPECT_EQ(after.root.sharedBytesTotal(), fresh->root.sharedBytesTotal());
    ASSERT_EQ(after.linkedFiles.size(), 1u);
    EXPECT_EQ(after.linkedFiles[0].path, w.home + "/Work/linked.bin");
    EXPECT_TRUE(after.linkedFiles[0].otherPaths.empty());
}

TEST(ContentViewReclaim, ReclaimingUserCachesEmptiesTheFolderAndTheNextReportShowsZero) {
    ReclaimWindow w;
    const std::optional<SystemDataCategory> found = w.scannedUserCaches();
    ASSERT_TRUE(found);
    const SystemDataCategory caches = *found;
    ContentView& view = w.view();
    ASSERT_GT(caches.sizeBytes, 0);
    ASSERT_TRUE(caches.reclaimAction);

    view.requestSystemDataReclaim({caches});
    DeleteConfirmationSheet* sheet = w.runSheet(view.systemDataReclaimSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->content().title, "Reclaim \u201cUser caches\u201d?");
    EXPECT_FALSE(sheet->resultView()->failed());
    EXPECT_TRUE(exists(w.trash + "/files/app1"));
    EXPECT_TRUE(exists(w.trash + "/files/blob"));
    EXPECT_TRUE(exists(w.home + "/.cache"));
    EXPECT_EQ(view.systemDataReprobeToken(), 0);

    sheet->finishWithResult();
    EXPECT_EQ(view.systemDataReprobeToken(), 1);
    EXPECT_FALSE(view.systemDataReclaimRequest());
    EXPECT_FALSE(view.scanState().finishedScan()->root.find(w.home + "/.cache/app1"));
    ASSERT_TRUE(waitUntil([&] { return w.userCaches() && w.userCaches()->sizeBytes == 0; }));
}

// Caches linked from the home folder: once the caches went, the name left owns the bytes, as
// a fresh scan of the volume shows.
TEST(ContentViewReclaim, ReclaimedCachesLeaveTheirLinksElsewhereOwningTheBytes) {
    ReclaimWindow w;
    std::filesystem::create_hard_link(w.home + "/.cache/app1/data.bin", w.home + "/Work/cache-link.bin");
    const std::optional<SystemDataCategory> caches = w.scannedUserCaches();
    ASSERT_TRUE(caches);
    ContentView& view = w.view();
    ASSERT_TRUE(w.node(w.home + "/Work/cache-link.bin").isSharedElsewhere());
    view.requestSystemDataReclaim({*caches});
    DeleteConfirmationSheet* sheet = w.runSheet(view.systemDataReclaimSheet());
    ASSERT_TRUE(sheet);
    sheet->finishWithResult();

    const DiskScanResult& after = *view.scanState().finishedScan();
    EXPECT_FALSE(after.root.find(w.home + "/Work/cache-link.bin")->isSharedElsewhere());
    EXPECT_TRUE(view.history().currentPath().front().sharesNodeWith(after.root));
    const auto fresh = DiskScanner().scanToEnd(w.volume, true, w.home);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(after.root.allocatedSize(), fresh->root.allocatedSize());
    ASSERT_EQ(after.linkedFiles.size(), 1u);
    EXPECT_EQ(after.linkedFiles[0].path, w.home + "/Work/cache-link.bin");
}

// The report stays on screen while a scan runs, and a reclaim may be asked for then: the tree
// the scan leaves is the one what was moved leaves, never the one shown as the sheet opened.
TEST(ContentViewReclaim, AReclaimOpenedDuringAScanPrunesTheTreeTheScanLeavesAndNoOlderOne) {
    // Reclaims the caches on a sheet opened while the scan under way runs, confirmed once the
    // scan is in; whether the tree then lost them.
    const auto reclaimDuringTheScan = [](ReclaimWindow& w, const SystemDataCategory& caches) {
        ContentView& view = w.view();
        view.requestSystemDataReclaim({caches});
        auto* sheet = qobject_cast<DeleteConfirmationSheet*>(view.systemDataReclaimSheet());
        if (!sheet || !waitUntil([&] { return !view.scanState().isScanning(); })) return false;
        EXPECT_TRUE(view.scanState().finishedScan()->root.find(w.home + "/.cache/app1"));
        if (!w.runSheet(sheet)) return false;
        sheet->finishWithResult();
        return waitUntil(
            [&] { return !view.scanState().finishedScan()->root.find(w.home + "/.cache/app1"); });
    };
    {
        ReclaimWindow w;
        const std::optional<SystemDataCategory> caches = w.scannedUserCaches();
        ASSERT_TRUE(caches);
        w.view().rescan();
        ASSERT_TRUE(w.view().scanState().isScanning());
        EXPECT_TRUE(reclaimDuringTheScan(w, *caches)) << "the tree the rescan left still holds what went";
    }
    // The volume picked again shows its saved scan while the new one runs.
    ReclaimWindow w("fixture-volume");
    const std::optional<SystemDataCategory> caches = w.scannedUserCaches();
    ASSERT_TRUE(caches);
    ContentView& view = w.view();
    ASSERT_TRUE(view.scanState().savedSnapshot());
    view.chooseAnotherDisk();
    writeFile(w.home + "/Work/new.bin", 7000);
    view.startScan(view.pickerVolumes().front());
    ASSERT_TRUE(view.scanState().isScanning());
    ASSERT_FALSE(view.history().currentPath().empty()) << "the saved scan shows while the new one runs";
    EXPECT_TRUE(reclaimDuringTheScan(w, *caches));
    EXPECT_TRUE(view.scanState().finishedScan()->root.find(w.home + "/Work/new.bin"))
        << "Done put back the tree of the earlier scan";
}

// The threads of this process, by id.
std::set<std::string> threadIds() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

FileNode without(const FileNode& root, const std::string& path) {
    PathSet paths;
    paths.insert(path);
    return *root.removing(paths);
}

// What a reclaim moved is pruned off the shown tree in the background: when a newer tree is
// shown by the time that ends, the late result is dropped and the newer tree stays.
TEST(ContentViewReclaim, ALateReclaimResultNeverReplacesANewerTree) {
    ReclaimWindow w;
    const std::optional<SystemDataCategory> caches = w.scannedUserCaches();
    ASSERT_TRUE(caches);
    ContentView& view = w.view();
    view.requestSystemDataReclaim({*caches});
    auto* sheet = qobject_cast<DeleteConfirmationSheet*>(view.systemDataReclaimSheet());
    ASSERT_TRUE(sheet);
    // Another tree shown before Done, as when a scan ends: it is the one pruned, off the main thread.
    view.applyDeletion(without(view.scanState().finishedScan()->root, w.home + "/Work/small.txt"), {});
    ASSERT_TRUE(w.runSheet(sheet));
    const std::set<std::string> before = threadIds();
    sheet->finishWithResult();
    std::set<std::string> started;
    std::ranges::set_difference(threadIds(), before, std::inserter(started, started.end()));
    // And a newer one still, shown before that pruning is delivered (this thread has not
    // returned to its event loop since).
    const FileNode newer = without(view.scanState().finishedScan()->root, w.home + "/Work/big");
    view.applyDeletion(newer, {});
    // Every thread Done started has ended, so whatever they had to deliver is queued.
    ASSERT_TRUE(waitUntil([&] {
        return std::ranges::none_of(
            started, [](const std::string& id) { return std::filesystem::exists("/proc/self/task/" + id); });
    }));
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_TRUE(view.scanState().finishedScan()->root.sharesNodeWith(newer))
        << "the late result of the reclaim replaced the newer tree";
}

// One delete sheet at a time; a System Data result on screen stays until it is seen, whatever
// else is asked for meanwhile.
TEST(ContentViewReclaim, ASecondRequestNeverOpensASecondSheetNorClosesAResultUnseen) {
    ReclaimWindow w;
    w.scan();
    ContentView& view = w.view();
    view.selection().setSelectedNode(w.node(w.home + "/Work/big"));
    view.inspector()->deleteSelection();
    QWidget* first = view.deleteSheet();
    ASSERT_TRUE(first);
    view.inspector()->deleteSelection();
    EXPECT_EQ(view.deleteSheet(), first);
    EXPECT_EQ(w.window->findChildren<DeleteConfirmationSheet*>().size(), 1);
    qobject_cast<DeleteConfirmationSheet*>(first)->reject();
    ASSERT_TRUE(waitUntil([&] { return !view.isDeleteConfirmationPresented(); }));

    ASSERT_TRUE(waitUntil([&] { return w.userCaches() != nullptr; }));
    const SystemDataCategory caches = *w.userCaches();
    view.requestSystemDataReclaim({caches});
    DeleteConfirmationSheet* sheet = w.runSheet(view.systemDataReclaimSheet());
    ASSERT_TRUE(sheet);
    view.requestSystemDataReclaim({caches});
    EXPECT_EQ(view.systemDataReclaimSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible()) << "the result was closed before it was seen";
    EXPECT_EQ(view.systemDataReprobeToken(), 0);
    sheet->finishWithResult();
    EXPECT_EQ(view.systemDataReprobeToken(), 1);
    EXPECT_FALSE(view.scanState().finishedScan()->root.find(w.home + "/.cache/app1"));
}

// A folder removed and made again since the scan is another folder under the same name: the
// one the user confirmed is gone, and the new one stays.
TEST(ContentViewReclaim, AnItemMadeAgainSinceTheScanStaysWhereItIs) {
    ReclaimWindow w;
    if (!keepsBirthTimes(w.volume)) GTEST_SKIP() << "this disk may keep no birth times";
    w.scan();
    ContentView& view = w.view();
    const std::optional<Date> listedBy = view.scanState().treeListedBy();
    ASSERT_TRUE(listedBy);
    view.selection().setSelectedNode(w.node(w.home + "/Work/big"));
    // Made again once the clock is past the scan's end by more than a correction of it.
    const auto clock = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    ASSERT_TRUE(waitUntil([&] { return clock() > *listedBy + 2.5; }));
    std::filesystem::remove_all(w.home + "/Work/big");
    writeFile(w.home + "/Work/big/other.bin", 3000);

    view.inspector()->deleteSelection();
    DeleteConfirmationSheet* sheet = w.runSheet(view.deleteSheet());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->resultView()->failed());
    ASSERT_EQ(sheet->outcome()->failures.size(), 1u);
    EXPECT_EQ(sheet->outcome()->failures[0].reason,
              "it was replaced since the scan — it was left where it is");
    EXPECT_TRUE(exists(w.home + "/Work/big/other.bin"));
    EXPECT_FALSE(exists(w.trash + "/files/big"));
}

TEST(ContentViewReclaim, CancelTouchesNothing) {
    ReclaimWindow w;
    w.scan();
    ContentView& view = w.view();
    ASSERT_TRUE(waitUntil([&] { return w.userCaches() != nullptr; }));
    view.requestSystemDataReclaim({*w.userCaches()});
    auto* sheet = qobject_cast<DeleteConfirmationSheet*>(view.systemDataReclaimSheet());
    ASSERT_TRUE(sheet);
    sheet->confirmView()->cancelButton()->click();
    EXPECT_FALSE(view.systemDataReclaimRequest());
    EXPECT_EQ(view.systemDataReprobeToken(), 0);
    EXPECT_TRUE(exists(w.home + "/.cache/blob"));

    view.selection().setSelectedNode(w.node(w.home + "/Work/big"));
    view.inspector()->deleteSelection();
    qobject_cast<DeleteConfirmationSheet*>(view.deleteSheet())->reject();
    EXPECT_TRUE(exists(w.home + "/Work/big/x.bin"));
    EXPECT_TRUE(view.scanState().finishedScan()->root.find(w.home + "/Work/big"));

    // Without a selection no sheet is presented at all.
    view.selection().setSelectedNode(std::nullopt);
    QApplication::processEvents();
    view.inspector()->deleteSelection();
    EXPECT_FALSE(view.isDeleteConfirmationPresented());
}

TEST(ContentViewReclaim, WhileWorkingNothingClosesAndAProtectedNodeIsRefused) {
    ReclaimWindow w;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    *w.beforeMove = [&](const std::string&) {
        if (!std::exchange(first, false)) return;
        entered.set_value();
        released.wait();
    };
    w.scan();
    ContentView& view = w.view();
    view.selection().setSelectedNode(w.node(w.home + "/Work/small.txt"));
    view.inspector()->deleteSelection();
    auto* sheet = qobject_cast<DeleteConfirmationSheet*>(view.deleteSheet());
    ASSERT_TRUE(sheet);
    sheet->confirm();
    entered.get_future().wait();
    EXPECT_TRUE(view.isReclaimRunning());
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sheet, &press);
    }
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(w.window->close()); // the main window stays while the removal runs
    EXPECT_TRUE(w.window->isVisible());
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return sheet->outcome().has_value(); }));
    EXPECT_FALSE(view.isReclaimRunning());
    sheet->finishWithResult();

    view.selection().setSelectedNode(w.node(w.home));
    view.inspector()->deleteSelection();
    sheet = w.runSheet(view.deleteSheet());
    ASSERT_TRUE(sheet);
    DeleteResultView* result = sheet->resultView();
    EXPECT_EQ(result->headline()->text(), "Couldn't move \u201cann\u201d to the Trash");
    ASSERT_TRUE(result->failures());
    const auto lines = result->failures()->content()->findChildren<WrappingLabel*>();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->text(), "ann: protected \u2014 Quillmere will never remove this");
    EXPECT_TRUE(exists(w.home + "/Work"));
    sheet->finishWithResult();
}

} // namespace
} // namespace quillmere
