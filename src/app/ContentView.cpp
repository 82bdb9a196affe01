/*
 * Builds the main window's content. The constructor creates the navigation, scan and selection
 * state, the bars, the permission gate, the System Data and Applications layers and the inspector.
 * It wires their signals so that most state changes end in updateScreens. Volume listings run off
 * the main thread through background_. Each listing gets a rising number, and its partial and
 * final results are applied only while that number is newer than appliedListing_. One
 * ProtectedLocations, fed by RestrictedFlags, is shared by the inspector and the center view. When
 * restricted items are found, both are told to ask again.
 */
#include "app/ContentView.hpp"

#include "access/PrivilegedScanClient.hpp"
#include "app/BottomPathBar.hpp"
#include "app/CenterView.hpp"
#include "app/InspectorView.hpp"
#include "app/MainTopBar.hpp"
#include "app/PreviewWindow.hpp"
#include "app/RestrictedFlags.hpp"
#include "app/ScanScreens.hpp"
#include "app/SystemDataAwaitingScanView.hpp"
#include "app/SystemDataRefresher.hpp"
#include "app/VolumePickerView.hpp"
#include "app/access/PermissionGateView.hpp"
#include "app/access/PrivilegedScanController.hpp"
#include "app/state/AppSettings.hpp"
#include "app/state/NavigationHistory.hpp"
#include "app/state/ScanState.hpp"
#include "app/state/SelectionState.hpp"
#include "applications/state/ApplicationsState.hpp"
#include "applications/view/ApplicationsView.hpp"
#include "platform/Bounded.hpp"
#include "reclaim/view/SheetReclaimPresenter.hpp"
#include "systemdata/ProtectedLocations.hpp"
#include "systemdata/view/SystemDataView.hpp"
#include "ui/FileViewer.hpp"
#include "ui/Transitions.hpp"

#include <QCoreApplication>
#include <QShortcut>
#include <QVariantAnimation>

