#include "access/helper/ReplyPace.hpp"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace quillmere {

namespace {
// How often a wait looks at the clock again (it may be another clock than the kernel's).
constexpr int64_t kLookAgainMs = 100;
} // namespace

ReplyPace::ReplyPace(Limits limits, int64_t requestedAt, std::chrono::milliseconds walked)
    : limits_(limits), deadline_(std::max(requestedAt + walked.count() + limits.untaken.count(),
                                          limits.clock() + limits.lateGrace.count())) {}

bool ReplyPace::send(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Full: only the client taking bytes makes room.
        for (;;) {
            const int64_t left = deadline_ - limits_.clock();
            if (left <= 0) return false;
            pollfd entry{socket, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kLookAgainMs)));
            if (ready < 0 && errno != EINTR) return false;
            if (ready > 0) break;
        }
        deadline_ = limits_.clock() + limits_.untaken.count();
    }
    return true;
}

} // namespace quillmere
