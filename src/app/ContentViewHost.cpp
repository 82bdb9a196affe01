// What the window reads from and acts on in this computer; tests build their own Host.
#include "access/AccessAuditor.hpp"
#include "access/HelperGuide.hpp"
#include "access/HelperWire.hpp"
#include "access/PrivilegedScanClient.hpp"
#include "app/ContentView.hpp"
#include "platform/HostSystem.hpp"
#include "systemdata/SystemDataRun.hpp"
#include "ui/FileViewer.hpp"

namespace quillmere {

ContentView::Host ContentView::Host::system() {
    // One lister for the window's life: it remembers which mounts have not answered yet.
    Host host{[lister = VolumeLister()](const VolumeListUpdate& update) { return lister.list(update); },
              SnapshotIO::standard(),
              [] { return AccessAuditor("/", platform::homeDirectory()).isFullDiskAccessGranted(); },
              [](const DiskScanResult& scan) { return probeStartupVolume(scan); }};
    host.probeSystemDataInParts = probeStartupVolume;
    host.openUrl = desktopUrlOpener();
    host.savedScan = SavedScanLocator::standard();
    host.helperService = std::make_shared<SystemctlServiceManager>(
        SystemctlServiceManager::Options{.approvalDocument = helperGuidePath()});
    host.helperSocket = kHelperSocketPath;
    return host;
}

} // namespace quillmere
