/*
 * Exercises the inspector column against a hand-built selection. A Harness wires an InspectorView
 * to recording fakes for protection checks, disk lookups, reveal, the preview panel, delete and
 * open. Each test then sets the shared SelectionState and reads back the texts, buttons and rows
 * the view shows. The lookups flag whether they ran on the thread that built the harness, so a
 * test can require disk reads to happen elsewhere. Rebuilds must be coalesced: several changes
 * queue one build on the next posted-event pass, or one build at once when a reader asks for the
 * texts first.
 */
#include "app/InspectorView.hpp"

#include "app/InspectorWidgets.hpp"
#include "app/state/SelectionState.hpp"
#include "views/ViewsTestSupport.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quillmere {
namespace {

using views::test::aggregate;
using views::test::file;

// Builds a folder whose sizes and counts come from FileNode::folderTotals over its children, named
// after the text past the last slash: "/x/Movies" gives "Movies". With no slash, find_last_of
// returns npos, npos + 1 wraps to 0, and the whole path becomes the name.
FileNode folderNode(const std::string& path, std::vector<FileNode> children) {
    const auto totals = FileNode::folderTotals(children);
    const auto slash = path.find_last_of('/');
    return FileNode(path.substr(slash + 1), path, true, false, totals.allocatedSize, false, false,
                    totals.cloudOnlyCount, false, totals.folderCount, totals.fileCount, 0, 1.6e9,
                    std::move(children));
}

// Stands in for the preview panel; fronts counts how often the view brings it forward, the only
// effect the tests check.
class FakePanel : public views::PreviewPanel {
public:
    int fronts = 0;
    void setDataSource(const views::QuickLookCoordinator*) override {}
    void makeKeyAndOrderFront() override { ++fronts; }
    void reloadData() override {}
};

// Holds everything the view reads or writes, so each test starts from an empty selection and
// zeroed records; view is parented to window, which deletes it with the harness.
struct Harness {
    SelectionState selection;
    std::set<std::string> protectedPaths;
    std::vector<std::string> revealed;
    std::vector<std::string> opened;
    int deletes = 0;
    // Shared by pointer with every lookup closure so the flag outlives any one call; set true if a
    // lookup ran on the thread that built the harness.
    std::shared_ptr<std::atomic<bool>> lookedOnMain = std::make_shared<std::atomic<bool>>(false);
    FakePanel panel;
    QWidget window;
    InspectorView* view;

    Harness() {
        InspectorView::Services services;
        services.isProtectedPath = [this](const std::string& path) { return protectedPaths.contains(path); };
        // The kind and owner read the item on disk: never on the main thread.
        const auto onDisk = [lookedOnMain = lookedOnMain,
                             main = std::this_thread::get_id()](std::string answer) {
            return [=](const std::string&) {
                if (std::this_thread::get_id() == main) *lookedOnMain = true;
                return std::optional<std::string>(answer);
            };
        };
        // The kind lookup answers "folder", the owner lookup "root" and the date formatter a fixed
        // string, so tests can search for those exact texts.
        services.lookups = {onDisk("folder"), onDisk("root"),
                            [](Date) { return std::string("Sep 13, 2020, 12:26 PM"); }};
        services.reveal = [this](const std::string& path) { revealed.push_back(path); };
        services.previewPanel = [this] { return &panel; };
        // The two action callbacks count deletes and record the paths of opened nodes.
        view = new InspectorView(
            selection, std::move(services),
            {[this] { ++deletes; }, [this](const FileNode& node) { opened.push_back(node.path()); }},
            &window);
        view->resize(334, 700);
        window.resize(400, 720);
    }
};

// Four children: a subfolder holding one 600-byte file, an aggregate of 100, a 300-byte file and
// an empty file, which the contents list must leave out.
FileNode movies() {
    return folderNode("/home/ann/Movies",
                      {folderNode("/home/ann/Movies/Clips", {file("/home/ann/Movies/Clips/a.mov", 600)}),
                       aggregate("/home/ann/Movies/small", 100), file("/home/ann/Movies/b.mov", 300),
                       file("/home/ann/Movies/empty", 0)});
}

// With nothing selected, reveal and preview must be no-ops: no path recorded and the panel never
// brought forward.
TEST(InspectorView, NothingSelectedShowsThePlaceholderAndADisabledBar) {
    Harness h;
    EXPECT_TRUE(h.view->shownTexts().contains("Nothing selected"));
    EXPECT_TRUE(h.view->shownTexts().contains("Click a wedge or a row to see what's inside it."));
    EXPECT_FALSE(h.view->actionBar()->isEnabled());
    EXPECT_FALSE(h.view->quickLookButton()->isEnabled());
    EXPECT_EQ(h.view->deleteButton(), nullptr);
    h.view->revealSelection();
    h.view->quickLookSelection();
    EXPECT_TRUE(h.revealed.empty());
    EXPECT_EQ(h.panel.fronts, 0);
}

// Counts the columns the view puts up: each build adds one child widget to it.
class ColumnCounter : public QObject {
public:
    int columns = 0;

protected:
    // Returns false so the event still reaches the view; only widget children are counted, one per
    // column build.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++columns;
        return false;
    }
};

