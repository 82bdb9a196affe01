/*
 * Parses /proc/self/mountinfo into MountEntry values, keeps the visible ones, and answers
 * questions about them: which mount holds a path, which lies at or below one, and what identifier
 * and facts describe a mount. Every access to the system goes through a MountHost: its system()
 * instance reads /proc, /sys and /dev, while tests pass fixtures. describeMountsWithin runs
 * describeMount on detached threads that share a mutex-guarded result list, so a stalled file
 * system cannot keep the caller past its limit. The remaining helpers sort file system types and
 * mount points by fixed lists.
 */
#include "platform/Mounts.hpp"

#include "platform/Bounded.hpp"
#include "platform/BoundedFile.hpp"
#include "platform/DiskUsage.hpp"
#include "platform/Fd.hpp"
#include "platform/ScanHost.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unordered_map>

namespace quillmere::platform {
namespace {

// Runs of spaces give no empty fields, so "a  b" gives two fields. mountinfo writes spaces inside
// paths as octal escapes, so a space always ends a field.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        // find returns npos on the last field; min clamps it to the line's end.
        const size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<MountEntry> parseMountLine(std::string_view line) {
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    const std::vector<std::string_view> fields = splitFields(line);
    // The least a line can hold is the six fixed fields, the separator, the type and the source:
    // nine. Super-options are not required.
    if (fields.size() < 9) return std::nullopt;
    // The search starts at the seventh field, so a root or mount point that is literally "-" is
    // never taken for the separator.
    const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
    if (separator == fields.end() || fields.end() - separator < 3) return std::nullopt;
    const std::string device(fields[2]);
    unsigned major = 0;
    unsigned minor = 0;
    char tail = 0;
    // The %c catches anything after the minor number: "8:1" gives two conversions, while "8:1x"
    // gives three and is refused.
    if (std::sscanf(device.c_str(), "%u:%u%c", &major, &minor, &tail) != 2) return std::nullopt;
    MountEntry entry{.major = major,
                     .minor = minor,
                     .root = decodeMountInfoPath(std::string(fields[3])),
                     .mountPoint = decodeMountInfoPath(std::string(fields[4])),
                     .fileSystemType = decodeMountInfoPath(std::string(separator[1])),
                     .source = decodeMountInfoPath(std::string(separator[2]))};
    // The component-prefix tests below assume absolute mount points.
    if (!entry.mountPoint.starts_with('/')) return std::nullopt;
    return entry;
}

// Compares whole components: "/home" covers "/home" and "/home/a" but not "/homework". "/" covers
// every absolute path.
bool isComponentPrefix(std::string_view prefix, std::string_view path) {
    if (prefix == "/") return path.starts_with('/');
    return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// Kernel-internal file systems that hold no user files.
bool isPseudoFileSystem(std::string_view type) {
    // Types are compared whole, so the "fuse." names match the type as the table writes it, with
    // its subtype.
    static constexpr std::array kTypes{
        "proc",      "sysfs",           "devtmpfs",    "devpts",     "cgroup",       "cgroup2", "securityfs",
        "debugfs",   "tracefs",         "pstore",      "bpf",        "configfs",     "fusectl", "mqueue",
        "hugetlbfs", "autofs",          "binfmt_misc", "efivarfs",   "rpc_pipefs",   "nsfs",    "selinuxfs",
        "nfsd",      "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Read-only images of packages and systems (snaps, live media, container layers): mounted from
// a loop device like a disk image, but never a disk anyone keeps files on.
bool isPackageImage(std::string_view type) {
    static constexpr std::array kTypes{"squashfs", "erofs", "cramfs"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Disk file systems whose mounts name no single block device (a pool of disks).
bool isPooledDiskFileSystem(std::string_view type) {
    return type == "zfs";
}

bool isNetworkFileSystem(std::string_view type) {
    static constexpr std::array kTypes{
        "nfs",         "nfs4",         "cifs",        "smb3",        "smbfs",          "ncpfs",
        "afs",         "coda",         "ceph",        "glusterfs",   "lustre",         "9p",
        "davfs",       "fuse.sshfs",   "fuse.davfs2", "fuse.rclone", "fuse.glusterfs", "fuse.s3fs",
        "fuse.cephfs", "fuse.smbnetfs"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// System places that a file manager hides: their mounts serve the system, not the user.
bool isHiddenLocation(std::string_view mountPoint) {
    // Mounts under /run/media stay visible, although /run is in the hidden list below.
    if (isComponentPrefix("/run/media", mountPoint)) return false;
    static constexpr std::array kFolders{"/proc",
                                         "/sys",
                                         "/dev",
                                         "/run",
                                         "/boot",
                                         "/efi",
                                         "/snap",
                                         "/var/snap",
                                         "/var/lib/docker",
                                         "/var/lib/containers"};
    return std::any_of(kFolders.begin(), kFolders.end(),
                       [&](const char* folder) { return isComponentPrefix(folder, mountPoint); });
}

// The block device behind a mount: its source when that names a device node (btrfs reports an
// anonymous device number in the table), else the table's own device number when it is real.
std::optional<dev_t> backingDevice(const MountEntry& mount, const MountHost& host) {
    // A source that is a path but not a block-device node falls through to the table's own number.
    if (mount.source.starts_with('/'))
        if (const std::optional<dev_t> device = host.blockDeviceAt(mount.source)) return device;
    // Major 0 is an anonymous device number, so no block device stands behind the mount.
    if (mount.major == 0) return std::nullopt;
    return makedev(mount.major, mount.minor);
}

std::optional<std::string> linkNameFor(const char* folder, std::optional<dev_t> device,
                                       const MountHost& host) {
    if (!device) return std::nullopt;
    // Each call lists the whole folder through the host. The first link naming the device wins,
    // with its udev escapes decoded.
    for (const DiskLink& link : host.diskLinks(folder))
        if (link.device == *device) return decodeUdevName(link.name);
    return std::nullopt;
}

// ---- the live system ----

// Read as every scan starts, before its walk: plain reads, since a stream's first use in a
// process sets up its locale, a millisecond before the walk could begin. The bound is far
// above the largest tables seen (a container host's thousands of mounts take a few MB).
std::optional<std::string> readMountInfo() {
    // 64 << 20 bytes is 64 MiB.
    constexpr size_t kMountTableLimit = 64u << 20;
    // A /proc file reports no size, so readBoundedFile grows its buffer as it reads, within this
    // bound.
    auto text = readBoundedFile("/proc/self/mountinfo", kMountTableLimit);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::vector<DiskLink> readDiskLinks(const std::string& folder) {
    std::vector<DiskLink> links;
    const DirectoryStream directory(::opendir(folder.c_str()));
    if (!directory) return links;
    while (const dirent* entry = ::readdir(directory.get())) {
        // Skips "." and "..", along with any other name that starts with a dot.
        if (entry->d_name[0] == '.') continue;
        struct stat info {};
        const std::string path = folder + "/" + entry->d_name;
        // stat follows each entry to the node it names, so st_rdev is that node's device number. A
        // dangling entry or a non-block target is left out.
        if (::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            links.push_back({.name = entry->d_name, .device = info.st_rdev});
    }
    return links;
}

std::optional<dev_t> readBlockDeviceAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
    return info.st_rdev;
}

std::optional<std::string> resolvedPath(const std::string& path) {
    // With a null buffer, realpath allocates its result with malloc, so it is freed once copied.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Reads a sysfs flag such as "1\n": leading blanks are skipped and the first integer is parsed,
// with anything after it ignored. A nonzero value is true; a file that does not start with a
// number gives nothing.
std::optional<bool> readFlagFile(const std::string& path) {
    constexpr size_t kFlagFileLimit = 4096;
    const auto text = readBoundedFile(path, kFlagFileLimit);
    if (!text) return std::nullopt;
    int value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\n'))
        ++begin;
    if (std::from_chars(begin, end, value).ec != std::errc()) return std::nullopt;
    return value != 0;
}

std::optional<BlockDeviceInfo> readBlockDeviceInfo(dev_t device) {
    // Resolving this link gives the device's full sysfs path, whose components the bus and loop
    // tests below search as text.
    const std::string link =
        "/sys/dev/block/" + std::to_string(::major(device)) + ":" + std::to_string(::minor(device));
    const std::optional<std::string> folder = resolvedPath(link);
    if (!folder) return std::nullopt;
    // A partition has no flag of its own; its whole disk is the folder above it.
    std::optional<bool> removable = readFlagFile(*folder + "/removable");
    // rfind('/') drops the last component; for a partition, the folder above holds its whole disk.
    if (!removable) removable = readFlagFile(folder->substr(0, folder->rfind('/')) + "/removable");
    // isRemovable is false when neither flag file reads.
    return BlockDeviceInfo{.isRemovable = removable.value_or(false),
                           .isExternal = folder->find("/usb") != std::string::npos ||
                                         folder->find("/firewire") != std::string::npos,
                           .isLoop = folder->find("/virtual/block/loop") != std::string::npos};
}

std::optional<std::string> readOsRelease() {
    constexpr size_t kOsReleaseLimit = 64 * 1024;
    // /usr/lib/os-release is read only when /etc/os-release cannot be.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
        if (auto text = readBoundedFile(path, kOsReleaseLimit)) return std::move(*text);
    return std::nullopt;
}

bool pathIsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline is still parsed, and a trailing newline adds no empty
        // line.
        const size_t end = std::min(text.find('\n', start), text.size());
        if (std::optional<MountEntry> entry = parseMountLine(text.substr(start, end - start)))
            entries.push_back(std::move(*entry));
        start = end + 1;
    }
    return entries;
}

// Two passes. The first records each mount point's last index, with later lines overwriting
// earlier ones. The second keeps only the entry at that index. For example, "/mnt" at indices 2
// and 5 keeps index 5 at its own place in the order.
std::vector<MountEntry> visibleMounts(std::vector<MountEntry> entries) {
    std::unordered_map<std::string, size_t> lastAt;
    for (size_t i = 0; i < entries.size(); ++i)
        lastAt[entries[i].mountPoint] = i;
    std::vector<MountEntry> visible;
    for (size_t i = 0; i < entries.size(); ++i)
        if (lastAt[entries[i].mountPoint] == i) visible.push_back(std::move(entries[i]));
    return visible;
}

std::optional<std::vector<MountEntry>> readMountTable(const MountHost& host) {
    const std::optional<std::string> text = host.mountInfo();
    if (!text) return std::nullopt;
    return visibleMounts(parseMountInfo(*text));
}

// Here an unreadable table and an empty one look alike.
std::vector<MountEntry> mountTable(const MountHost& host) {
    return readMountTable(host).value_or(std::vector<MountEntry>{});
}

// Example: mounts "/" and "/home" with path "/home/a/x" both match, and the longer "/home" wins.
// With >=, a later entry on the same mount point wins, as in visibleMounts.
std::optional<MountEntry> mountContaining(const std::vector<MountEntry>& mounts, std::string_view path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts)
        if (isComponentPrefix(mount.mountPoint, path) &&
            (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    if (!best) return std::nullopt;
    return *best;
}

namespace {

// A folder as its file system knows it: the device and the path below the file system's top.
struct FileSystemPlace {
    unsigned major = 0;
    unsigned minor = 0;
    std::string folder;
};

// Example: a mount with root "/@home" at "/home" and the path "/home/ann" leaves "ann" below it,
// giving the folder "/@home/ann". For "/" with root "/", the path "/etc" stays "/etc".
std::optional<FileSystemPlace> placeOf(const std::vector<MountEntry>& mounts, std::string_view path) {
    const std::optional<MountEntry> mount = mountContaining(mounts, path);
    if (!mount) return std::nullopt;
    // For "/" nothing is cut, and the loop below removes the leading slash.
    std::string_view below = path.substr(mount->mountPoint == "/" ? 0 : mount->mountPoint.size());
    while (below.starts_with('/'))
        below.remove_prefix(1);
    std::string folder = mount->root;
    if (!below.empty()) {
        if (folder.empty() || folder.back() != '/') folder += '/';
        folder += below;
    }
    return FileSystemPlace{mount->major, mount->minor, std::move(folder)};
}

} // namespace

std::optional<MountInside> mountAtOrBelow(const std::vector<MountEntry>& mounts, std::string_view path) {
    const std::optional<FileSystemPlace> item = placeOf(mounts, path);
    for (const MountEntry& mount : mounts) {
        // Mounts are tried in table order, and the first that matches is returned. atItself is set
        // only when the mount point equals path exactly.
        if (isComponentPrefix(path, mount.mountPoint)) return MountInside{mount, mount.mountPoint == path};
        // When path has no place, or the mount is the root (which has no folder above it), only
        // the direct test applies.
        if (!item || mount.mountPoint == "/") continue;
        // Where its mount point lies in the file system below it.
        const size_t slash = mount.mountPoint.find_last_of('/');
        // "/mnt/data/x" splits into "/mnt/data" and "x". A top-level "/x" has slash 0, so its
        // parent is "/".
        const std::string_view folder = std::string_view(mount.mountPoint).substr(0, slash == 0 ? 1 : slash);
        std::optional<FileSystemPlace> place = placeOf(mounts, folder);
        // The mount point's parent must lie on the same device as path's place; otherwise the two
        // are in different file systems.
        if (!place || place->major != item->major || place->minor != item->minor) continue;
        if (place->folder.empty() || place->folder.back() != '/') place->folder += '/';
        place->folder += mount.mountPoint.substr(slash + 1);
        // Example: path "/srv" is device 8:1 with root "/data", so its place is "/data". The mount
        // "/data/disk", whose parent "/data" lies on 8:1 with root "/", is placed at "/data/disk",
        // which lies below "/data".
        if (isComponentPrefix(item->folder, place->folder))
            return MountInside{mount, place->folder == item->folder};
    }
    return std::nullopt;
}

std::string mountIdentifier(const MountEntry& mount, const MountHost& host) {
    // Example: with the UUID link "abcd", root "/@home" gives "abcd:/@home" and root "/" gives
    // "abcd". Without a link, the identifier is built from the table fields.
    if (std::optional<std::string> uuid = linkNameFor(kDisksByUuid, backingDevice(mount, host), host))
        return mount.root == "/" ? *uuid : *uuid + ":" + mount.root;
    return "mount:" + mount.fileSystemType + ":" + mount.source + ":" + mount.mountPoint;
}

std::optional<std::string> volumeIdentifier(const std::string& path, const MountHost& host) {
    // Resolving links first means a path through a symbolic link finds the mount that really holds
    // it. A path that does not resolve is looked up as given.
    const std::string resolved = host.realPath(path).value_or(path);
    // Each call reads the whole table again through the host.
    const std::optional<MountEntry> mount = mountContaining(mountTable(host), resolved);
    if (!mount) return std::nullopt;
    return mountIdentifier(*mount, host);
}

MountFacts describeMount(const MountEntry& mount, const MountHost& host) {
    MountFacts facts;
    const std::optional<dev_t> device = backingDevice(mount, host);
    facts.label = linkNameFor(kDisksByLabel, device, host);
    facts.identifier = mountIdentifier(mount, host);
    struct statvfs space {};
    if (host.statVfs(mount.mountPoint.c_str(), &space) == 0) {
        // f_frsize is the unit of the block counts; f_bsize is used when it is zero.
        const uint64_t blockSize = space.f_frsize ? space.f_frsize : space.f_bsize;
        facts.totalBytes = blockBytes(space.f_blocks, blockSize);
        facts.availableBytes = blockBytes(space.f_bavail, blockSize);
        // min keeps the unsigned subtraction from wrapping when the free count exceeds the total.
        facts.usedBytes = blockBytes(space.f_blocks - std::min(space.f_bfree, space.f_blocks), blockSize);
    }
    facts.isLocal = !isNetworkFileSystem(mount.fileSystemType);
    facts.isRootFileSystem = mount.mountPoint == "/";
    // A user's disks are file systems on block devices (disks, partitions, mounted images) and
    // network shares; memory-backed and virtual ones (tmpfs, ramfs, overlay, proc and the like)
    // have no device, and package images are left out by type. The root is always a disk.
    const bool isDisk = facts.isRootFileSystem || !facts.isLocal ||
                        isPooledDiskFileSystem(mount.fileSystemType) ||
                        (device && !isPackageImage(mount.fileSystemType));
    // The final directory test goes to the file system itself. The other conditions use only the
    // entry and the backing device.
    facts.isBrowsable = isDisk && !isPseudoFileSystem(mount.fileSystemType) &&
                        !isHiddenLocation(mount.mountPoint) && host.isDirectory(mount.mountPoint);
    // Without sysfs information, isRemovable and isEjectable stay false and isInternal stays
    // unset. An external device or a loop device counts as ejectable.
    if (device)
        if (const std::optional<BlockDeviceInfo> info = host.blockDeviceInfo(*device)) {
            facts.isRemovable = info->isRemovable;
            facts.isEjectable = info->isExternal || info->isLoop;
            facts.isInternal = !info->isExternal;
        }
    return facts;
}

// Uses only the entry's strings, so mounts can be filtered out before any call reaches their file
// system.
bool isWorthDescribing(const MountEntry& mount) {
    return !isPseudoFileSystem(mount.fileSystemType) && !isHiddenLocation(mount.mountPoint) &&
           !isNetworkFileSystem(mount.fileSystemType);
}

std::vector<std::optional<MountFacts>> describeMountsWithin(const std::vector<MountEntry>& mounts,
                                                            const MountHost& host,
                                                            std::chrono::milliseconds limit) {
    // The threads and the caller share this through a shared_ptr, so a thread that outlives the
    // call still writes into live memory.
    struct Answers {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::optional<MountFacts>> facts;
        size_t pending = 0;
    };
    auto answers = std::make_shared<Answers>();
    // Sized up front, so each thread writes only its own slot and the results follow the order of
    // mounts.
    answers->facts.resize(mounts.size());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (size_t i = 0; i < mounts.size(); ++i) {
        {
            std::lock_guard guard(answers->lock);
            // The count is raised before the thread starts, so a thread that finishes at once
            // cannot lower it first.
            ++answers->pending;
        }
        const bool started = startDetachedThread(
            [answers, i, mount = mounts[i], host] {
                std::optional<MountFacts> facts;
                // A describeMount that throws leaves its slot empty, just like one that misses the
                // deadline.
                try {
                    facts = describeMount(mount, host);
                } catch (...) {
                }
                std::lock_guard guard(answers->lock);
                answers->facts[i] = std::move(facts);
                --answers->pending;
                answers->changed.notify_all();
            },
            512 * 1024);
        // A thread that could not start leaves its slot empty and gives its count back, so the
        // wait does not run to the deadline for it.
        if (!started) {
            std::lock_guard guard(answers->lock);
            --answers->pending;
        }
    }
    std::unique_lock guard(answers->lock);
    // The wait ends once every thread has answered or the deadline passes. The deadline was fixed
    // before any thread started, so starting them counts against the limit.
    answers->changed.wait_until(guard, deadline, [&] { return answers->pending == 0; });
    // A copy: threads still running write into the shared list, never into what is returned.
    return answers->facts;
}

// Same device, different roots, with outer's root a component prefix of inner's. Example: outer
// root "/" and inner root "/home/ann", both on 8:1.
bool isFolderOf(const MountEntry& inner, const MountEntry& outer) {
    return inner.major == outer.major && inner.minor == outer.minor && inner.root != outer.root &&
           isComponentPrefix(outer.root, inner.root);
}

std::optional<std::string> osReleaseName(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Only a line that begins with NAME= counts, and the first one with a nonempty value wins.
        if (!line.starts_with("NAME=")) continue;
        line.remove_prefix(5);
        std::string value;
        // Shell-style: double or single quotes around the value, backslash escapes inside doubles.
        if (!line.empty() && (line.front() == '"' || line.front() == '\'')) {
            const char quote = line.front();
            for (size_t i = 1; i < line.size() && line[i] != quote; ++i) {
                // Inside double quotes, a backslash makes the next character literal, so "a\"b"
                // gives a"b. A quote that is never closed runs to the line's end.
                if (quote == '"' && line[i] == '\\' && i + 1 < line.size()) ++i;
                value += line[i];
            }
        } else {
            // Trailing blanks and a carriage return are trimmed. On an all-blank value
            // find_last_not_of gives npos, and npos + 1 is 0, so the value is empty.
            value = std::string(line.substr(0, line.find_last_not_of(" \t\r") + 1));
        }
        // An empty value moves the search on to later lines.
        if (!value.empty()) return value;
    }
    return std::nullopt;
}

std::string decodeUdevName(std::string_view name) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // The backslash, the 'x' and both hex digits must all lie within the name: "My\x20Disk"
        // gives "My Disk". A short or malformed escape is copied unchanged.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
            hex(name[i + 3]) >= 0) {
            out += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
            // Three characters are skipped here and the loop's increment skips the fourth.
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

// Built once, on the first call. statVfs goes through statVfsWithin with kFileSystemAnswerLimit,
// while the other members call the readers above directly.
const MountHost& MountHost::system() {
    static const MountHost host{
        .mountInfo = readMountInfo,
        .statVfs = [](const char* path,
                      struct statvfs* info) { return statVfsWithin(path, info, kFileSystemAnswerLimit); },
        .diskLinks = readDiskLinks,
        .blockDeviceAt = readBlockDeviceAt,
        .blockDeviceInfo = readBlockDeviceInfo,
        .isDirectory = pathIsDirectory,
        .realPath = resolvedPath,
        .osRelease = readOsRelease};
    return host;
}

} // namespace quillmere::platform
