/*
 * Tests ScanState's notification rules and its scan cycle of requestScan, finishScan, discardScan
 * and replaceRoot. It also checks how finished scans become saved snapshots through an injected
 * SnapshotIO, what time treeListedBy reports, and how an asynchronous load of the saved scan is
 * delivered or dropped. IODouble records every save in shared storage and holds the loader back
 * until the test opens its promise. waitForSnapshotWork lets a test wait for the background
 * snapshot work to drain before reading results. A last test checks that SelectionState notifies
 * on every write.
 */
#include "app/state/ScanState.hpp"

#include "app/state/SelectionState.hpp"
#include "scan/TreeBuilders.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

using testing::folder;

DiskScanResult result(const std::string& path, int64_t size = 7) {
    // The single file's size is the allocated size checked later, and the 512-byte estimate is
    // checked to survive replaceRoot.
    return {.root = folder(path, {testing::file(path + "/f", size)}),
            .deniedBytesEstimate = 512,
            .elapsedSeconds = 1.5};
}

ScanSnapshot snapshot(const std::string& uuid) {
    // scannedAt is 1, far in the past, so a fresh save's later timestamp is easy to tell apart.
    return {.root = folder("/s", {}), .volumeUUID = uuid, .volumeName = "Disk", .scannedAt = 1};
}

// The saver's calls, read after the pool has drained; the loader answers when the gate opens.
struct IODouble {
    // The storage is shared because the save lambda holds a copy of the pointer and may outlive or
    // run apart from the double.
    std::shared_ptr<std::vector<ScanSnapshot>> saved = std::make_shared<std::vector<ScanSnapshot>>();
    // Loading blocks on this promise, so the test decides when the read answers, for instance
    // after a scan has finished.
    std::shared_ptr<std::promise<void>> gate = std::make_shared<std::promise<void>>();
    SnapshotIO io(std::optional<ScanSnapshot> loaded = {}) const {
        return {.save = [saved = saved](ScanSnapshot s) { saved->push_back(std::move(s)); },
                .load =
                    [future = gate->get_future().share(), loaded] {
                        future.wait();
                        return loaded;
                    }};
    }
    std::vector<ScanSnapshot> drained() const {
        // Waiting for the pool first means no save is still being pushed while the vector is
        // copied.
        ScanState::waitForSnapshotWork();
        return *saved;
    }
};

std::vector<int> counts(const std::vector<QSignalSpy*>& spies) {
    std::vector<int> out;
    for (QSignalSpy* spy : spies)
        out.push_back(int(spy->count()));
    return out;
}

TEST(ScanState, EqualWritesNotifyOnlyForRecordsAndOperationsFollowTheCycle) {
    IODouble io;
    ScanState state(std::nullopt, io.io());
    QSignalSpy scanning(&state, &ScanState::isScanningChanged), progress(&state, &ScanState::progressChanged),
        finished(&state, &ScanState::finishedScanChanged),
        cancellation(&state, &ScanState::cancellationChanged), rescan(&state, &ScanState::rescanTokenChanged),
        token(&state, &ScanState::finishedScanTokenChanged), saved(&state, &ScanState::savedSnapshotChanged);
    const std::vector<QSignalSpy*> all{&scanning, &progress, &finished, &cancellation,
                                       &rescan,   &token,    &saved};
    state.setIsScanning(false);
    state.setCancellation(state.cancellation());
    state.setRescanToken(0);
    state.setProgress(ScanProgress{});
    state.setProgress(ScanProgress{});
    state.setSavedSnapshot(std::nullopt);
    // Spy order is scanning, progress, finished, cancellation, rescan, token, saved. Equal writes
    // stay quiet, except progress and the saved snapshot, which notify on every write: two for the
    // two progress writes and one for the saved snapshot.
    EXPECT_EQ(counts(all), (std::vector{0, 2, 0, 0, 0, 0, 1}));

    const std::shared_ptr<ScanCancellation> first = state.cancellation();
    state.requestScan();
    state.requestScan(); // already scanning: the flag stays quiet, the counter does not
    // Each request notifies progress, finished scan, cancellation and rescan token, giving 2 each
    // and progress 4. isScanning notifies only on its first change, from false to true.
    EXPECT_EQ(counts(all), (std::vector{1, 4, 2, 2, 2, 0, 1}));
    EXPECT_FALSE(first->isCancelled());
    // A new request gets a fresh cancellation and leaves the old one uncancelled.
    EXPECT_NE(state.cancellation(), first);
    EXPECT_EQ(state.rescanToken(), 2);

    state.finishScan(result("/v"), std::nullopt, "Data");
    state.finishScan(result("/w"), std::string(), "Data");
    EXPECT_FALSE(state.isScanning());
    EXPECT_EQ(state.finishedScan()->root.path(), "/w");
    EXPECT_EQ(state.finishedScanToken(), 2);
    // Neither a null nor an empty volume UUID leads to a save.
    EXPECT_EQ(saved.count(), 1);

    state.discardScan();
    EXPECT_FALSE(state.finishedScan());
    state.replaceRoot(folder("/n", {}));
    EXPECT_FALSE(state.finishedScan());
    // Over the two finishes, the discard and the replaceRoot, progress, finished scan and finished
    // token each rise by three, while isScanning rises once, on the first finish.
    EXPECT_EQ(counts(all), (std::vector{2, 7, 5, 2, 2, 3, 1}));
    EXPECT_TRUE(io.drained().empty());
}

