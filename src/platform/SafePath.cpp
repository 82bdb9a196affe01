#include "platform/SafePath.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace quillmere::platform {
namespace {

ItemIdentity identityFrom(const struct stat& info) {
    return {.device = info.st_dev, .inode = info.st_ino, .type = static_cast<mode_t>(info.st_mode & S_IFMT)};
}

// Disks whose items' birth times this computer's own clock stamps once, as it makes them.
bool keepsBirthTimesOfThisClock(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The one look every identity comes from: `name` in the folder open at `folderFd`, or with an
// empty name the item open there. An automount point is looked at, not mounted: a removal must
// never wait on a server the user only selected.
std::expected<ItemIdentity, TrashError> lookAt(int folderFd, const char* name) {
    const bool itself = name[0] == '\0';
    const int flags = AT_NO_AUTOMOUNT | (itself ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW);
    struct statx info {};
    if (::statx(folderFd, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) {
        if (errno != ENOSYS && errno != EPERM) return std::unexpected(TrashError::fromErrno(errno));
        // Where statx is not to be had (an old kernel, a sandbox that filters it), every look
        // falls back alike, without birth times.
        struct stat plain {};
        if (::fstatat(folderFd, name, &plain, flags) != 0)
            return std::unexpected(TrashError::fromErrno(errno));
        return identityFrom(plain);
    }
    ItemIdentity identity{.device = makedev(info.stx_dev_major, info.stx_dev_minor),
                          .inode = info.stx_ino,
                          .type = static_cast<mode_t>(info.stx_mode & S_IFMT)};
    // A mount's root is never given one, looked at by name or held open: by name, the disk
    // asked about would be the folder's, not its own. Anything else lies on its folder's disk.
    const bool mountRoot =
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    if ((info.stx_mask & STATX_BTIME) && !mountRoot && keepsBirthTimesOfThisClock(folderFd))
        identity.bornAt = static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9;
    return identity;
}

} // namespace

std::expected<ItemIdentity, TrashError> identityOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return std::unexpected(TrashError{TrashError::Kind::unclearPath});
    const Fd folder(
        ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::unexpected(TrashError::fromErrno(errno));
    return lookAt(folder.get(), path.c_str() + slash + 1);
}

std::expected<ItemIdentity, TrashError> identityAt(int folderFd, const std::string& name) {
    // An empty name would look at the folder itself.
    if (name.empty()) return std::unexpected(TrashError::fromErrno(ENOENT));
    return lookAt(folderFd, name.c_str());
}

std::expected<ItemIdentity, TrashError> identityOfOpen(int folderFd) {
    return lookAt(folderFd, "");
}

bool isPlainAbsolutePath(std::string_view path) {
    if (!path.starts_with('/')) return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

std::expected<ItemPin, TrashError> pinItem(std::string_view path) {
    if (!isPlainAbsolutePath(path)) return std::unexpected(TrashError{TrashError::Kind::unclearPath});
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const size_t slash = trimmed.find_last_of('/');
    // "/" itself has no folder above it to pin.
    if (trimmed.size() <= 1) return std::unexpected(TrashError::fromErrno(EINVAL));
    std::expected<Fd, TrashError> folder = openFolderWithoutLinks(trimmed.substr(0, slash == 0 ? 1 : slash));
    if (!folder) return std::unexpected(folder.error());
    const std::expected<ItemIdentity, TrashError> parent = identityOfOpen(folder->get());
    if (!parent) return std::unexpected(parent.error());
    const std::expected<ItemIdentity, TrashError> item =
        identityAt(folder->get(), std::string(trimmed.substr(slash + 1)));
    if (!item) return std::unexpected(item.error());
    return ItemPin{.parent = *parent, .item = *item};
}

std::expected<Fd, TrashError> openFolderWithoutLinks(std::string_view path) {
    if (!path.starts_with('/')) return std::unexpected(TrashError{TrashError::Kind::changed});
    Fd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current) return std::unexpected(TrashError::fromErrno(errno));
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string component(path.substr(start, end - start));
        start = end + 1;
        if (component.empty()) continue;
        if (component == "." || component == "..")
            return std::unexpected(TrashError{TrashError::Kind::changed});
        Fd next(::openat(current.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return std::unexpected(TrashError::fromErrno(errno));
        struct stat info {};
        if (::fstat(next.get(), &info) != 0) return std::unexpected(TrashError::fromErrno(errno));
        // O_PATH with O_NOFOLLOW opens a link itself: a link or a file on the way means the
        // folder is not where it was confirmed.
        if (!S_ISDIR(info.st_mode)) return std::unexpected(TrashError{TrashError::Kind::changed});
        current = std::move(next);
    }
    return current;
}

} // namespace quillmere::platform
