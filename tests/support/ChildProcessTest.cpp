// The test support that starts programs: what a test starts never outlives it.
#include "support/ChildProcess.hpp"

#include "support/Eventually.hpp"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace quillmere::testing {
namespace {

using namespace std::chrono_literals;

// Gone, or a zombie waiting for whoever inherited it to reap it.
bool hasEnded(pid_t pid) {
    // The state letter sits two characters past the last ')', since the name in parentheses may
    // itself hold ')' or spaces. A process that is gone has no stat file, the text is empty, and
    // it counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

// The number written just after marker, -1 when the marker is absent; atoi yields 0 on anything
// else, so both fail the assertions that the pid is positive.
pid_t pidAfter(const std::string& output, const std::string& marker) {
    const size_t at = output.find(marker);
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::atoi(output.c_str() + at + marker.size()));
}

TEST(ChildProcess, ACommandPastItsLimitIsKilledWithWhatItStarted) {
    // The shell puts sleep in the background and waits on it, so only the killing of the whole
    // group ends sleep once the 500 ms limit passes.
    const CommandResult result = runCommand({"sh", "-c", "sleep 1000 & echo started=$!; wait"},
                                            {.limit = std::chrono::milliseconds(500)});
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exitCode);
    const pid_t left = pidAfter(result.output, "started=");
    ASSERT_GT(left, 0) << result.output;
    EXPECT_TRUE(eventually([&] { return hasEnded(left); })) << "sleep " << left << " outlived its command";
}

TEST(ChildProcess, AVariableGivenReplacesTheInheritedOneAndNoneIsRepeated) {
    ::setenv("QUILLMERE_TEST_VARIABLE", "inherited", 1);
    const CommandResult result =
        runCommand({"env"}, {.environment = {{"QUILLMERE_TEST_VARIABLE", "given"}, {"HOME", std::nullopt}}});
    ::unsetenv("QUILLMERE_TEST_VARIABLE");
    ASSERT_TRUE(result.succeeded());
    EXPECT_NE(result.output.find("QUILLMERE_TEST_VARIABLE=given\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("QUILLMERE_TEST_VARIABLE=inherited"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("\nHOME="), std::string::npos) << result.output;
}

// A test killed outright (as ctest does on its time limit) takes what it started with it.
constexpr const char* kKilledVariable = "QUILLMERE_KILLED_TEST";

TEST(ChildProcess, WhatAKilledTestStartedDiesWithIt) {
    // The outer run starts this same test again with the variable set. That inner run starts
    // sleep, prints its pid and kills itself with SIGKILL, so no destructor runs and only the
    // death signal can end sleep.
    if (std::getenv(kKilledVariable)) {
        auto* left = new ChildProcess(SpawnRequest{.argv = {"sleep", "1000"}}); // never destroyed
        // Once it runs the program, not the copy of this one it was forked as.
        const bool runs = eventually([&] {
            std::ifstream comm("/proc/" + std::to_string(left->pid()) + "/comm");
            std::string name;
            return std::getline(comm, name) && name == "sleep";
        });
        std::printf("%s=%d\n", runs ? "started" : "never started", left->pid());
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
    char self[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is kept spare and the returned length is
    // used.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // The filter limits the inner run to this test alone.
    const CommandResult inner = runCommand(
        {std::string(self, static_cast<size_t>(length)), "--gtest_filter=ChildProcess.WhatAKilled*"},
        {.environment = {{kKilledVariable, "1"}}});
    const pid_t left = pidAfter(inner.output, "started=");
    ASSERT_GT(left, 0) << inner.output;
    EXPECT_TRUE(eventually([&] { return hasEnded(left); }))
        << "sleep " << left << " outlived the killed test";
}

} // namespace
} // namespace quillmere::testing
