#pragma once

#include "platform/ForwardingScanHost.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quillmere {

// A walk's way to the file system, watched: whether it waits on a call that has not
// answered for a while, with no other call answered meanwhile. Such a walk is stuck (a
// stopped FUSE daemon, a share whose server went away); a walk that is only slow keeps
// getting answers.
class WatchedHost final : public platform::ForwardingScanHost {
public:
    explicit WatchedHost(platform::ScanHost& inner) : ForwardingScanHost(inner) {}

    // Marks a call the walk makes on the file system itself, outside the host.
    class Call {
    public:
        explicit Call(WatchedHost& host) : host_(host) { host_.callStarted(); }
        ~Call() { host_.callAnswered(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        WatchedHost& host_;
    };

    // Whether a call has waited at least `after` with no answer from the file system.
    bool isStuck(std::chrono::milliseconds after) const;

private:
    void callStarted() override;
    void callAnswered() override;

    std::atomic<int> waiting_{0};
    // When the file system last answered, or was first asked after a quiet spell.
    std::atomic<int64_t> answeredAt_{0};
};

} // namespace quillmere