TEST(ScanState, FinishWithAVolumeSavesAndReplaceRootTouchesOnlyTheResult) {
    IODouble io;
    ScanState state(snapshot("OLD"), io.io());
    // A scan stopped by cancellation is still saved like a complete one.
    state.cancellation()->cancel(); // a stopped scan is saved like a complete one
    state.finishScan(result("/v"), "U1", "Data");
    ASSERT_EQ(state.savedSnapshot()->volumeUUID, "U1");
    EXPECT_EQ(state.savedSnapshot()->volumeName, "Data");
    // 1.7e9 seconds after the epoch rules out the snapshot's old time of 1, so the save is stamped
    // with the present time.
    EXPECT_GT(state.savedSnapshot()->scannedAt, 1.7e9);

    state.replaceRoot(folder("/v", {}));
    // replaceRoot swaps only the result's tree, keeping its denied estimate and its finished
    // token.
    EXPECT_EQ(state.finishedScan()->root.allocatedSize(), 0);
    EXPECT_EQ(state.finishedScan()->deniedBytesEstimate, 512);
    EXPECT_EQ(state.finishedScanToken(), 1);
    // The saved snapshot keeps the tree as it was scanned, with 7 bytes, not the replaced empty
    // one.
    EXPECT_EQ(state.savedSnapshot()->root.allocatedSize(), 7);
    const std::vector<ScanSnapshot> saved = io.drained();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].root.allocatedSize(), 7);
}

// After a removal the result's linked files know only the names left, so that the next
// removal promises and settles by them.
TEST(ScanState, ReplaceRootForgetsTheRemovedNamesOfLinkedFiles) {
    IODouble io;
    ScanState state(std::nullopt, io.io());
    DiskScanResult scanned = result("/v");
    scanned.linkedFiles = {{.path = "/v/a/x", .bytes = 4096, .linkCount = 2, .otherPaths = {"/v/b/x"}},
                           {.path = "/v/a/y", .bytes = 4096, .linkCount = 2, .otherPaths = {"/v/a/z"}}};
    state.finishScan(scanned, std::nullopt, "Data");
    // Removing /v/a drops y together with its other name z. x survives under its other name /v/b/x
    // and now has no other names.
    state.replaceRoot(folder("/v", {}), std::vector<std::string>{"/v/a"});
    ASSERT_EQ(state.finishedScan()->linkedFiles.size(), 1u);
    EXPECT_EQ(state.finishedScan()->linkedFiles[0].path, "/v/b/x");
    EXPECT_TRUE(state.finishedScan()->linkedFiles[0].otherPaths.empty());
}

