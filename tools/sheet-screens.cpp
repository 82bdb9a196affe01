// Renders both steps of the confirmation sheet for every target case, the working state, a
// success and a long failure, to PNG files in light and dark, for looking at them.
// Usage: sheet-screens OUTPUT_FOLDER   (QT_SCALE_FACTOR=2 renders at 2x)

#include "reclaim/view/DeleteConfirmationSheet.hpp"
#include "reclaim/view/DeleteSteps.hpp"
#include "reclaim/view/SheetSamples.hpp"
#include "ui/Theme.hpp"

#include <QApplication>
#include <QDir>
#include <iostream>

namespace {

using namespace quillmere;

// The palette is set before showing, and pending events run so the layout is done before the grab;
// the path and pixel size are echoed.
void save(DeleteConfirmationSheet& sheet, bool dark, const QString& path) {
    sheet.setPalette(Theme::qtPalette(dark));
    sheet.show();
    QApplication::processEvents();
    sheet.grab().save(path);
    std::cout << path.toStdString() << " " << sheet.width() << "x" << sheet.height() << '\n';
}

// Each sheet is built with this factory, which makes a Reclaimer over the current services.
DeleteConfirmationSheet::MakeReclaimer noReclaimer() {
    return [] { return Reclaimer(ReclaimerServices::current()); };
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : ".";
    QDir().mkpath(folder);
    // Light first, then dark; each target gives files such as sheet-NAME-confirm-dark.png and
    // sheet-NAME-result-dark.png.
    for (const bool dark : {false, true}) {
        const QString scheme = dark ? "-dark" : "-light";
        for (const auto& [name, target] : samples::targets()) {
            const QString base = folder + "/sheet-" + QString::fromStdString(name);
            DeleteConfirmationSheet confirm(target, std::nullopt, {}, noReclaimer());
            save(confirm, dark, base + "-confirm" + scheme + ".png");
            // A second sheet is built for the result, since showResult moves a sheet from its
            // confirm step to its result step.
            DeleteConfirmationSheet result(target, std::nullopt, {}, noReclaimer());
            // The success frees exactly what the sheet says is reclaimable.
            result.showResult(samples::success(result.content().reclaimableBytes));
            save(result, dark, base + "-result" + scheme + ".png");
        }
        DeleteConfirmationSheet working(ReclaimTarget::node(samples::projectsFolder()), std::nullopt, {},
                                        noReclaimer());
        // The confirm step as it looks while the removal runs.
        working.confirmView()->setWorking(true);
        save(working, dark, folder + "/sheet-working" + scheme + ".png");
        DeleteConfirmationSheet failure(ReclaimTarget::node(samples::projectsFolder()), std::nullopt, {},
                                        noReclaimer());
        failure.showResult(samples::longFailure(30));
        save(failure, dark, folder + "/sheet-failure" + scheme + ".png");
        // A row that moved part of its items, on a disk that keeps neither birth times nor handles.
        DeleteConfirmationSheet part(ReclaimTarget::systemData({samples::userCaches()}), std::nullopt, {},
                                     noReclaimer());
        // The freed bytes are set to 3,100,000,000 by hand, so the result shows a measured figure
        // beside the failure and the loosely checked row.
        Reclaimer::Outcome outcome = samples::success(part.content().reclaimableBytes);
        outcome.measuredFreedBytes = 3'100'000'000;
        outcome.systemDataFailures.push_back({SystemDataReclaimEntry{"user-caches", "User caches", 1, {}},
                                              "card: another file system is mounted here, at "
                                              "\u201c/home/ann/.cache/card\u201d \u2014 nothing of "
                                              "it was moved",
                                              41, 1});
        outcome.looselyChecked.push_back({"User caches", 41, false});
        part.showResult(outcome);
        save(part, dark, folder + "/sheet-part-of-a-row" + scheme + ".png");
    }
    return 0;
}
