// Who the helper serves at once, counted directly: turns per user and in all, what stuck walks
// hold, and the connections and threads kept for users who hold none. A wait is seen through
// the question whether the client left, which only a waiting walk asks.
#include "access/helper/WalkAdmission.hpp"

#include <gtest/gtest.h>

namespace quillmere::testing {
namespace {

using Turn = WalkAdmission::Turn;

// A walk that would have to wait: it gives up the first time it is asked whether its client
// left, which happens only while it waits.
Turn turnWithoutWaiting(WalkAdmission& admission, uid_t user) {
    auto left = [] { return true; };
    return admission.awaitWalk(user, left);
}

TEST(WalkAdmission, AUsersWalksWaitForItsOwnTurnsWhileOtherUsersTakeTheRest) {
    WalkAdmission admission({.walks = 3, .walksPerUser = 1});
    ASSERT_EQ(turnWithoutWaiting(admission, 1), Turn::granted);
    EXPECT_EQ(turnWithoutWaiting(admission, 1), Turn::clientLeft) << "one turn per user";
    EXPECT_EQ(turnWithoutWaiting(admission, 2), Turn::granted);
    EXPECT_EQ(turnWithoutWaiting(admission, 3), Turn::granted);
    EXPECT_EQ(turnWithoutWaiting(admission, 4), Turn::clientLeft) << "three turns in all";
    admission.walkEnded(1, false);
    EXPECT_EQ(turnWithoutWaiting(admission, 4), Turn::granted);
    EXPECT_EQ(turnWithoutWaiting(admission, 1), Turn::clientLeft);
}

TEST(WalkAdmission, AStuckWalkGivesItsTurnToTheNextAndTakesOneBackWhenItMoves) {
    WalkAdmission admission({.walks = 4, .walksPerUser = 1});
    ASSERT_EQ(turnWithoutWaiting(admission, 1), Turn::granted);
    admission.walkStuck(1);
    ASSERT_EQ(turnWithoutWaiting(admission, 1), Turn::granted);
    // Moving again, the first walk takes a turn past the user's limit: the next waits for both.
    admission.walkMoving(1);
    EXPECT_EQ(turnWithoutWaiting(admission, 1), Turn::clientLeft);
    admission.walkEnded(1, false);
    EXPECT_EQ(turnWithoutWaiting(admission, 1), Turn::clientLeft);
    admission.walkEnded(1, false);
    EXPECT_EQ(turnWithoutWaiting(admission, 1), Turn::granted);
}

TEST(WalkAdmission, StuckWalksHoldAtMostTheirThreadsAndLeaveTheLastOnesToUsersWithoutAny) {
    WalkAdmission admission({.walks = 2,
                             .walksPerUser = 1,
                             .walkThreadsPerUser = 3,
                             .walkThreads = 8,
                             .walkThreadsKeptForOthers = 2});
    const auto stick = [&](uid_t user) {
        ASSERT_EQ(turnWithoutWaiting(admission, user), Turn::granted) << user;
        admission.walkStuck(user);
    };
    for (int i = 0; i < 3; ++i)
        stick(1);
    EXPECT_EQ(turnWithoutWaiting(admission, 1), Turn::overloaded) << "its stuck walks hold all its threads";
    for (int i = 0; i < 3; ++i)
        stick(2);
    // Six of eight threads are stuck: users with stuck walks are declined, others served.
    stick(3);
    EXPECT_EQ(turnWithoutWaiting(admission, 3), Turn::overloaded);
    stick(4);
    EXPECT_EQ(turnWithoutWaiting(admission, 5), Turn::overloaded) << "all eight threads are stuck";
    // A stuck walk that ends frees its thread.
    admission.walkEnded(4, true);
    EXPECT_EQ(turnWithoutWaiting(admission, 5), Turn::granted);
    // Moving walks count too, but they end by themselves: a walk waits for them.
    EXPECT_EQ(turnWithoutWaiting(admission, 6), Turn::clientLeft);
}

TEST(WalkAdmission, TheLastConnectionsAreKeptForUsersWhoHoldNone) {
    WalkAdmission admission({.connections = 10, .connectionsPerUser = 4, .connectionsKeptForNewUsers = 3});
    const auto admitted = [&](uid_t user, int tries) {
        int count = 0;
        for (int i = 0; i < tries; ++i)
            count += admission.admitConnection(user) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(admitted(1, 6), 4);
    EXPECT_EQ(admitted(2, 6), 3) << "seven of ten: the last three are kept";
    EXPECT_EQ(admitted(3, 6), 1);
    EXPECT_EQ(admitted(4, 6), 1);
    EXPECT_EQ(admitted(5, 6), 1);
    EXPECT_EQ(admitted(6, 1), 0) << "all ten are taken";
    admission.connectionClosed(1);
    EXPECT_EQ(admitted(6, 1), 1);
    EXPECT_EQ(admission.connections(), 10u);
}

} // namespace
} // namespace quillmere::testing
