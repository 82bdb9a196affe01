/*
 * A Qt widget that shows one volume's screen: a stacked layout switches between a scanning
 * illustration, a ready-to-scan page and a slot holding the disk view. Signals from ScanState,
 * NavigationHistory, AppSettings and SelectionState all funnel into refresh, which picks the page
 * from their state. A scan reaches the runner only when the rescan token changes. Runner progress
 * passes through a throttle into ScanState, and finishRun either hands the result over at once or,
 * when the privileged helper is on, polls a background merge first. The frame's trailing margin
 * animates toward the details panel inset, and a full-disk-access banner floats at the bottom
 * left.
 */
#include "app/CenterView.hpp"

#include "access/AccessAuditor.hpp"
#include "access/PrivilegedWalkMerge.hpp"
#include "app/DiskViewSlot.hpp"
#include "app/Placeholders.hpp"
#include "app/ScanScreens.hpp"
#include "app/access/FullDiskAccessBanner.hpp"
#include "app/access/PrivilegedScanController.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/Modes.hpp"
#include "app/state/NavigationHistory.hpp"
#include "app/state/ScanState.hpp"
#include "app/state/SelectionState.hpp"
#include "base/Format.hpp"
#include "platform/HostSystem.hpp"
#include "scan/ScanSnapshot.hpp"
#include "scan/VolumeFullness.hpp"
#include "systemdata/ProtectedLocations.hpp"
#include "ui/Motion.hpp"
#include "views/widgets/FileListView.hpp"
#include "views/widgets/InsightScreenFrame.hpp"
#include "views/widgets/InsightViews.hpp"
#include "views/widgets/SunburstView.hpp"
#include "views/widgets/TreemapView.hpp"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <chrono>
#include <cmath>
#include <future>

namespace quillmere {
namespace {

// The name serves both as the first part of a view's identity and as a placeholder's title; the
// return after the switch covers values outside the enumeration.
QString viewNameOf(DiskViewMode mode) {
    switch (mode) {
    case DiskViewMode::sunburst:
        return "SunburstView";
    case DiskViewMode::treemap:
        return "TreemapView";
    case DiskViewMode::list:
        return "FileListView";
    case DiskViewMode::largestItems:
        return "LargestItemsView";
    case DiskViewMode::byKind:
        return "ByKindView";
    case DiskViewMode::untouched:
        return "UntouchedView";
    }
    return "SunburstView";
}

} // namespace

// presentedNavigationSteps_ starts at the history's current count, so the first refresh presents
// without the navigation transition.
CenterView::CenterView(ScannableVolume volume, NavigationHistory& history, ScanState& scanState,
                       SelectionState& selection, AppSettings& settings, const LaunchOptions& options,
                       std::shared_ptr<const ProtectedLocations> protection, platform::ScanHost& scanHost,
                       QWidget* parent)
    : QWidget(parent), volume_(std::move(volume)), history_(history), scanState_(scanState),
      selection_(selection), settings_(settings), options_(options), runner_(nullptr, scanHost),
      frame_(new QHBoxLayout(this)), pageHost_(new QWidget(this)), pages_(new QStackedLayout(pageHost_)),
      paddingAnimation_(new QVariantAnimation(this)), scanning_(new ScanningIllustrationView(pageHost_)),
      ready_(new ReadyToScanView(pageHost_)), diskView_(new DiskViewSlot(pageHost_)),
      protection_(std::move(protection)), presentedNavigationSteps_(history.navigationSteps()) {
    diskView_->setMotionDuration([](int normal) { return motionDuration(normal); });
    // The pages sit in a frame whose trailing margin is the padding: a stacked layout alone
    // would ignore its margins.
    frame_->setContentsMargins(0, 0, 0, 0);
    frame_->setSpacing(0);
    frame_->addWidget(pageHost_);
    pages_->setContentsMargins(0, 0, 0, 0);
    paddingAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation frame feeds setTrailingPadding, which turns the value into the frame's right
    // margin.
    connect(paddingAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTrailingPadding(value.toDouble()); });
    pages_->addWidget(scanning_);
    pages_->addWidget(ready_);
    pages_->addWidget(diskView_);
    // The scanning and ready pages get the volume's name and capacity once, here.
    const QString name = QString::fromStdString(volume_.name);
    scanning_->setVolume(name, shownCapacity(volume_));
    ready_->setVolumeName(name);

