/*
 * Draws a folder as a sunburst of rings and turns pointer input on it into hover feedback and
 * actions. A layout either comes ready-made in the inputs or, when a layout host is set, is built
 * here. Small folders are laid out at once. Larger ones are built on a background worker whose
 * result returns through a queued call on the application object, and is kept only while its
 * generation and pending request still match. The rings are rendered into a cached image keyed by
 * a version counter, the theme and the placement, also off the main thread while the view is at
 * rest. Each paint draws that image, then paints the selection, hovered arc, glow, hub and tooltip
 * over it. Hover changes repaint only the region they touch, and a tap either goes up, selects a
 * node, or on a double click opens a folder.
 */
#include "views/widgets/SunburstView.hpp"

#include "ui/Animation.hpp"
#include "ui/BackgroundWork.hpp"
#include "ui/Painting.hpp"
#include "ui/ReferenceText.hpp"
#include "ui/Theme.hpp"
#include "ui/TooltipFrame.hpp"
#include "views/Easing.hpp"
#include "views/SunburstTexts.hpp"
#include "views/widgets/DesktopClicks.hpp"
#include "views/widgets/SunburstPainter.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace quillmere {
namespace {

// A press that moves further than this before its release is a drag, not a click.
constexpr double kClickSlop = 6;

// Items the ring builder may visit: the folder's children and theirs.
size_t layoutItems(const FileNode& folder, size_t enough) {
    // Counts the children plus the children of each directory child, checking the limit before
    // each child so the loop stops early; the result is exact only up to enough. With enough = 10
    // and 8 children, the first being a folder with 5 children, items is 13 after that child and
    // the next pass breaks, returning 13.
    size_t items = folder.children().size();
    for (const FileNode& child : folder.children()) {
        if (items > enough) break;
        if (child.isDirectory()) items += child.children().size();
    }
    return items;
}

// The arcs draw alike: same places, colours and labels, whatever nodes they stand for.
bool drawsAlike(const views::SunburstLayout& a, const views::SunburstLayout& b) {
    // Totals, the scanning flag and the segment count are compared first. Then each segment is
    // compared field by field with exact equality. When this returns true, adoptLayout keeps the
    // cached ring picture.
    if (a.usedBytes != b.usedBytes || a.totalCapacityBytes != b.totalCapacityBytes ||
        a.volumeUsedBytes != b.volumeUsedBytes || a.isScanningNow != b.isScanningNow ||
        a.segments.size() != b.segments.size())
        return false;
    for (size_t i = 0; i < a.segments.size(); ++i) {
        const views::SunburstSegment& x = a.segments[i];
        const views::SunburstSegment& y = b.segments[i];
        if (x.id != y.id || x.ring != y.ring || x.startFraction != y.startFraction ||
            x.endFraction != y.endFraction || x.hue != y.hue || x.saturation != y.saturation ||
            x.brightness != y.brightness || x.label != y.label)
            return false;
    }
    return true;
}

// The worker keeps its own copy of the shared flag, so it still sees the true value after this
// side drops its reference. A null flag is left null.
void cancel(std::shared_ptr<std::atomic<bool>>& flag) {
    if (flag) flag->store(true);
    flag.reset();
}

} // namespace

// The defaults are the steady clock, motion that is never reduced, and the layout maker that
// measures labels with the reference text measurer. Each of these can be replaced by the setters
// below.
SunburstView::SunburstView(SunburstInputs inputs, SunburstActions actions, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), actions_(std::move(actions)),
      clicks_(steadyClock(), doubleClickInterval()), prefersReducedMotion_([] { return false; }),
      makeLayout_([](const FileNode& folder, const views::SunburstHostInputs& host) {
          return views::makeSunburstLayout(folder, host, reference_text::measurer());
      }) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    // With a host, any layout passed in is dropped and a build is requested. hasLayout_ stays
    // false until a layout is adopted, which keeps paintEvent blank.
    if (inputs_.layoutHost) {
        inputs_.layout = {};
        hasLayout_ = false;
        requestLayout();
    }
    // The appear transition starts from whatever segments are present now; with a host that list
    // is empty.
    transition_.appear(inputs_.layout.segments);
}

