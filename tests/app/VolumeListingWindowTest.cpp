// The picker while a listing still waits for a volume that does not answer: the volumes that
// did are shown at once, and the listing's end settles the list.
#include "app/ContentView.hpp"
#include "app/VolumePickerView.hpp"
#include "app/state/AppSettings.hpp"
#include "support/Gate.hpp"
#include "support/QuietWindowHost.hpp"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace quillmere {
namespace {

std::vector<std::string> urls(const std::vector<ScannableVolume>& volumes) {
    std::vector<std::string> out;
    for (const ScannableVolume& volume : volumes)
        out.push_back(volume.url);
    return out;
}

TEST(VolumeListingWindow, VolumesThatAnsweredAreShownWhileTheListingWaitsForTheRest) {
    QTemporaryDir folder;
    AppSettings settings{folder.filePath("settings.ini")};
    settings.setHasCompletedPermissionGate(true);
    const LaunchOptions options{{"quillmere"}, false};
    const ScannableVolume startup{"/", "Disk", std::string("uuid-root"), 1000, 500, true, false, true};
    const ScannableVolume late{"/media/late", "Late", std::string("uuid-late"), 100, 50, false, true, false};
    auto silent = std::make_shared<testing::Gate>();

    // The startup volume answers at once; the listing then waits until the gate opens.
    ContentView::Host host = testing::quietWindowHost([=](const VolumeListUpdate& update) {
        update({startup});
        silent->pass();
        return std::vector<ScannableVolume>{startup, late};
    });
    {
        ContentView view(options, settings, host);
        view.resize(980, 700);
        view.show();
        ASSERT_TRUE(view.picker());
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return urls(view.pickerVolumes()) == std::vector<std::string>{"/"};
        })) << "the answering volume waited for the silent one";
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.picker()->tiles().size() == 1; }));
        EXPECT_EQ(silent->waiting(), 1);

        silent->open();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return urls(view.pickerVolumes()) == std::vector<std::string>{"/", "/media/late"};
        }));
    }
    silent->open();
}

} // namespace
} // namespace quillmere
