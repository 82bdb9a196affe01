#pragma once

#include "base/FunctionRef.hpp"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <sys/types.h>

namespace quillmere {

// Who the helper serves at once, so that no user, and no folder that stopped answering, keeps
// the others waiting: connections per user and in all, turns to walk per user and in all, and
// walks stuck in the kernel, which hold a thread each but no turn.
class WalkAdmission {
public:
    struct Limits {
        std::size_t connections = 128;
        std::size_t connectionsPerUser = 48;
        // The last of `connections`, for users who hold none: however many others hold, a new
        // user still gets in.
        std::size_t connectionsKeptForNewUsers = 16;
        std::size_t walks = 4;
        std::size_t walksPerUser = 2;
        // Threads that walks, moving or stuck, may hold for one user and in all; the last
        // `walkThreadsKeptForOthers` only for users with no stuck walk.
        std::size_t walkThreadsPerUser = 6;
        std::size_t walkThreads = 24;
        std::size_t walkThreadsKeptForOthers = 6;
        // Replies of one user that wait on clients taking none of them: each holds its tree.
        std::size_t stalledRepliesPerUser = 2;
    };
    explicit WalkAdmission(Limits limits) : limits_(limits) {}

    // False when the helper or this user has all the connections allowed.
    bool admitConnection(uid_t user);
    void connectionClosed(uid_t user);
    std::size_t connections() const;

    enum class Turn { granted, clientLeft, overloaded };
    // Waits for the user's turn to walk; `clientLeft` is asked now and then, and ends the wait.
    // Overloaded when stuck walks alone hold all the threads this walk could have: it would
    // wait until a file system answers. A granted walk is counted as moving.
    Turn awaitWalk(uid_t user, FunctionRef<bool()> clientLeft);
    // A moving walk that waits on a file system that does not answer gives its turn to the
    // next; one that moves again takes a turn back (even past the limit, for as long as it
    // moves: the next walks wait until it is done).
    void walkStuck(uid_t user);
    void walkMoving(uid_t user);
    // The walk's thread is done with the file system (`stuck`: as it was last counted).
    void walkEnded(uid_t user, bool stuck);
    // A reply is being sent: its tree is in memory, though no turn is held for it.
    void replyStarted();
    // When no walk and no reply remain, the memory they used goes back to the system.
    void replyEnded();
    // A reply waits on a client that takes none of it: false when the user's stalled replies
    // already hold all the memory they may, and this one is to be dropped.
    bool replyStalled(uid_t user);
    void replyMoving(uid_t user);

private:
    struct Held {
        std::size_t connections = 0;
        std::size_t moving = 0;
        std::size_t stuck = 0;
        std::size_t stalledReplies = 0;
    };
    Held& heldBy(uid_t user);
    void forgetIfIdle(uid_t user);
    std::size_t threadsAllowedFor(const Held& own) const;
    void releaseMemoryIfIdle(std::unique_lock<std::mutex>& guard);

    Limits limits_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<uid_t, Held> held_;
    std::size_t connections_ = 0;
    std::size_t moving_ = 0;
    std::size_t stuck_ = 0;
    std::size_t replies_ = 0;
};

} // namespace quillmere