SunburstView::~SunburstView() {
    // Work still running ends early; its result finds no view and is dropped.
    cancel(layoutCancel_);
    cancel(pictureCancel_);
}

void SunburstView::setClock(views::ClickTracker::Clock clock) {
    // Rebuilding the tracker discards any click already registered, so a double click cannot span
    // a clock change.
    clicks_ = views::ClickTracker(std::move(clock), doubleClickInterval());
}

void SunburstView::setReducedMotionSource(std::function<bool()> prefersReducedMotion) {
    prefersReducedMotion_ = std::move(prefersReducedMotion);
}

void SunburstView::setLayoutMaker(LayoutMaker makeLayout) {
    makeLayout_ = std::move(makeLayout);
}

int SunburstView::motionDuration(int normal) const {
    // Callers treat a duration of zero or less as a jump to the end state.
    return prefersReducedMotion_ && prefersReducedMotion_() ? 0 : normal;
}

void SunburstView::setInputs(SunburstInputs inputs) {
    // The three change flags must be read before inputs_ is overwritten below.
    const bool selectionChanged = inputs.selectedPath != inputs_.selectedPath;
    const bool insetChanged = inputs.detailsPanelInset != inputs_.detailsPanelInset;
    const bool gaugeChanged = inputs.showsCapacityGauge != inputs_.showsCapacityGauge;
    // The new layout is set aside and the old one kept in inputs_, so adoptLayout can compare old
    // with new (drawsAlike, used bytes) before replacing it.
    views::SunburstLayout layout = std::move(inputs.layout);
    inputs.layout = std::move(inputs_.layout);
    inputs_ = std::move(inputs);
    // Turning the gauge on or off changes what the ring picture holds, so the cached image is
    // outdated.
    if (gaugeChanged) invalidatePicture();
    if (inputs_.layoutHost) {
        // The layout on screen stays until the new one is built.
        requestLayout();
    } else {
        // Without a host the given layout is used as is. A build still in flight is cancelled and
        // the remembered source is forgotten, so a later return to a host builds again rather than
        // matching a stale source.
        cancel(layoutCancel_);
        pendingLayout_.reset();
        layoutSource_.reset();
        hasLayout_ = true;
        adoptLayout(std::move(layout));
    }
    if (selectionChanged || insetChanged) recenterOnSelection(true);
    update();
}

// Nothing made elsewhere: the folder is laid out here instead. When that fails as well (memory
// ran out), the last layout stays on screen and the folder is laid out again when next asked.
void SunburstView::adoptLayoutOf(const LayoutSource& source, std::optional<views::SunburstLayout> made) {
    // An empty result means the background build failed or was cancelled, so the layout is built
    // here on the main thread instead.
    if (!made) {
        try {
            made = makeLayout_(source.folder, source.host);
        } catch (...) {
            return;
        }
    }
    // layoutSource_ is set only after a successful adopt, so a failed build leaves it unchanged
    // and the next request for the same folder tries again.
    hasLayout_ = true;
    adoptLayout(std::move(*made));
    layoutSource_ = source;
}

void SunburstView::adoptLayout(views::SunburstLayout layout) {
    // The old used bytes are read before the layout is replaced, for the transition's comparison
    // below.
    const int64_t oldUsedBytes = inputs_.layout.usedBytes;
    if (!drawsAlike(inputs_.layout, layout)) invalidatePicture();
    inputs_.layout = std::move(layout);
    // With a host, the capacity shown comes from the built layout, not from the inputs.
    if (inputs_.layoutHost) inputs_.volumeTotalCapacityBytes = inputs_.layout.totalCapacityBytes;
    // The transition decides from the old and new used bytes whether a deletion animation is due.
    if (transition_.usedBytesChanged(oldUsedBytes, inputs_.layout)) startDeletionAnimation();
}

