// The Settings window with the home folder's probe and the saved scan on a real FUSE mount whose
// daemon was stopped, as with a home folder on a network share whose server went away: opening
// it, a refresh and Forget all return at once, the window keeps answering, and each row fills in
// once the disk answers again.
#include "access/AccessAuditor.hpp"
#include "app/AccessScreenProbe.hpp"
#include "app/access/SettingsView.hpp"
#include "app/state/AppSettings.hpp"
#include "scan/ScanSnapshot.hpp"
#include "support/StalledMountTest.hpp"

#include <QCheckBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;

// An environment variable set for the test's length, put back as it was after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* was = std::getenv(name)) before_ = was;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

bool answered(const SettingsView& view) {
    return QTest::qWaitFor([&] { return !view.isAwaitingAnswers(); }, 30000);
}

class StalledSettings : public StalledMountTest {
protected:
    StalledSettings() : StalledMountTest("home") {}

    // The application's own probe and saved-scan calls; only the startup volume's identifier is
    // made up, as this machine's may have none.
    SettingsView::Host host() {
        SavedScanLocator locator = SavedScanLocator::standard();
        locator.startupVolumeUUID = [] { return std::optional<std::string>("uuid-root"); };
        return {[] { return AccessAuditor::hasFullDiskAccess(); }, locator, {}};
    }

    // The probe reads the mount's one file and the saved scan lives in a data folder inside it.
    ScopedVariable probe{kFullDiskAccessProbeVariable, mountPoint + "/inside"};
    ScopedVariable dataHome{"XDG_DATA_HOME", mountPoint + "/data"};
    AppSettings settings{QString::fromStdString(folder.path() + "/Quillmere.conf")};
};

TEST_F(StalledSettings, OpeningRefreshingAndForgettingNeverWaitOnTheHomeFolder) {
    const std::string snapshot = ScanSnapshotStore::fileURL();
    ASSERT_TRUE(
        ScanSnapshotStore::save(ScanSnapshot{FileNode::folder(FolderPath::root("/"), "/", std::nullopt, {}),
                                             "uuid-root", "Disk", 1765220700},
                                snapshot));
    SettingsView view(settings, host());
    view.show();
    ASSERT_TRUE(answered(view));
    ASSERT_TRUE(shownTexts(view).contains("Granted"));
    ASSERT_EQ(view.savedScan(), (SavedScanSummary{"Disk", 1765220700}));

    mount->stall();
    // Asked again, as on every activation, and Forget clicked: the rows stay as they were.
    ASSERT_TRUE(returnsWhileStalled(*mount, [&] { view.refresh(); }));
    ASSERT_TRUE(returnsWhileStalled(*mount, [&] { shownButton(view, "Forget saved scan")->click(); }));
    EXPECT_TRUE(view.isAwaitingAnswers());
    EXPECT_TRUE(shownTexts(view).contains("Granted"));
    EXPECT_EQ(view.savedScan(), (SavedScanSummary{"Disk", 1765220700}));

    // Opened for the first time: the form comes up claiming nothing yet.
    std::optional<SettingsView> fresh;
    ASSERT_TRUE(returnsWhileStalled(*mount, [&] {
        fresh.emplace(settings, host());
        fresh->show();
    }));
    for (const char* answer : {"Granted", "Not granted", "None"})
        EXPECT_FALSE(shownTexts(*fresh).contains(answer)) << answer;
    EXPECT_FALSE(shownButton(*fresh, "Forget saved scan")->isEnabled());

    // The window goes on answering: it is drawn and its controls take effect.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*fresh));
    auto* launch = qobject_cast<QCheckBox*>(shownButton(*fresh, "Scan automatically when Quillmere opens"));
    const bool scansOnLaunch = settings.scansOnLaunch();
    launch->click();
    EXPECT_NE(settings.scansOnLaunch(), scansOnLaunch);
    EXPECT_TRUE(view.isAwaitingAnswers());

    // Once the disk answers, the calls that waited come in.
    mount->resume();
    ASSERT_TRUE(answered(view));
    EXPECT_TRUE(shownTexts(view).contains("Forgotten"));
    EXPECT_FALSE(fs::exists(snapshot));
    // The second form's first read may have come before the removal; asked again, it is after.
    fresh->refresh();
    ASSERT_TRUE(answered(*fresh));
    EXPECT_TRUE(shownTexts(*fresh).contains("Granted"));
    EXPECT_TRUE(shownTexts(*fresh).contains("None"));
}

} // namespace
} // namespace quillmere::testing
