// Renders the System Data screen for sample reports to PNG files, in light and dark, at the
// window's smallest and a large size, for looking at them.
// Usage: systemdata-screens OUTPUT_FOLDER   (QT_SCALE_FACTOR=2 renders at 2x)
#include "ScreenStage.hpp"
#include "systemdata/SystemDataProbe.hpp"
#include "systemdata/SystemDataTexts.hpp"
#include "systemdata/view/SystemDataView.hpp"

#include <QApplication>

namespace {

using namespace quillmere;

// Rows marked reclaimable get no reason; the others get "nothing present to reclaim". Every row
// gets "sample" for that field, and defaults to no action and 0 denied bytes.
SystemDataCategory category(const char* id, const char* name, int64_t size, const char* explanation,
                            bool reclaimable, std::optional<SystemDataReclaimAction> action = std::nullopt,
                            int64_t denied = 0) {
    return {
        id,          name,
        size,        explanation,
        reclaimable, reclaimable ? std::nullopt : std::optional<std::string>("nothing present to reclaim"),
        "sample",    std::move(action),
        denied};
}

// Decimal gigabytes.
constexpr int64_t GB = 1'000'000'000;

// Scale multiplies every size, so scale 1 gives 12 + 4 + 2 + 0.8 = 18.8 GB over the rows and scale
// 0 keeps the same rows and texts with every size at zero.
std::vector<SystemDataCategory> sampleCategories(int64_t scale) {
    // The user caches row empties this folder's contents.
    const auto folder = SystemDataReclaimAction::directoryContents("/home/ann/.cache");
    return {
        category("apfs-local-snapshots", "Local snapshots", 0,
                 "3 local snapshot(s) exist (e.g. \"@snapshots/1\"). btrfs subvolume list doesn't expose a "
                 "per-snapshot byte size on this system.",
                 false),
        category(
            "time-machine-local-backups", "Timeshift local backups", 12 * GB * scale,
            "2 local Timeshift backup(s) found in /timeshift/snapshots.", true,
            SystemDataReclaimAction::wholeItems({{"/timeshift/snapshots/a", "Timeshift backup — a", 1}})),
        category("ios-device-backups", "iOS device backups", 0,
                 "No iOS device has been backed up to this computer: your home folder holds no device "
                 "backups of Finder or iTunes.",
                 false),
        category("xcode-derived-data", "Xcode derived data", 0,
                 "No Xcode DerivedData folder exists on this account.", false),
        category(
            "user-caches", "User caches", 4 * GB * scale,
            "Things apps keep under ~/.cache so they don't re-download or re-compute. Safe to remove; apps "
            "refill what they actually need.",
            true, folder, 3'000'000),
        category("system-caches", "System caches", 2 * GB * scale,
                 "The system manages these itself under /var/cache.", false),
        category("mail-downloads", "Mail downloads", 800'000'000 * scale,
                 "Messages and attachments your mail apps keep on this computer; the messages keep their own "
                 "copies on the server.",
                 false),
        category("cached-icloud-content", "Cached cloud content", 0,
                 "No iCloud Drive folder is set up on this computer.", false),
    };
}

// Each picture gets a fresh view holding the report, staged at the given size and scheme.
void save(const SystemDataReport& report, bool dark, QSize size, const QString& path) {
    auto* view = new SystemDataView;
    view->setReport(report);
    screens::saveOnStage(view, dark, size, path, 0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    screens::useScreenFont();
    const QString folder = screens::outputFolder(argc, argv);

    std::vector<std::pair<QString, SystemDataReport>> reports;
    // Going by the over-total case, the first figure is used bytes and the second the total: 180
    // GB used of 230 GB.
    reports.emplace_back("ordinary", SystemDataProbe::assemble(sampleCategories(1), 180 * GB, 230 * GB));
    std::vector<SystemDataCategory> zero = sampleCategories(0);
    // Zero sizes over a zero total, the screen with nothing to show.
    reports.emplace_back("all-zero", SystemDataProbe::assemble(zero, 0, 0));
    // Used bytes unreadable: the sizes exceed the total, so the wedges run past a whole turn.
    reports.emplace_back("over-total", SystemDataProbe::assemble(sampleCategories(1), std::nullopt, 10 * GB));
    std::vector<SystemDataCategory> withoutAction = sampleCategories(1);
    // Index 4 is the user caches row in sampleCategories' order; reordering that list changes
    // which row these edits hit.
    withoutAction[4].reclaimAction.reset(); // reclaimable, yet nothing to do
    reports.emplace_back("reclaimable-without-action",
                         SystemDataProbe::assemble(withoutAction, 180 * GB, 230 * GB));
    // The user caches' disk stopped answering while it was measured.
    std::vector<SystemDataCategory> silent = sampleCategories(1);
    // The row is replaced whole: size 0, not reclaimable, the not-responding texts with a 2-second
    // mechanism, no action, 0 denied.
    silent[4] = {"user-caches",
                 "User caches",
                 0,
                 systemdata_text::notResponding(),
                 false,
                 systemdata_text::notRespondingReason(),
                 systemdata_text::notRespondingMechanism(std::chrono::seconds(2)),
                 std::nullopt,
                 0,
                 false};
    reports.emplace_back("not-responding", SystemDataProbe::assemble(silent, 180 * GB, 230 * GB));
    // Every row but the user caches' is in; the figures derived from all of them wait too.
    std::vector<SystemDataCategory> measuring = sampleCategories(1);
    // Same shape as the not-responding row, with the being-measured texts and an empty mechanism.
    measuring[4] = {"user-caches",
                    "User caches",
                    0,
                    systemdata_text::beingMeasured(),
                    false,
                    systemdata_text::beingMeasuredReason(),
                    "",
                    std::nullopt,
                    0,
                    false};
    // An in-progress report over 230 GB with complete coverage, unlike the finished reports above.
    reports.emplace_back("being-measured",
                         SystemDataProbe::inProgress(measuring, 230 * GB, ScanCoverage::complete));

    // Six reports, two schemes and two sizes make 24 files, such as
    // systemdata-ordinary-dark-small.png.
    for (const bool dark : {false, true})
        for (const auto& [name, report] : reports) {
            const QString scheme = dark ? "dark" : "light";
            // 760 by 500 is the window's smallest size, 1400 by 900 a large one.
            save(report, dark, {760, 500}, folder + "/systemdata-" + name + "-" + scheme + "-small.png");
            save(report, dark, {1400, 900}, folder + "/systemdata-" + name + "-" + scheme + "-large.png");
        }
    return 0;
}