namespace quillmere {

namespace {

// The Applications panels show their items through the desktop's file manager.
RevealItems revealInFileManager(QObject* owner) {
    // The callback keeps the viewer pointer and passes all the paths to it in one reveal call.
    platform::FileViewer* viewer = platform::FileViewer::system(owner);
    return [viewer](const std::vector<std::string>& paths) { viewer->reveal(paths); };
}

} // namespace

// The inspector starts as null because its services need protection_ and this, which are set up in
// the body. The gate starts with access not granted and is corrected once access has been read.
ContentView::ContentView(const LaunchOptions& options, AppSettings& settings, Host host, QWidget* parent)
    : QWidget(parent), options_(options), settings_(settings), host_(std::move(host)),
      history_(new NavigationHistory(this)), scanState_(new ScanState(std::nullopt, host_.snapshotIO, this)),
      selection_(new SelectionState(this)), section_(AppSection::macintoshHD), topBar_(new MainTopBar(this)),
      contentArea_(new QWidget(this)), pathBar_(new BottomPathBar(*history_, this)),
      gate_(new PermissionGateView(false, host_.openUrl, contentArea_)),
      systemDataAwaiting_(new SystemDataAwaitingScanView(contentArea_)),
      systemDataReading_(new ReadingSystemDataView(contentArea_)),
      applicationsState_(new ApplicationsState(options_.arguments, this)),
      reclaimPresenter_(std::make_unique<SheetReclaimPresenter>(host_.makeReclaimer)),
      applications_(new ApplicationsView(*applicationsState_, *reclaimPresenter_, revealInFileManager(this),
                                         contentArea_)),
      inspector_(nullptr), inspectorMotion_(new QVariantAnimation(this)) {
    // The flags come first because protection_ is built from their reader.
    restrictedFlags_ = new RestrictedFlags(ProtectedLocations::defaultFlagReader(), this);
    protection_ =
        std::make_shared<const ProtectedLocations>(ProtectionRoots::current(), restrictedFlags_->reader());
    auto* fileViewer = platform::FileViewer::system(this);
    auto services =
        InspectorView::systemServices([fileViewer](const std::string& path) { fileViewer->reveal(path); },
                                      [this]() -> views::PreviewPanel* { return previewWindow(); });
    // The lambda holds its own reference to the shared protection, so the inspector's lock check
    // reads the same rules as every other view.
    services.isProtectedPath = [protection = protection_](const std::string& path) {
        return protection->isProtectedPath(path);
    };
    inspector_ = new InspectorView(
        *selection_, std::move(services),
        {[this] { presentDeleteConfirmation(); }, [this](const FileNode& node) { openNode(node); }},
        contentArea_);
    // Restricted flags read for the previous tree are dropped when a new finished scan arrives.
    connect(scanState_, &ScanState::finishedScanChanged, restrictedFlags_, &RestrictedFlags::forgetAll);
    // The center view exists only once a volume's screen has been built, hence the null check.
    connect(restrictedFlags_, &RestrictedFlags::restrictedFound, this, [this] {
        inspector_->refreshProtection();
        if (centerView_) centerView_->refreshProtection();
    });
    // The in-parts probe is preferred. A whole-report probe is adapted to it by ignoring the
    // progress callback. If neither is set, the refresher is given an empty probe.
    SystemDataRefresher::Probe probeSystemData = host_.probeSystemDataInParts;
    if (!probeSystemData && host_.probeSystemData)
        probeSystemData = [probe = host_.probeSystemData](const DiskScanResult& scan,
                                                          const SystemDataRefresher::Progress&) {
            return probe(scan);
        };
    systemDataRefresher_ = new SystemDataRefresher(probeSystemData, this);
    // The content's own minimum: the window adds its menu bar to it.
    setMinimumSize(760, 560);
    // Every layer starts hidden; updateScreens shows the one the current state calls for.
    for (QWidget* layer :
         {static_cast<QWidget*>(systemDataAwaiting_), static_cast<QWidget*>(systemDataReading_),
          static_cast<QWidget*>(applications_), static_cast<QWidget*>(inspector_)})
        layer->hide();
    connect(systemDataAwaiting_, &SystemDataAwaitingScanView::startScanRequested, this,
            &ContentView::startScanFromSystemData);
    inspectorMotion_->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores how far in the details panel is, from 0 to 1, and lays the layers
    // out again.
    connect(inspectorMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        inspectorShown_ = value.toDouble();
        layoutLayers();
    });
    connect(inspectorMotion_, &QVariantAnimation::finished, this, &ContentView::settleInspector);
    // Access is read once here, before the gate is told of it and before the first listing.
    isFullDiskAccessGranted_ = host_.hasFullDiskAccess();
    // The first listing has no continuation. Its result reaches the screens through updateScreens
    // when it comes in.
    listVolumes({});
    // The launch options replace the default section set in the initializer list.
    section_ = options_.launchSection();
    // Without a helper service, privilegedScan_ stays null and no privileged pass is offered.
    if (host_.helperService) {
        auto client = std::make_shared<PrivilegedScanClient>(
            *host_.helperService, SyslogPrivilegedScanLog::shared(),
            PrivilegedScanClient::Options{.socketPath = host_.helperSocket,
                                          .expectedUser = host_.helperUser});
        privilegedScan_ = new PrivilegedScanController(std::move(client), this);
    }

