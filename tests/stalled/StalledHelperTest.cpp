// The helper beside a real FUSE mount whose daemon was stopped: a walk of the stalled mount
// itself is declined once its time is up, and walks of other folders are answered meanwhile,
// also for the user whose walks wait on the mount.
#include "access/PrivilegedScanClient.hpp"
#include "access/helper/HelperServer.hpp"
#include "support/Gate.hpp"
#include "support/HelperProcess.hpp"
#include "support/StalledMount.hpp"

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A mount beside a folder holding one file, and a helper serving on a socket of the test's.
class StalledHelper : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(mountPoint);
        fs::create_directories(other);
        std::ofstream(other + "/file") << "contents";
        std::string reason;
        mount = StalledMount::make(mountPoint, reason);
        if (!mount) GTEST_SKIP() << reason;
        service.setRawStatus(PrivilegedScanStatus::kEnabled);
    }

    // The helper's future is waited for last, once the mount answers again and every walk it
    // left behind has ended.
    std::future<int> serve(std::chrono::milliseconds walkLimit) {
        auto listener = listenAtPath(socket, 0600);
        EXPECT_TRUE(listener);
        if (!listener) return {};
        return std::async(std::launch::async, [listener = std::move(*listener), walkLimit]() mutable {
            return serveHelper(std::move(listener), {.exitWhenIdle = 300ms, .walkLimit = walkLimit});
        });
    }

    TemporaryFolder folder;
    const std::string mountPoint = folder.path() + "/stalled";
    const std::string other = folder.path() + "/other";
    const std::string socket = folder.path() + "/helper.sock";
    std::unique_ptr<StalledMount> mount;
    FakeHelperServiceManager service;
};

TEST_F(StalledHelper, AWalkOfTheStalledMountIsDeclinedAndOtherWalksAreAnsweredMeanwhile) {
    auto served = serve(500ms);
    ASSERT_TRUE(served.valid());
    CapturedPrivilegedScanLog log(true);
    mount->stall();

    std::optional<PrivilegedWalk> stalledWalk;
    std::jthread stalled([&] {
        PrivilegedScanClient client(service, log, {socket, ::getuid(), 60s});
        stalledWalk = client.walkSubtree(mountPoint);
    });
    CapturedPrivilegedScanLog otherLog(true);
    {
        PrivilegedScanClient client(service, otherLog, {socket, ::getuid(), 60s});
        const auto walk = client.walkSubtree(other);
        ASSERT_TRUE(walk.tree);
        EXPECT_EQ(walk.tree->fileCount(), 1);
    }
    stalled.join();
    ASSERT_TRUE(stalledWalk);
    EXPECT_FALSE(stalledWalk->hasTree());
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{
                               {LogLevel::notice, "Helper declined " + mountPoint +
                                                      ": The folder did not answer within 0.5 seconds."}}));
    mount->resume();
    EXPECT_EQ(served.wait_for(60s), std::future_status::ready);
}

// Two walks of one user wait on the stopped mount and are never given up: the same user's
// walk of another folder is answered all the same.
TEST_F(StalledHelper, TwoWalksOfAUserWaitingOnTheStalledMountLeaveItsOtherWalksTheirTurns) {
    auto served = serve(1h);
    ASSERT_TRUE(served.valid());
    mount->stall();
    std::vector<CapturedPrivilegedScanLog> stalledLogs(2);
    std::vector<std::jthread> stalled;
    struct ResumesAtExit {
        StalledMount& mount;
        ~ResumesAtExit() { mount.resume(); }
    } const resumes{*mount}; // before the stalled walks are joined
    for (int i = 0; i < 2; ++i)
        stalled.emplace_back([&, i] {
            // Without the client's own look at the volume, only the helper waits on the mount.
            PrivilegedScanClient client(service, stalledLogs[i], {socket, ::getuid(), 60s, nullptr});
            (void)client.walkSubtree(mountPoint);
        });
    ASSERT_TRUE(eventually([] { return threadsWaitingOnFuse() >= 2; }));
    CapturedPrivilegedScanLog otherLog(true);
    PrivilegedScanClient client(service, otherLog, {socket, ::getuid(), 60s});
    const auto walk = client.walkSubtree(other);
    ASSERT_TRUE(walk.tree);
    EXPECT_EQ(walk.tree->fileCount(), 1);
}

} // namespace
} // namespace quillmere::testing
