#include "app/access/SettingsView.hpp"

#include "AccessScreenProbe.hpp"
#include "app/state/AppSettings.hpp"
#include "scan/ScanSnapshot.hpp"
#include "support/Gate.hpp"
#include "views/Formatters.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unicode/locid.h>

namespace quillmere {
namespace {

using testing::shownButton;
using testing::shownButtons;
using testing::shownSymbols;
using testing::shownTexts;

ScanSnapshot snapshotOf(const std::string& uuid, Date scannedAt) {
    const FolderPath root = FolderPath::root("/");
    std::vector<FileNode> children{
        FileNode::under(root, "a", NodeFields{.allocatedSize = 10, .fileCount = 1})};
    return ScanSnapshot{FileNode::folder(root, "/", std::nullopt, std::move(children)), uuid, "Disk <i>",
                        scannedAt};
}

// What the host reports, changeable behind the view's back. Its calls run off the main thread
// and may outlast the view and the fixture, so they share this rather than the fixture.
struct HostState {
    explicit HostState(std::string path) : snapshot(std::move(path)) {
        probeGate.open();
        readGate.open();
    }
    const std::string snapshot;
    std::atomic<bool> granted = false;
    std::atomic<bool> removalFails = false;
    // Closed, they hold the probe and the reads of the saved scan (not the removal), as a home
    // folder on a disk that stopped answering would.
    testing::Gate probeGate;
    testing::Gate readGate;
};

struct Fixture {
    QTemporaryDir folder;
    std::shared_ptr<HostState> state =
        std::make_shared<HostState>(folder.filePath("last-scan.qlmrsnap").toStdString());
    const std::string snapshot = state->snapshot;
    AppSettings settings{folder.filePath("Quillmere.conf")};

    // A call still held would otherwise wait for good.
    ~Fixture() {
        state->probeGate.open();
        state->readGate.open();
    }

