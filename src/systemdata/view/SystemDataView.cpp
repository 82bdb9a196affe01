/*
 * Builds the System Data screen as two panes split by a vertical hairline: a fixed-width left pane
 * with the ring and its explanation, and a right pane with a header, a scrolling list of rows and
 * a footer with the reclaim-all button. setReport is the only way data comes in. It stores the
 * report and derives the slices once, and from those it fills the ring, the texts, the footer
 * total and the rows, then recolours the labels. Row buttons and the footer button both go through
 * request, which passes the chosen categories to the handler when one is set.
 */
#include "systemdata/view/SystemDataView.hpp"

#include "base/Format.hpp"
#include "systemdata/view/SystemDataButton.hpp"
#include "systemdata/view/SystemDataRingView.hpp"
#include "systemdata/view/SystemDataRowView.hpp"
#include "systemdata/view/SystemDataScreenText.hpp"
#include "ui/Theme.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillmere {

namespace text = systemdata_screen_text;

namespace {

constexpr int kLeftPaneWidth = 286;

enum class Tone { primary, secondary };

// Plain text, so a volume or item name containing markup is shown literally; the tone is kept as a
// property rather than a colour so applyColors can recolour the label after a theme change.
QLabel* makeLabel(const QString& content, const QFont& font, Tone tone, QWidget* parent, bool wraps = false) {
    auto* label = new QLabel(content, parent);
    label->setFont(font);
    label->setWordWrap(wraps);
    label->setProperty("tone", tone == Tone::secondary ? "secondary" : "primary");
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Any label whose tone is not "secondary" gets the primary ink, including labels that were never
// given a tone.
void colorLabel(QLabel* label, const Theme::Palette& palette) {
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText,
                    label->property("tone").toString() == "secondary" ? palette.ink2 : palette.ink);
    label->setPalette(colors);
}

// Negative counts are clamped before formatting, so -5 is shown as zero bytes.
QString formatted(int64_t bytes) {
    return QString::fromStdString(formatByteCount(std::max<int64_t>(bytes, 0)));
}

// A hairline painted in the theme's line colour.
class Divider : public QWidget {
public:
    // Only one dimension is fixed, at 1, so the layout stretches the hairline along the other.
    Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
        if (orientation == Qt::Vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    // The palette is read at paint time, so dividers follow a theme change without applyColors.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::palette(Theme::isDark(this)).line);
    }
};

} // namespace

// Every widget is parented to this view or a pane, except rows_, which the scroll area takes over
// in setWidget below.
SystemDataView::SystemDataView(QWidget* parent)
    : QWidget(parent), leftPane_(new QWidget(this)), rightPane_(new QWidget(this)),
      ring_(new SystemDataRingView(leftPane_)),
      leftTitle_(
          makeLabel(text::leftTitle(), Theme::uiFont(15, QFont::DemiBold), Tone::primary, leftPane_, true)),
      leftParagraph_(makeLabel(text::leftParagraph(), Theme::uiFont(12), Tone::secondary, leftPane_, true)),
      headerTitle_(makeLabel(text::header(), Theme::uiFont(15, QFont::DemiBold), Tone::primary, rightPane_)),
      disk_(makeLabel({}, Theme::uiFont(12), Tone::secondary, rightPane_, true)),
      summary_(makeLabel({}, Theme::uiFont(12), Tone::secondary, rightPane_, true)),
      scroll_(new QScrollArea(rightPane_)), rows_(new QWidget), rowsLayout_(new QVBoxLayout(rows_)),
      footer_(new QLabel(rightPane_)),
      reclaimAll_(new SystemDataButton(text::reclaimAll(), true, rightPane_)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(leftPane_);
    layout->addWidget(new Divider(Qt::Vertical, this));
    // Stretch 1 gives the right pane all width left over after the fixed left pane and the
    // divider.
    layout->addWidget(rightPane_, 1);

    leftPane_->setFixedWidth(kLeftPaneWidth);
    auto* left = new QVBoxLayout(leftPane_);
    left->setContentsMargins(22, 22, 22, 22);
    left->setSpacing(20);
    // Equal stretches above and below the ring and the words keep them centred vertically.
    left->addStretch(1);
    ring_->setFixedSize(190, 190);
    left->addWidget(ring_, 0, Qt::AlignHCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    for (QLabel* label : {leftTitle_, leftParagraph_}) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The whole column's width, so a text that wraps is given the height of all its lines.
        label->setFixedWidth(250);
        words->addWidget(label, 0, Qt::AlignHCenter);
    }
    left->addLayout(words);
    left->addStretch(1);

    auto* right = new QVBoxLayout(rightPane_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 16, 20, 12);
    header->setSpacing(4);
    header->addWidget(headerTitle_);
    header->addWidget(disk_);
    header->addWidget(summary_);
    right->addLayout(header);
    right->addWidget(new Divider(Qt::Horizontal, rightPane_));

    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll_->setWidget(rows_);
    rows_->setAutoFillBackground(false); // the scroll area turns it on; the stage shows through
    // Resizable, so rows_ takes the viewport's width; with the horizontal bar off, rows never
    // scroll sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always on, so rows keep the same width whether or not the list overflows.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->viewport()->setAutoFillBackground(false);
    right->addWidget(scroll_, 1);

    right->addWidget(new Divider(Qt::Horizontal, rightPane_));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 11, 20, 11);
    footer->addWidget(footer_);
    footer->addStretch(1);
    footer->addWidget(reclaimAll_);
    right->addLayout(footer);
    footer_->setFont(Theme::uiFont(12));
    // Rich text for the bold total, which is why setReport escapes both parts of the footer.
    footer_->setTextFormat(Qt::RichText);
    footer_->setProperty("tone", "secondary");
    // Reclaimable categories are worked out from slices_ at click time, so the button acts on the
    // latest report.
    connect(reclaimAll_, &QAbstractButton::clicked, this,
            [this] { request(reclaimableCategories(slices_)); });

    // An empty report fills the ring, texts and rows, so the view is consistent before the first
    // real report.
    setReport({});
}