    // A start request only bumps the scan state's token; the rescanTokenChanged connection below
    // is what actually calls runScan.
    connect(ready_, &ReadyToScanView::startRequested, &scanState_, &ScanState::requestScan);
    connect(scanning_, &ScanningIllustrationView::stopRequested, this, &CenterView::stopScan);
    connect(&scanState_, &ScanState::rescanTokenChanged, this, &CenterView::runScan);
    connect(&scanState_, &ScanState::isScanningChanged, this, &CenterView::refresh);
    connect(&scanState_, &ScanState::progressChanged, this, &CenterView::refresh);
    connect(&history_, &NavigationHistory::visitsChanged, this, &CenterView::refresh);
    connect(&history_, &NavigationHistory::currentIndexChanged, this, &CenterView::refresh);
    connect(&settings_, &AppSettings::diskViewModeChanged, this, &CenterView::refresh);
    connect(&settings_, &AppSettings::showsCapacityGaugeChanged, this, &CenterView::refresh);
    connect(&settings_, &AppSettings::untouchedYearsChanged, this, &CenterView::refresh);
    connect(&selection_, &SelectionState::selectedNodeChanged, this, &CenterView::refresh);

    // Progress is dropped until runScan has created the throttle, and after that it is passed on
    // only when the throttle admits the current time.
    connect(&runner_, &ScanRunner::progress, this, [this](const ScanProgress& progress) {
        if (throttle_ && throttle_->admit(ProgressThrottle::Clock::now())) scanState_.setProgress(progress);
    });
    connect(&runner_, &ScanRunner::finished, this, &CenterView::finishRun);
    connect(&runner_, &ScanRunner::ended, this, [this](bool sawFinished) {
        // A stream that ends without a result (the folder vanished before the walk began)
        // must not leave the screen saying "scanning" for ever.
        if (!sawFinished && scanState_.isScanning()) scanState_.discardScan();
    });
    // Picks the first page before any signal has fired.
    refresh();
}

void CenterView::setPrivilegedScan(PrivilegedScanController* controller, std::string homeDirectory) {
    privilegedScan_ = controller;
    homeDirectory_ = std::move(homeDirectory);
    if (banner_) banner_->setPrivilegedScan(controller);
}

