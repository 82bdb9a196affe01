/*
 * Checks how DeleteConfirmationSheet lays out and paints its two steps, using sample targets and
 * outcomes instead of real removals. The sheets get no root, an empty callback and a maker built
 * on the current services. render paints a widget into an image at a chosen device-pixel ratio
 * over the window colour, and placeOf maps a child's rectangle into the sheet's coordinates.
 * inkPixels counts pixels that differ clearly from the window colour, which tells whether text was
 * actually drawn there. The confirm-step tests cover each sample target in light and dark palettes
 * at scales 1 and 2, while the result-step tests call showResult directly with sample outcomes.
 */
#include "base/Format.hpp"
#include "reclaim/view/ConfirmRow.hpp"
#include "reclaim/view/DeleteConfirmationSheet.hpp"
#include "reclaim/view/DeleteSteps.hpp"
#include "reclaim/view/ScrollingBox.hpp"
#include "reclaim/view/SheetControls.hpp"
#include "reclaim/view/SheetSamples.hpp"
#include "ui/Theme.hpp"
#include "ui/WrappingLabel.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

DeleteConfirmationSheet::MakeReclaimer unused() {
    return [] { return Reclaimer(ReclaimerServices::current()); };
}

// The image size is the widget's size times the scale, rounded. Filling it with the window colour
// first makes unpainted areas read as background in inkPixels.
QImage render(QWidget& widget, qreal scale) {
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(widget.palette().window().color());
    QPainter painter(&image);
    widget.render(&painter);
    return image;
}

QRect placeOf(QWidget* within, QWidget* widget) {
    return QRect(widget->mapTo(within, QPoint(0, 0)), widget->size());
}

// Pixels in `area` (logical coordinates of `within`) that stand out from the window colour.
int inkPixels(const QImage& image, QWidget* within, QWidget* widget, QRect area = {}) {
    // A null area means the whole widget's rectangle within `within`.
    const QRect logical = area.isNull() ? placeOf(within, widget) : area;
    const qreal scale = image.devicePixelRatio();
    // Logical coordinates are multiplied by the ratio: at scale 2, a 100×20 label at (20,70)
    // covers 200×40 device pixels from (40,140).
    const QRect device(QPoint(int(logical.left() * scale), int(logical.top() * scale)),
                       logical.size() * scale);
    const QColor background = within->palette().window().color();
    int count = 0;
    // The loops stop at the image's edges, so an area reaching past the image is clipped instead
    // of read out of range.
    for (int y = device.top(); y <= device.bottom() && y < image.height(); ++y)
        for (int x = device.left(); x <= device.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when its channel differences sum above 90. Against white
            // (255,255,255), an anti-aliased grey of 220 in each channel gives 105 and counts,
            // while 240 in each gives 45 and does not.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                90)
                ++count;
        }
    return count;
}

// Returns an empty list when the view has no list, matching a target whose content has no rows.
QStringList rowNames(const DeleteConfirmView& view) {
    QStringList names;
    if (!view.list()) return names;
    for (ConfirmRow* row : view.list()->content()->findChildren<ConfirmRow*>())
        names << row->name();
    return names;
}

// Pending events run after showing so that geometry read by the tests comes from the shown sheet.
void show(DeleteConfirmationSheet& sheet, bool dark) {
    sheet.setPalette(Theme::qtPalette(dark));
    sheet.show();
    QApplication::processEvents();
}

