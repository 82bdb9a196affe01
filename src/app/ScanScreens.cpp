/*
 * Paints the scan screens by hand: a start screen with an accent badge, a title, a sentence and a
 * capsule button that starts the scan, and a scanning screen with an animated illustration, two
 * text lines and a progress bar that holds a stop button. Each view works out its column from the
 * same font metrics in both its layout and its paint code, so the child buttons land where the
 * painted text leaves room. The scanning view runs a 16 ms timer only while visible and motion is
 * allowed, and repaints only the illustration square per tick and only the text lines per new
 * figures. Its bar appears once figures arrive or once a single-shot delay fires, fading through a
 * QVariantAnimation that drives a FadeEffect.
 */
#include "app/ScanScreens.hpp"

#include "app/ScanScreenText.hpp"
#include "ui/ColorOpacity.hpp"
#include "ui/DesktopSettings.hpp"
#include "ui/FadeEffect.hpp"
#include "ui/Motion.hpp"
#include "ui/Painting.hpp"
#include "ui/Symbols.hpp"
#include "ui/Theme.hpp"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace quillmere {
namespace {

// Brings an angle in degrees into [0, 360) and returns it as a fraction of a turn.
double hueFraction(double degrees) {
    // The inner fmod can leave a negative remainder, so 360 is added and the outer fmod folds the
    // result back below 360: -32 gives -32, then 328, then 328, about 0.911 of a turn; 40 gives
    // 400, then 40.
    return std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 360.0;
}

// All four components are fractions from 0 to 1, as QColor::fromHsvF takes them; opacity defaults
// to fully opaque.
QColor hsb(double hue, double saturation, double brightness, double opacity = 1) {
    return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(saturation),
                            static_cast<float>(brightness), static_cast<float>(opacity));
}

// A repeating ease-in-out pulse between 0 and 1 (auto-reversing), as a looping animation would run.
double pulse(double seconds, double period, double delay) {
    // Before the delay has passed the pulse stays at 0, which staggers petals that share one
    // period.
    const double t = seconds - delay;
    if (t <= 0) return 0;
    // Phases past 1 are mirrored, so the value rises over one period and falls over the next:
    // period 1.2 and t 1.8 give phase 1.5, folded to 0.5, and a level of 0.5.
    double phase = std::fmod(t, 2 * period) / period; // 0..2
    if (phase > 1) phase = 2 - phase;
    // The half cosine starts and ends flat, giving the ease in and out.
    return 0.5 - 0.5 * std::cos(phase * std::numbers::pi);
}

} // namespace

void paintAccentBadge(QPainter& painter, const QRectF& badge, const QString& symbolName, double symbolSize,
                      double shadowRadius, const QColor& accent) {
    // Saving and restoring keeps the pen, brush and symbol drawing from leaking into the caller's
    // painter.
    painter.save();
    painter.setPen(Qt::NoPen);
    // Each ring adds 0.05 opacity, so the middle gathers all six layers (0.3) while the edge gets
    // only the widest; with shadowRadius 18 the rings spread from 1 to 6 points beyond the badge.
    for (int i = 6; i >= 1; --i) { // the shadow, in rings that blur its edge
        const double spread = shadowRadius * i / 6 / 3;
        painter.setBrush(withOpacity(accent, 0.3 / 6));
        painter.drawEllipse(badge.translated(0, 6).adjusted(-spread, -spread, spread, spread));
    }
    QLinearGradient fill(badge.topLeft(), badge.bottomRight());
    fill.setColorAt(0, accent);
    fill.setColorAt(1, withOpacity(accent, 0.6));
    painter.setBrush(fill);
    painter.drawEllipse(badge);
    // The symbol is drawn last so it sits on top of the gradient fill.
    Symbols::draw(painter, badge, symbolName, Qt::white, symbolSize);
    painter.restore();
}

// ---- CapsuleButton ----

