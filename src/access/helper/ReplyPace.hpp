#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace quillmere {

// How long a client has to take its reply. The limit runs from the client's own request:
// the time it waited for its turn counts against it, the time its walk took does not. A
// client whose limit ran out while it waited still gets `lateGrace` to take its first bytes;
// once it takes some, it has the whole limit again from then on.
class ReplyPace {
public:
    struct Limits {
        std::chrono::milliseconds untaken;
        std::chrono::milliseconds lateGrace;
        int64_t (*clock)(); // milliseconds
    };
    ReplyPace(Limits limits, int64_t requestedAt, std::chrono::milliseconds walked);

    // Sends every byte, never raising SIGPIPE; false when the connection failed or the client
    // took nothing of what waited for it in time.
    bool send(int socket, std::string_view bytes);

private:
    Limits limits_;
    int64_t deadline_;
};

} // namespace quillmere
