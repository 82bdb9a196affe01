#pragma once

// Every program a test starts goes through here: it runs in a process group of its own, dies
// with the test (even one that ctest ends on its time limit), and a command that is waited on
// is bounded in time, its whole group killed when it overruns. Tests never run a shell
// pipeline of their own: a program started from a pipeline would outlive its shell.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace quillmere::testing {

// Variables to set (a value) or leave out (nothing) in a child's environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// This process's environment with `changes` applied: a variable named there replaces the
// inherited one, never sits beside it as a second copy (getenv would return the first).
std::vector<std::string> environmentWith(const EnvironmentChanges& changes);

// The full path of `program` as PATH finds it (a name with a slash is taken as it is); empty
// when it is nowhere.
std::string programPath(const std::string& program);

struct SpawnRequest {
    std::vector<std::string> argv; // argv[0] is looked up on PATH
    EnvironmentChanges environment;
    // Descriptors the child gets: {descriptor here, number in the child}. Unlisted standard
    // streams are inherited; every other descriptor is closed at exec as usual.
    std::vector<std::pair<int, int>> descriptors;
};

// A started program, killed with its whole process group and reaped when this goes. It is
// also killed by the kernel when the thread that started it ends, so start long-lived ones
// from the test's own thread.
class ChildProcess {
public:
    // Nothing running when the program cannot be started (see running()).
    explicit ChildProcess(const SpawnRequest& request);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0 && !reaped_; }
    pid_t pid() const { return pid_; }
    // Waits up to `limit` for the program to end; its exit status (-1 when a signal ended it),
    // or nothing while it still runs.
    std::optional<int> awaitExit(std::chrono::milliseconds limit);
    // Kills the group (if still running) and reaps; the exit status, or -1 when killed.
    int stop();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

struct CommandResult {
    std::optional<int> exitCode; // nothing when it could not start, timed out or was killed
    bool timedOut = false;
    std::string output; // standard output, and standard error when asked for

    bool succeeded() const { return exitCode == 0; }
};

struct CommandOptions {
    std::chrono::milliseconds limit = std::chrono::seconds(60);
    EnvironmentChanges environment;
    bool withErrors = false; // standard error into `output` too (else discarded)
    std::string input;       // written to its standard input (else it reads nothing)
};

// Runs `argv` to its end, or kills its group once `limit` has passed.
CommandResult runCommand(std::vector<std::string> argv, const CommandOptions& options = {});

// The lines of `text` that name something inside `folder`: what a test may read of a
// command that reports on the whole machine.
std::vector<std::string> linesWithin(const std::string& text, const std::string& folder);

} // namespace quillmere::testing
