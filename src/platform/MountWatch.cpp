/*
 * Keeps /proc/self/mountinfo open and polls it for POLLPRI, which the kernel raises on each mount
 * or unmount.
 */
#include "platform/MountWatch.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

namespace quillmere::platform {

MountWatch::MountWatch() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

bool MountWatch::changed(std::chrono::milliseconds limit) {
    if (!fd_) return true;
    pollfd watched{.fd = fd_.get(), .events = POLLPRI, .revents = 0};
    int ready = 0;
    do {
        // After EINTR the poll starts again with the whole limit.
        ready = ::poll(&watched, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return true;
    // Zero ready means the limit passed without a change. POLLERR is also counted as a change.
    return ready > 0 && (watched.revents & (POLLPRI | POLLERR));
}

} // namespace quillmere::platform
