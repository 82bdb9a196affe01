// What one user's stuck walks and silent clients, and other users' connections, cost a user's
// good walk. Run by hand, as root; see bench/README.md.
//
//   helper-slots-bench HELPER DIR STALLED
//
// Starts HELPER (a quillmere-helper program) on a socket of its own and times a walk of DIR
// (a folder whose reply outgrows a socket's buffers: a few thousand files) alone, then beside
// two walks of STALLED (a folder on a file system that does not answer, e.g. a FUSE mount whose
// daemon was stopped with kill -STOP), then after thirty clients of the same user asked for DIR
// and never read. Then three other users open sixty connections each, and a fourth pings; and
// eight walks of STALLED by two users stand while a third user walks DIR. Other users are this
// program again, run under uids 60001 to 60005.
#include "access/HelperServiceManager.hpp"
#include "access/HelperWire.hpp"
#include "access/PrivilegedScanClient.hpp"
#include "platform/Fd.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/sockios.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace quillmere;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

platform::Fd connectTo(const std::string& socket) {
    platform::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{.sun_family = AF_UNIX};
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    return fd;
}

std::string walkRequest(const std::string& path) {
    return framed(nlohmann::json{{"id", 1}, {"selector", kHelperWalkSelector}, {"path", path}}.dump());
}

// A process started with argv, killed and reaped at the end; its standard output is readable.
struct Child {
    pid_t pid = -1;
    int output = -1;
    int input = -1;
    ~Child() {
        if (input >= 0) ::close(input);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
    }
    // Its next line, or "" after a minute.
    std::string line() {
        std::string seen;
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline) {
            pollfd entry{output, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char c;
            if (::read(output, &c, 1) != 1) break;
            if (c == '\n') return seen;
            seen += c;
        }
        return seen;
    }
};

std::unique_ptr<Child> start(std::vector<std::string> args) {
    auto child = std::make_unique<Child>();
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    if (::posix_spawn(&child->pid, args[0].c_str(), &actions, nullptr, argp.data(), environ) != 0)
        child->pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    child->output = out[0];
    child->input = in[1];
    return child;
}