void SunburstView::requestLayout() {
    const LayoutSource source{inputs_.root, *inputs_.layoutHost};
    // This source is already on screen, so any build in flight for a different source is no longer
    // wanted.
    if (layoutSource_ && layoutSource_->isSameAs(source)) {
        cancel(layoutCancel_);
        pendingLayout_.reset();
        return;
    }
    // The same build is already running; starting another would only repeat it.
    if (pendingLayout_ && pendingLayout_->isSameAs(source)) return;
    cancel(layoutCancel_);
    pendingLayout_.reset();
    // The generation is bumped on both paths, so the callback of any older build fails its
    // generation check and is dropped.
    const uint64_t generation = ++layoutGeneration_;
    // Folders with at most kBackgroundLayoutItems items are laid out synchronously and never set
    // pendingLayout_.
    if (layoutItems(source.folder, kBackgroundLayoutItems) <= kBackgroundLayoutItems) {
        adoptLayoutOf(source, std::nullopt);
        return;
    }
    pendingLayout_ = source;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    layoutCancel_ = cancelled;
    QPointer<SunburstView> view(this);
    // The layout maker is captured by value, so a later setLayoutMaker does not change a build
    // already running.
    startBackgroundWork([view, source, generation, cancelled, makeLayout = makeLayout_] {
        std::optional<views::SunburstLayout> layout;
        try {
            if (!cancelled->load()) {
                layout = makeLayout(source.folder, source.host);
                // The folder or the view went meanwhile: nothing is handed over.
                if (cancelled->load()) layout.reset();
            }
        } catch (...) {
            layout.reset();
        }
        // Handed over through the application object, which outlives every view; the view itself
        // is checked on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [view, source, generation, layout = std::move(layout)]() mutable {
                // The result is dropped when the view is gone, a newer request was made, or the
                // pending request was cleared meanwhile, for example by setInputs without a host.
                if (!view || view->layoutGeneration_ != generation || !view->pendingLayout_) return;
                view->pendingLayout_.reset();
                view->layoutCancel_.reset();
                view->adoptLayoutOf(source, std::move(layout));
                // Before the first show, showEvent does the recentering; recentering here only
                // after that avoids working with an unshown size.
                if (view->hasAppeared_) view->recenterOnSelection(true);
                view->update();
                emit view->backgroundWorkDone();
            },
            Qt::QueuedConnection);
    });
}

void SunburstView::startDeletionAnimation() {
    // A new deletion restarts the animation from 0 rather than running two at once.
    if (deletionAnimation_) deletionAnimation_->stop();
    const int duration = motionDuration(views::kDeletionAnimationMs);
    // With reduced motion the transition jumps straight to its end state.
    if (duration <= 0) {
        transition_.setProgress(1);
        return;
    }
    // Every step changes the displayed arcs, so the picture version is bumped. picture() draws in
    // place while the transition runs, so each frame is up to date.
    deletionAnimation_ =
        startAnimation(this, 0.0, 1.0, duration, easeInOutCurve(), [this](const QVariant& value) {
            transition_.setProgress(value.toDouble());
            invalidatePicture();
        });
}

void SunburstView::setDeletionProgressForReview(double progress) {
    // Stops any running animation and fixes the progress directly, so the rings can be drawn at a
    // chosen fraction.
    if (deletionAnimation_) deletionAnimation_->stop();
    transition_.setProgress(progress);
    invalidatePicture();
}

void SunburstView::invalidatePicture() {
    ++pictureVersion_;
    update();
}

void SunburstView::dropCachedPicture() {
    // Unlike invalidatePicture, this also empties the image, so nothing old can stand in.
    cancel(pictureCancel_);
    pendingPicture_.reset();
    picture_ = QImage();
    invalidatePicture();
}

views::SizeD SunburstView::canvasSize() const {
    // The canvas is the largest square that fits; for example, 800×600 gives 600×600.
    const double side = std::min(width(), height());
    return {side, side};
}

QRectF SunburstView::canvasRect() const {
    // The square is centred, then shifted by the pan rounded by roundedOffset. For 800×600 with no
    // pan this gives (100, 0, 600, 600).
    const double side = std::min(width(), height());
    const views::PointD pan = views::roundedOffset({panOffset_.x(), panOffset_.y()});
    return QRectF((width() - side) / 2 + pan.x, (height() - side) / 2 + pan.y, side, side);
}

views::PointD SunburstView::toCanvas(QPointF widgetPoint) const {
    const QPointF local = widgetPoint - canvasRect().topLeft();
    return {local.x(), local.y()};
}