    SettingsView::Host host() {
        SavedScanLocator locator{[state = state] { return state->snapshot; },
                                 [state = state] {
                                     state->readGate.pass();
                                     return std::optional<std::string>("uuid-root");
                                 },
                                 [state = state](const std::string& path) {
                                     if (state->removalFails) return false;
                                     return std::filesystem::remove(path) || !std::filesystem::exists(path);
                                 }};
        return {[state = state] {
                    state->probeGate.pass();
                    return state->granted.load();
                },
                locator,
                {}};
    }
    QString savedScanRow(const SettingsView& view) const {
        const QStringList texts = shownTexts(view);
        return texts.at(texts.indexOf("Saved scan") + 1);
    }
};

// Every answer asked for has come in.
bool answered(const SettingsView& view) {
    return QTest::qWaitFor([&] { return !view.isAwaitingAnswers(); }, 30000);
}

const QString kScansOnLaunchFooter =
    "Off by default. Quillmere reads nothing until you ask it to, and turning "
    "this on is how you ask once instead of every time.";
const QString kSavedScanFooter = "Quillmere keeps the last completed scan so reopening it shows your disk "
                                 "straight away. Forgetting it means the next launch starts from nothing.";

TEST(SettingsView, ShowsTheFormAndTheAccessStatus) {
    Fixture fixture;
    SettingsView view(fixture.settings, fixture.host());
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(view.width(), 460);
    EXPECT_EQ(shownTexts(view),
              (QStringList{"Appearance", kScansOnLaunchFooter, "Home folder access", "Status", "Not granted",
                           "Saved scan", "None", kSavedScanFooter}));
    EXPECT_EQ(shownSymbols(view), QStringList{"lock.fill"});
    EXPECT_EQ(shownButtons(view), (QStringList{"Show how full the disk is around the rings",
                                               "Scan automatically when Quillmere opens",
                                               "Open System Settings\u2026", "Forget saved scan"}));
    EXPECT_FALSE(shownButton(view, "Forget saved scan")->isEnabled());
    auto* picker = view.findChild<QComboBox*>();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ((QStringList{picker->itemText(0), picker->itemText(1), picker->itemText(2)}),
              (QStringList{"Match system", "Light", "Dark"}));
    EXPECT_EQ(picker->currentText(), "Match system");

    fixture.state->granted = true;
    view.refresh();
    ASSERT_TRUE(answered(view));
    EXPECT_TRUE(shownTexts(view).contains("Granted"));
    EXPECT_EQ(shownSymbols(view), QStringList{"checkmark.circle.fill"});
    EXPECT_EQ(shownButton(view, "Open System Settings\u2026"), nullptr);
}

// The probe and the reads wait on the home folder's disk, which may have stopped answering.
TEST(SettingsView, EachRowKeepsWhatItShowsUntilItsAnswerComesIn) {
    Fixture fixture;
    HostState& state = *fixture.state;
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-root", 1765220700), fixture.snapshot));
    state.probeGate.close();
    state.readGate.close();
    SettingsView view(fixture.settings, fixture.host());
    // Before any answer the form claims nothing: neither status, nor a saved scan to forget.
    EXPECT_EQ(shownTexts(view), (QStringList{"Appearance", kScansOnLaunchFooter, "Home folder access",
                                             "Status", "Saved scan", kSavedScanFooter}));
    EXPECT_TRUE(shownSymbols(view).isEmpty());
    EXPECT_EQ(shownButton(view, "Open System Settings\u2026"), nullptr);
    EXPECT_FALSE(shownButton(view, "Forget saved scan")->isEnabled());

    // Each row fills in with its own answer.
    state.probeGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTexts(view).contains("Not granted"); }, 30000));
    EXPECT_NE(shownButton(view, "Open System Settings\u2026"), nullptr);
    EXPECT_FALSE(view.savedScan());
    state.readGate.open();
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(view.savedScan(), (SavedScanSummary{"Disk <i>", 1765220700}));
    EXPECT_TRUE(shownButton(view, "Forget saved scan")->isEnabled());

    // Asked again, and again, while the disk stalls: the rows stay as they were, and only one
    // call of each kind is left waiting on the disk.
    state.probeGate.close();
    state.readGate.close();
    state.granted = true;
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-other", 1765220700), fixture.snapshot));
    const int probes = state.probeGate.arrived();
    const int reads = state.readGate.arrived();
    for (int i = 0; i < 3; ++i)
        view.refresh();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.probeGate.waiting() == 1 && state.readGate.waiting() == 1; }, 30000));
    EXPECT_TRUE(view.isAwaitingAnswers());
    EXPECT_TRUE(shownTexts(view).contains("Not granted"));
    EXPECT_TRUE(view.savedScan());

    // Once the disk answers, the refreshes asked meanwhile are made once more, and read it as it is now.
    state.probeGate.open();
    state.readGate.open();
    ASSERT_TRUE(answered(view));
    EXPECT_TRUE(shownTexts(view).contains("Granted"));
    EXPECT_EQ(fixture.savedScanRow(view), "None");
    EXPECT_EQ(state.probeGate.arrived(), probes + 2);
    EXPECT_EQ(state.readGate.arrived(), reads + 2);
}

TEST(SettingsView, AnAnswerThatComesAfterTheWindowClosedIsDropped) {
    Fixture fixture;
    fixture.state->probeGate.close();
    {
        SettingsView view(fixture.settings, fixture.host());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.state->probeGate.waiting() == 1; }, 30000));
    }
    fixture.state->probeGate.open();
    // The calls hold the host's state until they have handed their answers over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.state.use_count() == 1; }, 30000));
    QCoreApplication::sendPostedEvents();
}

TEST(SettingsView, TheToggleFollowsTheStoredViewTextAndAnUnknownAppearanceStays) {
    Fixture fixture;
    // Texts this version never writes, found in the file when it is opened: a text that names no
    // mode shows the sunburst elsewhere but is not "sunburst" here, and the main window writing
    // "sunburst" over it changes no mode, yet enables the toggle; an unknown appearance selects
    // no row and stays stored.
    const QString path = fixture.folder.filePath("Edited.conf");
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue("diskViewMode", "rings");
        raw.setValue("appearance", "sepia");
    }
    AppSettings settings(path), other(path);
    SettingsView view(settings, fixture.host());
    auto* gauge = qobject_cast<QCheckBox*>(shownButton(view, "Show how full the disk is around the rings"));
    EXPECT_TRUE(gauge->isChecked());
    EXPECT_FALSE(gauge->isEnabled());
    other.setDiskViewMode(DiskViewMode::sunburst);
    EXPECT_TRUE(gauge->isEnabled());

    EXPECT_EQ(view.findChild<QComboBox*>()->currentIndex(), -1);
    EXPECT_EQ(settings.appearance(), "sepia");
}

