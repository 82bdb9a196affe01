#pragma once

// What the window's tests over a stopped FUSE mount share: the mount, made afresh for each
// test, and a way to tell a call that returned from one that waits on the mount.
#include "support/HelperProcess.hpp"
#include "support/StalledMount.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillmere::testing {

// A mount at FOLDER/`name`, answering until the test stops it; the test is skipped where this
// machine cannot mount one.
class StalledMountTest : public ::testing::Test {
protected:
    explicit StalledMountTest(const std::string& name) : mountPoint(folder.path() + "/" + name) {}

    void SetUp() override {
        std::filesystem::create_directories(mountPoint);
        std::string reason;
        mount = StalledMount::make(mountPoint, reason);
        if (!mount) GTEST_SKIP() << reason;
    }

    TemporaryFolder folder;
    std::string mountPoint;
    std::unique_ptr<StalledMount> mount;
};

// Whether `call`, made on the main thread, returned while the mount stays stopped. A call that
// waits on the mount would never return, so after a minute (far beyond anything the call
// needs) the mount is let go: the test then fails instead of hanging.
inline bool returnsWhileStalled(StalledMount& mount, const std::function<void()>& call) {
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    bool letGo = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (changed.wait_for(guard, std::chrono::seconds(60), [&] { return returned; })) return;
        letGo = true;
        mount.resume();
    });
    call();
    {
        std::lock_guard guard(lock);
        returned = true;
    }
    changed.notify_all();
    watchdog.join();
    return !letGo;
}

} // namespace quillmere::testing
