#pragma once

#include "platform/Fd.hpp"

#include <chrono>

namespace quillmere::platform {

// Tells when this process's mount table changes: the kernel flags every mount and unmount to
// an open /proc/self/mountinfo. Begun before a change, it reports it.
class MountWatch {
public:
    MountWatch();

    // Whether the table changed since the watch began or last said so, waiting up to `limit` for
    // a change. True when the table cannot be watched: then every change must be assumed.
    bool changed(std::chrono::milliseconds limit);

private:
    Fd fd_;
};

} // namespace quillmere::platform
