/*
 * Drives a DeleteConfirmationSheet end to end against a ReclaimFixture scratch area. Each test
 * builds a small tree, opens the sheet on a target and confirms it by key, button or confirm(). It
 * then waits for the background removal, which signals workFinished, and checks the trash, the
 * rebuilt tree and how often the presenter's OnFinished callback ran. Finished records each
 * callback call, waitForResult spins a local event loop until the sheet has an outcome, and
 * makerOf hands the sheet a Reclaimer maker holding its own copy of the fixture's reclaimer. The
 * tests rely on the order show, confirm, wait, then Done or close, and the presenter hears of the
 * result only at that last step.
 */
#include "reclaim/SheetTestSupport.hpp"
#include "reclaim/view/DeleteConfirmationSheet.hpp"
#include "reclaim/view/DeleteSteps.hpp"
#include "reclaim/view/ScrollingBox.hpp"
#include "reclaim/view/SheetControls.hpp"
#include "systemdata/ReclaimerTestSupport.hpp"
#include "ui/WrappingLabel.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quillmere {
namespace {

using namespace testing;

// Collects what the sheet hands its presenter. The returned callback captures `this`, so a
// Finished must outlive every sheet holding its callback, which each test ensures by declaring it
// before the sheet.
struct Finished {
    int calls = 0;
    std::optional<FileNode> newRoot;
    std::optional<Reclaimer::Outcome> outcome;
    DeleteConfirmationSheet::OnFinished callback() {
        return [this](std::optional<FileNode> root, const Reclaimer::Outcome& o) {
            // Counting calls lets tests prove the presenter is told once, even when Done is
            // followed by close or finishWithResult.
            ++calls;
            newRoot = std::move(root);
            outcome = o;
        };
    }
};

// Returns at once if the outcome is already set, since the removal may finish before the loop
// starts and its workFinished signal would then be missed. Otherwise a nested event loop runs
// until workFinished or a 10 second timer, so a hung removal fails the test instead of blocking
// it. The result is whether an outcome exists afterwards.
bool waitForResult(DeleteConfirmationSheet& sheet) {
    if (sheet.outcome()) return true;
    QEventLoop loop;
    QObject::connect(&sheet, &DeleteConfirmationSheet::workFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return sheet.outcome().has_value();
}

// sendEvent delivers synchronously, so the sheet has handled the key when press returns. Only a
// KeyPress is sent, never a release.
void press(QWidget& widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
}

// The sheet may call its maker on another thread after the sheet, or the test, has moved on:
// the maker owns what it makes from.
DeleteConfirmationSheet::MakeReclaimer makerOf(const ReclaimFixture& fixture) {
    return [reclaimer = fixture.reclaimer()] { return reclaimer; };
}

// Writes two real files and builds a matching FileNode tree by hand. The node sizes (4096, 8192)
// are given independently of the bytes written (100, 5000), so the tests check paths in the
// rebuilt tree rather than sizes.
FileNode scratchTree(const ReclaimFixture& fixture) {
    writeFile(fixture / "disk/keep.txt", 100);
    writeFile(fixture / "disk/old/a.bin", 5000);
    return folder(fixture / "disk", {file(fixture / "disk/keep.txt", 4096),
                                     folder(fixture / "disk/old", {file(fixture / "disk/old/a.bin", 8192)})});
}

TEST(DeleteSheetFlow, ConfirmMovesTheNodeAndDoneHandsOverTheRebuiltTreeOnce) {
    ReclaimFixture fixture;
    const FileNode root = scratchTree(fixture);
    Finished finished;
    // Each maker call records its thread under a mutex because the calls arrive from worker
    // threads. The shared_ptr keeps the record alive for a call that comes after the test body.
    struct Makers {
        std::mutex lock;
        std::vector<std::thread::id> threads;
    };
    auto makers = std::make_shared<Makers>();
    DeleteConfirmationSheet sheet(ReclaimTarget::node(*root.find(fixture / "disk/old")), root,
                                  finished.callback(), [makers, make = makerOf(fixture)] {
                                      std::lock_guard guard(makers->lock);
                                      makers->threads.push_back(std::this_thread::get_id());
                                      return make();
                                  });
    sheet.show();
    press(sheet, Qt::Key_Return);
    // The removal may already be done by the time Return returns, so either state is accepted
    // here.
    EXPECT_TRUE(sheet.isWorking() || sheet.outcome());
    ASSERT_TRUE(waitForResult(sheet));
    EXPECT_FALSE(sheet.isWorking());
    EXPECT_TRUE(fixture.inTrash("old"));
    // Rebuilding looks every item on the way on disk: done on the removal's thread, never at Done.
    ASSERT_TRUE(sheet.newRoot()) << "the tree is rebuilt before the result shows";
    EXPECT_FALSE(sheet.newRoot()->find(fixture / "disk/old"));
    {
        // Making a Reclaimer reads the user's folders: never on the main thread, neither the
        // one that pins as the sheet opens nor the one that removes.
        std::lock_guard guard(makers->lock);
        // Exactly two maker calls are expected; a third, or either one made on the test's own
        // thread, fails.
        ASSERT_EQ(makers->threads.size(), 2u);
        EXPECT_NE(makers->threads[0], std::this_thread::get_id());
        EXPECT_NE(makers->threads[1], std::this_thread::get_id());
    }
    ASSERT_TRUE(sheet.resultView());
    EXPECT_FALSE(sheet.resultView()->failed());
    EXPECT_EQ(finished.calls, 0); // nothing reaches the presenter before Done
    // On the result step Return acts as Done: it hands over the rebuilt tree once and accepts the
    // dialog.
    press(sheet, Qt::Key_Return);
    EXPECT_EQ(finished.calls, 1);
    ASSERT_TRUE(finished.newRoot);
    EXPECT_FALSE(finished.newRoot->find(fixture / "disk/old"));
    EXPECT_TRUE(finished.newRoot->find(fixture / "disk/keep.txt"));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // Closing and finishing again after Done must not reach the presenter a second time, so calls
    // stays at 1.
    sheet.close();
    sheet.finishWithResult();
    EXPECT_EQ(finished.calls, 1);
}

// Runs twice on fresh sheets over the same tree, once clicking Cancel and once pressing Escape.
// After both runs the file is still on disk and the fixture's mover has recorded no moves.
TEST(DeleteSheetFlow, CancelAndEscapeTouchNothingAndNeverFinish) {
    ReclaimFixture fixture;
    const FileNode root = scratchTree(fixture);
    for (const bool byKey : {false, true}) {
        Finished finished;
        DeleteConfirmationSheet sheet(ReclaimTarget::node(*root.find(fixture / "disk/old")), root,
                                      finished.callback(), makerOf(fixture));
        sheet.show();
        if (byKey)
            press(sheet, Qt::Key_Escape);
        else
            sheet.confirmView()->cancelButton()->click();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        EXPECT_EQ(finished.calls, 0);
        EXPECT_FALSE(sheet.outcome());
    }
    EXPECT_TRUE(exists(fixture / "disk/old/a.bin"));
    EXPECT_TRUE(fixture.files->moved.empty());
}

// The beforeMove hook parks the worker inside the first move. `entered` tells the test the worker
// has arrived, and `released` holds it there until the test has tried every way to leave or
// confirm again.
TEST(DeleteSheetFlow, WhileWorkingKeysAndCloseRequestsAreIgnoredAndAfterwardsCloseIsDone) {
    ReclaimFixture fixture;
    const FileNode root = scratchTree(fixture);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    fixture.files->beforeMove = [&](const std::string&) {
        entered.set_value();
        released.wait();
    };
    Finished finished;
    DeleteConfirmationSheet sheet(ReclaimTarget::node(*root.find(fixture / "disk/old")), root,
                                  finished.callback(), makerOf(fixture));
    sheet.show();
    sheet.confirm();
    // Waiting for the worker to be inside the move keeps the isWorking checks from racing with
    // completion.
    entered.get_future().wait();
    EXPECT_TRUE(sheet.isWorking());
    EXPECT_FALSE(sheet.confirmView()->confirmButton()->isEnabled());
    EXPECT_TRUE(sheet.confirmView()->spinner()->isTurning());
    EXPECT_FALSE(sheet.confirmView()->cancelButton()->isEnabled());
    press(sheet, Qt::Key_Escape);
    press(sheet, Qt::Key_Return);
    // Escape, Return, close and reject all arrive while the worker is blocked. The sheet must stay
    // visible on the confirm step without calling the presenter.
    sheet.close();
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.confirmView());
    EXPECT_EQ(finished.calls, 0);
    // Unblocks the move so the removal can finish and the result step can appear.
    release.set_value();
    ASSERT_TRUE(waitForResult(sheet));
    sheet.close(); // the window manager's close button on the result step acts as Done
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(finished.calls, 1);
    EXPECT_TRUE(finished.newRoot);
}

// A home folder given as a node target is refused by the removal. The result shows the failure
// headline naming it and one reason line, the folder stays on disk, and Done still calls the
// presenter once, without a new root.
TEST(DeleteSheetFlow, AProtectedNodeEndsWithItsReasonUnderTheFailureHeadline) {
    ReclaimFixture fixture;
    makeFolder(fixture / "home");
    const FileNode home = folder(fixture / "home", {});
    Finished finished;
    DeleteConfirmationSheet sheet(ReclaimTarget::node(home), home, finished.callback(), makerOf(fixture));
    sheet.show();
    sheet.confirm();
    ASSERT_TRUE(waitForResult(sheet));
    DeleteResultView* result = sheet.resultView();
    ASSERT_TRUE(result && result->failures());
    EXPECT_EQ(result->headline()->text(), "Couldn't move \u201chome\u201d to the Trash");
    const auto lines = result->failures()->content()->findChildren<WrappingLabel*>();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->text(), "home: protected \u2014 Quillmere will never remove this");
    EXPECT_TRUE(exists(fixture / "home"));
    result->doneButton()->click();
    EXPECT_EQ(finished.calls, 1);
    EXPECT_FALSE(finished.newRoot); // nothing succeeded
}

