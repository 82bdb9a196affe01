/*
 * A box holding a vertical list of widgets inside a scroll area that never scrolls sideways. It
 * grows with its content up to kMaxHeight and scrolls its content beyond that. The scroll area
 * sits kBorder inside the box's edge, and paintEvent draws what shows around and behind it: a
 * tinted rounded fill for the warning look, or a filled rounded rectangle with a one-pixel line
 * for the others.
 */
#include "reclaim/view/ScrollingBox.hpp"

#include "ui/Painting.hpp"
#include "ui/ScrollBars.hpp"
#include "ui/Theme.hpp"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere {

namespace {
constexpr int kBorder = 1;
} // namespace

ScrollingBox::ScrollingBox(Look look, int spacing, QWidget* parent)
    : QWidget(parent), look_(look), scroll_(new QScrollArea(this)), content_(new QWidget), layout_(nullptr) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    layout_ = new QVBoxLayout(content_);
    layout_->setSpacing(spacing);
    // List rows run to the border; the warning and note looks get a 10-pixel inset.
    const int inset = look == Look::list ? 0 : 10;
    layout_->setContentsMargins(inset, inset, inset, inset);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A resizable widget keeps the content at the viewport's width, so its labels wrap to the box.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content_);
    // Neither layer fills its background, so the box painted in paintEvent shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    applySlimScrollBar(scroll_);
}

void ScrollingBox::addWidget(QWidget* widget) {
    layout_->addWidget(widget);
    updateGeometry();
}

int ScrollingBox::contentHeight(int width) const {
    // Content is measured at the width less the border on both sides, never below 1: a 420-pixel
    // box measures its content at 418.
    return layout_->heightForWidth(std::max(width - 2 * kBorder, 1));
}

int ScrollingBox::heightForWidth(int width) const {
    // The content height is capped at kMaxHeight less both borders, and the borders are added
    // back. Content of 100 pixels gives 102, and no height exceeds kMaxHeight.
    return std::min(contentHeight(width), kMaxHeight - 2 * kBorder) + 2 * kBorder;
}

QSize ScrollingBox::sizeHint() const {
    return {420, heightForWidth(420)};
}

void ScrollingBox::resizeEvent(QResizeEvent*) {
    // Insetting the scroll area by kBorder leaves the painted border uncovered.
    scroll_->setGeometry(rect().adjusted(kBorder, kBorder, -kBorder, -kBorder));
}

void ScrollingBox::changeEvent(QEvent* event) {
    // The scroll bar is styled again on a palette change so its colours follow the new palette.
    if (event->type() == QEvent::PaletteChange) applySlimScrollBar(scroll_);
    QWidget::changeEvent(event);
}

void ScrollingBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Palette& palette = Theme::palette(this);
    const QRectF box(rect());
    if (look_ == Look::warning) {
        QColor tint = Theme::warning(this);
        // The warning fill uses a tenth of the warning colour's alpha and draws no border line.
        tint.setAlphaF(0.1 * tint.alphaF());
        painter.fillPath(painting::continuousRoundedRect(box, 8), tint);
        return;
    }
    painter.fillPath(painting::continuousRoundedRect(box, 8), palette.bg1);
    painter.setPen(QPen(palette.line, 1));
    painter.drawPath(painting::strokeBorderPath(box, 8, 1));
}

} // namespace quillmere
