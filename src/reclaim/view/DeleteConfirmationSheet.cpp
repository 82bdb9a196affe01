/*
 * Runs one removal through a modal dialog in two steps: a confirm view built from the target's
 * sheet content, then a result view built from the Reclaimer's outcome. Pins for the listed items
 * are started as the sheet opens. Confirming starts a worker thread that waits on those pins, runs
 * the removal, rebuilds the tree and posts the result back to the main thread as a queued call.
 * isWorking_, outcome_ and finished_ gate confirm, reject and finishWithResult, so the removal
 * starts at most once and onFinished runs at most once.
 */
#include "reclaim/view/DeleteConfirmationSheet.hpp"

#include "reclaim/SheetFlow.hpp"
#include "reclaim/view/DeleteSteps.hpp"
#include "reclaim/view/SheetControls.hpp"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillmere {

DeleteConfirmationSheet::DeleteConfirmationSheet(ReclaimTarget target, std::optional<FileNode> currentRoot,
                                                 OnFinished onFinished, MakeReclaimer makeReclaimer,
                                                 QWidget* parent)
    : QDialog(parent), target_(std::move(target)), currentRoot_(std::move(currentRoot)),
      onFinished_(std::move(onFinished)), makeReclaimer_(std::move(makeReclaimer)),
      content_(sheetContent(target_)) {
    // Without a maker no pins are started; the worker then passes null pins, and runReclaim pins
    // the items itself as it starts.
    if (makeReclaimer_) pins_ = PendingPins::start(makeReclaimer_, reclaimerInput(target_));
    setObjectName("DeleteConfirmationSheet");
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromStdString(content_.title));
    if (parent) {
        setPalette(parent->palette());
        // The filter on the parent lets eventFilter copy every later palette change of the parent
        // onto this separate window.
        parent->installEventFilter(this);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    confirmView_ = new DeleteConfirmView(content_, this);
    connect(confirmView_, &DeleteConfirmView::cancelRequested, this, &DeleteConfirmationSheet::reject);
    connect(confirmView_, &DeleteConfirmView::confirmRequested, this, &DeleteConfirmationSheet::confirm);
    showStep(confirmView_);
    confirmView_->confirmButton()->setFocus(Qt::OtherFocusReason);
}

DeleteConfirmationSheet::~DeleteConfirmationSheet() {
    // The worker posts to this object; it must be done before the object goes.
    if (worker_.joinable()) worker_.join();
    // Abandoning comes after the join, so it can only stop pins that no confirmed removal is
    // waiting for.
    if (pins_) pins_->abandon();
}

void DeleteConfirmationSheet::showStep(QWidget* step) {
    if (step_) {
        layout()->removeWidget(step_);
        step_->hide();
        // deleteLater defers the old step's deletion to the event loop rather than destroying it
        // in the middle of this call.
        step_->deleteLater();
    }
    step_ = step;
    layout()->addWidget(step);
    // The sheet's size is fixed to kWidth (460) and to the height the new step asks for at that
    // width, so each step switch resizes the dialog to fit its wrapped text.
    setFixedSize(kWidth, step->heightForWidth(kWidth));
}

void DeleteConfirmationSheet::confirm() {
    // A second confirm from the button or from Return does nothing while working or once an
    // outcome exists.
    if (isWorking_ || outcome_) return;
    isWorking_ = true;
    confirmView_->setWorking(true);
    ReclaimerInput input = reclaimerInput(target_);
    // Everything the thread needs is captured by value (the pins as a shared pointer), and `this`
    // is used only in the posted call.
    worker_ = std::jthread([this, input = std::move(input), make = makeReclaimer_, pins = pins_,
                            hook = beforeRemoval, target = target_, root = currentRoot_] {
        // The pins are null when the sheet had no maker or they could not be taken; runReclaim
        // then pins as it starts.
        const ReclaimPins* confirmed = pins ? pins->wait() : nullptr;
        if (hook) hook();
        Reclaimer::Outcome outcome = runReclaim(make, input, confirmed);
        // Rebuilding asks the disk about every item beside the way to what went, which must
        // not hold the window; should it fail, the tree stays as it was.
        std::optional<FileNode> newRoot;
        try {
            newRoot = rootAfterRemoval(target, root, outcome);
        } catch (...) {
        }
        // Back on the main thread; the destructor waits for this thread, so the sheet is alive.
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome), newRoot = std::move(newRoot)]() mutable {
                showResult(std::move(outcome), std::move(newRoot));
            },
            Qt::QueuedConnection);
    });
}

// Clearing isWorking_ lets Escape and close requests through again, and from here on they reach
// finishWithResult because outcome_ is set.
void DeleteConfirmationSheet::showResult(Reclaimer::Outcome outcome, std::optional<FileNode> newRoot) {
    isWorking_ = false;
    outcome_ = std::move(outcome);
    newRoot_ = std::move(newRoot);
    resultView_ = new DeleteResultView(*outcome_, content_, this);
    connect(resultView_, &DeleteResultView::doneRequested, this, &DeleteConfirmationSheet::finishWithResult);
    // Cleared before showStep schedules the confirm view's deletion, so confirmView() does not
    // hand out a widget that is about to go.
    confirmView_ = nullptr;
    showStep(resultView_);
    resultView_->doneButton()->setFocus(Qt::OtherFocusReason);
    emit workFinished();
}

void DeleteConfirmationSheet::finishWithResult() {
    // finished_ keeps a second Done or close from calling onFinished_ again; the first call has
    // already moved newRoot_ out.
    if (!outcome_ || finished_) return;
    finished_ = true;
    if (onFinished_) onFinished_(std::move(newRoot_), *outcome_);
    QDialog::accept();
}

void DeleteConfirmationSheet::reject() {
    // A close request, Cancel or Escape during the removal is dropped. Once the result shows, any
    // of them counts as Done.
    if (isWorking_) return;
    if (outcome_) {
        finishWithResult();
        return;
    }
    QDialog::reject();
}

bool DeleteConfirmationSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::PaletteChange)
        setPalette(parentWidget()->palette());
    return QDialog::eventFilter(watched, event);
}

void DeleteConfirmationSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter act on whichever step is showing. Accepting the event keeps QDialog's
        // own key handling from also acting on it.
        if (outcome_)
            finishWithResult();
        else
            confirm();
        event->accept();
        return;
    case Qt::Key_Escape:
        reject();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace quillmere