    connect(topBar_, &MainTopBar::sectionSelected, this, &ContentView::setSection);
    connect(topBar_, &MainTopBar::viewModeSelected, this,
            [this](DiskViewMode mode) { settings_.setDiskViewMode(mode); });
    connect(topBar_, &MainTopBar::chooseAnotherDiskRequested, this, &ContentView::chooseAnotherDisk);
    connect(topBar_, &MainTopBar::rescanRequested, this, &ContentView::rescan);
    connect(topBar_, &MainTopBar::toggleInspectorRequested, this, &ContentView::toggleInspector);
    connect(topBar_, &MainTopBar::openSettingsRequested, this, &ContentView::openSettingsRequested);
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, &ContentView::escape);
    // Back and forward go through navigate, like crumbs, so each step is applied the same way.
    connect(pathBar_, &BottomPathBar::backRequested, this,
            [this] { navigate([this] { history_->goBack(); }); });
    connect(pathBar_, &BottomPathBar::forwardRequested, this,
            [this] { navigate([this] { history_->goForward(); }); });
    // For a path [root, A, B], index 0 visits [root] and index 1 visits [root, A]. Index 2, the
    // folder shown, and any negative index change nothing.
    connect(pathBar_, &BottomPathBar::crumbSelected, this, [this](int index) {
        navigate([this, index] {
            const auto path = history_->currentPath();
            // The last crumb is the folder shown: choosing it changes nothing.
            if (index >= 0 && static_cast<size_t>(index) + 1 < path.size())
                history_->visit(std::vector<FileNode>(path.begin(), path.begin() + index + 1));
        });
    });
    // History, view-mode, gate, scan and progress changes all update the screens.
    connect(history_, &NavigationHistory::visitsChanged, this, &ContentView::updateScreens);
    connect(history_, &NavigationHistory::currentIndexChanged, this, &ContentView::updateScreens);
    connect(&settings_, &AppSettings::diskViewModeChanged, this, &ContentView::updateScreens);

    gate_->setFullDiskAccessGranted(isFullDiskAccessGranted_);
    // Continue only records the setting; the settings signal connected below updates the screens.
    connect(gate_, &PermissionGateView::continueRequested, this,
            [this] { settings_.setHasCompletedPermissionGate(true); });
    connect(&settings_, &AppSettings::hasCompletedPermissionGateChanged, this, &ContentView::updateScreens);
    connect(scanState_, &ScanState::isScanningChanged, this, &ContentView::updateScreens);
    connect(scanState_, &ScanState::progressChanged, this, &ContentView::updateScreens);
    connect(scanState_, &ScanState::finishedScanChanged, this, [this] {
        // An audit of the previous scan never shows beside this one.
        accessAudit_.reset();
        recomputeAccessAudit();
        updateScreens();
    });
    // A new finished-scan token measures System Data again.
    connect(scanState_, &ScanState::finishedScanTokenChanged, this, &ContentView::refreshSystemData);
    // Rows are shown as they are measured; the finished report replaces them.
    const auto showReport = [this](const SystemDataReport& report) {
        systemDataReport_ = report;
        updateScreens();
    };
    // Progress and final reports take the same path, so the final report replaces the rows shown
    // so far.
    connect(systemDataRefresher_, &SystemDataRefresher::reportProgress, this, showReport);
    connect(systemDataRefresher_, &SystemDataRefresher::reportReady, this, showReport);
    // The inspector follows the selection: choosing a node opens it, clearing closes it.
    connect(selection_, &SelectionState::selectedNodeChanged, this, [this] {
        // Selecting a node presents the inspector; clearing the selection hides it.
        isInspectorPresented_ = selection_->selectedNode().has_value();
        updateScreens();
    });
    // Shows the first screen from the state as built, before any signal has fired.
    updateScreens();
}

// Waits for background calls still running, for at most the time one volume is given to answer
// plus a second.
ContentView::~ContentView() {
    // A listing still running calls the host's listVolumes, which may reach what ends with the
    // window; it is bounded by the time each volume is given to answer.
    background_.settle(platform::kFileSystemAnswerLimit + std::chrono::seconds(1));
}

// Listed volumes come first. The startup volume is the fallback when a listing found none. Before
// any listing has come in, the picker gets none.
std::vector<ScannableVolume> ContentView::pickerVolumes() const {
    if (!volumes_.empty()) return volumes_;
    if (startupFallback_) return {*startupFallback_};
    return {};
}