QPointF SunburstView::toWidget(views::PointD canvasPoint) const {
    return canvasRect().topLeft() + QPointF(canvasPoint.x, canvasPoint.y);
}

void SunburstView::recenterOnSelection(bool animated) {
    const views::PointD target =
        views::recenterTarget({double(width()), double(height())}, inputs_.detailsPanelInset,
                              inputs_.selectedPath, inputs_.layout.segments);
    const QPointF goal(target.x, target.y);
    // Nothing to do when the goal is unchanged and either an animation is already heading there or
    // the view is already there.
    if (goal == panTarget_ && (panAnimation_ || goal == panOffset_)) return;
    panTarget_ = goal;
    if (panAnimation_) panAnimation_->stop();
    const int duration = animated ? motionDuration(views::kNavigationAnimationMs) : 0;
    // The stop above still applies here, which halts a pan toward an older goal when the view
    // already sits at the new one.
    if (goal == panOffset_) return;
    // The picture of the rings does not move with them: a shift only repaints.
    if (duration <= 0) {
        panOffset_ = goal;
        update();
        return;
    }
    panAnimation_ =
        startAnimation(this, panOffset_, goal, duration, easeInOutCurve(), [this](const QVariant& value) {
            panOffset_ = value.toPointF();
            update();
        });
}

std::optional<views::TooltipContent> SunburstView::tooltipContent() const {
    const views::SunburstLayout& layout = inputs_.layout;
    // Both the segment and the gauge tooltip need a pointer location. The segment is found by a
    // linear search on its id, and an id missing from the layout falls through to the gauge check.
    if (hover_.hoveredSegmentID && hover_.hoverLocation) {
        for (const views::SunburstSegment& segment : layout.segments)
            if (segment.id == *hover_.hoveredSegmentID)
                return views::segmentTooltip(segment, layout.usedBytes);
    }
    if (hover_.isHoveringCapacityGauge && hover_.hoverLocation)
        return views::capacityGaugeTooltip(views::gaugeUsedBytes(layout), layout.totalCapacityBytes);
    return std::nullopt;
}

SunburstPictureInput SunburstView::pictureInput(const SunburstPicturePlacement& placement) const {
    SunburstPictureInput input;
    // The arcs are shared as const, so the worker thread reads them without a copy per use.
    input.arcs = std::make_shared<const std::vector<views::SunburstSegment>>(
        transition_.displayedSegments(inputs_.layout.segments));
    // The gauge keeps the layout's totals; its segments are cleared because the arcs are already
    // carried above.
    input.gauge = inputs_.layout;
    input.gauge.segments.clear();
    input.showsCapacityGauge = inputs_.showsCapacityGauge;
    input.dark = Theme::isDark(this);
    input.placement = placement;
    return input;
}

const QImage* SunburstView::picture(const SunburstPicturePlacement& placement) {
    const PictureKey key{pictureVersion_, Theme::isDark(this), placement};
    // A cached image with a matching key is reused as is.
    if (key == pictureKey_ && !picture_.isNull()) return &picture_;
    // On screen and at rest, the rings are drawn on a worker thread and the last picture stands
    // in; a running transition needs each of its frames, and a hidden view is being rendered.
    const bool inBackground = isVisible() && !transition_.isRunning() && !drawsPictureInPlace_;
    // In place: any background draw is cancelled and the image is drawn now. A null image yields
    // nullptr.
    if (!inBackground) {
        cancel(pictureCancel_);
        pendingPicture_.reset();
        picture_ = drawSunburstPicture(pictureInput(placement));
        pictureKey_ = key;
        return picture_.isNull() ? nullptr : &picture_;
    }
    // A request is made only when none is pending for this key, so repeated paints while waiting
    // do not restart the worker.
    if (pendingPicture_ != key) requestPicture(pictureInput(placement));
    // Until the worker answers, the previous image is returned, possibly for another placement.
    // paintEvent fits it to the canvas.
    return picture_.isNull() ? nullptr : &picture_;
}

