// What the helper's users share, on real sockets: a walk stuck on a file system that does not
// answer gives its turn away, a client that never reads its reply holds none, and the last
// connections and walk threads stay for users who hold none. Other users are helper-peer
// processes run under uids of their own.
#include "access/HelperWire.hpp"
#include "access/PrivilegedScanClient.hpp"
#include "access/helper/HelperServer.hpp"
#include "scan/ScanTestSupport.hpp"
#include "support/Gate.hpp"
#include "support/HelperProcess.hpp"
#include "support/HelperSocket.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string walkRequest(const std::string& path) {
    return framed(R"({"id":1,"selector":"walkSubtreeAtPath:reply:","path":")" + path + R"("})");
}

// A connection that asks for a walk of `path` and never reads: its receive buffer is small,
// so a reply of some size fills the socket at once.
platform::Fd askAndNeverRead(const std::string& socket, const std::string& path) {
    platform::Fd fd = connectTo(socket);
    const int small = 4096;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    EXPECT_TRUE(sendAll(fd.get(), walkRequest(path)));
    return fd;
}

// Whether the helper has read everything sent on `fd`.
bool readByHelper(int fd) {
    int unread = -1;
    return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
}

// Whether a reply has begun to arrive on `fd`.
bool replyArriving(int fd) {
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

// A helper-peer process as user `uid`, killed and reaped with this object (and with the test
// process, should that die first).
class Peer {
public:
    Peer(const std::string& socket, uid_t uid, std::vector<std::string> command) {
        std::vector<std::string> argv{QUILLMERE_HELPER_PEER, socket, std::to_string(uid)};
        argv.insert(argv.end(), command.begin(), command.end());
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (std::string& argument : argv)
            args.push_back(argument.data());
        args.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (spawned != 0) throw std::runtime_error("cannot start helper-peer");
    }
    ~Peer() {
        ::close(input_);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(output_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Its next line, or nothing when none came within a minute (or it exited).
    std::optional<std::string> nextLine() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto end = seen_.find('\n'); end != std::string::npos) {
                std::string line = seen_.substr(0, end);
                seen_.erase(0, end + 1);
                return line;
            }
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string seen_;
};

// Folders whose walks wait at their root while the gate is shut, as on a stopped FUSE mount
// (names starting "stalled"), and folders whose every entry takes a moment while `paced` is
// set, so their walk keeps its turn without ever looking stuck (names starting "paced-").
// Walks left behind keep the host until they end: it lives on.
struct TurnsHost {
    static Gate& gate() {
        static Gate gate;
        return gate;
    }
    static std::atomic<bool>& paced() {
        static std::atomic<bool> paced{false};
        return paced;
    }
    static std::atomic<int>& pacedCalls() {
        static std::atomic<int> calls{0};
        return calls;
    }
    static FakeHost& host() {
        static FakeHost host;
        host.onCall = [](std::string_view call, const std::string& name) {
            if (call == "root" && name.starts_with("stalled")) gate().pass();
            if (name.starts_with("paced-") && paced().load()) {
                pacedCalls().fetch_add(1);
                std::this_thread::sleep_for(20ms);
            }
        };
        return host;
    }
};

// The clock replies are timed by, moved by the test alone.
std::atomic<int64_t>& manualNow() {
    static std::atomic<int64_t> now{0};
    return now;
}
int64_t manualClock() {
    return manualNow().load();
}

class HelperTurns : public ::testing::Test {
protected:
    HelperTurns() {
        service.setRawStatus(PrivilegedScanStatus::kEnabled);
        TurnsHost::gate().close();
        fs::permissions(folder.path(), fs::perms(0755)); // for other users' peers
    }
    ~HelperTurns() override {
        TurnsHost::gate().open();
        TurnsHost::paced() = false;
        // Walks left behind pass the gate before the next test shuts it.
        (void)eventually([] { return TurnsHost::gate().waiting() == 0; });
    }

    // A folder of `count` files; with long names, so that its reply outgrows a socket's buffers.
    std::string filesIn(const std::string& name, int count, const std::string& prefix = "file-") {
        const std::string path = folder.path() + "/" + name;
        fs::create_directories(path);
        for (int i = 0; i < count; ++i)
            std::ofstream(path + "/" + prefix + "with-a-rather-long-name-to-make-the-reply-larger-" +
                          std::to_string(i));
        return path;
    }
    std::string stalled(const std::string& name) {
        fs::create_directories(folder.path() + "/" + name);
        return folder.path() + "/" + name;
    }

    std::unique_ptr<PrivilegedScanClient> newClient(CapturedPrivilegedScanLog& into) {
        return std::make_unique<PrivilegedScanClient>(service, into,
                                                      PrivilegedScanClient::Options{socket, ::getuid(), 30s});
    }

    static bool isRoot() { return ::geteuid() == 0; }

    TemporaryFolder folder;
    std::string socket = folder.path() + "/helper.sock";
    FakeHelperServiceManager service;
};

TEST_F(HelperTurns, AHealthyWalkIsServedWhileTwoWalksOfItsUserAreStuck) {
    const std::string healthy = filesIn("healthy", 3);
    // Stuck walks are never given up here: only their giving up the turn lets the next in.
    ServedHelper helper(socket, {.exitWhenIdle = 300ms, .walkLimit = 1h, .scanHost = &TurnsHost::host()});
    std::vector<CapturedPrivilegedScanLog> stuckLogs(2);
    std::vector<std::jthread> stuck;
    const Gate::OpensAtExit release{TurnsHost::gate()}; // before they are joined
    for (int i = 0; i < 2; ++i)
        stuck.emplace_back(
            [&, i] { (void)newClient(stuckLogs[i])->walkSubtree(stalled("stalled-" + std::to_string(i))); });
    ASSERT_TRUE(eventually([] { return TurnsHost::gate().waiting() == 2; }));
    CapturedPrivilegedScanLog log(true);
    const auto walk = newClient(log)->walkSubtree(healthy);
    ASSERT_TRUE(walk.tree) << (log.lines().empty() ? "" : log.lines().back().text);
    EXPECT_EQ(walk.tree->fileCount(), 3);
    TurnsHost::gate().open();
}

TEST_F(HelperTurns, AUserWhoseStuckWalksHoldAllItsThreadsIsDeclinedAndAnotherUserServed) {
    if (!isRoot()) GTEST_SKIP() << "needs root, to connect as another user too";
    const std::string healthy = filesIn("healthy", 3);
    const HelperServerOptions options{.exitWhenIdle = 300ms, .walkLimit = 1h, .scanHost = &TurnsHost::host()};
    ServedHelper helper(socket, options, 0666);
    std::vector<platform::Fd> stuck;
    for (std::size_t i = 0; i < options.maxWalkThreadsPerUser; ++i)
        stuck.push_back(askAndNeverRead(socket, stalled("stalled-" + std::to_string(i))));
    ASSERT_TRUE(
        eventually([&] { return TurnsHost::gate().waiting() == int(options.maxWalkThreadsPerUser); }));
    CapturedPrivilegedScanLog log(true);
    EXPECT_FALSE(newClient(log)->walkSubtree(healthy).hasTree());
    EXPECT_EQ(log.lines(),
              (std::vector<LogLine>{
                  {LogLevel::notice, "Helper declined " + healthy +
                                         ": The helper is waiting for folders that do not answer; "
                                         "try again later."}}));
    Peer other(socket, 60001, {"walk", healthy, "1"});
    EXPECT_EQ(other.nextLine(), "asked");
    const auto reply = other.nextLine();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("chunks":true)"), std::string::npos) << *reply;
    TurnsHost::gate().open();
}

// Left behind after their limit, eight stuck walks of two users turn no other user away.
TEST_F(HelperTurns, EightWalksOfTwoUsersLeftBehindStuckTurnNoOtherUserAway) {
    if (!isRoot()) GTEST_SKIP() << "needs root, to connect as other users too";
    const std::string healthy = filesIn("healthy", 3);
    ServedHelper helper(socket, {.exitWhenIdle = 300ms, .walkLimit = 300ms, .scanHost = &TurnsHost::host()},
                        0666);
    std::vector<platform::Fd> ownStuck;
    for (int i = 0; i < 4; ++i)
        ownStuck.push_back(connectTo(socket));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(sendAll(ownStuck[i].get(), walkRequest(stalled("stalled-" + std::to_string(i)))));
    Peer second(socket, 60001, {"walk", stalled("stalled-other"), "4"});
    EXPECT_EQ(second.nextLine(), "asked");
    // Each is declined once its time is up, and left behind, stuck.
    for (int i = 0; i < 4; ++i) {
        const auto declined = second.nextLine();
        ASSERT_TRUE(declined);
        EXPECT_NE(declined->find("did not answer within 0.3 seconds"), std::string::npos) << *declined;
    }
    for (const platform::Fd& fd : ownStuck) {
        const auto declined = readFrame(fd.get(), kHelperReplyLimit, monotonicMs() + 60'000);
        ASSERT_TRUE(declined);
        EXPECT_NE(declined->find("did not answer within 0.3 seconds"), std::string::npos) << *declined;
    }
    EXPECT_EQ(TurnsHost::gate().waiting(), 8);

    Peer third(socket, 60002, {"walk", healthy, "1"});
    EXPECT_EQ(third.nextLine(), "asked");
    const auto reply = third.nextLine();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"("chunks":true)"), std::string::npos) << *reply;
    // The users with stuck walks are still served too, within their threads.
    CapturedPrivilegedScanLog log(true);
    EXPECT_TRUE(newClient(log)->walkSubtree(healthy).hasTree());
    TurnsHost::gate().open();
}

TEST_F(HelperTurns, AFourthUserIsServedWhileThreeUsersHoldSixtyConnectionsEach) {
    if (!isRoot()) GTEST_SKIP() << "needs root, to connect as other users";
    const HelperServerOptions options{.exitWhenIdle = 300ms};
    ServedHelper helper(socket, options, 0666);
    std::vector<std::unique_ptr<Peer>> holders;
    std::vector<std::string> held;
    for (uid_t user : {60001, 60002, 60003}) {
        holders.push_back(std::make_unique<Peer>(socket, user, std::vector<std::string>{"hold", "60"}));
        held.push_back(holders.back()->nextLine().value_or("nothing"));
    }
    const std::size_t open =
        options.maxClients - options.maxClientsKeptForNewUsers - 2 * options.maxClientsPerUser;
    EXPECT_EQ(held, (std::vector<std::string>{"held " + std::to_string(options.maxClientsPerUser),
                                              "held " + std::to_string(options.maxClientsPerUser),
                                              "held " + std::to_string(open)}));
    Peer fourth(socket, 60004, {"hold", "1"});
    EXPECT_EQ(fourth.nextLine(), "held 1");
}

// Thirty clients of one user ask and never read; the user's good walk comes after them.
TEST_F(HelperTurns, AGoodWalkIsServedWhileThirtyClientsOfItsUserAskAndNeverRead) {
    const std::string walked = filesIn("walked", 4000);
    // They are never dropped here: only their holding no turn lets the good walk in.
    ServedHelper helper(socket, {.exitWhenIdle = 300ms, .stalledClientLimit = 1h});
    std::vector<platform::Fd> silent;
    for (int i = 0; i < 30; ++i)
        silent.push_back(askAndNeverRead(socket, walked));
    ASSERT_TRUE(eventually([&] {
        return std::all_of(silent.begin(), silent.end(),
                           [](const platform::Fd& fd) { return readByHelper(fd.get()); });
    }));
    CapturedPrivilegedScanLog log(true);
    const auto walk = newClient(log)->walkSubtree(walked);
    ASSERT_TRUE(walk.tree);
    EXPECT_EQ(walk.tree->fileCount(), 4000);
}

// Each reply holds its walk's tree: of one user's replies that no client takes, two may wait
// for their clients, and a third is dropped at once.
TEST_F(HelperTurns, OfAUsersRepliesThatNoClientTakesTwoWaitAndTheThirdIsDropped) {
    const std::string walked = filesIn("walked", 4000);
    ServedHelper helper(socket,
                        {.exitWhenIdle = 300ms, .stalledClientLimit = 1h, .replyStalledAfter = 300ms});
    std::vector<platform::Fd> silent;
    for (int i = 0; i < 3; ++i)
        silent.push_back(askAndNeverRead(socket, walked));
    const auto closed = [&] {
        return std::count_if(silent.begin(), silent.end(),
                             [](const platform::Fd& fd) { return closedByHelper(fd.get()); });
    };
    ASSERT_TRUE(eventually([&] { return closed() > 0; }));
    EXPECT_EQ(closed(), 1);
}

// A client waits for its turn past its reply's limit, then never reads: it is dropped as soon
// as its reply fills the socket (after the grace), not a whole limit after its turn came.
TEST_F(HelperTurns, AClientThatNeverReadsIsDroppedByALimitCountedFromItsRequest) {
    const std::string walked = filesIn("walked", 4000);
    const std::string paced = filesIn("paced", 2000, "paced-");
    manualNow() = 0;
    ServedHelper helper(socket, {.exitWhenIdle = 300ms,
                                 .maxWalksPerUser = 1,
                                 .stuckAfter = 1h,
                                 .stalledClientLimit = 60s,
                                 .lateReplyGrace = 1s,
                                 .replyClock = manualClock,
                                 .scanHost = &TurnsHost::host()});
    // The user's one turn is held by a walk that moves on slowly.
    TurnsHost::paced() = true;
    std::jthread holder([&] {
        CapturedPrivilegedScanLog own;
        EXPECT_TRUE(newClient(own)->walkSubtree(paced).hasTree());
    });
    const struct StopsPacing {
        ~StopsPacing() { TurnsHost::paced() = false; } // before it is joined
    } stopsPacing;
    ASSERT_TRUE(eventually([] { return TurnsHost::pacedCalls().load() > 0; }));
    platform::Fd silent = askAndNeverRead(socket, walked);
    ASSERT_TRUE(eventually([&] { return readByHelper(silent.get()); }));
    // Ten minutes pass while it waits for its turn.
    manualNow() = 600'000;
    TurnsHost::paced() = false;
    holder.join();
    ASSERT_TRUE(eventually([&] { return replyArriving(silent.get()); }));
    manualNow() = 600'000 + 2'000;
    EXPECT_TRUE(eventually([&] { return closedByHelper(silent.get()); }));
}

} // namespace
} // namespace quillmere::testing