// Each call takes the next listing number. The partial callback runs on the worker, so it posts to
// the application object. The QPointer drops results that arrive after this view is gone.
void ContentView::listVolumes(std::function<void()> then) {
    struct Listing {
        std::vector<ScannableVolume> volumes;
        std::optional<ScannableVolume> startup;
    };
    // If listings 1 and 2 are both running and 2 finishes first, appliedListing_ becomes 2 and
    // listing 1's result is ignored.
    const uint64_t listing = ++volumeListings_;
    QPointer<ContentView> self(this);
    VolumeListUpdate partial = [self, listing](const std::vector<ScannableVolume>& found) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, listing, found] {
                if (self) self->applyPartialListing(listing, found);
            },
            Qt::QueuedConnection);
    };
    background_.run<Listing>(
        this,
        [list = host_.listVolumes, partial = std::move(partial)] {
            // A listing that finds nothing falls back to the startup volume, read on the worker
            // too.
            Listing found{list(partial), std::nullopt};
            if (found.volumes.empty()) found.startup = ScannableVolume::startupVolume();
            return found;
        },
        [this, listing, then = std::move(then)](Listing found) {
            // A listing that comes in after a newer one changes nothing.
            if (listing > appliedListing_) {
                appliedListing_ = listing;
                // Tiles are counted before the replacement, so focus moves to the first tile only
                // when the picker goes from empty to filled while it is shown.
                const bool hadTiles = !pickerVolumes().empty();
                volumes_ = std::move(found.volumes);
                startupFallback_ = std::move(found.startup);
                // The picker keeps the tiles of volumes still listed, with their hover and focus.
                if (picker_) picker_->setVolumes(pickerVolumes());
                updateScreens();
                if (!hadTiles && picker_ && transitions::isLayerShown(picker_)) focusFirstTile();
            }
            // The continuation runs even for a listing that came in too late.
            if (then) then();
        });
}

void ContentView::applyPartialListing(uint64_t listing, std::vector<ScannableVolume> found) {
    // A listing already complete, or older than one applied, says nothing new.
    if (listing <= appliedListing_ || found.empty()) return;
    const bool hadTiles = !pickerVolumes().empty();
    // Volumes not described yet in this listing stay as the last listing showed them until it
    // is complete; those described replace their earlier selves.
    std::vector<ScannableVolume> shown = std::move(found);
    // Volumes are matched by URL. With A, B, C shown and a batch holding only B', the list becomes
    // B', A, C before sorting.
    for (const ScannableVolume& earlier : volumes_)
        if (std::ranges::none_of(shown, [&](const ScannableVolume& v) { return v.url == earlier.url; }))
            shown.push_back(earlier);
    ScannableVolume::sortForDisplay(shown);
    // An unchanged list returns early, so the picker and screens are left untouched.
    if (shown == volumes_) return;
    volumes_ = std::move(shown);
    // The fallback is dropped because this listing has now described real volumes.
    startupFallback_.reset();
    if (picker_) picker_->setVolumes(pickerVolumes());
    updateScreens();
    if (!hadTiles && picker_ && transitions::isLayerShown(picker_)) focusFirstTile();
}

// Sections are reachable only if the gate is completed or skipped, a volume is chosen, and the
// picker is not offered over it.
bool ContentView::sectionsReachable() const {
    return (settings_.hasCompletedPermissionGate() || options_.skipsPermissionGate()) &&
           selectedVolume_.has_value() && !pickerReturn_;
}

// Any section the user goes to ends an offer of the picker: the disk shown stays chosen.
void ContentView::setSection(AppSection section) {
    pickerReturn_.reset();
    section_ = section;
    updateScreens();
}

QWidget* ContentView::topBar() const {
    return topBar_;
}

QWidget* ContentView::pathBar() const {
    return pathBar_;
}

InspectorView* ContentView::inspector() const {
    return inspector_;
}

// The preview window is built on first request, as a child of this view, and reused afterwards.
PreviewWindow* ContentView::previewWindow() {
    if (!previewWindow_) previewWindow_ = new PreviewWindow(this);
    return previewWindow_;
}

} // namespace quillmere