void SunburstView::requestPicture(SunburstPictureInput input) {
    // Only one background picture is in flight at a time; the previous one is told to stop.
    cancel(pictureCancel_);
    const PictureKey key{pictureVersion_, input.dark, input.placement};
    pendingPicture_ = key;
    const uint64_t generation = ++pictureGeneration_;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    pictureCancel_ = cancelled;
    QPointer<SunburstView> view(this);
    startBackgroundWork([view, input = std::move(input), key, generation, cancelled] {
        QImage image;
        try {
            image = drawSunburstPicture(input, cancelled.get());
        } catch (...) {
            image = QImage();
        }
        const bool drawn = !image.isNull();
        QMetaObject::invokeMethod(
            qApp,
            [view, image = std::move(image), key, generation, cancelled]() mutable {
                // A newer picture was asked for, or the view went: this one is stale.
                if (!view || view->pictureGeneration_ != generation || cancelled->load()) return;
                view->pendingPicture_.reset();
                view->pictureCancel_.reset();
                // A null image that was not cancelled means the worker could not draw. The view
                // then sets drawsPictureInPlace_, so picture() draws on the main thread
                // afterwards.
                if (image.isNull()) {
                    view->drawsPictureInPlace_ = true;
                } else {
                    view->picture_ = std::move(image);
                    view->pictureKey_ = key;
                }
                view->update();
                emit view->backgroundWorkDone();
            },
            Qt::QueuedConnection);
        // The rings now rest on screen, which is when the pointer starts moving over them.
        try {
            // Glows are prepared after the picture has been handed over, so they do not delay it.
            // Failures here are ignored, since the picture itself is already delivered.
            if (drawn) prepareSunburstPictureHoverGlows(input, cancelled.get());
        } catch (...) {
        }
    });
}

void SunburstView::paintEvent(QPaintEvent* event) {
    // Until its first layout arrives the view shows nothing, not an empty disk.
    if (!hasLayout_) return;
    QPainter painter(this);
    const QRectF canvas = canvasRect();
    const qreal ratio = devicePixelRatioF();
    const SunburstPicturePlacement placement = SunburstPicturePlacement::of(canvas, ratio);
    // picture() may return nullptr, in which case only the overlays below are painted.
    if (const QImage* shown = picture(placement)) {
        // Placement origins are in device pixels, so dividing by the ratio gives logical
        // coordinates.
        if (pictureKey_.placement == placement)
            painter.drawImage(QPointF(placement.origin) / ratio, *shown);
        else
            // A picture for another size stands in, fitted to the canvas, until the new one comes.
            painter.drawImage(SunburstPicturePlacement::target(pictureKey_.placement, placement), *shown);
    }

    const std::vector<views::SunburstSegment> displayed =
        transition_.displayedSegments(inputs_.layout.segments);
    SunburstFrameInput frame;
    frame.center = canvas.center();
    // Layout sizes are for a canvas of side kReferenceSide; scale converts them to the current
    // canvas.
    frame.scale = canvas.width() / views::kReferenceSide;
    frame.layout = &inputs_.layout;
    frame.displayed = &displayed;
    frame.selectedPath = inputs_.selectedPath;
    frame.parentName = inputs_.parentName;
    frame.showsCapacityGauge = inputs_.showsCapacityGauge;
    // The centre label shows the transition's used bytes, so a deletion counts down with the
    // animation.
    frame.displayedUsedBytes = transition_.displayedUsedBytes(inputs_.layout.usedBytes);
    frame.dark = Theme::isDark(this);
    paintSunburstSelection(painter, frame);

    // Hover state is set only after the selection has been painted; the hovered arc, glow and
    // tooltip are drawn above it.
    frame.hoveredSegmentID = hover_.hoveredSegmentID;
    frame.tooltip = tooltipContent();
    if (frame.tooltip && hover_.hoverLocation)
        frame.tooltipCenter = toWidget(views::tooltipCenter(*hover_.hoverLocation, canvas.width()));
    paintSunburstHoveredArc(painter, frame);
    paintSunburstGlowAndSeam(painter, frame);
    // The hub and its shadow are left out of a repaint that does not reach them.
    if (event->region().intersects(sunburstHubBounds(frame).toAlignedRect())) paintHub(painter, frame);
    paintSunburstTooltip(painter, frame);
}