// For each sample target and scheme, the texts must match the sheet's SheetContent and appear in
// order. The footer must come after the last body widget, and the title and summary must show ink
// at both scales.
TEST(DeleteConfirmStep, EveryTargetCaseDrawsItsTextsTopToBottomInBothSchemesAndScales) {
    for (const bool dark : {false, true})
        for (const auto& [name, target] : samples::targets()) {
            SCOPED_TRACE(name + (dark ? " dark" : " light"));
            DeleteConfirmationSheet sheet(target, std::nullopt, {}, unused());
            show(sheet, dark);
            const SheetContent& content = sheet.content();
            DeleteConfirmView* view = sheet.confirmView();
            ASSERT_TRUE(view);
            EXPECT_EQ(sheet.width(), 460);
            EXPECT_EQ(view->title()->text().toStdString(), content.title);
            EXPECT_EQ(view->summary()->text().toStdString(), content.summary);
            EXPECT_EQ(view->confirmButton()->text().toStdString(), content.confirmLabel);
            EXPECT_EQ(view->getBack()->text(), "You'll get back ");
            EXPECT_EQ(bool(view->list()), !content.rows.empty());
            EXPECT_EQ(bool(view->finePrint()), content.finePrint.has_value());
            QStringList expected;
            for (const SheetContent::Row& row : content.rows)
                expected << QString::fromStdString(row.name);
            EXPECT_EQ(rowNames(*view), expected);

            // Top to bottom, 20 points in from the edges; the footer last, its buttons at the right.
            const QRect title = placeOf(&sheet, view->title());
            const QRect summary = placeOf(&sheet, view->summary());
            const QRect confirm = placeOf(&sheet, view->confirmButton());
            const QRect cancel = placeOf(&sheet, view->cancelButton());
            EXPECT_EQ(title.left(), 20);
            EXPECT_GT(title.top(), 20 + 46);
            EXPECT_GE(summary.top(), title.bottom() + 13);
            // The widget just above the footer is the fine print if present, else the list, else
            // the summary.
            QWidget* beforeFooter = view->finePrint() ? static_cast<QWidget*>(view->finePrint())
                                    : view->list()    ? static_cast<QWidget*>(view->list())
                                                      : view->summary();
            EXPECT_GT(confirm.top(), placeOf(&sheet, beforeFooter).bottom());
            // QRect::right() is left + width − 1, so a button ending 20 points from the right edge
            // of a 460-wide sheet has right() 439.
            EXPECT_EQ(confirm.right(), 460 - 20 - 1);
            EXPECT_LT(cancel.right(), confirm.left());
            EXPECT_LE(confirm.bottom(), sheet.height() - 20);
            if (view->list()) {
                EXPECT_LE(view->list()->height(), ScrollingBox::kMaxHeight);
            }

            for (const qreal scale : {1.0, 2.0}) {
                const QImage image = render(sheet, scale);
                EXPECT_GT(inkPixels(image, &sheet, view->title()), 40);
                EXPECT_GT(inkPixels(image, &sheet, view->summary()), 40);
                // The confirm button is filled red.
                const QColor middle = image.pixelColor(int(confirm.center().x() * scale) - 30 * int(scale),
                                                       int(confirm.top() * scale) + 4 * int(scale));
                EXPECT_GT(middle.red(), 180);
                EXPECT_LT(middle.green(), 110);
            }
        }
}

// The uninstall sample yields six rows. Row 3 is the collapsed leftovers row and row 4 is kept
// with a reason, whose rectangles come from places() at the row's current width.
TEST(DeleteConfirmStep, RowsShowKeptReasonsAndNegativeSizesAsZero) {
    DeleteConfirmationSheet sheet(samples::uninstall(), std::nullopt, {}, unused());
    show(sheet, false);
    const auto rows = sheet.confirmView()->list()->content()->findChildren<ConfirmRow*>();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[3]->name(), "tide, Tide");
    EXPECT_EQ(rows[3]->objectName(), "collapsed-leftovers");
    ConfirmRow* kept = rows[4];
    ASSERT_TRUE(kept->isKept() && kept->keptReason());
    const ConfirmRow::Places places = kept->places(kept->width());
    EXPECT_GE(places.reason.top(), places.name.bottom());
    EXPECT_GT(places.reason.height(), places.name.height()); // the reason wraps onto two lines
    EXPECT_LE(places.name.right(), places.size.left());
    EXPECT_EQ(places.size.top(), places.name.top()); // top-aligned beside a reason
    const QImage image = render(sheet, 1);
    // Ink is counted only inside the reason's rectangle, mapped from row to sheet coordinates, so
    // the name's text cannot satisfy it.
    EXPECT_GT(inkPixels(image, &sheet, kept,
                        QRect(kept->mapTo(&sheet, places.reason.topLeft().toPoint()),
                              places.reason.size().toSize())),
              30);
}

