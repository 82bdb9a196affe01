#pragma once

// The helper served in the test's own process, and raw connections to it, for tests that
// speak its protocol by hand.
#include "access/helper/HelperServer.hpp"
#include "platform/Fd.hpp"

#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace quillmere::testing {

// serveHelper on a thread of its own, listening at `socket` with `mode`.
class ServedHelper {
public:
    ServedHelper(const std::string& socket, HelperServerOptions options, mode_t mode = 0600) {
        auto listener = listenAtPath(socket, mode);
        if (!listener) throw std::runtime_error(listener.error());
        served_ = std::async(std::launch::async, [listener = std::move(*listener), options]() mutable {
            return serveHelper(std::move(listener), options);
        });
    }

private:
    std::future<int> served_;
};

inline platform::Fd connectTo(const std::string& socket) {
    platform::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Whether the helper has closed its end of `fd`.
inline bool closedByHelper(int fd) {
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP));
}

} // namespace quillmere::testing
