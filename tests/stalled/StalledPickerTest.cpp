// The volume picker beside a real FUSE mount whose daemon was stopped, listed again and again
// as a window left open is (each return to it lists the volumes anew): the startup volume is
// shown while the stalled mount's question is out, and that question is the only thing of this
// process waiting on the mount, however many listings were made.
#include "app/ContentView.hpp"
#include "app/state/AppSettings.hpp"
#include "support/QuietWindowHost.hpp"
#include "support/StalledMountTest.hpp"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;

// The system's mounts as the lister asks them, but only "/" and `mountPoint`: a mount of some
// other program's that stopped answering, elsewhere on the machine, is not this test's to count.
platform::MountHost onlyRootAnd(const std::string& mountPoint) {
    platform::MountHost host = VolumeLister::systemHost();
    host.mountInfo = [all = host.mountInfo, mountPoint]() -> std::optional<std::string> {
        const std::optional<std::string> table = all();
        if (!table) return table;
        std::istringstream lines(*table);
        std::string line;
        std::string kept;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 5 && fields >> field; ++i) {
            }
            if (field == "/" || field == mountPoint) kept += line + "\n";
        }
        return kept;
    };
    return host;
}

class StalledPicker : public StalledMountTest {
protected:
    StalledPicker() : StalledMountTest("stalled") {}
};

TEST_F(StalledPicker, ListingAgainAndAgainKeepsOneQuestionOnTheStalledMount) {
    AppSettings settings{QString::fromStdString(folder.path() + "/Quillmere.conf")};
    settings.setHasCompletedPermissionGate(true);
    const LaunchOptions options{{"quillmere"}, false};
    const VolumeLister lister(onlyRootAnd(mountPoint));
    ContentView::Host host =
        quietWindowHost([lister](const VolumeListUpdate& update) { return lister.list(update); });
    mount->stall();
    {
        ContentView view(options, settings, host);
        view.show();
        const auto listsStartup = [&] {
            const auto volumes = view.pickerVolumes();
            return std::ranges::any_of(volumes, [](const ScannableVolume& v) { return v.url == "/"; });
        };
        ASSERT_TRUE(QTest::qWaitFor(listsStartup, 30000));
        for (int i = 0; i < 12; ++i) {
            view.reprobeAccess();
            QTest::qWait(0);
        }
        // Listings past the time the mount was given, as a window left open for long makes.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(lister.list().empty());
        // Every listing asks afresh what answered; what did not is still out, once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lister.questionsInFlight() == 1; }, 30000))
            << lister.questionsInFlight() << " questions out";
        EXPECT_EQ(threadsWaitingOnFuse(), 1);
        EXPECT_TRUE(listsStartup());
    }
    // The question ends once the mount answers again, and the teardown then unmounts it.
    mount->resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lister.questionsInFlight() == 0; }, 30000));
}

} // namespace
} // namespace quillmere::testing
