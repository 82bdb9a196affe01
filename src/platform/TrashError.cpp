/*
 * Turns a TrashError into the sentence shown to the user, and says whether it was a refusal of
 * permission. Each kind other than system has a fixed sentence, some naming mountPoint or
 * trashedAs. A system error is described by its errno code: the common ones in plain words, any
 * other by the C library's message.
 */
#include "platform/TrashError.hpp"

#include <cerrno>
#include <cstring>

namespace quillmere::platform {

// Only a system error's code is an errno worth testing, so the kind is checked first; a refusal
// such as holdsMount is never counted as a permission error.
bool TrashError::isPermissionError() const {
    return kind == Kind::system && (code == EACCES || code == EPERM);
}

// The kind decides first, and only Kind::system falls through to the errno switch below, so a code
// set on any other kind is never read here.
std::string TrashError::description() const {
    switch (kind) {
    case Kind::noUsableTrash:
        return "its disk has no Trash Quillmere can use — it was left where it is";
    case Kind::changed:
        return "it changed since you confirmed — it was left where it is";
    case Kind::alreadyInTrash:
        return "it's already in the Trash — empty the Trash to free its space";
    case Kind::holdsTrash:
        return "it holds the Trash — it was left where it is";
    case Kind::notMovable:
        return "a group of small items, not one item on disk — nothing was moved";
    case Kind::isMountPoint:
        return "another file system is mounted here, at “" + mountPoint + "” — nothing of it was moved";
    case Kind::holdsMount:
        return "another file system is mounted inside it, at “" + mountPoint + "” — nothing of it was moved";
    case Kind::unclearPath:
        return "its location isn't a plain full path — it was left where it is";
    case Kind::mountsUnknown:
        return "the list of mounted disks couldn't be read, so nothing mounted inside it could be ruled "
               "out — it was left where it is";
    case Kind::replaced:
        return "it was replaced since the scan — it was left where it is";
    case Kind::unchecked:
        return "it went to the Trash but couldn't be checked there, so it may not be what you confirmed — "
               "look for it in the Trash";
    case Kind::swappedIn:
        return "another item had taken its place and went to the Trash instead, as “" + trashedAs +
               "” — it isn't the item you confirmed, and it couldn't be put back; restore it from the Trash";
    case Kind::carriedMount:
        return "another file system was mounted inside it as it went to the Trash, at “" + mountPoint +
               "”, and it couldn't be put back — unmount that disk before you empty the Trash";
    case Kind::system:
        break;
    }
    // EACCES and EPERM share one sentence, as do ENOSPC and EDQUOT; any code not listed falls
    // through to the library's own message.
    switch (code) {
    case EACCES:
    case EPERM:
        return "you don't have permission to move it to the Trash";
    case ENOENT:
        return "it no longer exists";
    case EROFS:
        return "it's on a read-only disk";
    case ENOSPC:
    case EDQUOT:
        return "there's no room on its disk for the Trash's record of it";
    default:
        break;
    }
    // The GNU strerror_r may return a static string instead of filling buffer; either way the text
    // is copied into the returned std::string while buffer is still alive.
    char buffer[256];
    return ::strerror_r(code, buffer, sizeof buffer);
}

} // namespace quillmere::platform
