/*
 * Tests the volume picker in two layers. The free functions turn a ScannableVolume's byte counts
 * into the used fraction, the percentage, the "free of total" text and the headline wording. The
 * VolumePickerView and VolumeTile widgets are checked for tile layout, choosing by mouse and
 * keyboard, tile reuse across setVolumes, horizontal scrolling, ring drawing, hover that follows
 * tile geometry, and the optional back button. Two helpers serve every test: volume builds a
 * volume whose used count is total minus available, and onRing turns a fraction of a turn into a
 * pixel on the tile's ring.
 */
#include "app/VolumePickerView.hpp"
#include "ui/Theme.hpp"
#include "ui/UiTestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace quillmere;
using namespace quillmere::test;

namespace {

// Without a reserve for the administrator: what is not available is used.
ScannableVolume volume(std::string name, int64_t total, int64_t available, bool removable = false) {
    // The last field is the used count the figures divide by, taken as total - available; for
    // example volume("Disk", 1000, 250) has 750 used and 250 free, a fraction of 0.75.
    return ScannableVolume{"/media/" + name, name,       std::nullopt,     total, available, false,
                           removable,        !removable, total - available};
}

// The ring's pixel at `clockwise` turns from the top, on the middle of its stroke.
QPoint onRing(const VolumeTile& tile, double clockwise) {
    const QRectF ring = tile.ringRect();
    // Half the line width comes off the rect's half-width, which puts the point on the middle of
    // the stroke rather than on its outer edge.
    const double radius = (ring.width() - VolumeTile::kRingLineWidth) / 2;
    const double angle = clockwise * 2 * std::numbers::pi;
    // Screen y grows downward, so y subtracts the cosine; at 0.25 turns the angle is pi/2, which
    // gives (centre x + radius, centre y), the ring's rightmost point.
    return QPointF(ring.center().x() + radius * std::sin(angle), ring.center().y() - radius * std::cos(angle))
        .toPoint();
}

} // namespace