// beforeRemoval runs after confirmation and before the first move, swapping the listed folder for
// a symlink to another tree. The single target must then fail with the changed-since-confirmed
// reason, and both copies of a.bin stay where they are.
TEST(DeleteSheetFlow, ASwapBetweenConfirmationAndRemovalMovesNothingOutsideWhatWasListed) {
    ReclaimFixture fixture;
    const FileNode root = scratchTree(fixture);
    writeFile(fixture / "elsewhere/old/a.bin", 10);
    Finished finished;
    DeleteConfirmationSheet sheet(ReclaimTarget::node(*root.find(fixture / "disk/old")), root,
                                  finished.callback(), makerOf(fixture));
    // After the click, before the first move: the folder holding the item becomes a link to
    // another folder with an item of the same name.
    sheet.beforeRemoval = [&] {
        ::rename((fixture / "disk").c_str(), (fixture / "disk-was").c_str());
        ::symlink((fixture / "elsewhere").c_str(), (fixture / "disk").c_str());
    };
    sheet.show();
    sheet.confirm();
    ASSERT_TRUE(waitForResult(sheet));
    // Nothing may succeed: the check against what was confirmed rejects the item instead of
    // following the link.
    EXPECT_TRUE(sheet.outcome()->succeeded.empty());
    ASSERT_EQ(sheet.outcome()->failures.size(), 1u);
    EXPECT_EQ(sheet.outcome()->failures[0].reason,
              "it changed since you confirmed — it was left where it is");
    EXPECT_TRUE(exists(fixture / "elsewhere/old/a.bin"));
    EXPECT_TRUE(exists(fixture / "disk-was/old/a.bin"));
    EXPECT_FALSE(fixture.inTrash("old"));
    sheet.finishWithResult();
    EXPECT_FALSE(finished.newRoot);
}

// An orphan group target whose item does go to the Trash still hands the presenter no new root,
// since no node tree was removed from.
TEST(DeleteSheetFlow, OtherTargetsNeverProduceANewRoot) {
    ReclaimFixture fixture;
    writeFile(fixture / "cache/one", 10);
    OrphanLeftoverGroup group;
    group.evidence = "gone";
    const OrphanEntry entry = orphan("cache", fixture / "cache", 4096);
    group.entries = {entry};
    Finished finished;
    DeleteConfirmationSheet sheet(ReclaimTarget::orphanGroup(group, {entry.path}), folder(fixture / "x", {}),
                                  finished.callback(), makerOf(fixture));
    sheet.show();
    sheet.confirm();
    ASSERT_TRUE(waitForResult(sheet));
    ASSERT_EQ(sheet.outcome()->succeeded.size(), 1u);
    sheet.finishWithResult();
    EXPECT_EQ(finished.calls, 1);
    EXPECT_FALSE(finished.newRoot);
    EXPECT_TRUE(fixture.inTrash("cache"));
}

} // namespace
} // namespace quillmere