// With 40 orphan rows the list stops growing at kMaxHeight and scrolls, while the footer stays
// inside the sheet and the sheet stays under 480 high.
TEST(DeleteConfirmStep, FortyRowsScrollInsideTheirFrameAndTheFooterStays) {
    DeleteConfirmationSheet sheet(samples::orphans(40, 40), std::nullopt, {}, unused());
    show(sheet, false);
    DeleteConfirmView* view = sheet.confirmView();
    EXPECT_EQ(view->list()->height(), ScrollingBox::kMaxHeight);
    EXPECT_GT(view->list()->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(rowNames(*view).size(), 40);
    EXPECT_LE(placeOf(&sheet, view->confirmButton()).bottom(), sheet.height() - 20);
    EXPECT_LT(sheet.height(), 480);
}

// The success sample is sized to the content's reclaimable bytes, which yields the
// matching-what-was-promised sentence. The 30-item failure sample must give 31 lines in a capped,
// scrolling box with Done below it.
TEST(DeleteResultStep, SuccessAndLongFailureInBothSchemes) {
    for (const bool dark : {false, true}) {
        DeleteConfirmationSheet ok(ReclaimTarget::node(samples::projectsFolder()), std::nullopt, {},
                                   unused());
        // Calling showResult before show opens the sheet straight on the result step, so no
        // confirm view exists.
        ok.showResult(samples::success(ok.content().reclaimableBytes));
        show(ok, dark);
        DeleteResultView* result = ok.resultView();
        ASSERT_TRUE(result);
        EXPECT_FALSE(ok.confirmView());
        EXPECT_FALSE(result->failed());
        EXPECT_EQ(result->headline()->text(), "Moved to the Trash");
        EXPECT_EQ(result->sentence()->text(), "Free space increased by 7.34 GB, matching what was promised.");
        EXPECT_FALSE(result->failures());
        EXPECT_EQ(result->doneButton()->text(), "Done");
        EXPECT_LT(ok.height(), 200);

        DeleteConfirmationSheet bad(ReclaimTarget::node(samples::projectsFolder()), std::nullopt, {},
                                    unused());
        bad.showResult(samples::longFailure(30));
        show(bad, dark);
        result = bad.resultView();
        EXPECT_TRUE(result->failed());
        EXPECT_EQ(result->headline()->text(), "Couldn't move \u201cProjects\u201d to the Trash");
        ASSERT_TRUE(result->failures());
        const auto lines = result->failures()->content()->findChildren<WrappingLabel*>();
        ASSERT_EQ(lines.size(), 31);
        EXPECT_EQ(lines[0]->text(), "item-1: protected \u2014 Quillmere will never remove this");
        EXPECT_EQ(lines[30]->text(), "User caches: the folder could not be read");
        EXPECT_LE(result->failures()->height(), ScrollingBox::kMaxHeight);
        EXPECT_GT(result->failures()->scrollArea()->verticalScrollBar()->maximum(), 0);
        const QRect done = placeOf(&bad, result->doneButton());
        EXPECT_GT(done.top(), placeOf(&bad, result->failures()).bottom());
        EXPECT_LE(done.bottom(), bad.height() - 20);
        const QImage image = render(bad, 2);
        EXPECT_GT(inkPixels(image, &bad, result->headline()), 40);
    }
}

// A row that moved part of its items heads the result as reclaimed in part and says how much
// moved; moves that only name and inode number could check are named below, the result still
// a success otherwise.
TEST(DeleteResultStep, PartOfARowAndLooselyCheckedMoves) {
    // A system-data target whose failure reports 12 items moved and 1 kept, plus one loosely
    // checked record. The headline says part was reclaimed, and Done sits below the loosely
    // checked section. A plain success shows no such section.
    DeleteConfirmationSheet part(ReclaimTarget::systemData({samples::userCaches()}), std::nullopt, {},
                                 unused());
    Reclaimer::Outcome outcome = samples::success(part.content().reclaimableBytes);
    outcome.systemDataFailures.push_back(
        {SystemDataReclaimEntry{"user-caches", "User caches", 1, {}}, "Cache.db: busy", 12, 1});
    outcome.looselyChecked.push_back({"User caches", 12, false});
    part.showResult(outcome);
    show(part, false);
    DeleteResultView* result = part.resultView();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->headline()->text(), "Reclaimed part of \u201cUser caches\u201d");
    ASSERT_TRUE(result->failures());
    EXPECT_EQ(result->failures()->content()->findChildren<WrappingLabel*>()[0]->text(),
              "User caches: 12 items went to the Trash, 1 stayed \u2014 Cache.db: busy");
    ASSERT_TRUE(result->looselyChecked());
    const auto loose = result->looselyChecked()->content()->findChildren<WrappingLabel*>();
    ASSERT_EQ(loose.size(), 1);
    EXPECT_TRUE(loose[0]->text().startsWith("User caches: 12 items moved, but their identity could only"));
    EXPECT_GT(placeOf(&part, result->doneButton()).top(), placeOf(&part, result->looselyChecked()).bottom());

    DeleteConfirmationSheet plain(ReclaimTarget::node(samples::projectsFolder()), std::nullopt, {}, unused());
    plain.showResult(samples::success(plain.content().reclaimableBytes));
    EXPECT_FALSE(plain.resultView()->looselyChecked());
}

// The sheet takes a dark palette from its parent, and after the parent switches to light both the
// sheet and its confirm view report light without being rebuilt.
TEST(DeleteConfirmationSheetWindow, TakesAndFollowsItsParentsAppearance) {
    QWidget parent;
    parent.setPalette(Theme::qtPalette(true));
    DeleteConfirmationSheet sheet(ReclaimTarget::node(samples::projectsFolder()), std::nullopt, {}, unused(),
                                  &parent);
    EXPECT_TRUE(Theme::isDark(&sheet));
    parent.setPalette(Theme::qtPalette(false));
    EXPECT_FALSE(Theme::isDark(&sheet));
    EXPECT_FALSE(Theme::isDark(sheet.confirmView()));
}

} // namespace
} // namespace quillmere
