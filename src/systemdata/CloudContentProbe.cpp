// Cloud files kept downloaded on this computer: measured from metadata only.
#include "base/PathText.hpp"
#include "platform/DiskUsage.hpp"
#include "systemdata/DirectoryListing.hpp"
#include "systemdata/MountPointsBelow.hpp"
#include "systemdata/SystemDataProbe.hpp"
#include "systemdata/SystemDataTexts.hpp"

#include <fcntl.h>
#include <memory>

namespace quillmere {

namespace text = systemdata_text;

// Walks the folder depth first with an explicit stack. It skips dot-named entries (and so
// everything under hidden folders), the names of other mounts, and entries whose stat fails. The
// result counts the allocated bytes and paths of downloaded cloud items and the number of items
// held only in the cloud.
SystemDataProbe::CloudContent SystemDataProbe::downloadedICloudItems(const std::string& folder) const {
    using Downloading = platform::CloudItemStatus::Downloading;
    platform::ScanHost& host = *services_.host;
    CloudContent content;
    // One listing buffer is reused for every folder, since folders are read one at a time.
    const auto buffer = std::make_unique<char[]>(kListingBufferSize);
    // Folders still to list, by path; errors are skipped silently and never counted.
    const std::string root = FileNode::canonicalPath(folder);
    // Other file systems mounted inside are left alone, unlooked at (one may not answer).
    const MountPointsBelow mounts(host.mounts(), root);
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        // The path is moved out before pop_back, so the folder queued last is listed next.
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const platform::Fd directory = host.openDirectoryAt(AT_FDCWD, current.c_str());
        // A folder that cannot be opened is skipped and adds nothing.
        if (!directory) continue;
        const int fd = directory.get();
        const std::unordered_set<std::string>* mountedHere = mounts.namesIn(current);
        readDirectoryEntries(host, fd, buffer.get(), kListingBufferSize, [&](const char* name) {
            if (name[0] == '.') return;
            if (mountedHere && mountedHere->contains(name)) return;
            struct stat info {};
            if (host.statAt(fd, name, &info) != 0) return;
            const std::string path = appendingPathComponent(current, name);
            // Subfolders are only queued. A folder's own blocks are never added, only those of the
            // files inside it.
            if (S_ISDIR(info.st_mode)) return pending.push_back(path);
            const auto status = host.cloudStatus(path);
            // Files that are not cloud items, or whose status cannot be read, are ignored.
            if (!status || !status->isUbiquitousItem) return;
            switch (status->downloadingStatus) {
            case Downloading::current:
            case Downloading::downloaded:
                // These are blocks on disk rather than logical length.
                content.downloadedBytes += platform::allocatedBytesOf(info);
                content.downloadedFiles.push_back(path);
                break;
            case Downloading::absent:
            case Downloading::notDownloaded:
                ++content.cloudOnlyCount;
                break;
            }
        });
    }
    return content;
}

SystemDataCategory SystemDataProbe::cachedICloudContentCategory() const {
    const std::string& folder = locations_.cloudDocuments;
    SystemDataCategory category{systemdata_ids::cloudContent, text::cloudName()};
    struct stat info {};
    // Any stat failure reports the category as having no cloud folder, with zero size and nothing
    // to reclaim.
    if (services_.host->statAt(AT_FDCWD, folder.c_str(), &info) != 0) {
        category.explanation = text::noCloud();
        category.reclaimabilityReason = text::nothingToReclaim;
        category.mechanism = text::noCloudMechanism();
        return category;
    }
    CloudContent content = downloadedICloudItems(folder);
    category.sizeBytes = content.downloadedBytes;
    category.explanation = text::cloudExplanation(content.cloudOnlyCount);
    // Reclaiming is offered only when at least one byte is downloaded. The path list is moved into
    // the action because content is not used afterwards.
    category.isReclaimable = content.downloadedBytes >= 1;
    category.mechanism = text::cloudMechanism();
    if (content.downloadedBytes >= 1)
        category.reclaimAction =
            SystemDataReclaimAction::evictDownloadedICloudItems(std::move(content.downloadedFiles));
    else
        category.reclaimabilityReason = text::nothingToReclaim;
    return category;
}

} // namespace quillmere