void CenterView::finishRun(const DiskScanResult& result) {
    // Without the helper switched on, the scan's own tree goes straight into history and state.
    const bool helperOn =
        privilegedScan_ && privilegedScan_->status().kind() == PrivilegedScanStatus::Kind::on;
    if (!helperOn) {
        history_.reset(result.root, volume_.name);
        scanState_.finishScan(result, saveVolumeUUID_, volume_.name);
        return;
    }
    // The helper walks the denied folders off the main thread while the scan still shows as
    // running. The result is handed to the window's state, which outlives this screen: a screen
    // closed during the pass still leaves the finished scan behind, and is never touched.
    auto pending = std::make_shared<std::future<DiskScanResult>>(
        augmentScanResultInBackground(result, privilegedScan_->client(), homeDirectory_));
    // The timer is parented to scanState_, and the lambda copies what it needs and captures no
    // this, so polling goes on even after this view is destroyed.
    auto* poll = new QTimer(&scanState_);
    poll->setInterval(20);
    NavigationHistory* history = &history_;
    ScanState* state = &scanState_;
    const std::optional<std::string> volumeUUID = saveVolumeUUID_;
    const std::string volumeName = volume_.name;
    // Stop ends the scan for the user here too: a pass still going kStopGrace after the stop
    // is left to finish on its own, and the scan's own result stands.
    const std::shared_ptr<ScanCancellation> cancellation = scanState_.cancellation();
    // Shared between ticks: the first tick that sees the cancellation records the time, and the
    // pass is then given kStopGrace from that moment.
    auto stoppedAt = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    connect(poll, &QTimer::timeout, poll,
            [poll, pending, history, state, volumeUUID, volumeName, result, cancellation, stoppedAt] {
                // Starting from the unmerged result lets both the exception path and the
                // expired-grace path finish with the scan's own tree.
                DiskScanResult merged = result;
                // A zero wait tests readiness without blocking the main thread; until it is ready
                // and no stop is pending, the tick just returns.
                if (pending->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    try {
                        merged = pending->get();
                    } catch (...) {
                        // The helper's failures yield no tree; the scan's own result stands.
                    }
                } else {
                    if (!cancellation || !cancellation->isCancelled()) return;
                    const auto now = std::chrono::steady_clock::now();
                    if (!*stoppedAt) *stoppedAt = now;
                    if (now - **stoppedAt < ScanRunner::kStopGrace) return;
                }
                // The timer stops and is scheduled for deletion before the finish, so no later
                // tick can finish the same scan twice.
                poll->stop();
                poll->deleteLater();
                history->reset(merged.root, volumeName);
                state->finishScan(std::move(merged), volumeUUID, volumeName);
            });
    poll->start();
}

void CenterView::setAccessAudit(const std::optional<AccessAudit>& audit, bool hostHasFullDiskAccess,
                                UrlOpener opener) {
    // Remembered so that runScan can reuse the window's answer instead of asking again.
    hasFullDiskAccess_ = hostHasFullDiskAccess;
    if (!FullDiskAccessBanner::isPresented(audit, hostHasFullDiskAccess)) {
        if (banner_) banner_->hide();
        return;
    }
    // The banner is created once, on first need, and afterwards only hidden or shown.
    if (!banner_) {
        banner_ = new FullDiskAccessBanner(std::move(opener), this);
        banner_->setPrivilegedScan(privilegedScan_);
    }
    banner_->setAudit(*audit);
    banner_->show();
    banner_->raise();
    placeBanner();
}

void CenterView::placeBanner() {
    if (!banner_) return;
    const QMarginsF bleed = GlassPanel::shadowBleed();
    // The banner sits 20 px from the left and 18 px from the bottom. The shadow bleed moves its
    // geometry outward so the visible panel keeps those insets. Example: width 800, padding 0,
    // bleed 10 gives available 790, and the width is that value capped by the banner's maximum but
    // never under 200.
    const int available = width() - 20 - static_cast<int>(trailingPadding_) + static_cast<int>(bleed.left());
    const int bannerWidth = std::min(banner_->maximumWidth(), std::max(available, 200));
    // Uses the height for that width when the banner reports one, and otherwise falls back to its
    // size hint.
    const int bannerHeight = banner_->heightForWidth(bannerWidth) > 0 ? banner_->heightForWidth(bannerWidth)
                                                                      : banner_->sizeHint().height();
    banner_->setGeometry(20 - static_cast<int>(bleed.left()),
                         height() - 18 - bannerHeight + static_cast<int>(bleed.bottom()), bannerWidth,
                         bannerHeight);
}

void CenterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBanner();
}

void CenterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The saved snapshot is applied before runScan, which does nothing unless a new token was
    // requested.
    applySavedSnapshotOnce();
    runScan();
}

void CenterView::setDetailsPanelInset(double inset) {
    // Exact comparison, so only a real change of inset causes a refresh.
    if (inset == detailsPanelInset_) return;
    detailsPanelInset_ = inset;
    // The rings are handed the inset; every other view is padded by it.
    refresh();
}

QWidget* CenterView::currentPage() const {
    return pages_->currentWidget();
}