void SunburstView::paintHub(QPainter& painter, const SunburstFrameInput& frame) {
    // The picture is copied pixel for pixel, so only where that draws what painting would.
    const QTransform device = painter.deviceTransform();
    // m11 is taken as the device pixel ratio; for a transform that maps onto whole pixels it is
    // the horizontal scale.
    const qreal ratio = device.m11();
    if (!painting::mapsOntoWholePixels(device)) {
        paintSunburstHub(painter, frame);
        return;
    }
    // Every value that changes the hub's pixels is part of the key. A change in any of them
    // redraws the cached hub.
    const HubKey key{frame.center.x(),
                     frame.center.y(),
                     frame.scale,
                     ratio,
                     frame.dark,
                     frame.parentName,
                     frame.layout->volumeName,
                     frame.displayedUsedBytes,
                     frame.layout->totalCapacityBytes};
    if (key != hubKey_ || hubPicture_.isNull()) {
        // Drawn at the same fraction of a device pixel as on screen, so that it rasterises alike.
        const QRectF bounds = sunburstHubBounds(frame);
        // The bounds are widened to whole device pixels. With left 10.3 and ratio 2, origin x =
        // floor(20.6) = 20.
        const QPoint origin(int(std::floor(bounds.left() * ratio)), int(std::floor(bounds.top() * ratio)));
        const QPoint end(int(std::ceil(bounds.right() * ratio)), int(std::ceil(bounds.bottom() * ratio)));
        QImage image(QSize(end.x() - origin.x(), end.y() - origin.y()), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter hubPainter(&image);
        hubPainter.setRenderHints(painter.renderHints());
        // Shifting by the origin places the hub at the same sub-pixel offset inside the image as
        // on the widget.
        hubPainter.translate(-QPointF(origin) / ratio);
        paintSunburstHub(hubPainter, frame);
        hubPainter.end();
        hubKey_ = key;
        hubPicture_ = std::move(image);
        hubOrigin_ = origin;
    }
    // The image is drawn back at its whole-pixel origin, so its pixels match what direct painting
    // would give.
    painter.drawImage(QPointF(hubOrigin_) / ratio, hubPicture_);
}

QRectF SunburstView::hoverBounds(const views::SunburstHover& hover) const {
    QRectF bounds;
    const QRectF canvas = canvasRect();
    const double scale = canvas.width() / views::kReferenceSide;
    if (hover.hoveredSegmentID) {
        // The arc and its glow, in the layout and as a transition shows it.
        const auto add = [&](const std::vector<views::SunburstSegment>& arcs) {
            for (const views::SunburstSegment& arc : arcs)
                if (arc.id == *hover.hoveredSegmentID) {
                    // The margin grows with the scale; at scale 1 it is 20 px on each side, at
                    // scale 0.5 it is 12 px.
                    const double glow = 16 * scale + 4;
                    bounds |= sunburstArcPath(arc, canvas.center(), scale)
                                  .controlPointRect()
                                  .adjusted(-glow, -glow, glow, glow);
                    break;
                }
        };
        add(inputs_.layout.segments);
        // While a transition runs, the arc may be drawn away from its layout place, so both
        // positions are covered.
        if (transition_.isRunning()) add(transition_.displayedSegments(inputs_.layout.segments));
    }
    // The tooltip is worked out from the hover passed in, not from hover_, so the old and new
    // hovers can each be bounded.
    std::optional<views::TooltipContent> tooltip;
    if (hover.hoveredSegmentID && hover.hoverLocation) {
        for (const views::SunburstSegment& segment : inputs_.layout.segments)
            if (segment.id == *hover.hoveredSegmentID)
                tooltip = views::segmentTooltip(segment, inputs_.layout.usedBytes);
    } else if (hover.isHoveringCapacityGauge && hover.hoverLocation) {
        tooltip = views::capacityGaugeTooltip(views::gaugeUsedBytes(inputs_.layout),
                                              inputs_.layout.totalCapacityBytes);
    }
    if (tooltip) {
        const QPointF center = toWidget(views::tooltipCenter(*hover.hoverLocation, canvas.width()));
        // Room for the tooltip's shadow too.
        bounds |= TooltipFrame(*tooltip).rectAt(center).adjusted(-12, -12, 12, 14);
    }
    return bounds;
}

void SunburstView::applyHover(views::SunburstHover hover) {
    if (hover == hover_) return;
    // Only what changed is repainted: the old and new arcs with their glow, and the tooltips.
    QRegion damage;
    // The old bounds must be taken before hover_ is replaced; the new bounds must be taken after.
    const QRectF before = hoverBounds(hover_);
    hover_ = std::move(hover);
    const QRectF after = hoverBounds(hover_);
    if (!before.isEmpty()) damage += before.toAlignedRect();
    if (!after.isEmpty()) damage += after.toAlignedRect();
    // The damage is stored even when it is empty.
    lastHoverDamage_ = damage;
    if (!damage.isEmpty()) update(damage);
}

void SunburstView::handleHoverAt(views::PointD canvasPoint) {
    // The arcs on screen are the old folder's until the new layout arrives: none answers.
    if (pendingLayout_) {
        applyHover({});
        return;
    }
    // hoverAt resolves the point to an arc or to the gauge, using the current canvas size.
    applyHover(views::hoverAt(canvasPoint, canvasSize(), inputs_.layout, inputs_.showsCapacityGauge));
}

void SunburstView::handleHoverEnded() {
    applyHover({});
}

void SunburstView::handleTap(views::PointD p) {
    const views::SizeD size = canvasSize();
    // A zero-sized view has no rings to hit.
    if (std::min(size.width, size.height) <= 0) return;
    // The hub answers even while a layout is pending. Going up needs a parent name and a go-up
    // action.
    if (views::SunburstFrame::of(size).referenceRadius(p) <= views::kHubRadius) {
        if (inputs_.parentName && actions_.onGoUp) actions_.onGoUp();
        return;
    }
    // The arcs still on screen belong to the previous folder, so a tap on them is ignored.
    if (pendingLayout_) return;
    const views::SunburstSegment* hit = views::hitTest(p, size, inputs_.layout.segments);
    if (!hit || !hit->node) return;
    // The actions may replace this view's inputs (or the view): take what is needed first.
    const FileNode node = *hit->node;
    std::vector<FileNode> chain = hit->ancestors;
    // The click is registered before the actions run, so the tracker sees every tap on an arc
    // whether or not the actions are set.
    const bool isDouble = clicks_.registerClick(hit->id);
    if (actions_.onSelectNode) actions_.onSelectNode(node);
    if (isDouble && node.isDirectory() && actions_.onSelectFolder) {
        // The chain passed on runs from the ancestors down to the opened folder itself.
        chain.push_back(node);
        actions_.onSelectFolder(chain);
    }
}

void SunburstView::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a tap; other buttons leave any earlier press in place.
    if (event->button() == Qt::LeftButton) pressAt_ = event->position();
}

void SunburstView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt's double-click event stands for the second press; the tracker decides what it is.
    mousePressEvent(event);
}

void SunburstView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return;
    const QPointF start = *pressAt_;
    pressAt_.reset();
    const QPointF moved = event->position() - start;
    // A move of (3, 4) is 5 px, within the slop, and counts as a tap; a move of (6, 6) is about
    // 8.5 px and counts as a drag.
    if (std::hypot(moved.x(), moved.y()) > kClickSlop) return;
    // The tap is placed where the press began, not where it was released.
    handleTap(toCanvas(start));
}

void SunburstView::mouseMoveEvent(QMouseEvent* event) {
    handleHoverAt(toCanvas(event->position()));
}

void SunburstView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    handleHoverEnded();
}

void SunburstView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show recentres; later shows keep the pan that was in place.
    if (hasAppeared_) return;
    hasAppeared_ = true;
    recenterOnSelection(true);
}

void SunburstView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can change the ring colours, so the cached picture is redrawn.
    if (event->type() == QEvent::PaletteChange) invalidatePicture();
}

void SunburstView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The shift was worked out for the old size; keep the selection where the panel leaves room.
    if (hasAppeared_) recenterOnSelection(false);
}

} // namespace quillmere
