/*
 * Draws the disk picker: a centred column of a headline, a wrapped introduction, a
 * sideways-scrolling row of volume tiles and an optional way-back button. The free functions turn
 * a ScannableVolume into what a tile shows, all through volumeFullness. Each VolumeTile paints its
 * own ring, name and free text, and animates the ring's scale between 1 and kHoverScale as hover
 * changes; the picker and the tile both re-check hover after anything that can slide a tile under
 * a still pointer. VolumePickerView computes one Layout in layoutColumn, which layoutTiles uses to
 * place the child widgets and paintEvent uses to draw the texts, so the two always agree.
 * setVolumes reuses existing tiles by volume id and deletes the rest.
 */
#include "app/VolumePickerView.hpp"

#include "app/ScanScreens.hpp"
#include "base/Format.hpp"
#include "scan/VolumeFullness.hpp"
#include "ui/ColorOpacity.hpp"
#include "ui/Motion.hpp"
#include "ui/Painting.hpp"
#include "ui/ScrollBars.hpp"
#include "ui/Symbols.hpp"
#include "ui/Theme.hpp"

#include <QConicalGradient>
#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

// The tile's side padding is 14, but the two lines under the ring may reach into it before
// they are shortened: a free text such as "123.46 GB free of 494.38 GB" is a little wider than
// the padded column.
constexpr qreal kTextMargin = 5;
// Space above the ring and below the free text; it is counted twice in preferredSize.
constexpr qreal kTilePaddingV = 20;
// Gap between the ring and the name inside a tile; members of VolumePickerView see their own
// class's kTileSpacing of 18 instead, which is the gap between tiles.
constexpr qreal kTileSpacing = 14;
constexpr qreal kTileLineSpacing = 4;
constexpr qreal kTileCornerRadius = 14;
// Opacities are applied to palette.ink through withOpacity, so the hover tint and the empty track
// follow the light or dark palette.
constexpr qreal kHoverTint = 0.07;
constexpr qreal kTrackOpacity = 0.1;
constexpr qreal kSymbolSize = 17;
constexpr qreal kSymbolToPercentage = 2;
constexpr int kGrowthMs = 320;
constexpr qreal kHeaderSpacing = 7;
constexpr qreal kColumnSpacing = 26;
constexpr qreal kIntroductionWidth = 380;

QFont nameFont() {
    return Theme::uiFont(13, QFont::DemiBold);
}
QFont freeFont() {
    return Theme::uiFont(11);
}
QFont percentageFont() {
    return Theme::uiFont(12, QFont::DemiBold);
}
QFont headlineFont() {
    return Theme::uiFont(19, QFont::DemiBold);
}
QFont introductionFont() {
    return Theme::uiFont(12.5);
}

// Rounded up so lines stacked one under another start on whole pixels and preferredSize stays the
// same for every tile.
qreal lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

} // namespace

double usedFraction(const ScannableVolume& volume) {
    return volumeFullness(volume).fraction();
}

int usedPercentage(const ScannableVolume& volume) {
    return volumeFullness(volume).percent();
}

// For example, 42 gives "42%".
QString usedPercentageText(const ScannableVolume& volume) {
    return QString::number(usedPercentage(volume)) + QLatin1Char('%');
}

QString freeOfTotalText(const ScannableVolume& volume) {
    const VolumeFullness fullness = volumeFullness(volume);
    return QString::fromStdString(formatByteCount(fullness.freeBytes) + " free of " +
                                  formatByteCount(fullness.capacityBytes));
}

QString driveSymbol(const ScannableVolume& volume) {
    return volume.isRemovable ? QStringLiteral("externaldrive.fill") : QStringLiteral("internaldrive.fill");
}

// Any count other than one, including zero, gets the question.
QString volumePickerHeadline(size_t volumeCount) {
    return volumeCount == 1 ? QStringLiteral("Ready to scan") : QStringLiteral("Which disk?");
}

QString volumePickerIntroduction(size_t volumeCount) {
    return volumeCount == 1
               ? QStringLiteral("Nothing gets read until you start it, and you can stop partway through.")
               : QStringLiteral(
                     "Quillmere will map whichever one you pick. Nothing gets read until you start it.");
}

QString volumePickerWayBack(const std::string& volumeName) {
    return "Back to " + QString::fromStdString(volumeName);
}