void SystemDataView::request(std::vector<SystemDataCategory> categories) {
    // With no handler set, clicks do nothing.
    if (onReclaimRequested_) onReclaimRequested_(categories);
}

// slices_ must be rebuilt before the ring, summary, footer and rows, which all read it;
// applyColors runs last so labels in the newly built rows are coloured too.
void SystemDataView::setReport(const SystemDataReport& report) {
    report_ = report;
    slices_ = systemDataSlices(report_);
    ring_->setContent(slices_, report_.totalBytes(), reclaimableBytes(report_));
    leftParagraph_->setText(text::leftParagraph(report_.coverage));
    disk_->setText(text::diskLine(report_.volumeName, report_.scannedVolumeName));
    // Hidden when diskLine returned empty, so an unknown volume leaves no blank line in the header
    // spacing.
    disk_->setVisible(!disk_->text().isEmpty());
    summary_->setText(QString::fromStdString(systemDataSummary(slices_)));
    const int64_t footerTotal = totalSize(reclaimableCategories(slices_));
    footer_->setText("<b>" + formatted(footerTotal).toHtmlEscaped() + "</b>" +
                     text::footerSuffix().toHtmlEscaped());
    // The button is enabled only when at least one byte is reclaimable; a total of 0 disables it.
    reclaimAll_->setEnabled(footerTotal >= 1);
    rebuildRows();
    applyColors();
}

void SystemDataView::rebuildRows() {
    // Removes items until the layout is empty; both rows and dividers are deleted with their
    // items, and the trailing stretch has no widget.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rowViews_.clear();
    for (const SystemDataSlice& slice : slices_) {
        auto* row = new SystemDataRowView(slice, rows_);
        const SystemDataCategory category = slice.category;
        // The category is captured by value because slices_ is replaced on the next setReport.
        connect(row, &SystemDataRowView::reclaimRequested, this, [this, category] { request({category}); });
        rowsLayout_->addWidget(row);
        rowsLayout_->addWidget(new Divider(Qt::Horizontal, rows_));
        rowViews_.push_back(row);
    }
    // The trailing stretch keeps the rows packed at the top when they are fewer than the viewport
    // holds.
    rowsLayout_->addStretch(1);
}

void SystemDataView::applyColors() {
    const Theme::Palette& palette = Theme::palette(Theme::isDark(this));
    // findChildren searches recursively, so labels inside row views are recoloured as well.
    for (QLabel* label : findChildren<QLabel*>())
        colorLabel(label, palette);
    // A slim scroll bar in the theme's ink, always visible beside the rows.
    const auto ink = [&](double alpha) {
        // The theme's ink with the given alpha; the track uses 0.06 and the handle 0.3.
        return QString("rgba(%1, %2, %3, %4)")
            .arg(palette.ink.red())
            .arg(palette.ink.green())
            .arg(palette.ink.blue())
            .arg(alpha);
    };
    scroll_->verticalScrollBar()->setStyleSheet(
        QString("QScrollBar:vertical { width: 8px; background: %1; border-radius: 4px; margin: 2px; }"
                "QScrollBar::handle:vertical { background: %2; border-radius: 4px; min-height: 40px; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(ink(0.06), ink(0.3)));
}

void SystemDataView::changeEvent(QEvent* event) {
    // Recolours when the palette changes, such as on a light/dark switch; the base handler still
    // runs.
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

} // namespace quillmere
