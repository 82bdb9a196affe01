/*
 * Holds every text the System Data probe writes into a row's name, explanation, reason and
 * mechanism, grouped by category, plus the texts for the denied and remainder rows and for rows
 * that failed, hung or are still being measured. Most functions return a fixed sentence. The rest
 * insert a folder, a tool name or a count, or choose their wording by the scan coverage or by
 * whether the scan or the category probes were denied. Counts appear as plain decimal numbers with
 * "(s)" in place of a chosen plural.
 */
#include "systemdata/SystemDataTexts.hpp"

namespace quillmere::systemdata_text {

namespace {
// No grouping separators: 12345 becomes "12345".
std::string count(int64_t value) {
    return std::to_string(value);
}
} // namespace

std::string localSnapshotsName() {
    return "Local snapshots";
}
std::string noSnapshots() {
    return "No local snapshots exist on this volume right now.";
}
// Used when the snapshots could not be listed at all, which is different from listing none.
std::string snapshotsUnlisted() {
    return "Local snapshots of this volume couldn't be listed, so any space they hold stays in \"Can't be "
           "attributed\".";
}
std::string snapshotsUnlistedReason() {
    return "Could not verify on this machine; treated as unknown rather than assumed empty.";
}
// `firstName` and `tool` are inserted exactly as given; the snapshots are counted but not sized.
std::string snapshotsFound(int64_t n, const std::string& firstName, const std::string& tool) {
    return count(n) + " local snapshot(s) exist (e.g. \"" + firstName + "\"). " + tool +
           " doesn't expose a per-snapshot byte size on this system, so their real space is folded into "
           "\"Can't be attributed\" rather than estimated.";
}
std::string snapshotsUnsizedReason() {
    return "Size is unknown, so nothing can be offered for deletion responsibly.";
}

std::string backupsName() {
    return "Timeshift local backups";
}
// Stated as a plain fact for the explanation. noBackupsReason below gives the same case as
// unverified, for the reason field.
std::string noBackups(const std::string& folder) {
    return "No locally-stored Timeshift backups were listed in " + folder +
           ", or none are configured on this computer.";
}
std::string noBackupsReason(const std::string& folder) {
    return "Could not verify on this machine — " + folder +
           " could not be listed or holds no backups; treated as unknown rather than assumed empty.";
}
std::string noBackupsMechanism(const std::string& folder) {
    return "listing of " + folder;
}
// Example: 2 and a folder F give "2 local Timeshift backup(s) found in F."
std::string backupsFound(int64_t n, const std::string& folder) {
    return count(n) + " local Timeshift backup(s) found in " + folder + ".";
}
// For the case where paths were named but none could be sized, so the row is unknown rather than
// zero.
std::string backupsUnreadableReason(int64_t n) {
    return "Timeshift named " + count(n) +
           " backup path(s) but none were readable to size; treated as unknown rather than assumed empty.";
}
std::string backupsMechanism(const std::string& folder) {
    return "listing of " + folder + " + directory walk";
}
// The label uses only the last path component of a backup.
std::string backupItemLabel(const std::string& lastComponent) {
    return "Timeshift backup — " + lastComponent;
}

std::string deviceBackupsName() {
    return "iOS device backups";
}
std::string noDeviceBackups() {
    return "No iOS device has been backed up to this computer: your home folder holds no device backups of "
           "Finder or iTunes.";
}
std::string noDeviceBackupsMechanism() {
    return "check for ~/Library/Application Support/MobileSync/Backup";
}
std::string deviceBackupsExplanation() {
    return "Local backups of iPhones and iPads made through Finder or iTunes.";
}
std::string deviceBackupsMechanism() {
    return "directory walk of ~/Library/Application Support/MobileSync/Backup";
}
// With unknownDate() as `dateText`, this reads "<name> — backed up an unknown date".
std::string deviceBackupLabel(const std::string& name, const std::string& dateText) {
    return name + " — backed up " + dateText;
}
std::string unknownDate() {
    return "an unknown date";
}

std::string derivedDataName() {
    return "Xcode derived data";
}
std::string noDerivedData() {
    return "No Xcode DerivedData folder exists on this account.";
}
std::string noDerivedDataMechanism() {
    return "check for ~/Library/Developer/Xcode/DerivedData";
}
std::string derivedDataExplanation() {
    return "Build products and indexes. Xcode rebuilds whatever it needs on the next build.";
}
std::string derivedDataMechanism() {
    return "directory walk of ~/Library/Developer/Xcode/DerivedData";
}

namespace {
// Gives an empty string for zero or a negative count. Otherwise the text starts with a space so it
// can follow a finished sentence directly. Example: 3 gives " 3 item(s) were unreadable and are
// not included."
std::string unreadableSentence(int64_t n) {
    return n >= 1 ? " " + count(n) + " item(s) were unreadable and are not included." : "";
}
} // namespace

std::string userCachesName() {
    return "User caches";
}
// The unreadable count only adds a sentence; it does not change the rest of the text.
std::string userCachesExplanation(const std::string& folder, int64_t unreadable) {
    return "Things apps keep under " + folder +
           " so they don't re-download or re-compute. Safe to remove; apps refill what they actually need." +
           unreadableSentence(unreadable);
}
std::string userCachesMechanism(const std::string& folder) {
    return "directory walk of " + folder;
}
std::string systemCachesName() {
    return "System caches";
}
// Unlike user caches, unreadable subfolders here point the reader to the "Denied by permissions"
// row, which is where their bytes are counted.
std::string systemCachesExplanation(const std::string& folder, int64_t unreadable) {
    std::string text = "The system manages these itself under " + folder + ".";
    if (unreadable >= 1)
        text += " " + count(unreadable) +
                " subfolder(s) required permissions this process lacks and were not readable, so their bytes "
                "are shown separately, in \"Denied by permissions\" below.";
    return text;
}
std::string systemCachesReason() {
    return "Deleting them by hand frees space only briefly and can slow the next login while services "
           "rebuild "
           "what they own — so this app never offers to. (\"Leave alone\", per the definition of done.)";
}
// Described as "partial" because parts of the folder may be unreadable.
std::string systemCachesMechanism(const std::string& folder) {
    return "partial directory walk of " + folder;
}

std::string mailName() {
    return "Mail downloads";
}
std::string noMailFolder() {
    return "No mail folder exists on this account.";
}
std::string noMailFolderMechanism() {
    return "check for the Thunderbird and Evolution mail folders";
}
std::string mailUnlisted() {
    return "The mail folders on this account can't be listed by this process, let alone sized.";
}
std::string mailUnlistedReason() {
    return "Permission required; nothing could be verified from here.";
}
std::string mailUnlistedMechanism() {
    return "attempted to list the mail folders";
}
// Uses the same unreadable sentence as user caches; no folder is named because more than one mail
// app's folder is checked.
std::string mailExplanation(int64_t unreadable) {
    return "Messages and attachments your mail apps keep on this computer; the messages keep their own "
           "copies on "
           "the server." +
           unreadableSentence(unreadable);
}
std::string mailReason() {
    return "Deleting inside a mail app's own data folder directly can corrupt a mailbox; the mail app itself "
           "has "
           "to be the one to prune this, not a disk tool.";
}
std::string mailMechanism() {
    return "directory walk of the mail folders";
}

std::string cloudName() {
    return "Cached cloud content";
}
std::string noCloud() {
    return "No iCloud Drive folder is set up on this computer.";
}
std::string noCloudMechanism() {
    return "check for ~/Library/Mobile Documents";
}
// The cloud-only count sentence always appears, even when the count is 0.
std::string cloudExplanation(int64_t cloudOnly) {
    return "Bytes iCloud Drive has already downloaded and kept locally as a cache; " + count(cloudOnly) +
           " cloud-only item(s) were skipped without downloading them to measure them.";
}
std::string cloudMechanism() {
    return "FileManager enumeration reading ubiquitousItemDownloadingStatus + totalFileAllocatedSize; no "
           "file "
           "content is ever read";
}

std::string deniedName() {
    return "Denied by permissions";
}
// Any count of 1 or more gives the closed-door text, with `byScan` choosing its subject; 0 or less
// gives the nothing-denied sentence.
std::string deniedExplanation(int64_t denied, bool byScan) {
    if (denied >= 1)
        return std::string("Bytes behind specific paths ") +
               (byScan ? "the scan met" : "the categories above named") +
               " but this process was refused permission to read — a known cause, not a mystery. Granting "
               "read "
               "access to those paths and rescanning would let these be measured for real.";
    return "Nothing was denied by a permission error this run.";
}
std::string deniedReason() {
    return "Its size is only an estimate of what's behind a closed door; nothing this uncertain is offered "
           "for deletion.";
}
// The two mechanisms match the two sources of the denied figure: the scan, or the category probes'
// own denied paths.
std::string deniedMechanism(bool byScan) {
    if (byScan)
        return "volume used space minus what the scan accounted for, when it was denied paths (a stopped "
               "scan: the sum of lstat-based estimates of those paths)";
    return "sum of lstat-based estimates for every path denied while probing the categories above";
}
// Only a stopped scan renames the row; every other coverage keeps "Can't be attributed".
std::string remainderName(ScanCoverage coverage) {
    return coverage == ScanCoverage::stopped ? "Not scanned yet" : "Can't be attributed";
}
// One explanation for each coverage. `complete` falls through to the last one, the only one that
// says ordinary files were excluded.
std::string remainderExplanation(ScanCoverage coverage) {
    if (coverage == ScanCoverage::otherDisk)
        return "Provisional: the last scan was of another disk, and the file-tree scan of this one that "
               "separates ordinary files from genuinely unattributable space hasn't run yet, so this figure "
               "still includes ordinary files — it will shrink once a scan of this disk completes.";
    if (coverage == ScanCoverage::stopped)
        return "The scan was stopped before it reached everything, so these bytes are not scanned yet: "
               "ordinary files among them, not space this process couldn't see or size. Scanning the disk "
               "to the end tells them apart from what truly can't be attributed.";
    if (coverage == ScanCoverage::none)
        return "Provisional: the file-tree scan that separates ordinary files from genuinely unattributable "
               "space "
               "hasn't finished yet, so this figure still includes ordinary files (a full file-tree walk is "
               "a "
               "separate pass this probe doesn't do on its own) — it will shrink once that scan completes.";
    return "Bytes neither the categories above, the denied-permissions row, nor a full file-tree scan could "
           "account "
           "for — ordinary files are excluded, since the scan already named those. What's left is space this "
           "process genuinely couldn't see or size: for example the byte size of local snapshots, which the "
           "system "
           "does not expose.";
}
std::string remainderReason() {
    return "Not attributed to a specific, named cause. Nothing this uncertain is offered for deletion.";
}
// With a scan on this disk (stopped or complete), the larger of the category sum and the scan
// figure is subtracted. With no scan of this disk, only the categories can be subtracted.
std::string remainderMechanism(ScanCoverage coverage) {
    if (coverage == ScanCoverage::stopped)
        return "volume used space minus (the named categories above, or what the stopped scan reached, "
               "whichever is larger), minus the denied-by-permissions row above";
    if (coverage == ScanCoverage::none || coverage == ScanCoverage::otherDisk)
        return "volume used space minus the sum of every named category above, minus the "
               "denied-by-permissions "
               "row above";
    return "volume used space minus (the named categories above, or the full-disk scan total, whichever is "
           "larger), minus the denied-by-permissions row above";
}

// For a probe that failed inside; its row still appears.
std::string probeFailed() {
    return "This category could not be measured this run.";
}

std::string notResponding() {
    return "Not responding: the disk holding this stopped answering, so it was not measured this run.";
}

std::string notRespondingReason() {
    return "Nothing is offered while its disk is not answering.";
}

// Rounds to the nearest tenth of a second and drops a trailing ".0". Examples: 2500 ms gives
// "2.5", 3000 ms gives "3", and 1049 ms gives (1049+50)/100 = 10 tenths, which is "1".
std::string notRespondingMechanism(std::chrono::milliseconds silence) {
    const auto tenths = (silence.count() + 50) / 100;
    const std::string seconds = tenths % 10 == 0
                                    ? std::to_string(tenths / 10)
                                    : std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    // The singular is used only when the rounding lands on exactly 10 tenths, that is "1 second".
    return "measurement abandoned after " + seconds + (tenths == 10 ? " second" : " seconds") +
           " without an answer from the file system";
}

// The label shows while a row's probe is still running.
std::string beingMeasured() {
    return "Measuring\u2026";
}

std::string beingMeasuredReason() {
    return "Nothing is offered until it is measured.";
}

} // namespace quillmere::systemdata_text
