/*
 * Sends a reply on a non-blocking socket while timing how fast the client takes it. Sends go
 * straight through until the socket is full. awaitRoom then polls for room in short steps against
 * a deadline on the limits' clock, and each time room appears the deadline moves to `untaken` from
 * then. A client that has never taken bytes is reported as stalled once per wait, after
 * `stalledAfter` on the kernel's monotonic clock.
 */
#include "access/helper/ReplyPace.hpp"

#include "access/HelperWire.hpp"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace quillmere {

namespace {
// How often a wait looks at the clocks again (the limits' may be another than the kernel's).
constexpr int64_t kLookAgainMs = 100;
} // namespace

// With a request at 1000, a 3000 ms wait for the turn, a 2000 ms walk and untaken 15000, the first
// term is 18000. Built at 6000 with lateGrace 5000, the second term is 11000, so the deadline is
// 18000.
ReplyPace::ReplyPace(Limits limits, int64_t requestedAt, std::chrono::milliseconds walked,
                     FunctionRef<bool()> stalled, FunctionRef<void()> moving)
    : limits_(limits), deadline_(std::max(requestedAt + walked.count() + limits.untaken.count(),
                                          limits.clock() + limits.lateGrace.count())),
      // Moved: a copy would borrow the parameter itself.
      stalled_(std::move(stalled)), moving_(std::move(moving)) {}

bool ReplyPace::send(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_DONTWAIT keeps the call from blocking, and MSG_NOSIGNAL turns a closed peer into
        // EPIPE instead of SIGPIPE.
        const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!awaitRoom(socket)) return false;
        // Room after a full socket means the client read; it gets the whole untaken limit again
        // from now.
        taken_ = true;
        deadline_ = limits_.clock() + limits_.untaken.count();
    }
    return true;
}

// Full: only the client taking bytes makes room.
bool ReplyPace::awaitRoom(int socket) {
    // The stall is timed on the kernel's clock, unlike the deadline.
    const int64_t blockedAt = monotonicMs();
    bool stalled = false;
    // Every exit after a reported stall lifts it with moving_; a refusal by stalled_ returns
    // before the flag is set.
    const auto done = [&](bool room) {
        if (stalled) moving_();
        return room;
    };
    for (;;) {
        const int64_t left = deadline_ - limits_.clock();
        if (left <= 0) return done(false);
        pollfd entry{socket, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kLookAgainMs)));
        if (ready < 0 && errno != EINTR) return done(false);
        if (ready > 0) return done(true);
        // Asked at most once per wait, and never once the client has taken bytes.
        if (!taken_ && !stalled && monotonicMs() - blockedAt >= limits_.stalledAfter.count()) {
            if (!stalled_()) return false;
            stalled = true;
        }
    }
}

} // namespace quillmere