QWidget* CenterView::diskView() const {
    // Null unless the disk view page is the one shown.
    return pages_->currentWidget() == diskView_ ? diskView_->view() : nullptr;
}

void CenterView::updateTrailingPadding() {
    const bool ringsShown =
        pages_->currentWidget() == diskView_ && settings_.diskViewMode() == DiskViewMode::sunburst;
    // The rings receive the inset through their own inputs, so padding them as well would count it
    // twice.
    const double target = ringsShown ? 0 : detailsPanelInset_;
    // An animation already heading to the same target is left running, so it does not restart and
    // jump.
    if (paddingAnimation_->state() == QAbstractAnimation::Running &&
        paddingAnimation_->endValue().toDouble() == target)
        return;
    paddingAnimation_->stop();
    if (target == trailingPadding_) return;
    const int duration = motionDuration(kNavigationMs);
    // A zero duration applies the padding at once instead of running an animation.
    if (duration == 0) {
        setTrailingPadding(target);
        return;
    }
    paddingAnimation_->setDuration(duration);
    paddingAnimation_->setStartValue(trailingPadding_);
    paddingAnimation_->setEndValue(target);
    paddingAnimation_->start();
}

void CenterView::setTrailingPadding(double padding) {
    trailingPadding_ = padding;
    // The margin is rounded to whole pixels, while trailingPadding_ keeps the fraction as the
    // start for the next animation.
    frame_->setContentsMargins(0, 0, static_cast<int>(std::lround(padding)), 0);
}

void CenterView::applySavedSnapshotOnce() {
    if (hasAppliedSavedSnapshot_) return;
    // The flag is set before the checks, so a snapshot that does not match this volume's UUID is
    // never checked again.
    hasAppliedSavedSnapshot_ = true;
    const auto& snapshot = scanState_.savedSnapshot();
    if (!snapshot || !volume_.uuid || snapshot->volumeUUID != *volume_.uuid) return;
    history_.reset(snapshot->root, volume_.name);
    // The debug switches only act once a saved snapshot has been applied.
    applyDebugSwitches();
}

void CenterView::applyDebugSwitches() {
    if (options_.has("--debug-start-scan")) {
        scanState_.requestScan();
        return;
    }
    if (!options_.has("--debug-select-largest")) return;
    const auto path = history_.currentPath();
    if (path.empty()) return;
    std::optional<FileNode> largest;
    // Picks the largest child of the current folder by allocated size, skipping aggregates; on a
    // tie the first one stays.
    for (const FileNode& child : path.back().children()) {
        if (child.isAggregate()) continue;
        if (!largest || child.allocatedSize() > largest->allocatedSize()) largest = child;
    }
    if (largest) selection_.setSelectedNode(largest);
}

void CenterView::runScan() {
    const int64_t token = scanState_.rescanToken();
    // A token below 1 means no scan has been asked for yet, and an equal token means this request
    // already started, since showEvent and the token signal can both arrive for it.
    if (token < 1 || token == lastRunToken_) return;
    lastRunToken_ = token;
    saveVolumeUUID_ = volume_.uuid ? volume_.uuid : ScanSnapshotStore::volumeUUID(volume_.url);
    throttle_.emplace(ProgressThrottle::Clock::now());
    scanning_->awaitFigures();
    // The window's last answer when it has one: asking again reads the home folder here.
    const bool access = hasFullDiskAccess_ ? *hasFullDiskAccess_ : AccessAuditor::hasFullDiskAccess();
    runner_.start(volume_.url, scanState_.cancellation(), access, platform::homeDirectory());
}

void CenterView::stopScan() {
    runner_.stop(scanState_.cancellation());
}

void CenterView::openFolder(const std::vector<FileNode>& chain) {
    // Cleared first so that a node from the old folder is not left selected in the new one.
    selection_.setSelectedNode(std::nullopt);
    auto path = history_.currentPath();
    path.insert(path.end(), chain.begin(), chain.end());
    history_.visit(std::move(path));
}

