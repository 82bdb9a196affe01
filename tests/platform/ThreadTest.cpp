/*
 * Checks lowerThisThreadToBackground. On the process's first thread it must change nothing. On any
 * other thread it sets niceness five above the first thread's, capped at 19. A second call lowers
 * no further, and a thread already below that level is left there. niceOfThisThread passes the
 * thread id to getpriority, which on Linux reads that one thread's niceness.
 */
#include "platform/Thread.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace quillmere::platform {
namespace {

int niceOfThisThread() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// Whatever niceness the program was started with (ctest runs this under nice -n 10 as well).
TEST(BackgroundPriority, AWorkerIsLoweredOnceAndNeverRaisedTheFirstThreadIsLeftAlone) {
    const int first = niceOfThisThread();
    // For example, a first thread at 0 gives 5, one started under nice -n 10 gives 15, and one at
    // 16 is capped at 19.
    const int background = std::min(first + 5, 19);
    lowerThisThreadToBackground();
    EXPECT_EQ(niceOfThisThread(), first) << "the process's first thread runs the interface";

    int lowered = 0, again = 0;
    std::thread([&] {
        lowerThisThreadToBackground();
        lowered = niceOfThisThread();
        lowerThisThreadToBackground();
        again = niceOfThisThread();
    }).join();
    EXPECT_EQ(lowered, background) << "five steps below the first thread's " << first;
    // At 19 nothing lies lower, so strictly greater is only checked below the cap.
    if (first < 19) {
        EXPECT_GT(lowered, first);
    }
    EXPECT_EQ(again, lowered);

    // A thread already further down stays there.
    const int further = std::min(first + 7, 19);
    int kept = 0;
    std::thread([&] {
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), further), 0);
        lowerThisThreadToBackground();
        kept = niceOfThisThread();
    }).join();
    EXPECT_EQ(kept, further);
}

} // namespace
} // namespace quillmere::platform
