// The System Data screen while one category's disk does not answer: the other rows appear as
// they are measured, the silent one says it is still being measured.
#include "app/ContentView.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/ScanState.hpp"
#include "support/Gate.hpp"
#include "systemdata/SystemDataProbe.hpp"
#include "systemdata/SystemDataTexts.hpp"
#include "systemdata/view/SystemDataRowView.hpp"
#include "systemdata/view/SystemDataView.hpp"
#include "ui/Transitions.hpp"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace quillmere {
namespace {

namespace text = systemdata_text;
using namespace std::chrono_literals;

// The one category whose probe is held at the gate; the test finds its row by this id twice, first
// while the probe is stuck and again after the gate opens.
constexpr const char* kStuck = systemdata_ids::userCaches;

// Eight probes that answer at once with 1 MiB each, except the caches', which waits at the gate as
// on a disk that stopped answering; its bound is an hour, so only the gate ends its wait.
SystemDataReport probeWithOneStuck(const std::shared_ptr<testing::Gate>& gate,
                                   const std::function<void(const SystemDataReport&)>& progress) {
    // Each id becomes one probe task, and its id doubles as the row's name; every task except
    // kStuck's returns at once.
    const std::vector<std::string> ids{systemdata_ids::localSnapshots, systemdata_ids::timeMachine,
                                       systemdata_ids::deviceBackups,  systemdata_ids::derivedData,
                                       systemdata_ids::userCaches,     systemdata_ids::systemCaches,
                                       systemdata_ids::mailDownloads,  systemdata_ids::cloudContent};
    std::vector<SystemDataProbe::ProbeTask> table;
    for (const std::string& id : ids) {
        // A separate counter, starting at zero, is handed to the probe table with each task.
        auto answers = std::make_shared<std::atomic<uint64_t>>(0);
        table.push_back({id, id,
                         [id, gate] {
                             // Only the kStuck task calls pass(), so only it blocks. It waits
                             // until the test, or the Window destructor, opens the gate.
                             if (id == kStuck) gate->pass();
                             SystemDataCategory row;
                             row.id = id;
                             row.name = id;
                             // 1 << 20 is 1,048,576 bytes, which the test later expects each
                             // answered row to show as "1 MB".
                             row.sizeBytes = 1 << 20;
                             return row;
                         },
                         answers});
    }
    // 1 << 30 bytes used. The same figure goes into every partial report and into the final one.
    const int64_t used = int64_t{1} << 30;
    // The one-hour bound is far beyond the test's 30-second waits, so the stuck probe ends only
    // when the gate opens, never by timing out.
    auto rows =
        SystemDataProbe::runConcurrently(table, 1h, [&](const std::vector<SystemDataCategory>& partial) {
            // Each partial list of answered categories is turned into an in-progress report and
            // passed on. This is how rows can reach the screen before the stuck probe returns.
            progress(SystemDataProbe::inProgress(partial, used, ScanCoverage::complete));
        });
    // Reached only after every task, the stuck one included, has returned; the report built here
    // is the one the test waits for at its end.
    return SystemDataProbe::assemble(std::move(rows), std::nullopt, used);
}

// Member order matters: settings reads folder, and view's initializer calls host(), which copies
// gate. So folder, settings, options and gate must all be declared before view.
struct Window {
    QTemporaryDir folder;
    AppSettings settings{folder.filePath("settings.ini")};
    LaunchOptions options{{"quillmere", "--debug-skip-permission-gate", "--debug-section", "system-data"},
                          false};
    std::shared_ptr<testing::Gate> gate = std::make_shared<testing::Gate>();
    ContentView view{options, settings, host()};

    ContentView::Host host() {
        ContentView::Host host{
            [] { return std::vector<ScannableVolume>{}; }, SnapshotIO{}, [] { return true; }, {}};
        // Capturing the shared_ptr by copy keeps the Gate alive for the probe thread, and it is
        // the same gate the test and the destructor open.
        host.probeSystemDataInParts = [gate = gate](const DiskScanResult&, const auto& progress) {
            return probeWithOneStuck(gate, progress);
        };
        return host;
    }
    // Gives the view a finished scan; the host's probe ignores the result it is handed, so a bare
    // root folder is enough.
    void finishScan() {
        view.scanState().requestScan();
        const FolderPath root = FolderPath::root("/");
        view.scanState().finishScan(DiskScanResult{FileNode::folder(root, "/", std::nullopt, {}), {}, 0, 1},
                                    std::nullopt, "Disk");
    }
    SystemDataView* screen() { return view.findChild<SystemDataView*>(); }
    // Returns null while the screen or the row does not exist yet, so waitFor conditions can call
    // it before any rows are built.
    const SystemDataRowView* row(const std::string& id) {
        if (!screen()) return nullptr;
        for (const SystemDataRowView* row : screen()->rows())
            if (row->category().id == id) return row;
        return nullptr;
    }
    // Polls the condition every 5 ms inside a local event loop, so queued signals and timers keep
    // being delivered while the test waits. It gives up after 30 s and returns the condition's
    // final value.
    bool waitFor(const std::function<bool()>& condition) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (condition()) loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // A condition that is already true skips the loop entirely instead of waiting for the
        // first poll.
        if (!condition()) loop.exec();
        return condition();
    }
    // The stuck probe ends, so its thread does too.
    ~Window() { gate->open(); }
};

TEST(ContentViewSystemDataRows, RowsAppearWhileOneProbeIsStillStuck) {
    Window w;
    w.view.resize(980, 700);
    w.view.show();
    w.finishScan();
    // Derived data measured and the screen's layer shown together mean partial reports are
    // reaching the view.
    const auto othersShown = [&] {
        const SystemDataRowView* derived = w.row(systemdata_ids::derivedData);
        return derived && derived->category().measured && transitions::isLayerShown(w.screen());
    };
    ASSERT_TRUE(w.waitFor(othersShown)) << "the rows waited for the probe that did not answer";
    // Exactly one probe, the stuck one, is still waiting at this point, so the rows above arrived
    // before it answered.
    EXPECT_EQ(w.gate->waiting(), 1) << "shown only once the stuck probe was let go";
    for (const std::string id :
         {systemdata_ids::localSnapshots, systemdata_ids::systemCaches, systemdata_ids::cloudContent}) {
        ASSERT_TRUE(w.row(id)) << id;
        EXPECT_TRUE(w.row(id)->category().measured) << id;
        EXPECT_EQ(w.row(id)->sizeText(), "1 MB") << id;
    }
    const SystemDataRowView* stuck = w.row(kStuck);
    ASSERT_TRUE(stuck);
    // The stuck row already exists with the being-measured explanation and the unmeasured size
    // text, because the partial reports were built without its answer.
    EXPECT_EQ(stuck->category().explanation, text::beingMeasured());
    EXPECT_EQ(stuck->sizeText(), QString::fromUtf8(text::unmeasuredSize));

    // Once it answers, the finished report takes the screen, the late row measured.
    w.gate->open();
    // Only the assembled report carries the stuck row as measured, so this waits for it to replace
    // the partial ones.
    ASSERT_TRUE(w.waitFor([&] { return w.row(kStuck) && w.row(kStuck)->category().measured; }));
    EXPECT_TRUE(w.view.systemDataReport()->remainder.measured);
}

} // namespace
} // namespace quillmere