void CenterView::goUp() {
    auto path = history_.currentPath();
    // At the root (one entry) there is nothing to go up to.
    if (path.size() < 2) return;
    selection_.setSelectedNode(std::nullopt);
    path.pop_back();
    history_.visit(std::move(path));
}

void CenterView::selectNode(const FileNode& node) {
    selection_.setSelectedNode(node);
}

void CenterView::refresh() {
    // While scanning, the scanning page overrides any folder in the history.
    if (scanState_.isScanning()) {
        scanning_->setProgress(scanState_.progress());
        pages_->setCurrentWidget(scanning_);
        diskView_->forget();
        updateTrailingPadding();
        return;
    }
    const auto path = history_.currentPath();
    if (path.empty()) {
        // An empty history means no tree yet, so the ready page is shown.
        pages_->setCurrentWidget(ready_);
        diskView_->forget();
        updateTrailingPadding();
        return;
    }
    // Only a navigation step (open, go up, back, forward, a crumb) moves to the new view with the
    // navigation transition; a finished or saved scan, a deletion or another mode shows it at once.
    const uint64_t steps = history_.navigationSteps();
    // Animated only when the history's navigation count moved since the last presentation.
    diskView_->setReplacementAnimated(steps != presentedNavigationSteps_);
    presentedNavigationSteps_ = steps;
    presentDiskView(path);
    pages_->setCurrentWidget(diskView_);
    updateTrailingPadding();
}

void CenterView::presentDiskView(const std::vector<FileNode>& path) {
    const FileNode& folder = path.back();
    const DiskViewMode mode = settings_.diskViewMode();
    // The slot receives this identity, made of the mode's name and the folder's path, together
    // with a way to build a view and a way to update an existing one.
    const QString identity = viewNameOf(mode) + u'\n' + QString::fromStdString(folder.path());
    const auto& selected = selection_.selectedNode();
    const auto selectedPath = selected ? std::optional(selected->path()) : std::nullopt;
    if (mode == DiskViewMode::sunburst) {
        SunburstInputs inputs;
        inputs.root = folder;
        inputs.volumeName = volume_.name;
        inputs.isScanning = scanState_.isScanning();
        // The view lays the folder out itself, a large one off the main thread.
        const VolumeFullness fullness = volumeFullness(volume_);
        inputs.layoutHost = views::SunburstHostInputs{volume_.name, shownCapacity(volume_), path.size(),
                                                      inputs.isScanning, fullness.usedBytes};
        // At depth 2 the parent is the volume itself; deeper down it is the entry just before the
        // folder, and at the root there is none.
        if (path.size() == 2) inputs.parentName = volume_.name;
        if (path.size() > 2) inputs.parentName = std::string(path[path.size() - 2].name());
        inputs.selectedPath = selectedPath;
        inputs.showsCapacityGauge = settings_.showsCapacityGauge();
        inputs.detailsPanelInset = detailsPanelInset_;
        diskView_->present(
            identity,
            [&] {
                auto* view = new SunburstView(
                    inputs, {[this](const std::vector<FileNode>& chain) { openFolder(chain); },
                             [this](const FileNode& node) { selectNode(node); }, [this] { goUp(); }});
                view->setReducedMotionSource(&prefersReducedMotion);
                return view;
            },
            [&](QWidget* view) { static_cast<SunburstView*>(view)->setInputs(inputs); });
        return;
    }
    if (mode == DiskViewMode::treemap) {
        diskView_->present(
            identity,
            [&] {
                return new TreemapView(folder,
                                       {[this](const std::vector<FileNode>& chain) { openFolder(chain); },
                                        [this](const FileNode& node) { selectNode(node); }});
            },
            [&](QWidget* view) { static_cast<TreemapView*>(view)->setRoot(folder); });
        return;
    }
    if (mode == DiskViewMode::list) {
        diskView_->present(
            identity,
            [&] {
                return new FileListView(folder,
                                        {[this](const std::vector<FileNode>& chain) { openFolder(chain); },
                                         [this](const FileNode& node) { selectNode(node); },
                                         [protection = protection()](const FileNode& node) {
                                             return protection->isProtectedSystemItem(node);
                                         }},
                                        selectedPath);
            },
            [&](QWidget* view) {
                auto* list = static_cast<FileListView*>(view);
                list->setRoot(folder);
                list->setSelectedPath(selectedPath);
            });
        return;
    }
    const auto crumbs = history_.breadcrumb();
    // The current crumb names the folder, and the volume's name stands in when there is no crumb.
    const std::string folderName = crumbs.empty() ? volume_.name : crumbs.back();
    if (mode == DiskViewMode::largestItems || mode == DiskViewMode::byKind ||
        mode == DiskViewMode::untouched) {
        presentInsightScreen(mode, identity, {folder, folderName, isFromSavedScan(), selectedPath});
        return;
    }
    // Any remaining mode gets a placeholder showing the folder's name, allocated size and file
    // count.
    const QString detail =
        QString::fromStdString(folderName + " \u2014 " + formatByteCount(folder.allocatedSize()) + ", " +
                               formatGroupedInteger(folder.fileCount()) + " files");
    diskView_->present(
        identity, [&] { return new PlaceholderView(viewNameOf(mode), detail); },
        [&](QWidget* view) { static_cast<PlaceholderView*>(view)->setDetail(detail); });
}

