#pragma once

#include "platform/Fd.hpp"
#include "platform/TrashError.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quillmere::platform {

// What an item is, so that a later look can tell whether it is still the same item.
struct ItemIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0; // the S_IFMT bits
    // When the item came to be (seconds since 1970), on disks this computer writes natively,
    // which stamp it from this computer's clock once and for all: such a disk may hand a removed
    // item's inode number straight to the next item made, never its birth time. Nothing on
    // others, whose times another computer, a camera or a server wrote, or which give an item
    // a new one when it is merely changed (an overlay copying it up).
    std::optional<double> bornAt;
    // Where no birth time is used: the disk's handle of the item (name_to_handle_at), whose
    // bytes carry the inode's generation on disks that have one, and on FUSE the node its daemon
    // gave it, which an item made again under a recycled inode number never shares. Empty where
    // the disk gives none.
    std::string handle;
    // Where neither is had: when anything but a folder last changed, in nanoseconds since 1970.
    // A folder whose contents changed is still the same folder, so a folder has none.
    std::optional<int64_t> changedAt;

    bool operator==(const ItemIdentity&) const = default;
    // Whether the item could only be told apart by its name and inode number (and, for anything
    // but a folder, when it last changed): no birth time, no handle.
    bool restsOnInodeNumber() const { return !bornAt && handle.empty(); }
};

// Whether `after`, looked at once moved, is the item `before` was: a rename stamps the change
// time anew, so that alone is left out.
bool isSameItemMoved(const ItemIdentity& before, const ItemIdentity& after);

// What one look reads of an item, before the rules of ItemIdentity pick from it.
struct ItemFacts {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;
    // Only on disks this computer stamps itself, and never for a mount's root.
    std::optional<double> bornAt;
    std::string handle;
    std::optional<int64_t> changedAt;
};

// The identity the facts give: the birth time where there is one, else the handle, else the
// change time for anything but a folder.
ItemIdentity identityFrom(const ItemFacts& facts);

// Every fact of the entry `name` in the folder open at `folderFd` (its handle too, where a
// birth time makes it needless), not following a link; the errno of the look on failure.
std::expected<ItemFacts, TrashError> factsAt(int folderFd, const std::string& name);

// What an item and the folder holding it were when the user confirmed its removal: a later
// removal goes ahead only while both are still these.
struct ItemPin {
    ItemIdentity parent;
    ItemIdentity item;

    bool operator==(const ItemPin&) const = default;
};

// Whether `path` is absolute and names no "." or ".." component (empty ones, as in "a//b" or a
// trailing "/", are harmless).
bool isPlainAbsolutePath(std::string_view path);

// The pin of the item at the canonical `path`: its folder opened one component at a time
// without following links (see openFolderWithoutLinks), and the item itself, not followed.
std::expected<ItemPin, TrashError> pinItem(std::string_view path);

// Every identity is read the same way (statx, never setting off an automount), so that two
// looks at one item always agree.

// The identity of the item at the absolute `path` itself (a final symbolic link is not
// followed); the errno of the look on failure.
std::expected<ItemIdentity, TrashError> identityOf(const std::string& path);

// Opens the absolute folder `path` one component at a time with O_PATH | O_NOFOLLOW, so that a
// symbolic link anywhere on the way refuses it (`changed`) instead of leading elsewhere. The
// path must be canonical: "." and ".." components are refused too.
std::expected<Fd, TrashError> openFolderWithoutLinks(std::string_view path);

// The identity of the entry `name` in the folder open at `folderFd`, not following a link.
std::expected<ItemIdentity, TrashError> identityAt(int folderFd, const std::string& name);

// The identity of the folder open at `folderFd` (an O_PATH descriptor will do).
std::expected<ItemIdentity, TrashError> identityOfOpen(int folderFd);

} // namespace quillmere::platform
