#include "platform/SafePath.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace quillmere::platform {
namespace {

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

#ifndef AT_HANDLE_FID
#define AT_HANDLE_FID 0x200
#endif

// The disk's handle of `name` in `folderFd` (the item open there with an empty name); empty
// when the disk gives none. A handle only to tell items apart (AT_HANDLE_FID) is all that is
// asked, which disks that cannot reopen an item by its handle (overlay) give too; a kernel that
// knows no such handle is asked for the ordinary one.
std::string handleAt(int folderFd, const char* name) {
    const int where = name[0] == '\0' ? AT_EMPTY_PATH : 0;
    struct {
        struct file_handle head;
        unsigned char bytes[MAX_HANDLE_SZ];
    } buffer{};
    for (const int kind : {AT_HANDLE_FID, 0}) {
        buffer.head.handle_bytes = MAX_HANDLE_SZ;
        int mountId = 0;
        if (::name_to_handle_at(folderFd, name, &buffer.head, &mountId, where | kind) == 0) {
            std::string handle(reinterpret_cast<const char*>(&buffer.head.handle_type), sizeof(int));
            handle.append(reinterpret_cast<const char*>(buffer.head.f_handle), buffer.head.handle_bytes);
            return handle;
        }
        if (errno != EINVAL) break;
    }
    return {};
}

// Whether the handle names nothing but the inode number: the kernel's generic handle (inode
// number and generation, FILEID_INO32_GEN or FILEID_INO64_GEN) of a disk that keeps no
// generation, as an overlay gives one in a user namespace. An item made again shares it.
bool namesOnlyTheInode(const std::string& handle, ino_t inode) {
    int type = 0;
    if (handle.size() < sizeof type) return false;
    std::memcpy(&type, handle.data(), sizeof type);
    const std::string_view bytes = std::string_view(handle).substr(sizeof type);
    uint32_t generation = 1;
    if (type == 1 && bytes.size() == 8) {
        uint32_t number = 0;
        std::memcpy(&number, bytes.data(), 4);
        std::memcpy(&generation, bytes.data() + 4, 4);
        return generation == 0 && number == static_cast<uint32_t>(inode);
    }
    if (type == 0x81 && bytes.size() == 12) {
        uint64_t number = 0;
        std::memcpy(&number, bytes.data(), 8);
        std::memcpy(&generation, bytes.data() + 8, 4);
        return generation == 0 && number == static_cast<uint64_t>(inode);
    }
    return false;
}

// The one look every identity comes from: `name` in the folder open at `folderFd`, or with an
// empty name the item open there. An automount point is looked at, not mounted: a removal must
// never wait on a server the user only selected. The handle is read only where the identity
// uses it (no birth time), unless `everyFact` asks for it all the same.
std::expected<ItemFacts, TrashError> lookAt(int folderFd, const char* name, bool everyFact = false) {
    const bool itself = name[0] == '\0';
    const int flags = AT_NO_AUTOMOUNT | (itself ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW);
    struct statx info {};
    if (::statx(folderFd, name, flags, STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME, &info) != 0) {
        if (errno != ENOSYS && errno != EPERM) return std::unexpected(TrashError::fromErrno(errno));
        // Where statx is not to be had (an old kernel, a sandbox that filters it), every look
        // falls back alike, without birth times.
        struct stat plain {};
        if (::fstatat(folderFd, name, &plain, flags) != 0)
            return std::unexpected(TrashError::fromErrno(errno));
        return ItemFacts{.device = plain.st_dev,
                         .inode = plain.st_ino,
                         .type = static_cast<mode_t>(plain.st_mode & S_IFMT),
                         .changedAt = int64_t(plain.st_ctim.tv_sec) * 1000000000 + plain.st_ctim.tv_nsec};
    }
    ItemFacts facts{.device = makedev(info.stx_dev_major, info.stx_dev_minor),
                    .inode = info.stx_ino,
                    .type = static_cast<mode_t>(info.stx_mode & S_IFMT)};
    if (info.stx_mask & STATX_CTIME)
        facts.changedAt = int64_t(info.stx_ctime.tv_sec) * 1000000000 + info.stx_ctime.tv_nsec;
    // A mount's root is never given one, looked at by name or held open: by name, the disk
    // asked about would be the folder's, not its own. Anything else lies on its folder's disk.
    const auto has = [&](uint64_t attribute) {
        return (info.stx_attributes_mask & attribute) && (info.stx_attributes & attribute);
    };
    if ((info.stx_mask & STATX_BTIME) && !has(STATX_ATTR_MOUNT_ROOT) && keepsBirthTimesOfThisClock(folderFd))
        facts.bornAt = static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9;
    // Asking an automount point for its handle could mount it.
    if ((!facts.bornAt || everyFact) && !has(STATX_ATTR_AUTOMOUNT)) {
        facts.handle = handleAt(folderFd, name);
        if (namesOnlyTheInode(facts.handle, facts.inode)) facts.handle.clear();
    }
    return facts;
}

std::expected<ItemIdentity, TrashError> identityLook(int folderFd, const char* name) {
    const std::expected<ItemFacts, TrashError> facts = lookAt(folderFd, name);
    if (!facts) return std::unexpected(facts.error());
    return identityFrom(*facts);
}

} // namespace

ItemIdentity identityFrom(const ItemFacts& facts) {
    ItemIdentity identity{.device = facts.device, .inode = facts.inode, .type = facts.type};
    if (facts.bornAt)
        identity.bornAt = facts.bornAt;
    else if (!facts.handle.empty())
        identity.handle = facts.handle;
    else if (facts.type != S_IFDIR)
        identity.changedAt = facts.changedAt;
    return identity;
}

bool isSameItemMoved(const ItemIdentity& before, const ItemIdentity& after) {
    ItemIdentity moved = after;
    moved.changedAt = before.changedAt;
    return moved == before;
}

std::expected<ItemFacts, TrashError> factsAt(int folderFd, const std::string& name) {
    // An empty name would look at the folder itself.
    if (name.empty()) return std::unexpected(TrashError::fromErrno(ENOENT));
    return lookAt(folderFd, name.c_str(), true);
}

std::expected<ItemIdentity, TrashError> identityOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return std::unexpected(TrashError{TrashError::Kind::unclearPath});
    const Fd folder(
        ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::unexpected(TrashError::fromErrno(errno));
    return identityLook(folder.get(), path.c_str() + slash + 1);
}

std::expected<ItemIdentity, TrashError> identityAt(int folderFd, const std::string& name) {
    // An empty name would look at the folder itself.
    if (name.empty()) return std::unexpected(TrashError::fromErrno(ENOENT));
    return identityLook(folderFd, name.c_str());
}

std::expected<ItemIdentity, TrashError> identityOfOpen(int folderFd) {
    return identityLook(folderFd, "");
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