CapsuleButton::CapsuleButton(const QString& title, const QString& symbolName, bool prominent, QWidget* parent)
    : QAbstractButton(parent), symbolName_(symbolName), prominent_(prominent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// The font here must match the one in paintEvent, or the painted text would not fit the hinted
// width.
QSize CapsuleButton::sizeHint() const {
    const QFont font = Theme::uiFont(prominent_ ? 13 : 12, prominent_ ? QFont::DemiBold : QFont::Medium);
    const QFontMetrics metrics(font);
    // The symbol takes the text's line height plus the 6-point gap that paintEvent leaves after
    // it.
    const int symbol = symbolName_.isEmpty() ? 0 : metrics.height() + 6;
    const int padding = prominent_ ? 10 + 16 : 6 + 12;
    // Padding is per side, so a prominent button adds 52 points and a plain one 36; heights are
    // fixed at 34 and 26.
    return {metrics.horizontalAdvance(text()) + symbol + 2 * padding, prominent_ ? 34 : 26};
}

void CapsuleButton::enterEvent(QEnterEvent* event) {
    // The fill depends on hovered_, so the button repaints on entering and leaving.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CapsuleButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Palette& palette = Theme::palette(Theme::isDark(this));
    // The one-point inset keeps the outline's stroke inside the widget, and a radius of half the
    // height rounds both ends into a capsule.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = area.height() / 2;
    const QColor accent = Theme::accent(Theme::isDark(this));
    QColor fill;
    QColor ink;
    if (prominent_) {
        // Pressed is darker than hovered, hovered lighter than rest.
        fill = isDown() ? accent.darker(115) : (hovered_ ? accent.lighter(106) : accent);
        ink = Qt::white;
    } else {
        // Translucent white on dark and translucent black on light, both more opaque when hovered
        // and more again when pressed.
        fill = Theme::isDark(this) ? QColor(255, 255, 255, isDown() ? 40 : (hovered_ ? 30 : 20))
                                   : QColor(0, 0, 0, isDown() ? 30 : (hovered_ ? 20 : 12));
        ink = palette.ink;
    }
    painter.setPen(prominent_ ? Qt::NoPen : QPen(palette.line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
    // The focus ring shows for keyboard focus only, as the platform draws it.
    if (painting::showsFocusRing(this)) {
        QPen ring(withOpacity(accent, 0.8), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The ring is grown half a point each way so it lies over the outline.
        painter.drawRoundedRect(area.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
    const QFont font = Theme::uiFont(prominent_ ? 13 : 12, prominent_ ? QFont::DemiBold : QFont::Medium);
    const QFontMetrics metrics(font);
    const double symbolSide = symbolName_.isEmpty() ? 0 : metrics.height();
    const double gap = symbolName_.isEmpty() ? 0 : 6;
    const double contentWidth = symbolSide + gap + metrics.horizontalAdvance(text());
    // Symbol, gap and text are centred together by starting half their total width left of the
    // middle.
    double x = area.center().x() - contentWidth / 2;
    if (!symbolName_.isEmpty()) {
        Symbols::draw(painter, QRectF(x, area.center().y() - symbolSide / 2, symbolSide, symbolSide),
                      symbolName_, ink);
        x += symbolSide + gap;
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, area.top(), contentWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

// ---- ReadyToScanView ----

namespace {

// Both constants are shared by layoutChildren and paintEvent, which must agree on the column.
constexpr double kBadgeSide = 72;
constexpr double kTextWidth = 340;

QRectF wrappedTextRect(const QFont& font, const QString& text, double width) {
    // The 1000-point height only gives the wrapping room; the returned rectangle carries the
    // height the wrapped sentence needs at this width.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                            text);
}

} // namespace

ReadyToScanView::ReadyToScanView(QWidget* parent)
    : QWidget(parent), button_(new CapsuleButton("Scan", "magnifyingglass", true, this)) {
    connect(button_, &QAbstractButton::clicked, this, &ReadyToScanView::startRequested);
}

void ReadyToScanView::setVolumeName(const QString& name) {
    volumeName_ = name;
    // The name changes the button's hinted width, so the layout is redone.
    button_->setText("Scan " + name);
    layoutChildren();
    update();
}

void ReadyToScanView::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

// The column: badge, 22, title + 6 + sentence, 22, button; centred as a whole.
void ReadyToScanView::layoutChildren() {
    const QFont title = Theme::uiFont(17, QFont::DemiBold);
    const QFont body = Theme::uiFont(12, QFont::Normal);
    // This height is computed the same way in paintEvent; if the two drift apart the button
    // overlaps or leaves a gap under the sentence.
    const double textHeight =
        QFontMetricsF(title).height() + 6 +
        wrappedTextRect(body, QString::fromStdString(readyToScanSentence(volumeName_.toStdString())),
                        kTextWidth)
            .height();
    const QSize buttonSize = button_->sizeHint();
    // With the 72-point badge and two 22-point gaps the column is 116 points plus the text and the
    // button; top goes negative when the widget is shorter than that.
    const double total = kBadgeSide + 22 + textHeight + 22 + buttonSize.height();
    const double top = (height() - total) / 2;
    // The button is centred across and placed under the second gap, below the text.
    button_->setGeometry(QRect(QPoint(static_cast<int>((width() - buttonSize.width()) / 2),
                                      static_cast<int>(top + kBadgeSide + 22 + textHeight + 22)),
                               buttonSize));
}

void ReadyToScanView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Palette& palette = Theme::palette(Theme::isDark(this));
    const QColor accent = Theme::accent(Theme::isDark(this));
    const QFont title = Theme::uiFont(17, QFont::DemiBold);
    const QFont body = Theme::uiFont(12, QFont::Normal);
    const QString sentence = QString::fromStdString(readyToScanSentence(volumeName_.toStdString()));
    const QRectF sentenceBox = wrappedTextRect(body, sentence, kTextWidth);
    const double textHeight = QFontMetricsF(title).height() + 6 + sentenceBox.height();
    const double total = kBadgeSide + 22 + textHeight + 22 + button_->sizeHint().height();
    const double top = (height() - total) / 2;
    const double centreX = width() / 2.0;

    const QRectF badge(centreX - kBadgeSide / 2, top, kBadgeSide, kBadgeSide);
    // A 28-point symbol and an 18-point shadow radius on the 72-point badge.
    paintAccentBadge(painter, badge, "externaldrive.fill", 28, 18, accent);

    double y = badge.bottom() + 22;
    painter.setFont(title);
    painter.setPen(palette.ink);
    const double titleHeight = QFontMetricsF(title).height();
    painter.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     "Nothing read yet");
    y += titleHeight + 6;
    painter.setFont(body);
    painter.setPen(palette.ink2);
    // The sentence wraps inside a 340-point box centred under the title, the same width used to
    // measure it.
    painter.drawText(QRectF(centreX - kTextWidth / 2, y, kTextWidth, sentenceBox.height()),
                     Qt::AlignHCenter | Qt::TextWordWrap, sentence);
}

// ---- ScanProgressBar ----

ScanProgressBar::ScanProgressBar(QWidget* parent)
    : QWidget(parent), stop_(new CapsuleButton("Stop scan", "stop.fill", false, this)) {
    stop_->setToolTip("Stop scanning and keep what's been found so far");
    connect(stop_, &QAbstractButton::clicked, this, &ScanProgressBar::stopRequested);
}

void ScanProgressBar::setFigures(int64_t bytesScanned, int64_t totalCapacityBytes) {
    bytesScanned_ = bytesScanned;
    totalCapacityBytes_ = totalCapacityBytes;
    update();
}

void ScanProgressBar::setShowsFigures(bool shows) {
    // Skipping an unchanged value avoids a repaint on every call from the scanning view.
    if (shows == showsFigures_) return;
    showsFigures_ = shows;
    update();
}

QAbstractButton* ScanProgressBar::stopButton() const {
    return stop_;
}

void ScanProgressBar::resizeEvent(QResizeEvent*) {
    const QSize button = stop_->sizeHint();
    const int textHeight = QFontMetrics(Theme::uiFont(11, QFont::Normal)).height();
    // The button sits below the 5-point track, a 9-point gap, one line of percent text and another
    // 9-point gap, so it stays put whether or not the figures are drawn.
    stop_->setGeometry((width() - button.width()) / 2, 5 + 9 + textHeight + 9, button.width(),
                       button.height());
}

void ScanProgressBar::paintEvent(QPaintEvent*) {
    // Without figures nothing is painted and only the child stop button shows.
    if (!showsFigures_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Palette& palette = Theme::palette(Theme::isDark(this));
    const QColor accent = Theme::accent(Theme::isDark(this));
    const QRectF track(0, 0, width(), 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(palette.ink, 0.08));
    painter.drawRoundedRect(track, 2.5, 2.5);
    // The filled part is this fraction of the width; at zero or below nothing is drawn over the
    // track.
    const double fraction = scanProgressFraction(bytesScanned_, totalCapacityBytes_);
    if (fraction > 0) {
        const QRectF filled(0, 0, fraction * width(), 5);
        QLinearGradient gradient(filled.topLeft(), filled.topRight());
        gradient.setColorAt(0, accent);
        gradient.setColorAt(1, withOpacity(accent, 0.75));
        painter.setBrush(gradient);
        painter.drawRoundedRect(filled, 2.5, 2.5);
    }
    const QFont font = Theme::uiFont(11, QFont::Normal);
    painter.setFont(font);
    painter.setPen(palette.ink2);
    // The percent line starts at 5 + 9, the offsets resizeEvent reserves above the button.
    painter.drawText(QRectF(0, 5 + 9, width(), QFontMetricsF(font).height()),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(scanProgressPercentText(bytesScanned_, totalCapacityBytes_)));
}

// ---- ScanningIllustrationView ----

namespace {
constexpr double kIllustrationSide = 220;
constexpr double kBarWidth = 360;
} // namespace

ScanningIllustrationView::ScanningIllustrationView(QWidget* parent)
    : QWidget(parent), bar_(new ScanProgressBar(this)), barFade_(new QVariantAnimation(this)),
      stopOffer_(new QTimer(this)) {
    // The bar stays hidden until offersStop() turns true.
    bar_->hide();
    stopOffer_->setSingleShot(true);
    stopOffer_->setInterval(kStopOfferDelay);
    connect(stopOffer_, &QTimer::timeout, this, [this] {
        // If figures came first, setProgress already showed the bar with them, so the timeout
        // changes nothing.
        if (progress_) return;
        stopOffered_ = true;
        showBar(true);
    });
    connect(bar_, &ScanProgressBar::stopRequested, this, &ScanningIllustrationView::stopRequested);
    connect(&platform::DesktopSettings::shared(), &platform::DesktopSettings::reducedMotionChanged, this,
            &ScanningIllustrationView::followReducedMotion);
    barFade_->setEasingCurve(QEasingCurve::InOutQuad);
    // The effect starts fully transparent, so the first showBar fades the bar in from nothing.
    auto* fade = new FadeEffect(bar_);
    fade->setOpacity(0);
    bar_->setGraphicsEffect(fade);
    connect(barFade_, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant& value) {
        // barOpacity_ follows the animated value, so a fade started midway begins from where the
        // last one stopped.
        barOpacity_ = value.toDouble();
        fade->setOpacity(barOpacity_);
    });
}

void ScanningIllustrationView::setVolume(const QString& name, int64_t totalCapacityBytes) {
    volumeName_ = name;
    totalCapacityBytes_ = totalCapacityBytes;
    // Without progress the bar has no figures to redo; the capacity is kept for the next update.
    if (progress_) bar_->setFigures(progress_->bytesScanned, totalCapacityBytes_);
    update();
}

void ScanningIllustrationView::setProgress(const std::optional<ScanProgress>& progress) {
    // The old offer state is taken before the update so a change of it can be detected.
    const bool barWasShown = offersStop();
    progress_ = progress;
    if (progress) bar_->setFigures(progress->bytesScanned, totalCapacityBytes_);
    bar_->setShowsFigures(progress.has_value());
    // New figures change the status line and the bar, which repaints itself; nothing else on
    // the screen needs drawing again several times a second through a scan.
    if (barWasShown == offersStop()) {
        update(textBounds());
        return;
    }
    // A change of offer changes the column height, moving the illustration and texts, so the bar
    // is relaid out and the whole view repainted.
    showBar(offersStop());
}

void ScanningIllustrationView::awaitFigures() {
    const bool barWasShown = offersStop();
    // If progress_ still holds figures, offersStop() stays true and nothing moves; only a
    // figureless offer is withdrawn until the timer fires again.
    stopOffered_ = false;
    stopOffer_->start();
    if (barWasShown != offersStop()) showBar(offersStop());
}

void ScanningIllustrationView::setStopOfferDelay(std::chrono::milliseconds delay) {
    stopOffer_->setInterval(delay);
}

bool ScanningIllustrationView::offersStop() const {
    return progress_.has_value() || stopOffered_;
}

void ScanningIllustrationView::showBar(bool shown) {
    // A bar shown by the delay alone draws just the stop button.
    bar_->setShowsFigures(progress_.has_value());
    bar_->setVisible(shown);
    // Stopping the running fade lets the new one start from the current opacity.
    barFade_->stop();
    barFade_->setDuration(motionDuration(320));
    barFade_->setStartValue(barOpacity_);
    barFade_->setEndValue(shown ? 1.0 : 0.0);
    // A zero duration sets the opacity directly instead of starting the animation.
    if (barFade_->duration() == 0) {
        barOpacity_ = shown ? 1.0 : 0.0;
        static_cast<FadeEffect*>(bar_->graphicsEffect())->setOpacity(barOpacity_);
    } else {
        barFade_->start();
    }
    // Showing or hiding the bar changes the column height, so the bar's own place is recomputed.
    layoutChildren();
    update();
}

void ScanningIllustrationView::setAnimationClock(std::optional<double> fixedSeconds) {
    // A fixed clock takes precedence over wall time in paintEvent.
    fixedSeconds_ = fixedSeconds;
    update();
}

void ScanningIllustrationView::showEvent(QShowEvent*) {
    isAnimating_ = true;
    // The clock restarts at each show, so the animation begins again from zero seconds.
    startedAtMs_ = QDateTime::currentMSecsSinceEpoch();
    followReducedMotion();
}

// The illustration moves while shown, unless the desktop asks for reduced motion; it follows
// a change of that setting at once.
void ScanningIllustrationView::followReducedMotion() {
    const bool moves = isVisible() && !prefersReducedMotion();
    // 16 ms gives roughly sixty frames a second; a running timer is never started twice.
    if (moves && timerId_ == 0) timerId_ = startTimer(16);
    if (!moves && timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    update();
}

void ScanningIllustrationView::hideEvent(QHideEvent*) {
    // Hiding stops the frames; showEvent restarts them through followReducedMotion.
    if (timerId_ != 0) killTimer(timerId_);
    timerId_ = 0;
}

// Only the illustration moves between frames: the backdrop, texts and bar under the rest are
// repainted when their figures change, not sixty times a second (at 2x that was most of a frame).
void ScanningIllustrationView::timerEvent(QTimerEvent*) {
    update(illustrationBounds());
}

void ScanningIllustrationView::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

namespace {
double columnHeight(bool withBar) {
    const double text = QFontMetricsF(Theme::uiFont(15, QFont::DemiBold)).height() + 6 +
                        QFontMetricsF(Theme::uiFont(12, QFont::Normal)).height();
    // The illustration's 220 points, a 28-point gap, title, 6 points and status, plus 28 and the
    // 72-point bar when the stop is offered.
    return kIllustrationSide + 28 + text + (withBar ? 28 + 72 : 0);
}
} // namespace

void ScanningIllustrationView::layoutChildren() {
    // The bar goes 28 points below the status line, 360 points wide and centred, 72 tall as
    // ScanProgressBar hints.
    bar_->setGeometry(static_cast<int>((width() - kBarWidth) / 2),
                      static_cast<int>(textLines().status.bottom() + 28), static_cast<int>(kBarWidth), 72);
}

QPointF ScanningIllustrationView::illustrationCentre() const {
    // The top follows offersStop(), so the illustration moves up when the bar joins the column.
    const double top = (height() - columnHeight(offersStop())) / 2;
    return {width() / 2.0, top + kIllustrationSide / 2};
}

ScanningIllustrationView::TextLines ScanningIllustrationView::textLines() const {
    const double top = (height() - columnHeight(offersStop())) / 2;
    const double y = top + kIllustrationSide + 28;
    const double titleHeight = QFontMetricsF(Theme::uiFont(15, QFont::DemiBold)).height();
    return {
        QRectF(0, y, width(), titleHeight),
        QRectF(0, y + titleHeight + 6, width(), QFontMetricsF(Theme::uiFont(12, QFont::Normal)).height())};
}

QRect ScanningIllustrationView::textBounds() const {
    const TextLines lines = textLines();
    // Both line rectangles are joined and rounded outward to whole pixels for the repaint region.
    return lines.title.united(lines.status).toAlignedRect();
}

QRect ScanningIllustrationView::illustrationBounds() const {
    // The sweep's stroke reaches 103.25 points from the centre, the petals less; two points more
    // keep the antialiased edge inside.
    constexpr double kReach = kIllustrationSide / 2 + 2;
    const QPointF centre = illustrationCentre();
    // With a reach of 112 points the repainted square is 224 points on a side around the centre.
    return QRectF(centre.x() - kReach, centre.y() - kReach, 2 * kReach, 2 * kReach).toAlignedRect();
}

void ScanningIllustrationView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Palette& palette = Theme::palette(Theme::isDark(this));
    // The animation's frames repaint only its square and new figures only the texts below it;
    // drawing the other part too would only be clipped away, after shaping both lines of text
    // sixty times a second.
    if (event->region().intersects(illustrationBounds())) {
        // Under reduce motion (or before showing) the illustration stands still at full size.
        double seconds = -1;
        // Negative seconds mean standing still; a fixed clock wins, and otherwise time runs only
        // while the frame timer does, so under reduced motion the illustration stays still.
        if (fixedSeconds_)
            seconds = *fixedSeconds_;
        else if (isAnimating_ && timerId_ != 0)
            seconds = (QDateTime::currentMSecsSinceEpoch() - startedAtMs_) / 1000.0;
        paintIllustration(painter, illustrationCentre(), seconds);
    }
    // A repaint of the illustration alone leaves the texts untouched.
    if (!event->region().intersects(textBounds())) return;
    const TextLines lines = textLines();
    painter.setFont(Theme::uiFont(15, QFont::DemiBold));
    painter.setPen(palette.ink);
    painter.drawText(lines.title, Qt::AlignHCenter | Qt::AlignVCenter, "Scanning " + volumeName_);
    painter.setFont(Theme::uiFont(12, QFont::Normal));
    painter.setPen(palette.ink2);
    painter.drawText(lines.status, Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(scanStatusLine(progress_)));
}

void ScanningIllustrationView::paintIllustration(QPainter& painter, QPointF centre, double seconds) const {
    const Theme::Palette& palette = Theme::palette(Theme::isDark(this));
    const QColor accent = Theme::accent(Theme::isDark(this));
    // Standing still uses t of zero and full levels, so every petal shows at full size and
    // opacity.
    const bool still = seconds < 0;
    const double t = still ? 0 : seconds;
    const auto level = [&](double period, double delay) { return still ? 1.0 : pulse(t, period, delay); };

    // Sweep arc: the first fifth of a circle, brightening towards its end, turning every 2.4 s.
    painter.save();
    painter.translate(centre);
    // The sweep turns once every 2.4 seconds.
    painter.rotate(360.0 * std::fmod(t / 2.4, 1.0));
    constexpr int kSteps = 36;
    // 36 segments share a fifth of a turn, two degrees each, their opacity rising from 0.005 to
    // 0.18 towards the end.
    for (int k = 0; k < kSteps; ++k) {
        const double from = 0.2 * k / kSteps;
        QPen pen(withOpacity(accent, 0.9 * (from + 0.2 / kSteps)), 2.5, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // Qt takes angles in sixteenths of a degree, negative for clockwise; each span is 32
        // sixteenths plus 8 more, 2.5 degrees, so neighbouring segments overlap with no seams.
        painter.drawArc(QRectF(-102, -102, 204, 204), static_cast<int>(-from * 360 * 16),
                        static_cast<int>(-(0.2 / kSteps) * 360 * 16 - 8));
    }
    painter.restore();

    // Outer petals.
    painter.save();
    painter.translate(centre);
    // The outer ring turns once every 24 seconds.
    painter.rotate(360.0 * std::fmod(t / 24.0, 1.0));
    for (int i = 0; i < 12; ++i) {
        const double u = i / 12.0;
        // Each petal's delay grows by 0.075 seconds, up to 0.825, so the pulse runs round the
        // ring.
        const double p = level(1.2, u * 0.9);
        painter.save();
        painter.rotate(i * 30.0);
        // Scaling about the centre shrinks each petal to 0.35 at the pulse's low.
        painter.scale(0.35 + 0.65 * p, 0.35 + 0.65 * p);
        painter.setOpacity(0.2 + 0.8 * p);
        painter.setPen(Qt::NoPen);
        // Hue falls from 44 degrees by 76 per whole ring: petal 6 gets 6 degrees, petal 11 gets
        // about -25.7, wrapped to about 334.3.
        painter.setBrush(hsb(hueFraction(44 - 76 * u), 0.7 - 0.25 * u, 0.88 + 0.06 * u));
        // Each 12 by 54 petal is centred 72 points out, spanning from 45 to 99 points from the
        // centre.
        painter.drawRoundedRect(QRectF(-6, -72 - 27, 12, 54), 6, 6);
        painter.restore();
    }
    painter.restore();

    // Inner petals, scaled about the bottom of their frame, turning the other way.
    painter.save();
    painter.translate(centre);
    // The inner ring turns the other way, once every 17 seconds.
    painter.rotate(-360.0 * std::fmod(t / 17.0, 1.0));
    for (int i = 0; i < 8; ++i) {
        const double u = i / 8.0;
        const double p = level(1.2, u * 0.9);
        const double scale = 0.4 + 0.6 * p;
        painter.save();
        painter.translate(0, 13);
        painter.scale(scale, scale);
        // The translations keep the point 13 points below the centre fixed, so at scale 0.4 the
        // ring's centre shifts 7.8 points down.
        painter.translate(0, -13);
        // The 22.5-degree offset sets the eight petals half a step between whole multiples of 45
        // degrees.
        painter.rotate(i * 45.0 + 22.5);
        painter.setOpacity(0.15 + 0.85 * p);
        painter.setPen(Qt::NoPen);
        // Hues run in reverse order of the outer ring's, at 0.65 opacity.
        painter.setBrush(hsb(hueFraction(44 - 76 * (1 - u)), 0.55 - 0.15 * u, 0.82 + 0.06 * u, 0.65));
        // Each 7 by 26 petal is centred 56 points out from the ring's centre.
        painter.drawRoundedRect(QRectF(-3.5, -56 - 13, 7, 26), 3.5, 3.5);
        painter.restore();
    }
    painter.restore();

    // Orbiting dots.
    for (int k = 0; k < 3; ++k) {
        const double u = k / 3.0;
        // The dots orbit every 6, 8.5 and 11 seconds.
        const double period = 6 + 2.5 * k;
        painter.save();
        painter.translate(centre);
        // The dots start a third of a turn apart.
        painter.rotate(k * 120.0 + 360.0 * std::fmod(t / period, 1.0));
        const double diameter = 5 - u;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.8 - 0.25 * u));
        // Diameters shrink from 5 to about 4.33 while the orbit grows from 48 to about 52.7
        // points.
        painter.drawEllipse(QPointF(0, -(48 + 7 * u)), diameter / 2, diameter / 2);
        painter.restore();
    }

    // Hub.
    painter.setPen(QPen(palette.line, 1));
    painter.setBrush(palette.bg1);
    // The hub is drawn last so it lies over anything that reaches the middle.
    painter.drawEllipse(centre, 41.5, 41.5);
}

} // namespace quillmere
