#pragma once

#include "platform/Fd.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <sys/stat.h>

namespace quillmere::platform {

enum class BoundedReadError {
    // Missing, not a regular file, or a read that failed.
    unreadable,
    // Holds more than the bound allows.
    tooLarge,
};

// The whole content of the regular file at `path` (a final symbolic link followed) when it
// holds at most `maxBytes`. The file is opened without blocking, so that a FIFO in its place
// cannot stall the caller, and a file that grows while it is read is still refused. Files
// that report no size (those under /proc) are read to their end within the same bound.
std::expected<std::string, BoundedReadError> readBoundedFile(const std::string& path, size_t maxBytes);

// The regular file at `path`, opened for reading without blocking (a FIFO, device or socket in
// its place is never waited on) and checked after opening, so that what is read is what was
// checked; `info` receives its fstat. Closed when it is not a regular file or cannot be opened.
// `noFollow`: a final symbolic link is refused instead of followed. For readers that stream a
// file themselves (previews); everything read whole goes through readBoundedFile.
Fd openRegularFile(const std::string& path, struct stat& info, bool noFollow = false);

} // namespace quillmere::platform