// Another user: `peer SOCKET UID hold N` opens N connections and pings on each, printing how
// many were answered; `peer SOCKET UID walk PATH N` asks for N walks and prints "asked", then
// the time of the first reply in seconds. Both keep their connections until stdin closes.
int peer(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 6) return 2;
    const std::string socket = argv[2];
    const auto user = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
    const std::string command = argv[4];
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
        ::setresuid(user, user, user) != 0)
        return 3;
    std::vector<platform::Fd> held;
    if (command == "hold") {
        int answered = 0;
        for (int i = 0; i < std::atoi(argv[5]); ++i) {
            platform::Fd fd = connectTo(socket);
            if (!fd || !sendAll(fd.get(), framed(R"({"id":1,"selector":"pingWithReply:"})"))) continue;
            if (readFrame(fd.get(), kHelperReplyLimit, monotonicMs() + 30'000)) ++answered;
            held.push_back(std::move(fd));
        }
        std::printf("%d\n", answered);
    } else if (command == "walk" && argc == 7) {
        const auto started = Clock::now();
        for (int i = 0; i < std::atoi(argv[6]); ++i) {
            platform::Fd fd = connectTo(socket);
            if (fd && sendAll(fd.get(), walkRequest(argv[5]))) held.push_back(std::move(fd));
        }
        std::printf("asked\n");
        std::fflush(stdout);
        if (held.size() == 1) {
            const auto reply = readFrame(held[0].get(), kHelperReplyLimit, monotonicMs() + 120'000);
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            std::printf("%.3f %s\n", seconds, reply ? reply->substr(0, 80).c_str() : "no reply");
        }
    }
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    return 0;
}

// Until the helper has read every request sent on `connections` (a minute at most).
void awaitRead(const std::vector<platform::Fd>& connections) {
    const auto deadline = Clock::now() + 60s;
    for (const platform::Fd& fd : connections) {
        int unread = 1;
        while (Clock::now() < deadline && (::ioctl(fd.get(), SIOCOUTQ, &unread) != 0 || unread > 0))
            std::this_thread::sleep_for(1ms);
    }
}

struct Timed {
    double seconds = 0;
    bool walked = false;
};

Timed timeWalk(const std::string& socket, const std::string& dir) {
    FakeHelperServiceManager service;
    service.setRawStatus(PrivilegedScanStatus::kEnabled);
    CapturedPrivilegedScanLog log;
    PrivilegedScanClient client(service, log, {socket, 0, 300s, nullptr});
    const auto started = Clock::now();
    const auto walk = client.walkSubtree(dir);
    return {std::chrono::duration<double>(Clock::now() - started).count(), walk.hasTree()};
}

void report(const char* what, const Timed& timed) {
    std::printf("%-58s %7.3f s%s\n", what, timed.seconds, timed.walked ? "" : " (no tree)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc >= 2 && std::string(argv[1]) == "peer") return peer(argc, argv);
    if (argc != 4 || ::geteuid() != 0) {
        std::fprintf(stderr, "usage (as root): helper-slots-bench HELPER DIR STALLED\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string dir = argv[2];
    const std::string stalled = argv[3];
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");

    char folder[] = "/tmp/helper-slots-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    ::chmod(folder, 0755);
    const std::string socket = std::string(folder) + "/helper.sock";
    auto helper = start({program, "--socket", socket, "--socket-mode", "0666"});
    if (helper->line() != "READY") {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 1;
    }
    const auto peerOf = [&](uid_t uid, std::vector<std::string> command) {
        std::vector<std::string> args{self, "peer", socket, std::to_string(uid)};
        args.insert(args.end(), command.begin(), command.end());
        return start(std::move(args));
    };

    report("a walk alone", timeWalk(socket, dir));
    {
        std::vector<platform::Fd> stuck;
        for (int i = 0; i < 2; ++i) {
            stuck.push_back(connectTo(socket));
            sendAll(stuck.back().get(), walkRequest(stalled));
        }
        // Asked at once after them: it waits for them to be found stuck.
        awaitRead(stuck);
        report("right after two walks of the same user that get stuck", timeWalk(socket, dir));
        std::this_thread::sleep_for(1s);
        report("beside the same two, stuck for a second", timeWalk(socket, dir));
    }
    {
        std::vector<platform::Fd> silent;
        for (int i = 0; i < 30; ++i) {
            platform::Fd fd = connectTo(socket);
            const int small = 4096;
            ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            if (sendAll(fd.get(), walkRequest(dir))) silent.push_back(std::move(fd));
        }
        awaitRead(silent);
        report("after 30 clients of the same user that never read", timeWalk(socket, dir));
    }
    {
        std::vector<std::unique_ptr<Child>> holders;
        std::string held;
        for (uid_t uid : {60001u, 60002u, 60003u}) {
            holders.push_back(peerOf(uid, {"hold", "60"}));
            held += (held.empty() ? "" : ", ") + holders.back()->line();
        }
        auto fourth = peerOf(60004, {"hold", "1"});
        std::printf("three users ask for 60 connections each and get %s; a fourth user: %s\n", held.c_str(),
                    fourth->line() == "1" ? "served" : "turned away");
    }
    {
        std::vector<platform::Fd> stuck;
        for (int i = 0; i < 4; ++i) {
            stuck.push_back(connectTo(socket));
            sendAll(stuck.back().get(), walkRequest(stalled));
        }
        auto second = peerOf(60001, {"walk", stalled, "4"});
        second->line();
        awaitRead(stuck);
        std::this_thread::sleep_for(1s);
        auto third = peerOf(60005, {"walk", dir, "1"});
        third->line();
        std::printf("beside eight stuck walks of two users, a third user's walk: %s\n",
                    third->line().c_str());
    }
    helper.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