// Three changes before the event loop runs must add no column, then exactly one. The second half
// checks that reading texts builds at once and that the posted rebuild which follows does not
// build again, leaving two columns.
TEST(InspectorView, ChangesMadeTogetherBuildTheColumnOnceAndAReaderSeesTheLatest) {
    Harness h;
    ColumnCounter counter;
    h.view->installEventFilter(&counter);
    // A double click: the first click selects, the second opens the folder and clears it.
    h.selection.setSelectedNode(movies());
    h.view->setTotalUsedBytes(5000);
    h.selection.setSelectedNode(std::nullopt);
    EXPECT_EQ(counter.columns, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(counter.columns, 1);
    EXPECT_TRUE(h.view->shownTexts().contains("Nothing selected"));

    // Read before the event loop comes round: the column is built for the reader, and only once.
    h.selection.setSelectedNode(movies());
    EXPECT_TRUE(h.view->shownTexts().contains("DETAILS"));
    ASSERT_NE(h.view->deleteButton(), nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(counter.columns, 2);
}

// Order is checked by index in shownTexts: the protection notice precedes ABOUT THIS, which
// precedes Kind, and each label is directly followed by its value. A protected folder gets no
// Modified row and no delete button, yet the bar stays enabled.
TEST(InspectorView, AProtectedFolderIsExplainedAndOffersNoDelete) {
    Harness h;
    h.protectedPaths.insert("/home/ann/Movies");
    h.selection.setSelectedNode(movies());
    // Until they are read, the kind is the node's own and the owner unknown.
    EXPECT_TRUE(h.view->shownTexts().contains("Folder") || h.view->shownTexts().contains("folder"));
    // Waits for the owner lookup to land off the main thread, then requires that no lookup ran on
    // this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view->shownTexts().contains("root"); }));
    EXPECT_FALSE(*h.lookedOnMain) << "the item's kind or owner was read on the main thread";
    const QStringList texts = h.view->shownTexts();
    const auto at = [&](const QString& text) { return texts.indexOf(text); };
    ASSERT_GE(at("ABOUT THIS"), 0) << texts.join(" | ").toStdString();
    EXPECT_LT(
        at("Linux lives here. You can look at every byte of it. Quillmere will not delete any of it, and "
           "there's no setting that changes that."),
        at("ABOUT THIS"));
    EXPECT_LT(at("ABOUT THIS"), at("Kind"));
    EXPECT_EQ(at("Kind") + 1, at("folder"));
    EXPECT_EQ(at("Owner") + 1, at("root"));
    EXPECT_LT(at("Owner"), at("INSIDE"));
    EXPECT_EQ(at("Modified"), -1);
    EXPECT_EQ(h.view->deleteButton(), nullptr);
    EXPECT_TRUE(h.view->actionBar()->isEnabled());
}

TEST(InspectorView, AnOrdinaryFolderShowsDetailsContentsAndDelete) {
    Harness h;
    h.selection.setSelectedNode(movies());
    const QStringList texts = h.view->shownTexts();
    EXPECT_TRUE(texts.contains("DETAILS"));
    EXPECT_TRUE(texts.contains("Modified"));
    EXPECT_TRUE(texts.contains("Sep 13, 2020, 12:26 PM"));
    EXPECT_TRUE(texts.contains("/home/ann/Movies"));
    EXPECT_TRUE(texts.contains("1 folder \u00b7 6 files")) << texts.join(" | ").toStdString();
    ASSERT_NE(h.view->deleteButton(), nullptr);
    EXPECT_EQ(h.view->deleteButton()->text(), "Delete \u201cMovies\u201d\u2026");
    h.view->deleteButton()->click();
    EXPECT_EQ(h.deletes, 1);

    // Inside: by size, empty children left out; only the folder row opens.
    const auto rows = h.view->contentsRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->row().node.path(), "/home/ann/Movies/Clips");
    EXPECT_EQ(rows[0]->toolTip(), "Open Clips");
    EXPECT_EQ(rows[2]->row().node.path(), "/home/ann/Movies/small");
    rows[1]->click();
    rows[2]->click();
    EXPECT_TRUE(h.opened.empty());
    rows[0]->click();
    EXPECT_EQ(h.opened, std::vector<std::string>{"/home/ann/Movies/Clips"});

    h.view->revealSelection();
    EXPECT_EQ(h.revealed, std::vector<std::string>{"/home/ann/Movies"});
}

// Previewing a cloud-only file raises a window-modal notice with one reject-role button, each time
// it is asked. It never brings the panel forward or loads a preview item. An ordinary file then
// previews with its file name as title.
TEST(InspectorView, CloudOnlyItemsAreExplainedEachTimeAndNeverPreviewed) {
    Harness h;
    h.window.show();
    h.selection.setSelectedNode(file("/home/ann/cloud.txt", 0, false, true));
    h.view->quickLookSelection();
    ASSERT_TRUE(h.view->isShowingCloudOnlyNotice());
    QMessageBox* notice = h.view->cloudOnlyNotice();
    EXPECT_EQ(notice->text(), "Quillmere can't preview it without downloading it first, so it won't.");
    EXPECT_EQ(notice->windowModality(), Qt::WindowModal);
    ASSERT_EQ(notice->buttons().size(), 1);
    EXPECT_EQ(notice->buttonRole(notice->buttons().first()), QMessageBox::RejectRole);
    notice->buttons().first()->click();
    QApplication::processEvents();
    EXPECT_FALSE(h.view->isShowingCloudOnlyNotice());
    h.view->quickLookSelection();
    EXPECT_TRUE(h.view->isShowingCloudOnlyNotice());
    EXPECT_EQ(h.panel.fronts, 0);
    EXPECT_EQ(h.view->quickLook().numberOfPreviewItems(), 0);
    h.view->cloudOnlyNotice()->reject();

    h.selection.setSelectedNode(file("/home/ann/a.txt", 10));
    h.view->quickLookButton()->click();
    EXPECT_EQ(h.panel.fronts, 1);
    EXPECT_EQ(h.view->quickLook().previewItem()->title, "a.txt");
}

} // namespace
} // namespace quillmere
