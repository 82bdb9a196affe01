/*
 * Runs the privileged helper's socket server. Each accepted connection gets a thread that reads
 * framed JSON requests, answers pings with a version string, and answers walks by scanning a
 * folder and streaming its tree back in chunks. Limits on connections, walk turns, walk threads
 * and stalled replies are all kept by one shared WalkAdmission, and the calls here keep its counts
 * balanced, also on early returns and exceptions. A walk runs on its own detached thread and meets
 * the client thread through a WalkJob, so a walk stuck in the kernel can be abandoned while the
 * connection still gets an answer. ReplyPace paces replies to the client's own reading speed.
 */
#include "access/helper/HelperServer.hpp"

#include "access/HelperWire.hpp"
#include "access/PrivilegedPaths.hpp"
#include "access/helper/HelperRecord.hpp"
#include "access/helper/ReplyPace.hpp"
#include "access/helper/WalkAdmission.hpp"
#include "access/helper/WatchedHost.hpp"
#include "platform/Thread.hpp"
#include "scan/DiskScanner.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace quillmere {

namespace {
// Sent as the text of a ping reply.
constexpr const char* kVersionText = "quillmere-helper 1";
// A walk that was told to stop gets this long before it is left behind.
constexpr std::chrono::milliseconds kStopGrace{1000};
// Stack size given to each detached walk thread.
constexpr std::size_t kWalkStackBytes = 16 * 1024 * 1024;

std::string errnoText(int error) {
    return std::strerror(error);
}

// Formats seconds with %g, so 30000 ms reads "30" and 1500 ms reads "1.5".
std::string secondsText(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

// An error reply for request `id`, framed the same way as every other reply on this socket.
std::string declineFrame(int64_t id, const std::string& reason) {
    return framed(nlohmann::json{{"id", id}, {"error", reason}}.dump());
}

// Whether the client hung up (a request it sent meanwhile is no hang-up).
bool clientLeft(int socket) {
    // POLLIN is not requested, so pending request bytes do not count; the zero timeout makes this
    // a check, not a wait.
    pollfd entry{socket, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

uid_t peerUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // Without credentials, the connection is charged to the all-ones uid.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return static_cast<uid_t>(-1);
    return peer.uid;
}

// One walk, run on a thread of its own so that the client's thread can give up on it: a walk
// stuck in the kernel cannot be stopped, only left behind.
struct WalkJob {
    // Guards every field below except `cancellation`, which is shared with the scanner and
    // cancelled without this lock.
    std::mutex lock;
    std::condition_variable changed;
    // Set by the walk thread when it ends, under `lock`; the client thread waits on it.
    bool finished = false;
    // Set by the client thread when it gives up; the walk thread then drops its result and returns
    // its admission itself.
    bool leftBehind = false;
    // When set, this is sent instead of `result`.
    std::optional<std::string> decline;
    std::optional<DiskScanResult> result;
    std::shared_ptr<ScanCancellation> cancellation = std::make_shared<ScanCancellation>();

    // Waits until the walk finishes or `deadline`; whether it finished.
    bool awaitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock guard(lock);
        // The predicate form ignores spurious wake-ups and returns true at once for a walk that
        // has already finished.
        return changed.wait_until(guard, deadline, [&] { return finished; });
    }
};

bool startWalk(const std::shared_ptr<WalkJob>& job, const std::shared_ptr<WalkAdmission>& admission,
               uid_t user, std::string path, const std::shared_ptr<WatchedHost>& host) {
    // The lambda holds its own shared pointers, so the job, admission and host outlive the client
    // thread if it stops waiting. Returns false when no thread could be started.
    return platform::startDetachedThread(
        [job, admission, user, path = std::move(path), host] {
            std::optional<std::string> decline;
            std::optional<DiskScanResult> result;
            try {
                {
                    // The path checks run while a WatchedHost::Call on `host` is open, so they
                    // fall within what the host watches.
                    const WatchedHost::Call examining(*host);
                    decline = reasonToDecline(path);
                }
                if (!decline) {
                    result = DiskScanner(200, *host).scanToEnd(path, true, "", job->cancellation);
                    if (!result) decline = "The folder could not be read.";
                }
            } catch (const std::exception&) {
                decline = "The folder could not be read.";
                result.reset();
            }
            std::lock_guard guard(job->lock);
            job->finished = true;
            // This check and the client thread's setting of the flag share `lock`, so exactly one
            // side releases the walk's admission.
            if (job->leftBehind) {
                // Nobody waits for it any more: its tree goes, and its thread is free again.
                result.reset();
                // Passed as stuck because the client thread counted this walk as stuck before
                // leaving it behind.
                admission->walkEnded(user, true);
                return;
            }
            job->decline = std::move(decline);
            job->result = std::move(result);
            job->changed.notify_all();
        },
        kWalkStackBytes);
}

// Streams the walked tree after its reply object, each chunk as it is made; false when the
// client stopped taking them (the connection is then dropped).
bool streamTree(int socket, int64_t id, const DiskScanResult& walked, ReplyPace& pace) {
    // The reply object comes first, and "chunks" set to true tells the client that frames of tree
    // data follow.
    if (!pace.send(socket, framed(nlohmann::json{{"id", id}, {"error", nullptr}, {"chunks", true}}.dump())))
        return false;
    uint64_t sent = 0;
    bool tooLarge = false;
    bool clientTakes = true;
    std::string frame;
    // Each piece becomes one frame that starts with kChunkData. The running total is checked
    // first, so the piece that would pass kHelperRecordLimit is not sent, and refusing it stops
    // writeScannedTree.
    auto send = [&](std::string_view piece) {
        sent += piece.size();
        if (sent > kHelperRecordLimit) {
            tooLarge = true;
            return false;
        }
        frame.assign(1, kChunkData);
        frame.append(piece);
        clientTakes = pace.send(socket, framed(frame));
        return clientTakes;
    };
    writeScannedTree(walked.root, kHelperChunkBytes, send, walked.linkedFiles);
    // A refused send means the connection failed, so no further frame is tried.
    if (!clientTakes) return false;
    // An oversize tree ends with a kChunkAbort frame carrying a message instead of kChunkEnd,
    // after the pieces already sent.
    if (tooLarge)
        return pace.send(socket,
                         framed(std::string(1, kChunkAbort) + "The folder's tree is too large to send."));
    return pace.send(socket, framed(std::string(1, kChunkEnd)));
}

// What every client thread shares: the options, by reference to serveHelper's copy, and the one
// admission.
struct Served {
    const HelperServerOptions& options;
    std::shared_ptr<WalkAdmission> admission;
};

// Answers one walk request, asked at `requestedAt` on the reply clock; false when the
// connection is to close.
bool answerWalk(int socket, uid_t user, int64_t id, const std::string& path, int64_t requestedAt,
                const Served& served) {
    const HelperServerOptions& options = served.options;
    // Each refusal gets its own send deadline, computed at the moment it is sent.
    const auto declineBy = [&] { return monotonicMs() + options.stalledClientLimit.count(); };
    auto left = [socket] { return clientLeft(socket); };
    // The hang-up check lets the wait for a turn end when the client leaves.
    switch (served.admission->awaitWalk(user, left)) {
    case WalkAdmission::Turn::clientLeft:
        return false;
    case WalkAdmission::Turn::overloaded:
        return sendAll(
            socket,
            declineFrame(id, "The helper is waiting for folders that do not answer; try again later."),
            declineBy());
    case WalkAdmission::Turn::granted:
        break;
    }
    // Taken on the reply clock so that the time the walk takes can be kept off the reply's limit.
    const int64_t turnAt = options.replyClock();
    auto job = std::make_shared<WalkJob>();
    // The host is shared with the walk thread, so a walk left behind keeps it alive.
    auto host = std::make_shared<WatchedHost>(*options.scanHost);
    if (!startWalk(job, served.admission, user, path, host)) {
        // No walk ran, so its turn is returned as not stuck.
        served.admission->walkEnded(user, false);
        return sendAll(socket, declineFrame(id, "The folder could not be read."), declineBy());
    }
    // Watch the client, the clock and the walk's progress while it runs.
    const auto limit = std::chrono::steady_clock::now() + options.walkLimit;
    bool clientGone = false;
    bool finished = false;
    bool stuck = false;
    while (!finished) {
        const auto now = std::chrono::steady_clock::now();
        // The assignment runs only when the limit has not been reached, so clientGone stays false
        // when the time ran out first.
        if (now >= limit || (clientGone = clientLeft(socket))) break;
        // Only changes in stuckness reach the admission, which keeps walkStuck and walkMoving
        // paired.
        if (host->isStuck(options.stuckAfter) != stuck) {
            stuck = !stuck;
            if (stuck)
                served.admission->walkStuck(user);
            else
                served.admission->walkMoving(user);
        }
        // Waking at least every 100 ms lets the loop look at the client and at stuckness while the
        // walk runs.
        finished = job->awaitUntil(std::min(limit, now + std::chrono::milliseconds(100)));
    }
    if (!finished) {
        job->cancellation->cancel();
        // A cancelled walk gets kStopGrace to notice the cancellation and end.
        if (!job->awaitUntil(std::chrono::steady_clock::now() + kStopGrace)) {
            bool leftBehind = false;
            {
                std::lock_guard guard(job->lock);
                // Rechecked under the lock: a walk that ended just after the grace ran out is
                // handled as stopped, not left behind.
                if (!job->finished) {
                    // Counted as stuck before the walk can end and uncount itself.
                    job->leftBehind = leftBehind = true;
                    if (!stuck) served.admission->walkStuck(user);
                }
            }
            if (leftBehind) {
                // The walk thread now releases the turn; the client thread only answers or closes.
                if (clientGone) return false;
                return sendAll(socket,
                               declineFrame(id, "The folder did not answer within " +
                                                    secondsText(options.walkLimit) + " seconds."),
                               declineBy());
            }
        }
        // Stopped in time: what it walked is only part of the folder.
        served.admission->walkEnded(user, stuck);
        // Even a walk that stopped within the grace is refused, because it was cancelled partway;
        // its result is dropped with `job`.
        if (clientGone) return false;
        return sendAll(socket, declineFrame(id, "The folder took too long to walk."), declineBy());
    }
    // The walk is over: its turn goes to the next while the reply is sent, which the client,
    // not the file system, paces.
    served.admission->replyStarted();
    // walkEnded is told whether this walk was last counted as stuck, so that count can be undone.
    served.admission->walkEnded(user, stuck);
    // Time from the turn to now on the reply clock. With a request at 1000, a turn at 4000 and an
    // end at 6000, this is 2000, so the 3000 ms spent waiting still counts against the client.
    const std::chrono::milliseconds walked{options.replyClock() - turnAt};
    auto stalled = [&] { return served.admission->replyStalled(user); };
    auto moving = [&] { served.admission->replyMoving(user); };
    // ReplyPace borrows `stalled` and `moving`, which are locals of this call and outlive it.
    ReplyPace pace(
        {options.stalledClientLimit, options.lateReplyGrace, options.replyStalledAfter, options.replyClock},
        requestedAt, walked, stalled, moving);
    bool keepOpen = true;
    // Whatever the send throws, the tree is dropped and replyEnded is called before the exception
    // propagates, so the admission's reply count stays balanced.
    try {
        if (job->decline) {
            keepOpen = pace.send(socket, declineFrame(id, *job->decline));
        } else {
            keepOpen = streamTree(socket, id, *job->result, pace);
        }
    } catch (...) {
        job.reset();
        served.admission->replyEnded();
        throw;
    }
    job.reset(); // the tree goes before the memory is given back
    served.admission->replyEnded();
    return keepOpen;
}

// Answers one request, which arrived at `requestedAt` on the reply clock; false when the
// connection is to close (the request broke the protocol, or the client went away).
bool answerRequest(int socket, uid_t user, const std::string& frame, int64_t requestedAt,
                   const Served& served) {
    // Parsing without exceptions yields a discarded value for malformed text; any breach of the
    // protocol closes the connection instead of being answered.
    const auto request = nlohmann::json::parse(frame, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return false;
    const auto id = request.find("id");
    const auto selector = request.find("selector");
    // Ids must be integers of at least 1.
    if (id == request.end() || !id->is_number_integer() || id->get<int64_t>() < 1) return false;
    if (selector == request.end() || !selector->is_string()) return false;
    const int64_t number = id->get<int64_t>();
    // The time allowed to send the ping reply.
    const int64_t deadline = monotonicMs() + served.options.stalledClientLimit.count();
    if (*selector == kHelperPingSelector)
        return sendAll(socket, framed(nlohmann::json{{"id", number}, {"text", kVersionText}}.dump()),
                       deadline);
    // Any selector other than ping or walk closes the connection.
    if (*selector != kHelperWalkSelector) return false;
    const auto path = request.find("path");
    if (path == request.end() || !path->is_string()) return false;
    return answerWalk(socket, user, number, path->get<std::string>(), requestedAt, served);
}

// Whether a request begins to arrive on `socket` before `deadlineMs`.
bool awaitRequest(int socket, int64_t deadlineMs) {
    for (;;) {
        const int64_t left = deadlineMs - monotonicMs();
        if (left <= 0) return false;
        pollfd entry{socket, POLLIN, 0};
        // The wait is clamped to INT_MAX ms to fit poll's int timeout; EINTR and timeouts go
        // around again with the remaining time recomputed.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Requests are answered one at a time. Each gets a fresh idle deadline that covers both waiting
// for it and reading the whole frame.
void serveClient(platform::Fd client, uid_t user, const Served& served) {
    for (;;) {
        const int64_t deadline = monotonicMs() + served.options.clientIdleLimit.count();
        // The request's time is taken as it arrives: its reply's time runs from then.
        if (!awaitRequest(client.get(), deadline)) return;
        // Taken once the first bytes are readable, before the rest of the frame is read, so the
        // time spent reading a slow sender's frame counts against it.
        const int64_t requestedAt = served.options.replyClock();
        auto frame = readFrame(client.get(), kHelperRequestLimit, deadline);
        if (!frame) return;
        if (!answerRequest(client.get(), user, *frame, requestedAt, served)) return;
    }
}
} // namespace

// Checks run cheapest first: the text, then lstat, then realpath.
std::optional<std::string> reasonToDecline(const std::string& path) {
    if (!path.starts_with('/')) return "The path is not absolute.";
    std::size_t start = 1;
    // Splits on '/': "/a//b" is refused for its empty middle component, while "/a/" and "/" pass
    // because only the final component may be empty.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view component(path.data() + start, end - start);
        if (component == "." || component == "..") return "The path contains \".\" or \"..\".";
        if (component.empty() && end != path.size()) return "The path contains an empty component.";
        start = end + 1;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "The path cannot be examined: " + errnoText(errno) + ".";
    // lstat sees a link only as the last component; links earlier in the path are caught by the
    // realpath comparison below.
    if (S_ISLNK(info.st_mode)) return "The path is a symbolic link.";
    if (!S_ISDIR(info.st_mode)) return "The path is not a folder.";
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return "The path cannot be resolved.";
    // realpath resolves every link, so any difference from the given text, trailing slashes aside,
    // means a link was passed through; for example, "/x/y" with /x linking elsewhere resolves to
    // another path.
    if (withoutTrailingSlashes(path) != resolved) return "The path passes through a symbolic link.";
    return std::nullopt;
}

std::expected<platform::Fd, std::string> listenAtPath(const std::string& path, mode_t mode) {
    sockaddr_un address{};
    // sun_path must also hold the terminating NUL, hence >=.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return std::unexpected("The socket path is too long.");
    struct stat info {};
    // Only a socket is replaced; any other file at the path is refused, not deleted.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return std::unexpected("The path " + path + " exists and is not a socket; it is left as it is.");
        if (::unlink(path.c_str()) != 0)
            return std::unexpected("The old socket at " + path + " cannot be removed: " + errnoText(errno) +
                                   ".");
    }
    platform::Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::unexpected("No socket: " + errnoText(errno) + ".");
    address.sun_family = AF_UNIX;
    // The length check above leaves room for the path and its NUL.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The socket is born with its mode: no moment exists in which others may connect.
    const mode_t previous = ::umask(static_cast<mode_t>(~mode & 0777));
    const int bound = ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before the umask is restored, so the error reported is bind's.
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) return std::unexpected("Cannot listen at " + path + ": " + errnoText(bindError) + ".");
    if (::listen(socket.get(), SOMAXCONN) != 0)
        return std::unexpected("Cannot listen at " + path + ": " + errnoText(errno) + ".");
    return socket;
}

std::optional<platform::Fd> socketFromServiceManager() {
    // Under socket activation, the service manager sets LISTEN_PID to the process meant to take
    // the sockets and LISTEN_FDS to their count.
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (pid == nullptr || fds == nullptr) return std::nullopt;
    // Only exactly one socket, handed to this very process, is accepted.
    if (std::strtol(pid, nullptr, 10) != static_cast<long>(::getpid()) || std::strtol(fds, nullptr, 10) != 1)
        return std::nullopt;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    // Passed descriptors start at 3; the variables were cleared above so that child processes do
    // not take them as their own.
    constexpr int kFirstPassedFd = 3;
    struct stat info {};
    // The descriptor is used only if it really is a socket.
    if (::fstat(kFirstPassedFd, &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    return platform::Fd(kFirstPassedFd);
}

int serveHelper(platform::Fd listener, HelperServerOptions options) {
    // All connection and walk limits go to one WalkAdmission, shared by every client thread.
    const Served served{options, std::make_shared<WalkAdmission>(WalkAdmission::Limits{
                                     .connections = options.maxClients,
                                     .connectionsPerUser = options.maxClientsPerUser,
                                     .connectionsKeptForNewUsers = options.maxClientsKeptForNewUsers,
                                     .walks = options.maxWalks,
                                     .walksPerUser = options.maxWalksPerUser,
                                     .walkThreadsPerUser = options.maxWalkThreadsPerUser,
                                     .walkThreads = options.maxWalkThreads,
                                     .walkThreadsKeptForOthers = options.walkThreadsKeptForOthers})};
    // Each client thread sets `finished` as its last act, which lets the accept loop join it
    // without blocking.
    struct ClientThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    // Finished clients are joined as the loop goes, so a helper that runs for weeks keeps
    // no more threads than it has clients.
    std::list<ClientThread> threads;
    // With `all`, every thread is joined, which waits for clients still being served.
    const auto joinFinished = [&threads](bool all) {
        for (auto it = threads.begin(); it != threads.end();) {
            if (all || it->finished->load()) {
                it->thread.join();
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
    };
    int64_t idleSince = monotonicMs();
    for (;;) {
        joinFinished(false);
        // The idle clock restarts whenever a connection is open, so exitWhenIdle counts only time
        // with none.
        if (served.admission->connections() > 0) idleSince = monotonicMs();
        if (options.exitWhenIdle && monotonicMs() - idleSince >= options.exitWhenIdle->count()) break;
        pollfd entry{listener.get(), POLLIN, 0};
        // The one-second timeout lets the loop join finished threads and check idleness even when
        // no one connects.
        const int ready = ::poll(&entry, 1, 1000);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        // Client sockets are non-blocking and close on exec; the waits on them here use poll with
        // deadlines.
        platform::Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client) continue;
        const uid_t user = peerUser(client.get());
        // A refused client's Fd leaves scope at the continue.
        if (!served.admission->admitConnection(user)) continue; // closed at once
        idleSince = monotonicMs();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        // Any exception ends only this client. connectionClosed runs before `finished` is set, so
        // a joined thread has always released its connection.
        std::thread thread([&served, user, finished, socket = std::move(client)]() mutable {
            try {
                serveClient(std::move(socket), user, served);
            } catch (...) {
            }
            served.admission->connectionClosed(user);
            finished->store(true);
        });
        threads.push_back({std::move(thread), std::move(finished)});
    }
    // Reached only when poll fails or the helper idles out; the remaining clients are waited for
    // before returning 0.
    joinFinished(true);
    return 0;
}

} // namespace quillmere
