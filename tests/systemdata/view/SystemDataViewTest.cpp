/*
 * Drives the Qt System Data screen from start to finish. SystemDataProbe::assemble builds a report
 * from eight hand-made categories, with remainder 30000 and used 40000, and
 * SystemDataView::setReport shows it. The tests then read back the row views, buttons, labels and
 * footer, click buttons through QTest, and paint the ring into an image. setReport is called
 * repeatedly on one view, and each call replaces what it shows. Clicks come out through the
 * callback given to setOnReclaimRequested.
 */
#include "systemdata/view/SystemDataView.hpp"

#include "systemdata/SystemDataProbe.hpp"
#include "systemdata/view/SystemDataButton.hpp"
#include "systemdata/view/SystemDataRingView.hpp"
#include "systemdata/view/SystemDataRowView.hpp"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

// Each row is named by its id so it can be found by id. reason becomes the reclaimabilityReason,
// which a disabled button shows as its tool tip.
SystemDataCategory category(const std::string& id, int64_t size, bool reclaimable, bool withAction,
                            std::optional<std::string> reason = std::nullopt) {
    SystemDataCategory c;
    c.id = id;
    c.name = id;
    c.sizeBytes = size;
    c.isReclaimable = reclaimable;
    c.reclaimabilityReason = std::move(reason);
    if (withAction) c.reclaimAction = SystemDataReclaimAction::directoryContents("/x/" + id);
    return c;
}

// The mix covers each button case: reclaimable with an action (Time Machine, user caches),
// reclaimable without one (derived data), and not reclaimable. It also has zero and negative
// sizes, and reasons on only some rows.
SystemDataReport sample() {
    return SystemDataProbe::assemble(
        {category("apfs-local-snapshots", 0, false, false, "unknown"),
         category("time-machine-local-backups", 0, true, true),
         category("ios-device-backups", 0, false, false),
         category("xcode-derived-data", 2000, true, false, "no action here"),
         category("user-caches", 5000, true, true), category("system-caches", 9000, false, false, "leave it"),
         category("mail-downloads", -50, false, false), category("cached-icloud-content", 0, false, false)},
        30000, 40000);
}

TEST(SystemDataViewTest, EveryWrappedTextShowsAllItsLines) {
    SystemDataView view;
    view.setReport(sample());
    view.resize(980, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Every visible word-wrapped label with text must be at least as tall as its text needs at its
    // width, or lines would be cut off. At least two such labels must exist for the check to mean
    // anything.
    int wrapped = 0;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty()) continue;
        ++wrapped;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    EXPECT_GE(wrapped, 2);
}

TEST(SystemDataViewTest, RowsOfferReclaimOnlyWithAnActionAndExplainEveryDisabledButton) {
    SystemDataView view;
    std::vector<std::vector<SystemDataCategory>> requests;
    view.setOnReclaimRequested([&](const std::vector<SystemDataCategory>& c) { requests.push_back(c); });
    view.setReport(sample());
    view.resize(900, 600);
    const auto& rows = view.rows();
    // Rows are keyed by id below. The remainder row, "cant-be-attributed", comes last.
    ASSERT_EQ(rows.size(), 10u);
    std::map<std::string, SystemDataRowView*> byId;
    for (SystemDataRowView* row : rows)
        byId[row->category().id] = row;
    EXPECT_EQ(byId["user-caches"]->button()->text(), "Reclaim\u2026");
    EXPECT_TRUE(byId["user-caches"]->button()->isEnabled());
    EXPECT_EQ(byId["xcode-derived-data"]->button()->text(), "Leave alone");
    EXPECT_FALSE(byId["xcode-derived-data"]->button()->isEnabled());
    EXPECT_EQ(byId["xcode-derived-data"]->button()->toolTip(), "no action here");
    EXPECT_EQ(byId["ios-device-backups"]->button()->toolTip(), "");
    EXPECT_EQ(rows.back()->category().id, "cant-be-attributed");
    EXPECT_EQ(rows.back()->button()->text(), "No action");
    EXPECT_EQ(byId["mail-downloads"]->sizeText(), "Zero KB"); // negative shown as 0
    // A copy of a measured row with measured cleared, shown through a fresh row view, must show an
    // em dash rather than a size.
    SystemDataCategory silent = byId["user-caches"]->category();
    silent.measured = false;
    EXPECT_EQ(SystemDataRowView(SystemDataSlice{.category = silent}).sizeText(), "\u2014")
        << "a size never measured is not zero";

    QTest::mouseClick(byId["user-caches"]->button(), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 1u);
    EXPECT_EQ(requests[0][0].id, "user-caches");
    // Derived data's button is disabled, so this click sends nothing and the count stays at one.
    QTest::mouseClick(byId["xcode-derived-data"]->button(), Qt::LeftButton);
    EXPECT_EQ(requests.size(), 1u);
}