// What a removal holds the tree's items to: the end of the scan shown, or of the saved scan
// shown before any finished; never a time for a tree that no scan is known to have listed by.
TEST(ScanState, TheTreeShownIsListedByTheEndOfItsScan) {
    IODouble io;
    ScanSnapshot saved = snapshot("U1");
    saved.scannedAt = 1.75e9;
    ScanState state(saved, io.io());
    EXPECT_EQ(state.treeListedBy(), 1.75e9);
    state.requestScan();
    // This time is taken just before the scan finishes, so a finished time earlier than it would
    // have to be the scan's start.
    const Date beforeTheEnd =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    state.finishScan(result("/v"), std::nullopt, "Data");
    const std::optional<Date> finished = state.treeListedBy();
    ASSERT_TRUE(finished);
    EXPECT_GE(*finished, beforeTheEnd) << "the scan's start would pass items made during it off as replaced";
    state.replaceRoot(folder("/v", {}));
    EXPECT_EQ(state.treeListedBy(), finished) << "a removal lists nothing anew";
    state.discardScan();
    // Once the result is discarded, the time falls back to the saved scan's.
    EXPECT_EQ(state.treeListedBy(), 1.75e9);
    saved.scannedAt = -62135769600.0; // a saved scan that kept no time
    state.setSavedSnapshot(saved);
    EXPECT_FALSE(state.treeListedBy());
}

bool waitFor(const bool& done) {
    return QTest::qWaitFor([&] { return done; }, 30000);
}

TEST(ScanState, LoadStoresWhatWasReadOnTheObjectsThreadEvenNothing) {
    for (const std::optional<ScanSnapshot>& loaded :
         {std::optional(snapshot("U1")), std::optional<ScanSnapshot>()}) {
        IODouble io;
        ScanState state(std::nullopt, io.io(loaded));
        QThread* storedOn = nullptr;
        QObject::connect(&state, &ScanState::savedSnapshotChanged,
                         [&] { storedOn = QThread::currentThread(); });
        bool done = false;
        // The callback sets done, and waitFor polls that flag for up to 30 seconds.
        state.loadSavedSnapshot([&] { done = true; });
        io.gate->set_value();
        ASSERT_TRUE(waitFor(done));
        // The read runs off the object's thread, but the signal is emitted on the state's own
        // thread. It is emitted even when nothing was read, since storedOn would otherwise stay
        // null.
        EXPECT_EQ(storedOn, state.thread());
        EXPECT_EQ(state.savedSnapshot().has_value(), loaded.has_value());
    }
}

TEST(ScanState, LoadDropsItsValueWhenAScanFinishedMeanwhile) {
    for (const std::optional<std::string>& uuid :
         {std::optional<std::string>(), std::optional<std::string>("NEW")}) {
        IODouble io;
        ScanState state(std::nullopt, io.io(snapshot("U1")));
        bool done = false;
        state.loadSavedSnapshot([&] { done = true; });
        state.finishScan(result("/v"), uuid, "Data");
        QSignalSpy saved(&state, &ScanState::savedSnapshotChanged);
        io.gate->set_value();
        ASSERT_TRUE(waitFor(done));
        // A scan that finished during the read wins: the loaded value is dropped without a signal,
        // and the saved snapshot stays whatever finishScan left.
        EXPECT_EQ(saved.count(), 0);
        EXPECT_EQ(state.savedSnapshot() ? state.savedSnapshot()->volumeUUID : "none", uuid.value_or("none"));
    }

    IODouble io; // an answer for a state already gone is dropped
    bool done = false;
    {
        // The state is destroyed before its load can answer.
        ScanState(std::nullopt, io.io(snapshot("U1"))).loadSavedSnapshot([&] { done = true; });
    }
    io.gate->set_value();
    // The read has ended and handed its answer over once the pool is idle; it is delivered here.
    ASSERT_TRUE(ScanState::waitForSnapshotWork(30000));
    QCoreApplication::sendPostedEvents();
    // Even after posted events are delivered, the callback of a state already gone is never run.
    EXPECT_FALSE(done);
}

TEST(SelectionState, EveryWriteNotifies) {
    SelectionState selection;
    QSignalSpy changed(&selection, &SelectionState::selectedNodeChanged);
    selection.setSelectedNode(std::nullopt);
    selection.setSelectedNode(folder("/v", {}));
    selection.setSelectedNode(selection.selectedNode());
    // SelectionState notifies on every write, even when the value written is the same: three
    // writes give three signals.
    EXPECT_EQ(changed.count(), 3);
}

} // namespace
} // namespace quillmere
