#pragma once

#include "base/FunctionRef.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace quillmere {

// How long a client has to take its reply. The limit runs from the client's own request:
// the time it waited for its turn counts against it, the time its walk took does not. A
// client whose limit ran out while it waited still gets `lateGrace` to take its first bytes;
// once it takes some, it has the whole limit again from then on.
//
// A reply whose client has taken none of it `stalledAfter` after it began to wait is stalled:
// it asks `stalled` whether it may go on waiting (false drops it), and tells `moving` when it is
// no longer stalled. A client that has taken some, however slowly, is not asked about.
class ReplyPace {
public:
    struct Limits {
        std::chrono::milliseconds untaken;
        std::chrono::milliseconds lateGrace;
        std::chrono::milliseconds stalledAfter;
        int64_t (*clock)(); // milliseconds; the limits above but `stalledAfter` run on it
    };
    ReplyPace(Limits limits, int64_t requestedAt, std::chrono::milliseconds walked,
              FunctionRef<bool()> stalled, FunctionRef<void()> moving);

    // Sends every byte, never raising SIGPIPE; false when the connection failed, or the client
    // took nothing of what waited for it in time, or a stalled reply may not wait.
    bool send(int socket, std::string_view bytes);

private:
    bool awaitRoom(int socket);

    Limits limits_;
    int64_t deadline_;
    bool taken_ = false; // the client took some of the reply
    FunctionRef<bool()> stalled_;
    FunctionRef<void()> moving_;
};

} // namespace quillmere
