#include "platform/Thread.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quillmere::platform {
namespace {

void* runBody(void* argument) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

} // namespace

bool startDetachedThread(std::function<void()> body, size_t stackBytes) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    ::pthread_attr_setstacksize(&attributes, stackBytes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, runBody, owned.get()) == 0;
    ::pthread_attr_destroy(&attributes);
    if (started) (void)owned.release();
    return started;
}

} // namespace quillmere::platform

namespace quillmere::platform {

void lowerThisThreadToBackground() noexcept {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    // The process's first thread is the interface's in the application: never lowered, even
    // should it ever run a walk itself.
    if (::gettid() == ::getpid()) return;
    // On Linux a nice value belongs to the thread whose id is given. Five steps below the
    // interface's thread give it about three times a walker's share when it wakes, in a program
    // started niced as in any other (19 is the lowest there is); a failure leaves the thread as
    // it was, which only costs responsiveness.
    constexpr int kBackgroundSteps = 5;
    constexpr int kLowestNice = 19;
    errno = 0;
    const int interface = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (errno != 0) return;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    const int background = std::min(interface + kBackgroundSteps, kLowestNice);
    if (errno == 0 && current < background)
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), background);
}

} // namespace quillmere::platform
