/*
 * Builds the two widgets the sheet shows in turn. The confirm view lays out the sheet content:
 * trash tile, title, summary, a scrolling list of rows, optional fine print, and a footer with the
 * total to get back, a hidden spinner, Cancel and confirm. It forwards the button clicks as
 * signals. The result view lays out an outcome: symbol, headline, free-space sentence, and, only
 * when there are lines for them, a warning box of failures and a note box of loosely checked
 * items, then Done. Both report their height for a width from their layout, which the sheet uses
 * to fix its own size.
 */
#include "reclaim/view/DeleteSteps.hpp"

#include "base/Format.hpp"
#include "reclaim/ResultTexts.hpp"
#include "reclaim/SheetTexts.hpp"
#include "reclaim/view/ConfirmRow.hpp"
#include "reclaim/view/ScrollingBox.hpp"
#include "reclaim/view/SheetControls.hpp"
#include "ui/Theme.hpp"
#include "ui/WrappingLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// The sheet's texts: the kit's label in the sheet's type sizes, on one line or broken
// between words.
WrappingLabel* sheetText(const QString& text, qreal size, QFont::Weight weight, Ink ink, bool wraps,
                         QWidget* parent = nullptr) {
    // With `wraps` false the label stays on a single line instead of breaking between words.
    return new WrappingLabel(text, Theme::uiFont(size, weight), ink,
                             wraps ? WrappingLabel::Wrap::words : WrappingLabel::Wrap::none, parent);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Both steps share this layout: 20-pixel margins, 13-pixel spacing, and a fixed vertical policy
// with height-for-width. The policy makes a step's height follow its wrapped text at the sheet's
// width.
QVBoxLayout* stepLayout(QWidget* step) {
    auto* layout = new QVBoxLayout(step);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(13);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    step->setSizePolicy(policy);
    return layout;
}

} // namespace

DeleteConfirmView::DeleteConfirmView(const SheetContent& content, QWidget* parent)
    : QWidget(parent), title_(sheetText(q(content.title), 16, QFont::DemiBold, Ink::primary, true, this)),
      summary_(sheetText(q(content.summary), 12.5, QFont::Normal, Ink::secondary, true, this)),
      getBack_(sheetText(q(sheet_text::getBack), 12.5, QFont::Normal, Ink::primary, false, this)),
      spinner_(new ProgressIndicator(sheetSpinnerLook(), this)),
      cancel_(new SheetButton(q(sheet_text::cancel), SheetButton::Style::bordered, this)),
      confirm_(new SheetButton(q(content.confirmLabel), SheetButton::Style::destructive, this)) {
    QVBoxLayout* layout = stepLayout(this);
    layout->addWidget(new TrashTile(this), 0, Qt::AlignLeft);
    layout->addWidget(title_);
    layout->addWidget(summary_);
    if (!content.rows.empty()) {
        list_ = new ScrollingBox(ScrollingBox::Look::list, 0, this);
        for (std::size_t i = 0; i < content.rows.size(); ++i) {
            const SheetContent::Row& row = content.rows[i];
            // A divider goes before every row but the first, so three rows get two dividers.
            if (i > 0) list_->addWidget(new SheetDivider);
            auto* confirmRow =
                new ConfirmRow(q(row.name), q(row.sizeText), row.isKept,
                               row.keptReason ? std::optional(q(*row.keptReason)) : std::nullopt);
            // The row's id becomes the widget's object name.
            confirmRow->setObjectName(q(row.id));
            list_->addWidget(confirmRow);
        }
        layout->addWidget(list_);
    }
    if (content.finePrint) {
        finePrint_ = sheetText(q(*content.finePrint), 11, QFont::Normal, Ink::secondary, true, this);
        layout->addWidget(finePrint_);
    }
    // The formatted reclaimableBytes is set as the label's demi-bold emphasis after the fixed
    // "You'll get back " text.
    getBack_->setEmphasis(q(formatByteCount(content.reclaimableBytes)), QFont::DemiBold);
    // A fixed policy keeps the total at its own width on one line; the stretch takes the footer's
    // spare room instead.
    getBack_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(getBack_, 0, Qt::AlignVCenter);
    // A negative spacer (4 - 8 = -4) narrows the gap between the total and the spinner below the
    // footer's 8-pixel spacing.
    footer->addSpacing(4 - 8);
    footer->addWidget(spinner_, 0, Qt::AlignVCenter);
    // The stretch pushes Cancel and confirm to the right edge.
    footer->addStretch(1);
    footer->addWidget(cancel_);
    footer->addWidget(confirm_);
    layout->addLayout(footer);
    // The spinner stays hidden until setWorking(true).
    spinner_->hide();
    connect(cancel_, &QAbstractButton::clicked, this, &DeleteConfirmView::cancelRequested);
    connect(confirm_, &QAbstractButton::clicked, this, &DeleteConfirmView::confirmRequested);
}

void DeleteConfirmView::setWorking(bool working) {
    working_ = working;
    spinner_->setVisible(working);
    // Disabling the view makes every child inert, Cancel and confirm included, for as long as the
    // spinner shows.
    setEnabled(!working);
}

int DeleteConfirmView::heightForWidth(int width) const {
    // The sheet's showStep calls this at kWidth to fix the dialog's height.
    return layout()->heightForWidth(width);
}

DeleteResultView::DeleteResultView(const Reclaimer::Outcome& outcome, const SheetContent& content,
                                   QWidget* parent)
    : QWidget(parent) {
    const std::vector<std::string> lines = failureLines(outcome);
    // failed_ depends only on whether failureLines yields any line. It picks the warning symbol
    // and whether the failure box exists.
    failed_ = !lines.empty();
    headline_ = sheetText(q(resultHeadline(outcome, content)), 16, QFont::DemiBold, Ink::primary, true, this);
    sentence_ = sheetText(q(freeSpaceSentence(outcome)), 12.5, QFont::Normal, Ink::secondary, true, this);
    done_ = new SheetButton(q(sheet_text::done), SheetButton::Style::prominent, this);
    QVBoxLayout* layout = stepLayout(this);
    layout->addWidget(new ResultSymbol(failed_, this), 0, Qt::AlignLeft);
    layout->addWidget(headline_);
    layout->addWidget(sentence_);
    if (failed_) {
        // The failure lines are created without a parent. Adding them to the box's layout parents
        // them to the box's content widget.
        failures_ = new ScrollingBox(ScrollingBox::Look::warning, 4, this);
        for (const std::string& line : lines)
            failures_->addWidget(sheetText(q(line), 11.5, QFont::Normal, Ink::secondary, true));
        layout->addWidget(failures_);
    }
    // The loosely checked box depends only on its own lines, so a result can show it alongside the
    // failure box or without it.
    if (const std::vector<std::string> loose = looselyCheckedLines(outcome); !loose.empty()) {
        looselyChecked_ = new ScrollingBox(ScrollingBox::Look::note, 4, this);
        for (const std::string& line : loose)
            looselyChecked_->addWidget(sheetText(q(line), 11.5, QFont::Normal, Ink::secondary, true));
        layout->addWidget(looselyChecked_);
    }
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(done_);
    layout->addLayout(footer);
    connect(done_, &QAbstractButton::clicked, this, &DeleteResultView::doneRequested);
}

int DeleteResultView::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

} // namespace quillmere
