#include "platform/ExitDeadline.hpp"

#include "platform/Thread.hpp"

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace quillmere::platform {

void endProcessAfter(std::chrono::milliseconds limit, int status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool started = startDetachedThread(
        [deadline, status] {
            std::this_thread::sleep_until(deadline);
            // What was printed reaches its reader; nothing else runs: destructors and exit
            // handlers are what may be waiting on the stuck work.
            std::fflush(nullptr);
            ::_exit(status);
        },
        64 * 1024);
    // Without a thread to keep time, the process ends now rather than perhaps never.
    if (!started) {
        std::fflush(nullptr);
        ::_exit(status);
    }
}

} // namespace quillmere::platform
