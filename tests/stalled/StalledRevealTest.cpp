// Show in the file manager where no file manager answers, for an item on a real FUSE mount whose
// daemon was stopped: the fallback looks for the item's folder off the main thread and gives up
// on it once the disk is past its time to answer, so no folder opens long after the request.
#include "support/StalledMountTest.hpp"
#include "ui/FileViewer.hpp"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quillmere::testing {
namespace {

class StalledReveal : public StalledMountTest {
protected:
    StalledReveal() : StalledMountTest("stalled") {}
};

TEST_F(StalledReveal, TheFallbackNeverWaitsOnTheItemsFolder) {
    QStringList opened;
    platform::FileViewer viewer(QDBusConnection("no such connection"),
                                [&](const QString& directory) { opened << directory; });
    QSignalSpy finished(&viewer, &platform::FileViewer::revealFinished);
    mount->stall();
    EXPECT_TRUE(returnsWhileStalled(*mount, [&] { viewer.reveal(mountPoint + "/inside"); }))
        << "the window waited on the item's folder";
    ASSERT_TRUE(finished.wait(30000)) << "the request ended only when the disk answered";
    EXPECT_TRUE(opened.isEmpty());

    mount->resume();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            viewer.reveal(mountPoint + "/inside");
            return finished.wait(30000) && !opened.isEmpty();
        },
        60000));
    EXPECT_EQ(opened, QStringList{QString::fromStdString(mountPoint)}) << "the first request opened it late";
}

} // namespace
} // namespace quillmere::testing
