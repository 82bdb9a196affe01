/*
 * A Qt widget that draws one row of the System Data list: the category's icon tile, its wrapped
 * name and explanation, its size, and an action button. Every layout step goes through
 * columns(width), which lays out the row from the right edge leftward. heightForWidth uses that
 * same layout to let the wrapped text set the row's height. Only the button is a child widget:
 * resizeEvent places it, and paintEvent draws everything else into the same rectangles. A click on
 * a reclaim row's button is forwarded as reclaimRequested.
 */
#include "systemdata/view/SystemDataRowView.hpp"

#include "base/Format.hpp"
#include "systemdata/SystemDataTexts.hpp"
#include "systemdata/view/SystemDataButton.hpp"
#include "systemdata/view/SystemDataScreenText.hpp"
#include "ui/IconTile.hpp"
#include "ui/Theme.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quillmere {

namespace text = systemdata_screen_text;

namespace {

// Layout sizes in device-independent pixels: the left and right margin, the top and bottom
// padding, and the gap between columns.
constexpr double kSide = 20;
constexpr double kVertical = 12;
constexpr double kSpacing = 12;
constexpr double kTile = 24;
constexpr double kSizeWidth = 64;
constexpr double kButtonWidth = 76;
// Extra space kept between the wrapped words and the size column, on top of kSpacing.
constexpr double kMinimumGap = 8;
constexpr double kLineGap = 2;

QFont nameFont() {
    return Theme::uiFont(12.8, QFont::DemiBold);
}
QFont explanationFont() {
    return Theme::uiFont(11.5);
}
QFont sizeFont() {
    return Theme::uiFont(13, QFont::DemiBold);
}

// Empty text takes no height. The width is floored at 1 and the 1e6 height leaves the box
// effectively unbounded, so only the word wrap sets the result.
double wrappedHeight(const QFont& font, double width, const QString& content, const QPaintDevice* device) {
    if (content.isEmpty()) return 0;
    const QFontMetricsF metrics(font, device);
    return metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::TextWordWrap, content).height();
}

} // namespace

SystemDataRowView::SystemDataRowView(const SystemDataSlice& slice, QWidget* parent)
    : QWidget(parent), category_(slice.category), isRemainder_(slice.isRemainder) {
    const SystemDataRowAction action = rowAction(category_, isRemainder_);
    // The button's title follows rowAction: reclaim, no action for the remainder, or leave alone.
    const QString title = action == SystemDataRowAction::reclaim    ? text::reclaim()
                          : action == SystemDataRowAction::noAction ? text::noAction()
                                                                    : text::leaveAlone();
    button_ = new SystemDataButton(title, false, this);
    if (action == SystemDataRowAction::reclaim) {
        // Only reclaim rows forward clicks; every other row gets a disabled button.
        connect(button_, &QAbstractButton::clicked, this, &SystemDataRowView::reclaimRequested);
    } else {
        // Disabled, with the reason it is left alone as its tooltip.
        button_->setEnabled(false);
        // An absent reason gives an empty tooltip.
        button_->setToolTip(QString::fromStdString(category_.reclaimabilityReason.value_or("")));
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout ask for the row's height at a given width, since the wrapped text grows taller
    // as the row narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString SystemDataRowView::sizeText() const {
    // An unmeasured row shows a dash instead of 0. A negative size is shown as 0.
    if (!category_.measured) return QString::fromUtf8(systemdata_text::unmeasuredSize);
    return QString::fromStdString(formatByteCount(std::max<int64_t>(category_.sizeBytes, 0)));
}

SystemDataRowView::Columns SystemDataRowView::columns(int width) const {
    // Example at width 600: the button spans x 504–580, the size box x 428–492, and the words run
    // from 56 to 408, a width of 352. When the row gets narrow, the words keep a width of at least
    // 40.
    const double right = width - kSide;
    const QRectF button(right - kButtonWidth, kVertical, kButtonWidth, button_->sizeHint().height());
    // The size box has a fixed height of 20; the words rectangle has height 0 because callers
    // measure the wrapped text themselves.
    const QRectF size(button.left() - kSpacing - kSizeWidth, kVertical, kSizeWidth, 20);
    const double wordsLeft = kSide + kTile + kSpacing;
    const double wordsRight = size.left() - kSpacing - kMinimumGap;
    return {QRectF(kSide, kVertical, kTile, kTile),
            QRectF(wordsLeft, kVertical, std::max(wordsRight - wordsLeft, 40.0), 0), size, button};
}

// The line gap is added even when the explanation is empty.
double SystemDataRowView::wordsHeight(double width) const {
    return wrappedHeight(nameFont(), width, QString::fromStdString(category_.name), this) + kLineGap +
           wrappedHeight(explanationFont(), width, QString::fromStdString(category_.explanation), this);
}

int SystemDataRowView::heightForWidth(int width) const {
    const Columns c = columns(width);
    // The row is as tall as its tallest column (tile, words or button) plus the padding above and
    // below, rounded up to a whole pixel.
    const double content = std::max({kTile, wordsHeight(c.words.width()), c.button.height()});
    return static_cast<int>(std::ceil(kVertical + content + kVertical));
}

QSize SystemDataRowView::sizeHint() const {
    // The hint assumes a width of 600 and takes the height that width needs.
    return {600, heightForWidth(600)};
}

void SystemDataRowView::resizeEvent(QResizeEvent*) {
    // Only the button is placed here; the tile, words and size are drawn in paintEvent from the
    // same columns.
    button_->setGeometry(columns(width()).button.toRect());
}

void SystemDataRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Palette& palette = Theme::palette(Theme::isDark(this));
    // The remainder row gets a 3% ink wash to set it apart.
    if (isRemainder_) {
        QColor tint = palette.ink;
        tint.setAlphaF(0.03f);
        painter.fillRect(rect(), tint);
    }
    const Columns c = columns(width());
    // The tile style is chosen by the category id.
    IconTile::paint(painter, c.tile, IconTile::systemDataCategory(QString::fromStdString(category_.id)));

    const QString name = QString::fromStdString(category_.name);
    // The name's wrapped height is computed the same way as in wordsHeight, so the explanation
    // starts right below the last line of the name.
    const double nameHeight = wrappedHeight(nameFont(), c.words.width(), name, this);
    painter.setPen(palette.ink);
    painter.setFont(nameFont());
    painter.drawText(QRectF(c.words.left(), c.words.top(), c.words.width(), nameHeight),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, name);
    const QString explanation = QString::fromStdString(category_.explanation);
    painter.setPen(palette.ink2);
    painter.setFont(explanationFont());
    painter.drawText(QRectF(c.words.left(), c.words.top() + nameHeight + kLineGap, c.words.width(),
                            wrappedHeight(explanationFont(), c.words.width(), explanation, this)),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, explanation);

    painter.setPen(palette.ink);
    painter.setFont(sizeFont());
    // The size is right-aligned in its fixed box, next to the button.
    painter.drawText(c.size, Qt::AlignRight | Qt::AlignTop, sizeText());
}

} // namespace quillmere
