/*
 * Tests how FileViewer reveals files over a private D-Bus. A fake file manager, registered as a
 * virtual object, records the URI list and startup id of each ShowItems call and replies, so the
 * viewer reports success through revealFinished. When no service owns the file manager name, or
 * the connection is unusable, the tests check the fallback instead. That fallback hands each
 * existing parent directory to the injected folder opener and reports failure. The fixture's
 * opener appends to `opened`, so each test can check both what went over the bus and what was
 * opened locally.
 */
#include "ui/FileViewer.hpp"

#include "support/PrivateBus.hpp"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillmere::platform {
namespace {

// A file manager that only records what it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    // One entry per ShowItems call: its first argument, the list of item URIs.
    QList<QStringList> shown;
    QStringList startupIds;

    QString introspect(const QString&) const override { return {}; }
    // Only ShowItems on the FileManager1 interface is claimed; anything else returns false so the
    // bus treats it as unhandled. Sending the empty reply is what lets the viewer's pending call
    // finish as a success.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" || message.member() != "ShowItems")
            return false;
        shown << message.arguments().value(0).toStringList();
        startupIds << message.arguments().value(1).toString();
        return connection.send(message.createReply());
    }
};

class FileViewerTest : public quillmere::test::PrivateBus {
protected:
    // The spy exists before reveal() so a signal emitted synchronously, as in the no-bus fallback,
    // is still caught. The test waits only when nothing has arrived yet. The result is the
    // signal's first argument, or false if no signal came within 30 seconds.
    bool revealAndWait(FileViewer& viewer, const std::string& path) {
        QSignalSpy finished(&viewer, &FileViewer::revealFinished);
        viewer.reveal(path);
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(30000));
        }
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    QStringList opened;
    // Records directories instead of opening them, so tests can check which folders the fallback
    // chose.
    FileViewer::FolderOpener opener() {
        return [this](const QString& directory) { opened << directory; };
    }
};

TEST_F(FileViewerTest, SendsTheFileManagerExactlyTheEncodedUriOfTheItem) {
    QDBusConnection service = connect("file-manager");
    FakeFileManager fake;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &fake));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    FileViewer viewer(connect("app"), opener());

    // The space becomes %20, Ü becomes its UTF-8 bytes %C3%9C, and # and ? become %23 and %3F so a
    // file manager does not read them as a fragment or a query.
    EXPECT_TRUE(revealAndWait(viewer, "/home/ann/My Files/Über #1?.txt"));
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(fake.shown[0], QStringList{"file:///home/ann/My%20Files/%C3%9Cber%20%231%3F.txt"});
    // No startup id is sent: the second argument arrives as an empty string.
    EXPECT_EQ(fake.startupIds[0], "");
    // A name that is not UTF-8 keeps its bytes.
    EXPECT_TRUE(revealAndWait(viewer, std::string("/tmp/caf\xe9%")));
    // The lone byte 0xE9 passes through as %E9, and a literal % is itself escaped to %25.
    EXPECT_EQ(fake.shown[1], QStringList{"file:///tmp/caf%E9%25"});
    // Several items go in one request, in order.
    QSignalSpy finished(&viewer, &FileViewer::revealFinished);
    viewer.reveal(std::vector<std::string>{"/a/one", "/b/two"});
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_EQ(fake.shown.size(), 3);
    EXPECT_EQ(fake.shown[2], (QStringList{"file:///a/one", "file:///b/two"}));
    // While the file manager answers, the folder opener is never used.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FileViewerTest, WithoutAFileManagerOpensTheParentFolderOnlyWhenItIsADirectory) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    FileViewer viewer(connect("app"), opener());

    // Nothing owns the file manager name on this bus, so the call fails. The parent "sub" is an
    // existing directory, so it is opened, yet the result is still false.
    EXPECT_FALSE(revealAndWait(viewer, (dir.path() + "/sub/gone.txt").toStdString()));
    EXPECT_EQ(opened, QStringList{dir.path() + "/sub"});
    // The parent is missing, or a file: nothing is opened.
    EXPECT_FALSE(revealAndWait(viewer, (dir.path() + "/missing/x").toStdString()));
    QFile file(dir.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(revealAndWait(viewer, (dir.path() + "/plain/x").toStdString()));
    // Neither the missing parent nor the parent that is a regular file added to `opened`.
    EXPECT_EQ(opened.size(), 1);

    // No bus at all: the same fallback, at once.
    FileViewer unconnected(QDBusConnection("no such connection"), opener());
    // A connection with an unknown name never reaches a bus, so the fallback runs without a D-Bus
    // round trip.
    EXPECT_FALSE(revealAndWait(unconnected, (dir.path() + "/sub/x").toStdString()));
    EXPECT_EQ(opened.size(), 2);
    // Several items open each existing parent folder once.
    QSignalSpy finished(&unconnected, &FileViewer::revealFinished);
    unconnected.reveal(std::vector<std::string>{(dir.path() + "/sub/x").toStdString(),
                                                (dir.path() + "/sub/y").toStdString(),
                                                (dir.path() + "/z").toStdString()});
    ASSERT_TRUE(finished.wait(30000));
    // sub/x and sub/y share one parent, so "sub" is opened once. z's parent is the temporary
    // folder itself, and folders come in the order their items were given.
    EXPECT_EQ(opened.mid(2), (QStringList{dir.path() + "/sub", dir.path()}));
}

} // namespace
} // namespace quillmere::platform
