// A client of the helper running as another user, for tests that need several users at once.
// Usage: helper-peer SOCKET UID hold COUNT | helper-peer SOCKET UID walk PATH COUNT
//   hold: opens COUNT connections, pings on each, and prints "held N" (the pings answered);
//   walk: asks for a walk of PATH on each of COUNT connections, prints "asked", then a line
//         "reply FRAME" with the first frame of each reply as it comes, or "closed" for a
//         connection closed without one.
// Either way it then keeps its connections until its standard input closes. It dies with the
// process that started it, and reads no more of a reply than its first frame.
#include "access/HelperWire.hpp"
#include "platform/Fd.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace quillmere;

namespace {

platform::Fd connectTo(const std::string& socket) {
    platform::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    return fd;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Until standard input closes: the test is done with us.
void awaitEnd() {
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
}

} // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 1;
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 5) return 2;
    const std::string socket = argv[1];
    const auto user = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
    const std::string command = argv[3];
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
        ::setresuid(user, user, user) != 0)
        return 3;
    constexpr int64_t kAnswerLimitMs = 60'000;
    std::vector<platform::Fd> connections;
    if (command == "hold") {
        const int count = std::atoi(argv[4]);
        int held = 0;
        for (int i = 0; i < count; ++i) {
            platform::Fd fd = connectTo(socket);
            if (!fd || !sendAll(fd.get(), framed(R"({"id":1,"selector":"pingWithReply:"})"))) continue;
            if (readFrame(fd.get(), kHelperReplyLimit, monotonicMs() + kAnswerLimitMs)) ++held;
            connections.push_back(std::move(fd));
        }
        say("held " + std::to_string(held));
    } else if (command == "walk" && argc == 6) {
        const std::string request =
            nlohmann::json{{"id", 1}, {"selector", kHelperWalkSelector}, {"path", argv[4]}}.dump();
        const int count = std::atoi(argv[5]);
        for (int i = 0; i < count; ++i) {
            platform::Fd fd = connectTo(socket);
            if (fd && sendAll(fd.get(), framed(request))) connections.push_back(std::move(fd));
        }
        say("asked");
        std::vector<pollfd> waiting;
        waiting.push_back({0, POLLIN, 0});
        for (const platform::Fd& fd : connections)
            waiting.push_back({fd.get(), POLLIN, 0});
        for (;;) {
            if (::poll(waiting.data(), waiting.size(), -1) < 0) continue;
            if (waiting[0].revents != 0) return 0;
            for (std::size_t i = 1; i < waiting.size(); ++i) {
                if (waiting[i].revents == 0 || waiting[i].fd < 0) continue;
                const auto frame =
                    readFrame(waiting[i].fd, kHelperReplyLimit, monotonicMs() + kAnswerLimitMs);
                say(frame ? "reply " + *frame : std::string("closed"));
                waiting[i].fd = -1; // the rest of the reply is not ours to read
            }
        }
    } else {
        return 2;
    }
    awaitEnd();
    return 0;
}