TEST(VolumePickerFiguresTest, FractionIsClampedAndPercentageRoundedUpAsDfRoundsIt) {
    const ScannableVolume empty = volume("Fallback", 0, 0);
    // With a zero total and zero available there is nothing to divide by, and the fraction must
    // come out as 0.
    EXPECT_EQ(usedFraction(empty), 0);
    EXPECT_EQ(usedPercentageText(empty), "0%");
    EXPECT_EQ(freeOfTotalText(empty), "Zero KB free of Zero KB");

    // Available above total would make the used count -50; the fraction is clamped to 0 rather
    // than going negative.
    EXPECT_EQ(usedFraction(volume("Odd", 100, 150)), 0);
    EXPECT_EQ(usedFraction(volume("Negative", -5, 0)), 0);
    EXPECT_EQ(usedFraction(volume("Full", 100, 0)), 1);
    EXPECT_EQ(usedPercentageText(volume("Full", 100, 0)), "100%");
    const ScannableVolume nearlyFull = volume("Nearly", 1000, 1);
    // 999 used of 1000 gives 0.999, which is 99.9%; rounding up turns that into 100% on the next
    // line.
    EXPECT_DOUBLE_EQ(usedFraction(nearlyFull), 0.999);
    EXPECT_EQ(usedPercentageText(nearlyFull), "100%"); // df rounds up
    // 1 used of 1000 is 0.1%, which rounds up to 1% instead of down to 0%.
    EXPECT_EQ(usedPercentageText(volume("Light", 1000, 999)), "1%");

    // Units are decimal: 500,000,000 bytes read as 500 MB and 2,000,000,000 as 2 GB.
    EXPECT_EQ(freeOfTotalText(volume("Disk", 2'000'000'000, 500'000'000)), "500 MB free of 2 GB");

    // Blocks kept for the administrator are neither used nor free: the ring, the percentage and
    // the text all count used of (used + free), as df does, so the text's own figures agree
    // with the percentage beside them.
    ScannableVolume reserved = volume("Reserved", 1000, 200);
    reserved.usedCapacityBytes = 100;
    // Used 100 and free 200 give 100/300, so the 500 reserved bytes drop out of the figures.
    EXPECT_DOUBLE_EQ(usedFraction(reserved), 100.0 / 300.0);
    // 100/300 is 33.3%, and rounding up gives 34%.
    EXPECT_EQ(usedPercentageText(reserved), "34%");
    EXPECT_EQ(freeOfTotalText(reserved), "200 bytes free of 300 bytes");
}

TEST(VolumePickerFiguresTest, HeadlineDependsOnHowManyVolumes) {
    EXPECT_EQ(volumePickerHeadline(1), "Ready to scan");
    EXPECT_EQ(volumePickerIntroduction(1),
              "Nothing gets read until you start it, and you can stop partway through.");
    // Only a count of one takes the singular wording; zero falls in with the plural, like two or
    // five.
    for (size_t count : {size_t(0), size_t(2), size_t(5)}) {
        EXPECT_EQ(volumePickerHeadline(count), "Which disk?");
        EXPECT_EQ(volumePickerIntroduction(count),
                  "Quillmere will map whichever one you pick. Nothing gets read until you start it.");
    }
}

TEST(VolumePickerTest, OneTilePerVolumeInOrderEachChoosingItsVolume) {
    VolumePickerView picker;
    // The 980-pixel width is what the centring check below measures against: half of it is 490.
    picker.resize(980, 560);
    picker.show();
    const std::vector<ScannableVolume> volumes{volume("Disk", 1000, 250), volume("Stick", 100, 90, true)};
    picker.setVolumes(volumes);
    ASSERT_EQ(picker.tiles().size(), 2);
    const auto inPicker = [&](const VolumeTile* tile) {
        return QRect(tile->mapTo(&picker, QPoint(0, 0)), tile->size());
    };
    const QRect first = inPicker(picker.tiles()[0]);
    const QRect second = inPicker(picker.tiles()[1]);
    EXPECT_EQ(first.width(), 168);
    // QRect::right() is inclusive, so one is subtracted to get the true gap of 18 pixels between
    // tiles.
    EXPECT_EQ(second.left() - first.right() - 1, 18);
    EXPECT_EQ(first.top(), second.top());
    EXPECT_NEAR((first.left() + second.right()) / 2.0, 490, 1);
    EXPECT_EQ(picker.tiles()[1]->toolTip(), "Scan Stick");

    std::vector<ScannableVolume> chosen;
    QObject::connect(&picker, &VolumePickerView::volumeSelected,
                     [&](const ScannableVolume& v) { chosen.push_back(v); });
    // The mouse chooses the second tile first and Return then chooses the first, so the recorded
    // order shows each tile emitting its own volume.
    QTest::mouseClick(picker.tiles()[1], Qt::LeftButton);
    QTest::keyClick(picker.tiles()[0], Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0], volumes[1]);
    EXPECT_EQ(chosen[1], volumes[0]);

    // Reading the list again keeps the tile of a volume still listed, with its new figures.
    VolumeTile* stick = picker.tiles()[1];
    // The Stick tile object is kept and given new figures: 10 free of 100 means 90 used, hence
    // 90%.
    picker.setVolumes({volume("Stick", 100, 10, true)});
    ASSERT_EQ(picker.tiles().size(), 1);
    EXPECT_EQ(picker.tiles()[0], stick);
    EXPECT_EQ(usedPercentage(stick->volume()), 90);

    // Tiles that do not fit the width stay in their row, which scrolls; a tile reached with
    // the keyboard scrolls into view, and nothing lies outside the picker.
    std::vector<ScannableVolume> many;
    // Eight tiles at 168 pixels with seven 18-pixel gaps need 1470 pixels, well over 700, so the
    // row must scroll.
    for (char name = 'A'; name <= 'H'; ++name)
        many.push_back(volume(std::string(1, name), 1, 1));
    picker.setVolumes(many);
    picker.resize(700, 508);
    for (VolumeTile* tile : picker.tiles())
        EXPECT_EQ(inPicker(tile).top(), inPicker(picker.tiles()[0]).top());
    QScrollBar* scroll = picker.row()->horizontalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_TRUE(picker.rect().contains(picker.row()->geometry()));
    // The viewport must be at least one tile tall, so the tiles are never cut off vertically.
    EXPECT_GE(picker.row()->viewport()->height(), VolumeTile::preferredSize().height());
    picker.activateWindow();
    // Focus only takes hold in the active window, so the test waits for activation before focusing
    // a tile.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    picker.tiles().back()->setFocus(Qt::TabFocusReason);
    // Focusing the last tile scrolls the row to its end.
    EXPECT_EQ(scroll->value(), scroll->maximum());
    const QRect last = inPicker(picker.tiles().back());
    EXPECT_TRUE(picker.row()->geometry().contains(last)) << last.x() << " " << last.right();
}

TEST(VolumePickerTest, RingDrawsTheUsedFractionClockwiseFromTheTop) {
    const auto& p = Theme::light();
    // The track colour is ink at 10% opacity laid over bg1, so the expected pixel can be compared
    // with the rendered tile directly.
    const QColor track = over(
        [&] {
            QColor c = p.ink;
            c.setAlphaF(0.1f);
            return c;
        }(),
        p.bg1);
    const QColor accent = Theme::accent(false);
    const auto render = [&](const ScannableVolume& v) {
        auto tile = std::make_unique<VolumeTile>(v);
        tile->setPalette(Theme::qtPalette(false));
        return std::pair{renderOver(*tile, p.bg1), std::move(tile)};
    };
    // The check is a loose channel test, since antialiasing on the arc keeps its pixels from
    // matching the accent exactly.
    const auto isAccentish = [&](QColor c) { return c.red() > 200 && c.blue() < 120 && c.green() > 100; };

    auto [quarter, tile] = render(volume("Quarter", 100, 75));
    // 75 free of 100 is 25% used, so the accent arc runs from the top to a quarter turn; 0.125
    // lies mid-arc, while 0.5 and 0.75 fall on the track.
    EXPECT_TRUE(isAccentish(quarter.pixelColor(onRing(*tile, 0.125))));
    EXPECT_TRUE(near(quarter.pixelColor(onRing(*tile, 0.5)), track, 6));
    EXPECT_TRUE(near(quarter.pixelColor(onRing(*tile, 0.75)), track, 6));
    // Just after the top the arc already starts, with a wider tolerance where the stroke begins.
    EXPECT_TRUE(near(quarter.pixelColor(onRing(*tile, 0.01)), accent, 16));

    auto [none, emptyTile] = render(volume("Empty", 100, 100));
    // With nothing used, every sample, including those just either side of the top, shows only
    // track.
    for (double at : {0.02, 0.25, 0.5, 0.75, 0.98})
        EXPECT_TRUE(near(none.pixelColor(onRing(*emptyTile, at)), track, 6)) << at;

    auto [full, fullTile] = render(volume("Full", 100, 0));
    for (double at : {0.25, 0.5, 0.75})
        EXPECT_TRUE(isAccentish(full.pixelColor(onRing(*fullTile, at)))) << at;
}

TEST(VolumePickerTest, ATileMovedFromUnderAStillPointerIsNoLongerHovered) {
    QWidget stage;
    stage.resize(600, 400);
    VolumeTile tile(volume("Disk", 100, 50), &stage);
    tile.move(0, 0);
    stage.show();
    // The cursor is placed over the tile so that hover, when worked out again from geometry, finds
    // it there.
    QCursor::setPos(stage.mapToGlobal(QPoint(40, 40)));
    QEnterEvent enter(QPointF(40, 40), QPointF(40, 40), stage.mapToGlobal(QPointF(40, 40)));
    // The enter event is sent by hand to put the tile in its hovered state.
    QApplication::sendEvent(&tile, &enter);
    ASSERT_TRUE(tile.isHovering());
    tile.move(300, 100); // laid out again; the pointer has not moved
    // Moving the tile alone ends hover, with no pointer event involved.
    EXPECT_FALSE(tile.isHovering());
    tile.move(10, 10); // and back under it
    EXPECT_TRUE(tile.isHovering());
    tile.hide();
    // A hidden tile never reports hover.
    EXPECT_FALSE(tile.isHovering());

    // The same when the picker lays its row out again (the tile keeps its place in the row).
    VolumePickerView picker;
    picker.setVolumes({volume("A", 1, 1), volume("B", 1, 1)});
    picker.resize(800, 500);
    picker.show();
    VolumeTile* first = picker.tiles()[0];
    const QPoint over = first->mapToGlobal(first->rect().center());
    QCursor::setPos(over);
    QEnterEvent onTile(first->rect().center(), first->rect().center(), over);
    QApplication::sendEvent(first, &onTile);
    ASSERT_TRUE(first->isHovering());
    // A taller picker moves the tiles down, away from the still pointer.
    picker.resize(800, 900); // the column moves down
    EXPECT_FALSE(first->isHovering());
    // The pointer is parked far off, so a later test does not start over a widget.
    QCursor::setPos(5000, 5000); // out of the way of later tests
}

TEST(VolumePickerTest, HoverTintsTheTileAndGrowsTheRing) {
    QCursor::setPos(5000, 5000); // the pointer starts away from the tile
    VolumeTile tile(volume("Disk", 100, 50));
    tile.setPalette(Theme::qtPalette(false));
    tile.resize(tile.sizeHint());
    tile.show();
    EXPECT_EQ(tile.cursor().shape(), Qt::PointingHandCursor);
    const auto& p = Theme::light();
    const QPoint corner(tile.width() / 2, tile.height() - 8); // in the bottom padding
    // Unhovered, the bottom padding shows the bare background.
    EXPECT_EQ(renderOver(tile, p.bg1).pixelColor(corner), p.bg1);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_TRUE(tile.isHovering());
    QColor tint = p.ink;
    tint.setAlphaF(0.07f);
    // Hover tints the tile with ink at 7% opacity over the background.
    EXPECT_TRUE(near(renderOver(tile, p.bg1).pixelColor(corner), over(tint, p.bg1), 2));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return qFuzzyCompare(tile.ringScale(), VolumeTile::kHoverScale); }, 20000));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &leave);
    EXPECT_FALSE(tile.isHovering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(tile.ringScale(), 1.0); }, 20000));
    EXPECT_EQ(renderOver(tile, p.bg1).pixelColor(corner), p.bg1);
}