TEST(SettingsView, SavedScanRowReadsTheFileOfTheStartupVolumeOnly) {
    icu::Locale::setDefault(icu::Locale("en_US"), *std::make_unique<UErrorCode>(U_ZERO_ERROR));
    Fixture fixture;
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-other", 1765220700), fixture.snapshot));
    {
        SettingsView view(fixture.settings, fixture.host());
        ASSERT_TRUE(answered(view));
        EXPECT_EQ(fixture.savedScanRow(view), "None");
        EXPECT_FALSE(shownButton(view, "Forget saved scan")->isEnabled());
        EXPECT_TRUE(std::filesystem::exists(fixture.snapshot));
    }
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-root", 1765220700), fixture.snapshot));
    SettingsView view(fixture.settings, fixture.host());
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(fixture.savedScanRow(view),
              QString("Disk <i> \u00B7 ") +
                  QString::fromStdString(views::formatMediumDateShortTime(1765220700)));
    EXPECT_TRUE(shownButton(view, "Forget saved scan")->isEnabled());

    // A scan without a time of its own shows when the file was written.
    for (const Date when : {kDistantPast, std::numeric_limits<double>::quiet_NaN()}) {
        ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-root", when), fixture.snapshot));
        const struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, fixture.snapshot.c_str(), times, 0), 0);
        view.refresh();
        ASSERT_TRUE(answered(view));
        EXPECT_EQ(view.savedScan(), (SavedScanSummary{"Disk <i>", 1'700'000'000}));
    }

    // A file whose records are broken would not load at the next launch, whatever its header says.
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-root", 1765220700), fixture.snapshot));
    std::filesystem::resize_file(fixture.snapshot, std::filesystem::file_size(fixture.snapshot) - 1);
    view.refresh();
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(fixture.savedScanRow(view), "None");
}

TEST(SettingsView, ForgetSaysForgottenOnlyWhenTheFileIsGone) {
    Fixture fixture;
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-root", 1765220700), fixture.snapshot));
    SettingsView view(fixture.settings, fixture.host());
    ASSERT_TRUE(answered(view));
    fixture.state->removalFails = true;
    shownButton(view, "Forget saved scan")->click();
    ASSERT_TRUE(answered(view));
    EXPECT_TRUE(view.savedScan().has_value());
    EXPECT_NE(fixture.savedScanRow(view), "Forgotten");
    EXPECT_TRUE(shownButton(view, "Forget saved scan")->isEnabled());

    fixture.state->removalFails = false;
    shownButton(view, "Forget saved scan")->click();
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(fixture.savedScanRow(view), "Forgotten");
    EXPECT_FALSE(shownButton(view, "Forget saved scan")->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(fixture.snapshot));
    view.refresh();
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(fixture.savedScanRow(view), "Forgotten");
}

// A read that found the file before it was removed must not show it again once the row says
// it is forgotten; a scan saved afterwards shows on the next refresh.
TEST(SettingsView, AReadBegunBeforeAForgetNeverBringsTheScanBack) {
    Fixture fixture;
    HostState& state = *fixture.state;
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-root", 1765220700), fixture.snapshot));
    SettingsView view(fixture.settings, fixture.host());
    ASSERT_TRUE(answered(view));

    state.readGate.close();
    view.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.readGate.waiting() == 1; }, 30000));
    shownButton(view, "Forget saved scan")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.savedScanRow(view) == "Forgotten"; }, 30000));
    ASSERT_TRUE(ScanSnapshotStore::save(snapshotOf("uuid-root", 1765220700), fixture.snapshot));
    state.readGate.open();
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(fixture.savedScanRow(view), "Forgotten");
    EXPECT_FALSE(view.savedScan());

    view.refresh();
    ASSERT_TRUE(answered(view));
    EXPECT_EQ(view.savedScan(), (SavedScanSummary{"Disk <i>", 1765220700}));
}

} // namespace
} // namespace quillmere
