#pragma once

#include "access/HelperWalkLimit.hpp"
#include "access/HelperWire.hpp"
#include "platform/Fd.hpp"
#include "platform/ScanHost.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quillmere {

// A socket listening at `path`, created with `mode` (e.g. 0660). An existing path that is
// not a socket is refused and left as it is; a stale socket is replaced.
std::expected<platform::Fd, std::string> listenAtPath(const std::string& path, mode_t mode);

// The socket systemd passed (LISTEN_PID is ours and LISTEN_FDS is 1), or nothing.
std::optional<platform::Fd> socketFromServiceManager();

// Why the helper declines `path`, or nothing when it walks it: only absolute paths of
// folders, without "." or ".." and reached through no symbolic link.
std::optional<std::string> reasonToDecline(const std::string& path);

struct HelperServerOptions {
    // Exit after this long without a client; nothing: serve for ever.
    std::optional<std::chrono::milliseconds> exitWhenIdle;
    std::chrono::milliseconds clientIdleLimit{60'000};
    // Connections in all and from one user (by the peer's credentials), so that one user's
    // idle connections never lock the others out; more are closed at once. The last of them
    // are kept for users who hold none.
    std::size_t maxClients = 128;
    std::size_t maxClientsPerUser = 48;
    std::size_t maxClientsKeptForNewUsers = 16;
    // Turns to walk at once, in all and for one user; further walks wait their turn. A walk
    // holds its turn while it walks, not while its reply is sent.
    std::size_t maxWalks = 4;
    std::size_t maxWalksPerUser = 2;
    // A walk that has waited this long on the file system, with no answer, is stuck: it gives
    // its turn to the next, and takes one back when it moves again.
    std::chrono::milliseconds stuckAfter{250};
    // Threads that walks, stuck or not, may hold for one user and in all; the last
    // `walkThreadsKeptForOthers` of them only for users with no stuck walk. A walk that could
    // exceed them waits while moving walks hold them, and is declined while stuck ones do.
    std::size_t maxWalkThreadsPerUser = 6;
    std::size_t maxWalkThreads = 24;
    std::size_t walkThreadsKeptForOthers = 6;
    // How long one walk may run. A walk over it is cancelled and declined; one that does not
    // stop within a second (stuck in the kernel on a file system that stopped answering) is
    // left behind, and its result dropped whenever it ends.
    std::chrono::milliseconds walkLimit = kHelperWalkLimit;
    // A client that takes no byte of its reply for this long is dropped, and its walk's tree
    // with it; measured from its request, less the time its walk took, and from then on from
    // the last bytes it took.
    std::chrono::milliseconds stalledClientLimit{15'000};
    // What a client whose time ran out while it waited for its turn gets to take its first
    // bytes.
    std::chrono::milliseconds lateReplyGrace{5000};
    // Replies of one user whose clients have taken none of them `replyStalledAfter` after they
    // filled the socket, which may go on waiting, each holding its walk's tree; a further one is
    // dropped at once.
    std::size_t maxStalledRepliesPerUser = 2;
    std::chrono::milliseconds replyStalledAfter{5000};
    // The clock replies are timed by, in milliseconds.
    int64_t (*replyClock)() = monotonicMs;
    // What walks read the file system through; it outlives the server and every walk left
    // behind.
    platform::ScanHost* scanHost = &platform::ScanHost::system();
};

// Serves walks on `listener` until it is idle for `exitWhenIdle`. A walk whose client has
// gone is cancelled. Each reply is written as it is made, with back-pressure: the memory of a
// walk is its tree and one chunk, and it is given back after the walk. Returns the process's
// exit status.
int serveHelper(platform::Fd listener, HelperServerOptions options);

} // namespace quillmere
