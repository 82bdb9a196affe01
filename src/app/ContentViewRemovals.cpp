// The window's removals: the delete sheet for a selected item and System Data's reclaims,
// and the System Data report they refresh.
#include "app/ContentView.hpp"
#include "app/SystemDataRefresher.hpp"
#include "app/state/NavigationHistory.hpp"
#include "app/state/ScanState.hpp"
#include "app/state/SelectionState.hpp"
#include "reclaim/view/DeleteConfirmationSheet.hpp"
#include "scan/LinkedFiles.hpp"

#include <QDialog>

namespace quillmere {

void ContentView::presentDeleteConfirmation() {
    // Never an empty sheet: without a selected item there is nothing to confirm.
    const std::optional<FileNode> node = selection_->selectedNode();
    if (!node || deleteSheet_) return;
    isDeleteConfirmationPresented_ = true;
    // The finished scan knows the tree's hard links, while it is the tree shown (a saved scan
    // does not keep them).
    const std::optional<FileNode> root = currentRoot();
    const auto& finished = scanState_->finishedScan();
    std::vector<LinkedFile> linkedFiles;
    if (finished && root && finished->root.sharesNodeWith(*root))
        linkedFiles = linkedFilesWithin(*node, finished->linkedFiles);
    auto* sheet = new DeleteConfirmationSheet(
        ReclaimTarget::node(*node, scanState_->treeListedBy(), std::move(linkedFiles)), root,
        [this](std::optional<FileNode> newRoot, const Reclaimer::Outcome& outcome) {
            applyDeletion(newRoot, outcome);
        },
        host_.makeReclaimer, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] {
        isDeleteConfirmationPresented_ = false;
        deleteSheet_ = nullptr; // closing; a new request gets a sheet of its own
    });
    deleteSheet_ = sheet;
    sheet->open();
}

void ContentView::applyDeletion(const std::optional<FileNode>& newRoot, const Reclaimer::Outcome& outcome) {
    selection_->setSelectedNode(std::nullopt);
    if (!newRoot) return;
    std::vector<std::string> removed(outcome.systemDataRemovedPaths.begin(),
                                     outcome.systemDataRemovedPaths.end());
    for (const FileNode& node : outcome.succeeded)
        removed.push_back(node.path());
    // A linked file whose owning name went counts under the first name left; the sheet of a
    // selected item did that already, which changes nothing here.
    FileNode root = *newRoot;
    if (const auto& finished = scanState_->finishedScan(); finished && !removed.empty()) {
        std::vector<OwnerChange> changes;
        (void)linkedFilesAfterRemoving(finished->linkedFiles, removed, changes);
        root = withOwnerChanges(std::move(root), changes);
    }
    history_->remap(root);
    scanState_->replaceRoot(root, removed);
}

std::optional<FileNode> ContentView::currentRoot() const {
    const auto& chain = history_->currentPath();
    if (chain.empty()) return std::nullopt;
    return chain.front();
}

QWidget* ContentView::deleteSheet() const {
    return deleteSheet_;
}

QWidget* ContentView::systemDataReclaimSheet() const {
    return systemDataSheet_;
}

bool ContentView::isReclaimRunning() const {
    return (deleteSheet_ && deleteSheet_->isWorking()) || (systemDataSheet_ && systemDataSheet_->isWorking());
}

// What a System Data reclaim moved leaves the scanned tree too, so the next report reads the
// category folders as they are now. The sheet rebuilt the tree it was given; when another took
// its place meanwhile (a scan ended, a saved scan gave way to a new one), that one is rebuilt
// instead, off the main thread as well, and taken only while it is still the one shown.
void ContentView::pruneReclaimed(const std::optional<FileNode>& given, std::optional<FileNode> rebuilt,
                                 const std::set<std::string>& gone) {
    const std::optional<FileNode> root = currentRoot();
    if (!root || gone.empty()) return;
    Reclaimer::Outcome removal;
    removal.systemDataRemovedPaths = gone;
    if (given && given->sharesNodeWith(*root)) {
        if (rebuilt) applyDeletion(rebuilt, removal);
        return;
    }
    PathSet paths;
    for (const std::string& path : gone)
        paths.insert(path);
    background_.run<std::optional<FileNode>>(
        this, [root = *root, paths] { return root.removing(paths); },
        [this, root = *root, removal](std::optional<FileNode> pruned) {
            const std::optional<FileNode> now = currentRoot();
            if (pruned && now && now->sharesNodeWith(root)) applyDeletion(pruned, removal);
        });
}

// After a finished scan or a System Data reclaim; the previous report stays until the new one
// hands in its first rows.
void ContentView::refreshSystemData() {
    if (scanState_->isScanning() || !scanState_->finishedScan()) return;
    systemDataRefresher_->start(*scanState_->finishedScan());
}

void ContentView::requestSystemDataReclaim(const std::vector<SystemDataCategory>& categories) {
    // A removal already under way runs to its end before another is asked for.
    if (systemDataSheet_ && (systemDataSheet_->isWorking() || systemDataSheet_->outcome())) return;
    if (systemDataSheet_) systemDataSheet_->reject();
    systemDataReclaimRequest_ = SystemDataReclaimRequest{QUuid::createUuid(), categories};
    presentSystemDataReclaim();
    emit systemDataReclaimRequested();
}

void ContentView::presentSystemDataReclaim() {
    const QUuid id = systemDataReclaimRequest_->id;
    std::optional<FileNode> shown = currentRoot();
    auto* sheet = new DeleteConfirmationSheet(
        ReclaimTarget::systemData(systemDataReclaimRequest_->categories), shown,
        [this, shown](std::optional<FileNode> newRoot, const Reclaimer::Outcome& outcome) {
            pruneReclaimed(shown, std::move(newRoot), outcome.systemDataRemovedPaths);
            finishSystemDataReclaim();
        },
        host_.makeReclaimer, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, id] {
        systemDataSheet_ = nullptr;
        if (systemDataReclaimRequest_ && systemDataReclaimRequest_->id == id) dismissSystemDataReclaim();
    });
    systemDataSheet_ = sheet;
    sheet->open();
}

void ContentView::finishSystemDataReclaim() {
    systemDataReclaimRequest_.reset();
    ++systemDataReprobeToken_;
    refreshSystemData();
}

void ContentView::dismissSystemDataReclaim() {
    systemDataReclaimRequest_.reset();
}

} // namespace quillmere