// ---- VolumeTile ----

VolumeTile::VolumeTile(ScannableVolume volume, QWidget* parent)
    : QAbstractButton(parent), growth_(new QVariantAnimation(this)) {
    // Goes through setVolume so the text, tooltip and accessible texts are set the same way as on
    // a later refresh.
    setVolume(std::move(volume));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    growth_->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores the scale that paintRing reads and repaints; the animation itself
    // never touches the painter.
    connect(growth_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        ringScale_ = value.toReal();
        update();
    });
    // Tiles are placed with setGeometry by the picker; this sizes a tile used on its own.
    resize(sizeHint());
}

void VolumeTile::setVolume(ScannableVolume volume) {
    volume_ = std::move(volume);
    const QString name = QString::fromStdString(volume_.name);
    setText(name);
    setToolTip("Scan " + name);
    setAccessibleName("Scan " + name);
    // Gives screen readers the same percentage and free text that are painted, since the painted
    // text is not a label widget.
    setAccessibleDescription(usedPercentageText(volume_) + ", " + freeOfTotalText(volume_));
    update();
}

// Height is 20 + 108 + 14 + name line + 4 + free line + 20, which is 166 plus the two font line
// heights; the width is fixed at 168.
QSize VolumeTile::preferredSize() {
    const qreal height = kTilePaddingV + kRingSide + kTileSpacing + lineHeight(nameFont()) +
                         kTileLineSpacing + lineHeight(freeFont()) + kTilePaddingV;
    return {int(kWidth), int(std::ceil(height))};
}

QRectF VolumeTile::ringRect() const {
    // Centred horizontally and 20 below the top; at width 168 this gives x = 30.
    return QRectF((width() - kRingSide) / 2, kTilePaddingV, kRingSide, kRingSide);
}

void VolumeTile::setHovering(bool hovering) {
    // Return early because syncHoverWithPointer calls this on every move, show and scroll, and
    // restarting the animation each time would stall the growth.
    if (hovering == isHovering_) return;
    isHovering_ = hovering;
    const qreal target = hovering ? kHoverScale : 1.0;
    growth_->stop();
    // When motionDuration gives 0 the scale jumps to its target with no animation.
    const int duration = motionDuration(kGrowthMs);
    if (duration == 0) {
        ringScale_ = target;
    } else {
        growth_->setDuration(duration);
        // Starts from the current scale, not from 1, so leaving halfway through the growth shrinks
        // back from where the ring is.
        growth_->setStartValue(ringScale_);
        growth_->setEndValue(target);
        growth_->start();
    }
    update();
}

void VolumeTile::syncHoverWithPointer() {
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    // visibleRegion excludes the parts clipped by the scroll area's viewport, so a pointer over
    // the hidden part of a half-scrolled tile does not count as hovering.
    setHovering(isVisible() && rect().contains(pointer) && visibleRegion().contains(pointer));
}

void VolumeTile::moveEvent(QMoveEvent* event) {
    QAbstractButton::moveEvent(event);
    syncHoverWithPointer();
}

void VolumeTile::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    syncHoverWithPointer();
}

void VolumeTile::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // A hidden tile gets no leave event, so it drops its hover here; otherwise it would show up
    // grown the next time.
    setHovering(false);
}

void VolumeTile::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void VolumeTile::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void VolumeTile::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats are ignored so that holding Return selects once; Space falls through to
    // QAbstractButton's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VolumeTile::focusInEvent(QFocusEvent* event) {
    // A tile takes the focus only from the keyboard or as the picker's first control, and
    // Return then acts on it: its ring shows whichever way the focus came.
    if (event->reason() != Qt::MouseFocusReason) window()->setAttribute(Qt::WA_KeyboardFocusChange);
    QAbstractButton::focusInEvent(event);
    // The picker connects this to ensureWidgetVisible, which scrolls a tile reached with Tab into
    // view.
    emit focused();
}

