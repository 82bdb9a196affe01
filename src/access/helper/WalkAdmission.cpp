/*
 * Counts, under one mutex, what each user and the helper as a whole hold: connections, walks that
 * are moving or stuck, and stalled replies. From those counts it decides whether to admit or
 * decline each request. Per-user counts live in a map whose entries heldBy creates on demand, and
 * forgetIfIdle removes an entry once all its counts are zero, so every path that declines cleans
 * up after itself. awaitWalk sleeps on a condition variable that walkStuck, walkMoving and
 * walkEnded notify. It also wakes every 100 ms to ask whether the client left. walkEnded and
 * replyEnded pass their lock to releaseMemoryIfIdle, which trims the heap once no walk moves and
 * no reply is being sent.
 */
#include "access/helper/WalkAdmission.hpp"

#include <algorithm>
#include <chrono>
#include <malloc.h>

namespace quillmere {

// operator[] inserts a zeroed Held for a user not yet known, so a caller that then declines must
// call forgetIfIdle or the empty entry stays.
WalkAdmission::Held& WalkAdmission::heldBy(uid_t user) {
    return held_[user];
}

// The entry is dropped only when all four counts are zero, so a user with only a stalled reply or
// a stuck walk keeps theirs.
void WalkAdmission::forgetIfIdle(uid_t user) {
    const auto found = held_.find(user);
    if (found != held_.end() && found->second.connections == 0 && found->second.moving == 0 &&
        found->second.stuck == 0 && found->second.stalledReplies == 0)
        held_.erase(found);
}

bool WalkAdmission::admitConnection(uid_t user) {
    std::lock_guard guard(lock_);
    Held& own = heldBy(user);
    // With the defaults of 128 and 16, a user who already holds a connection is declined once 112
    // are open in all, while a user holding none still gets in until 128. The min keeps the
    // unsigned subtraction from wrapping.
    const std::size_t kept =
        own.connections > 0 ? std::min(limits_.connectionsKeptForNewUsers, limits_.connections) : 0;
    if (connections_ >= limits_.connections - kept || own.connections >= limits_.connectionsPerUser) {
        forgetIfIdle(user);
        return false;
    }
    ++own.connections;
    ++connections_;
    return true;
}

void WalkAdmission::connectionClosed(uid_t user) {
    std::lock_guard guard(lock_);
    // Pairs with an admitConnection that returned true, for the same user.
    --connections_;
    --heldBy(user).connections;
    forgetIfIdle(user);
}

std::size_t WalkAdmission::connections() const {
    std::lock_guard guard(lock_);
    return connections_;
}

std::size_t WalkAdmission::threadsAllowedFor(const Held& own) const {
    // With the defaults of 24 and 6, a user with a stuck walk may count on 18 threads in all, and
    // any other user on 24.
    const std::size_t kept =
        own.stuck > 0 ? std::min(limits_.walkThreadsKeptForOthers, limits_.walkThreads) : 0;
    return limits_.walkThreads - kept;
}

WalkAdmission::Turn WalkAdmission::awaitWalk(uid_t user, FunctionRef<bool()> clientLeft) {
    std::unique_lock guard(lock_);
    for (;;) {
        // The reference is fetched again on each pass because, while unlocked, another thread's
        // forgetIfIdle may erase this user's entry, which holds no count during the wait.
        Held& own = heldBy(user);
        const std::size_t allowed = threadsAllowedFor(own);
        // Every walk that starts may get stuck: none starts that could take walks past their
        // threads. Stuck walks that hold them all decline it; moving ones end by themselves.
        if (own.stuck >= limits_.walkThreadsPerUser || stuck_ >= allowed) {
            forgetIfIdle(user);
            return Turn::overloaded;
        }
        // All four must hold. With walksPerUser 2 and walks 4, a third moving walk of one user
        // waits, and so does a fifth in all.
        if (own.moving < limits_.walksPerUser && moving_ < limits_.walks &&
            own.moving + own.stuck < limits_.walkThreadsPerUser && moving_ + stuck_ < allowed) {
            ++own.moving;
            ++moving_;
            return Turn::granted;
        }
        // The lock is released around clientLeft so the callback never runs under the mutex; after
        // relocking, the loop re-reads every count.
        changed_.wait_for(guard, std::chrono::milliseconds(100));
        guard.unlock();
        const bool left = clientLeft();
        guard.lock();
        if (left) {
            forgetIfIdle(user);
            return Turn::clientLeft;
        }
    }
}

// Moving the count from moving to stuck frees a turn, and the notify wakes waiters in awaitWalk to
// take it.
void WalkAdmission::walkStuck(uid_t user) {
    {
        std::lock_guard guard(lock_);
        Held& own = heldBy(user);
        --own.moving;
        --moving_;
        ++own.stuck;
        ++stuck_;
    }
    changed_.notify_all();
}

// Takes the turn back without checking the limits, so moving_ can briefly exceed limits_.walks.
void WalkAdmission::walkMoving(uid_t user) {
    {
        std::lock_guard guard(lock_);
        Held& own = heldBy(user);
        --own.stuck;
        --stuck_;
        ++own.moving;
        ++moving_;
    }
    changed_.notify_all();
}

// `stuck` must say which count the walk sits in now; decrementing the other one would leave both
// counters wrong.
void WalkAdmission::walkEnded(uid_t user, bool stuck) {
    std::unique_lock guard(lock_);
    Held& own = heldBy(user);
    if (stuck) {
        --own.stuck;
        --stuck_;
    } else {
        --own.moving;
        --moving_;
    }
    forgetIfIdle(user);
    changed_.notify_all();
    releaseMemoryIfIdle(guard);
}

void WalkAdmission::replyStarted() {
    std::lock_guard guard(lock_);
    ++replies_;
}

void WalkAdmission::replyEnded() {
    std::unique_lock guard(lock_);
    --replies_;
    releaseMemoryIfIdle(guard);
}

bool WalkAdmission::replyStalled(uid_t user) {
    std::lock_guard guard(lock_);
    Held& own = heldBy(user);
    // With the default of 2, a user's third stalled reply is refused and their counts are left
    // unchanged.
    if (own.stalledReplies >= limits_.stalledRepliesPerUser) {
        forgetIfIdle(user);
        return false;
    }
    ++own.stalledReplies;
    return true;
}

void WalkAdmission::replyMoving(uid_t user) {
    std::lock_guard guard(lock_);
    --heldBy(user).stalledReplies;
    forgetIfIdle(user);
}

void WalkAdmission::releaseMemoryIfIdle(std::unique_lock<std::mutex>& guard) {
    // Stuck walks are left out: one may never end, and what it holds is small.
    const bool idle = moving_ == 0 && replies_ == 0;
    // idle is read under the lock, and the lock is dropped before malloc_trim so the trim does not
    // hold up other callers.
    guard.unlock();
    // The trees are freed by now; without this the allocator keeps their pages for the next.
    if (idle) ::malloc_trim(0);
}

} // namespace quillmere