// The screen says which disk its figures describe, and that it is not the one last scanned.
TEST(SystemDataViewTest, TheHeaderNamesTheDiskDescribed) {
    SystemDataView view;
    SystemDataReport report = sample();
    view.setReport(report);
    // The sample has no volumeName, so the label stays hidden. Each later setReport updates the
    // label from the new report.
    EXPECT_TRUE(view.diskLabel()->isHidden()); // no name known: no line
    report.volumeName = "Debian GNU/Linux";
    view.setReport(report);
    EXPECT_FALSE(view.diskLabel()->isHidden());
    EXPECT_EQ(view.diskLabel()->text(), "On the startup disk, \u201cDebian GNU/Linux\u201d.");
    report.scannedVolumeName = "Stick";
    view.setReport(report);
    EXPECT_EQ(
        view.diskLabel()->text(),
        "On the startup disk, \u201cDebian GNU/Linux\u201d. The last scan was of \u201cStick\u201d; System "
        "Data always describes the startup disk.");
}

TEST(SystemDataViewTest, TheFooterPassesEveryReclaimableCategoryInSliceOrder) {
    SystemDataView view;
    std::vector<SystemDataCategory> received;
    view.setOnReclaimRequested([&](const std::vector<SystemDataCategory>& c) { received = c; });
    view.setReport(sample());
    // Ten items, three of them reclaimable (Time Machine, derived data, user caches) and the other
    // seven left alone. The footer's 7 KB is the 5000 + 2000 bytes of the reclaimable rows.
    EXPECT_EQ(view.summaryLabel()->text(), "10 items. 3 can be reclaimed safely, 7 left alone.");
    EXPECT_TRUE(view.footerLabel()->text().contains("7 KB"));
    ASSERT_TRUE(view.reclaimAllButton()->isEnabled());
    QTest::mouseClick(view.reclaimAllButton(), Qt::LeftButton);
    std::vector<std::string> ids;
    for (const auto& c : received)
        ids.push_back(c.id);
    // Slices are in size order: 5000, 2000, 0. Derived data is passed even though its own row
    // offers no reclaim, and the zero-byte Time Machine row is passed too.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"user-caches", "xcode-derived-data", "time-machine-local-backups"}));

    // Reclaimable categories of 0 bytes only: the footer stays disabled.
    SystemDataReport empty = sample();
    // Zeroing only the reclaimable sizes leaves nothing to reclaim, so the reclaim-all button is
    // disabled even though three categories are still reclaimable.
    for (SystemDataCategory& c : empty.categories)
        c.sizeBytes = c.isReclaimable ? 0 : c.sizeBytes;
    view.setReport(empty);
    EXPECT_FALSE(view.reclaimAllButton()->isEnabled());
}

TEST(SystemDataViewTest, TheRingPaintsEveryReportWithoutTrouble) {
    // All zero, over the total, and a total of 0 with sizes (spans of many turns).
    std::vector<SystemDataReport> reports{
        SystemDataProbe::assemble({category("user-caches", 0, false, false)}, 0, 0),
        SystemDataProbe::assemble({category("user-caches", 900, true, true)}, std::nullopt, 100)};
    // The second report's 900 bytes against 100 used runs past a full turn. The third is a copy
    // with used set to 0, which makes its span many turns.
    reports.push_back(reports[1]);
    reports[2].volumeUsedBytes = 0;
    for (const SystemDataReport& report : reports) {
        QImage image(220, 220, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const auto slices = systemDataSlices(report);
        SystemDataRingView::paint(painter, QRectF(0, 0, 220, 220), slices, report.totalBytes(),
                                  reclaimableBytes(report), false);
        painter.end();
        // The hub is always there.
        EXPECT_GT(qAlpha(image.pixel(110, 110)), 200);
        // A wedge shows at 3 o'clock only when some slice is visible.
        const bool anyVisible = report.categories[0].sizeBytes > 0;
        EXPECT_EQ(qAlpha(image.pixel(110 + 88, 110)) > 200, anyVisible);
    }
    // This slice is the denied-by-permissions row, not reclaimable and not the remainder. It must
    // be painted a mid grey.
    SystemDataSlice denied{category("denied-by-permissions", 1, false, false), 0, 1, false};
    EXPECT_EQ(SystemDataRingView::sliceColor(denied), QColor::fromRgbF(0.55f, 0.55f, 0.55f));
}

} // namespace
TEST(SystemDataViewTest, TheLeftParagraphClaimsRealSizesOnlyAfterACompleteScan) {
    SystemDataView view;
    SystemDataReport report = sample();
    // Sets the coverage, shows the report again, and joins the text of every label that starts "No
    // storage settings". A missing paragraph or a second copy would therefore change the result.
    const auto paragraph = [&](ScanCoverage coverage) {
        report.coverage = coverage;
        view.setReport(report);
        QStringList texts;
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (label->text().startsWith("No storage settings")) texts << label->text();
        return texts.join("|");
    };
    // Only a complete scan lets the paragraph claim real sizes. A stopped scan, or one of another
    // disk, ends it with a caveat instead.
    EXPECT_TRUE(paragraph(ScanCoverage::complete).endsWith("is a real thing with a real size."));
    EXPECT_TRUE(paragraph(ScanCoverage::stopped).endsWith("what the stopped scan did not reach."));
    EXPECT_TRUE(paragraph(ScanCoverage::otherDisk).endsWith("until a scan of this disk completes."));
}

} // namespace quillmere