// Offered over a chosen volume, the picker's way back lies under the tiles, whole and clear of
// them in the smallest window, last in keyboard order; without a name there is none.
TEST(VolumePickerTest, TheWayBackLiesUnderTheTilesAndLeavesWithoutChoosing) {
    VolumePickerView picker;
    picker.resize(760, 560 - 52);
    picker.setVolumes({volume("Disk", 1000, 500), volume("Stick", 100, 50, true)});
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QAbstractButton* back = picker.backButton();
    // The back button stays hidden until setWayBack gives it a name.
    EXPECT_FALSE(back->isVisible());

    picker.setWayBack(std::string("Disk"));
    ASSERT_TRUE(back->isVisible());
    EXPECT_EQ(back->text(), "Back to Disk");
    EXPECT_TRUE(picker.rect().contains(back->geometry()));
    // The button's top lies at or below the bottom of the tile row, so it never overlaps a tile.
    EXPECT_GE(back->geometry().top(), picker.row()->geometry().bottom());
    EXPECT_NEAR(back->geometry().center().x(), picker.rect().center().x(), 1);
    picker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    picker.tiles().last()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker.tiles().last(), Qt::Key_Tab);
    // Tab from the last tile lands on the back button, which makes it last in keyboard order.
    EXPECT_EQ(QApplication::focusWidget(), back);
    int chosen = 0;
    int left = 0;
    QObject::connect(&picker, &VolumePickerView::volumeSelected, [&] { ++chosen; });
    QObject::connect(&picker, &VolumePickerView::backRequested, [&] { ++left; });
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(left, 1);
    // Going back emits backRequested alone and chooses no volume.
    EXPECT_EQ(chosen, 0);

    picker.setWayBack(std::nullopt);
    // A null name hides the way back again.
    EXPECT_FALSE(back->isVisible());
}