void VolumeTile::changeEvent(QEvent* event) {
    // Colours are looked up from Theme at paint time, so a palette change only needs a repaint.
    if (event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

void VolumeTile::paintRing(QPainter& painter) const {
    const bool dark = Theme::isDark(this);
    const Theme::Palette& palette = Theme::palette(dark);
    const QColor accent = Theme::accent(dark);
    const QRectF frame = ringRect();
    const QPointF centre = frame.center();
    // Scaling about the centre (translate, scale, translate back) grows the ring in place; the
    // symbol and percentage inside are scaled with it until restore.
    painter.save();
    painter.translate(centre);
    painter.scale(ringScale_, ringScale_);
    painter.translate(-centre);

    // The stroke stays inside the ring's square.
    const qreal inset = kRingLineWidth / 2;
    const QRectF circle = frame.adjusted(inset, inset, -inset, -inset);
    painter.setBrush(Qt::NoBrush);
    // The full track is drawn first, and the used arc is drawn over it.
    painter.setPen(QPen(withOpacity(palette.ink, kTrackOpacity), kRingLineWidth));
    painter.drawEllipse(circle);

    const double fraction = usedFraction(volume_);
    // At 0 nothing is drawn over the track, because an empty arc with round caps would still leave
    // a dot.
    if (fraction > 0) {
        // From the top, clockwise; the colours are symmetric about the half-way stop, so the
        // counter-clockwise sweep of the conical gradient paints the same arc.
        QConicalGradient sweep(centre, 90);
        sweep.setColorAt(0, accent);
        sweep.setColorAt(0.5, withOpacity(accent, 0.65));
        sweep.setColorAt(1, accent);
        QPainterPath arc;
        arc.arcMoveTo(circle, 90);
        arc.arcTo(circle, 90, -fraction * 360);
        painter.setPen(QPen(QBrush(sweep), kRingLineWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(arc);
    }

    const qreal symbol = Symbols::boxSide(kSymbolSize);
    const QFont percentage = percentageFont();
    const qreal textHeight = lineHeight(percentage);
    // The symbol, a 2-pixel gap and the percentage line are stacked and centred vertically as one
    // block on the ring's centre.
    const qreal stack = symbol + kSymbolToPercentage + textHeight;
    const qreal top = centre.y() - stack / 2;
    Symbols::draw(painter, QRectF(centre.x() - symbol / 2, top, symbol, symbol), driveSymbol(volume_), accent,
                  kSymbolSize);
    painter.setFont(percentage);
    painter.setPen(palette.ink2);
    painter.drawText(QRectF(frame.left(), top + symbol + kSymbolToPercentage, frame.width(), textHeight),
                     Qt::AlignCenter, usedPercentageText(volume_));
    painter.restore();
}

void VolumeTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = Theme::isDark(this);
    const Theme::Palette& palette = Theme::palette(dark);
    const QRectF tile(rect());
    if (isHovering_)
        painter.fillPath(painting::continuousRoundedRect(tile, kTileCornerRadius),
                         withOpacity(palette.ink, kHoverTint));
    // A pressed tile dims the ring and both texts; opacity is reset before the focus ring, so the
    // focus ring is never dimmed.
    if (isDown()) painter.setOpacity(0.7);

    paintRing(painter);

    // With a 168-wide tile this is 158, and both lines are elided on the right to that width.
    const qreal textWidth = tile.width() - 2 * kTextMargin;
    const QFont name = nameFont();
    const QFont free = freeFont();
    qreal y = ringRect().bottom() + kTileSpacing;
    painter.setFont(name);
    painter.setPen(palette.ink);
    painter.drawText(QRectF(kTextMargin, y, textWidth, lineHeight(name)), Qt::AlignHCenter | Qt::AlignVCenter,
                     QFontMetricsF(name).elidedText(text(), Qt::ElideRight, textWidth));
    y += lineHeight(name) + kTileLineSpacing;
    painter.setFont(free);
    painter.setPen(palette.ink2);
    painter.drawText(QRectF(kTextMargin, y, textWidth, lineHeight(free)), Qt::AlignHCenter | Qt::AlignVCenter,
                     QFontMetricsF(free).elidedText(freeOfTotalText(volume_), Qt::ElideRight, textWidth));

    painter.setOpacity(1);
    // The focus ring is drawn on top of the hover tint, along the same rounded outline.
    if (showsFocusRing()) {
        const qreal ringWidth = 1.5;
        painter.setPen(QPen(withOpacity(Theme::accent(dark), 0.85), ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(painting::strokeBorderPath(tile, kTileCornerRadius, ringWidth));
    }
}

bool VolumeTile::showsFocusRing() const {
    return painting::showsFocusRing(this);
}

// ---- VolumePickerView ----

VolumePickerView::VolumePickerView(QWidget* parent)
    : QWidget(parent), row_(new QScrollArea(this)), rowContent_(new QWidget),
      back_(new CapsuleButton(QString(), "chevron.left", false, this)) {
    // Hidden until setWayBack gives it a name; layoutColumn checks isHidden to decide whether to
    // reserve space for it.
    back_->hide();
    back_->setToolTip(QStringLiteral("Keep the disk you were looking at"));
    connect(back_, &QAbstractButton::clicked, this, &VolumePickerView::backRequested);
    row_->setFrameShape(QFrame::NoFrame);
    row_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row never takes focus itself, so Tab moves straight between the tiles.
    row_->setFocusPolicy(Qt::NoFocus);
    // The content keeps the size that layoutTiles gives it, so the row can be wider than the
    // viewport and scroll.
    row_->setWidgetResizable(false);
    // The backdrop shows through the row.
    row_->setAutoFillBackground(false);
    row_->viewport()->setAutoFillBackground(false);
    row_->setWidget(rowContent_);
    applySlimHorizontalScrollBar(row_);
    // Scrolling moves rowContent_, not the tiles inside it, so the tiles get no move event; hover
    // is re-checked here instead.
    connect(row_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        for (VolumeTile* tile : std::as_const(tiles_))
            tile->syncHoverWithPointer();
    });
    rowContent_->setAutoFillBackground(false); // after setWidget, which turns it on
}

void VolumePickerView::setVolumes(std::vector<ScannableVolume> volumes) {
    // Tiles are matched to volumes by mount point, so a tile that stays keeps its hover state
    // and focus when the list is read again.
    QList<VolumeTile*> kept;
    for (const ScannableVolume& volume : volumes) {
        // Setting a matched entry to nullptr keeps it from matching again, so two volumes with the
        // same id get two tiles.
        const auto found = std::ranges::find_if(
            tiles_, [&](const VolumeTile* tile) { return tile && tile->volume().id() == volume.id(); });
        if (found != tiles_.end()) {
            (*found)->setVolume(volume);
            kept << *found;
            *found = nullptr;
            continue;
        }
        // Tiles are made children of rowContent_ so they scroll with it; show() is needed because
        // a child added to a widget that is already visible stays hidden.
        auto* tile = new VolumeTile(volume, rowContent_);
        // Emits the tile's current volume, which setVolume may have changed since the tile was
        // connected.
        connect(tile, &QAbstractButton::clicked, this, [this, tile] { emit volumeSelected(tile->volume()); });
        // A tile reached with the keyboard scrolls into view.
        connect(tile, &VolumeTile::focused, this, [this, tile] { row_->ensureWidgetVisible(tile, 0, 0); });
        tile->show();
        kept << tile;
    }
    // Whatever was not matched is still in tiles_; the entries set to nullptr are deleted as a
    // no-op.
    for (VolumeTile* stale : std::as_const(tiles_))
        delete stale;
    tiles_ = kept;
    // volumes_ and tiles_ end up the same length and in the same order, which layoutColumn and
    // layoutTiles rely on.
    volumes_ = std::move(volumes);
    // Keyboard order follows the row.
    for (int i = 1; i < tiles_.size(); ++i)
        setTabOrder(tiles_[i - 1], tiles_[i]);
    layoutTiles();
    updateGeometry();
    update();
}

void VolumePickerView::setWayBack(const std::optional<std::string>& volumeName) {
    const QString title = volumeName ? volumePickerWayBack(*volumeName) : QString();
    // Nothing to do when the text is the same and the button's visibility already matches it: an
    // empty title means hidden.
    if (title == back_->text() && back_->isVisibleTo(this) == !title.isEmpty()) return;
    back_->setText(title);
    back_->setVisible(!title.isEmpty());
    // After the last tile in keyboard order.
    if (!tiles_.isEmpty()) setTabOrder(tiles_.last(), back_);
    // The back button adds kColumnSpacing plus its own height to the column, so the column is
    // centred again.
    layoutTiles();
    update();
}

QAbstractButton* VolumePickerView::backButton() const {
    return back_;
}

// With the 760-wide size hint the area is 700 wide; three tiles need 3*168 + 2*18 = 540 and show
// in full, while five need 912, so the row is cut to 700 and scrolls, and its height grows by the
// scroll bar's height.
VolumePickerView::Layout VolumePickerView::layoutColumn() const {
    Layout column;
    const QRectF area = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QSize tile = VolumeTile::preferredSize();
    const int count = int(volumes_.size());
    const int rowWidth = count == 0 ? 0 : int(count * tile.width() + (count - 1) * kTileSpacing);
    const int shownWidth = std::min(rowWidth, std::max(0, int(area.width())));
    const bool scrolls = rowWidth > shownWidth;
    const int rowHeight =
        count == 0 ? 0 : tile.height() + (scrolls ? row_->horizontalScrollBar()->sizeHint().height() : 0);

    const qreal headline = lineHeight(headlineFont());
    const qreal introductionWidth = std::min(kIntroductionWidth, area.width());
    const QRectF introduction =
        QFontMetricsF(introductionFont())
            .boundingRect(QRectF(0, 0, introductionWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                          volumePickerIntroduction(volumes_.size()));
    const qreal header = headline + kHeaderSpacing + std::ceil(introduction.height());
    const bool hasWayBack = !back_->isHidden();
    const QSize back = back_->sizeHint();
    const qreal total = header + (count == 0 ? 0 : kColumnSpacing + rowHeight) +
                        (hasWayBack ? kColumnSpacing + back.height() : 0);
    // The column is centred vertically; when it is taller than the area it starts at the top
    // instead of going above it.
    qreal y = std::round(area.top() + std::max(0.0, (area.height() - total) / 2));

    column.headline = QRectF(area.left(), y, area.width(), headline);
    y += headline + kHeaderSpacing;
    column.introduction = QRectF(area.center().x() - introductionWidth / 2, y, introductionWidth,
                                 std::ceil(introduction.height()));
    y += std::ceil(introduction.height()) + kColumnSpacing;
    // Centred horizontally on the area, whether the row shows in full or scrolls.
    column.row = QRect(int(std::round(area.center().x() - shownWidth / 2.0)), int(y), shownWidth, rowHeight);
    column.rowContent = QSize(rowWidth, tile.height());
    if (hasWayBack) {
        // Without tiles the back button comes right after the introduction, whose spacing is
        // already added to y.
        y += (count == 0 ? 0 : rowHeight + kColumnSpacing);
        // Left as an empty QRect when there is no way back, and layoutTiles applies it as it is.
        column.back = QRect(QPoint(int(std::round(area.center().x() - back.width() / 2.0)), int(y)), back);
    }
    return column;
}

void VolumePickerView::layoutTiles() {
    const Layout column = layoutColumn();
    row_->setGeometry(column.row);
    // Only the content is sized to the full row width; row_ gets the shown width, which is what
    // makes it scroll.
    rowContent_->resize(column.rowContent);
    back_->setGeometry(column.back);
    const QSize tile = VolumeTile::preferredSize();
    for (int i = 0; i < tiles_.size(); ++i) {
        // Tiles sit 168 + 18 apart, at x = 0, 186, 372 and so on.
        tiles_[i]->setGeometry(QRect(QPoint(int(std::round(i * (tile.width() + kTileSpacing))), 0), tile));
        tiles_[i]->syncHoverWithPointer();
    }
}

void VolumePickerView::changeEvent(QEvent* event) {
    // The row's scroll bar is styled again each time the palette changes.
    if (event->type() == QEvent::PaletteChange) applySlimHorizontalScrollBar(row_);
    QWidget::changeEvent(event);
}

QSize VolumePickerView::sizeHint() const {
    return {760, 480};
}

void VolumePickerView::resizeEvent(QResizeEvent*) {
    // Only the child widgets are placed here; paintEvent computes the layout again for the texts.
    layoutTiles();
}

void VolumePickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Theme::Palette& palette = Theme::palette(this);
    const Layout column = layoutColumn();
    painter.setFont(headlineFont());
    painter.setPen(palette.ink);
    painter.drawText(column.headline, Qt::AlignHCenter | Qt::AlignVCenter,
                     volumePickerHeadline(volumes_.size()));
    painter.setFont(introductionFont());
    painter.setPen(palette.ink2);
    painter.drawText(column.introduction, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     volumePickerIntroduction(volumes_.size()));
}

} // namespace quillmere