void CenterView::refreshProtection() {
    // Nothing to refresh when the slot holds no view.
    QWidget* view = diskView_->view();
    if (!view) return;
    if (auto* list = qobject_cast<FileListView*>(view)) list->refreshProtection();
    // Insight screens keep their rows in nested InsightItemList children, so the whole subtree is
    // searched.
    for (auto* rows : view->findChildren<InsightItemList*>())
        rows->refreshProtection();
}

std::shared_ptr<const ProtectedLocations> CenterView::protection() {
    // Built from the current protected locations on first use when none were passed in.
    if (!protection_) protection_ = std::make_shared<const ProtectedLocations>(ProtectedLocations::current());
    return protection_;
}

void CenterView::presentInsightScreen(DiskViewMode mode, const QString& identity, InsightInputs inputs) {
    // Called only when a view is built, so protection() runs lazily here as well.
    const auto actions = [this] {
        return InsightActions{[this](const std::vector<FileNode>& chain) { openFolder(chain); },
                              [this](const FileNode& node) { selectNode(node); },
                              [protection = protection()](const std::string& path) {
                                  return protection->isProtectedPath(path);
                              },
                              systemNow, &prefersReducedMotion};
    };
    if (mode == DiskViewMode::largestItems) {
        diskView_->present(
            identity, [&] { return new LargestItemsView(inputs, actions()); },
            [&](QWidget* view) { static_cast<LargestItemsView*>(view)->setInputs(inputs); });
    } else if (mode == DiskViewMode::byKind) {
        diskView_->present(
            identity, [&] { return new ByKindView(inputs, actions()); },
            [&](QWidget* view) { static_cast<ByKindView*>(view)->setInputs(inputs); });
    } else {
        // Read once for both build and update. A year chosen in the view goes to settings, whose
        // change signal runs refresh, which passes the new value back through setYears.
        const int years = settings_.untouchedYears();
        diskView_->present(
            identity,
            [&] {
                auto* view = new UntouchedView(inputs, years, actions());
                view->onYearsChosen = [this](int chosen) { settings_.setUntouchedYears(chosen); };
                return view;
            },
            [&](QWidget* view) {
                auto* untouched = static_cast<UntouchedView*>(view);
                untouched->setInputs(inputs);
                untouched->setYears(years);
            });
    }
}

bool CenterView::isFromSavedScan() const {
    // With no finished scan in the state, the tree on screen came from the saved snapshot.
    return !scanState_.finishedScan().has_value();
}

} // namespace quillmere
