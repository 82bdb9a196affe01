#include "access/helper/WatchedHost.hpp"

#include "access/HelperWire.hpp"

namespace quillmere {

void WatchedHost::callStarted() {
    // A walk busy with its own work for a while has not been kept waiting meanwhile. The time
    // is set before the call counts, so that it is never judged by an older one.
    if (waiting_.load() == 0) answeredAt_.store(monotonicMs());
    waiting_.fetch_add(1);
}

void WatchedHost::callAnswered() {
    answeredAt_.store(monotonicMs());
    waiting_.fetch_sub(1);
}

bool WatchedHost::isStuck(std::chrono::milliseconds after) const {
    return waiting_.load() > 0 && monotonicMs() - answeredAt_.load() >= after.count();
}

} // namespace quillmere
