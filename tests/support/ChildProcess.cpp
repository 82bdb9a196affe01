/*
 * Starts programs with fork and execve, each in a process group of its own, and kills and reaps
 * that whole group when the ChildProcess goes or a wait runs out. runCommand builds on it: it
 * wires pipes and /dev/null to the child's standard streams through SpawnRequest.descriptors,
 * feeds a small input, reads output under one deadline with poll, then waits for the exit with
 * whatever time is left. awaitExit notices an end without reaping, so the group can still be
 * killed by the child's id before the reap. pid_, reaped_ and status_ are shared by stop and
 * awaitExit, so a child is reaped once and later calls return the saved status.
 */
#include "support/ChildProcess.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process's own environment, read by environmentWith at the moment it is called.
extern char** environ;

namespace quillmere::testing {
namespace {

using namespace std::chrono_literals;

// Above any number a child is given, so that moving a descriptor never lands on another.
constexpr int kOutOfTheWay = 100;
// A command's output is read up to this much; the rest is drained and dropped.
constexpr size_t kOutputLimit = 64u << 20;

// Owns one descriptor and closes it on destruction; -1 means none. runCommand closes some by hand
// and puts -1 back with std::exchange so they are not closed twice.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value = -1) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Everything the child does between fork and exec is async-signal-safe: the arrays are built
// before the fork.
pid_t forkAndExec(const std::string& path, std::vector<std::string> argv,
                  std::vector<std::string> environment, const std::vector<std::pair<int, int>>& descriptors) {
    // The char* arrays point into argv and environment, which are taken by value and live until
    // execve, so the child needs no allocation after the fork.
    std::vector<char*> args;
    for (std::string& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Sized before the fork so that the child only writes into it.
    std::vector<int> moved(descriptors.size(), -1);
    // Taken before the fork so the child can tell whether it has already been handed to another
    // parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        // Set on both sides, so that the group exists whichever runs first.
        if (pid > 0) ::setpgid(pid, pid);
        return pid;
    }
    ::setpgid(0, 0);
    // Killed when the test ends, however it ends; a test that ended before this line leaves
    // no parent to wait for.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // When the parent ended before prctl took effect, no death signal will come, so the child
    // gives up with 127 instead of running on.
    if (::getppid() != parent) ::_exit(127);
    // Every source is first copied to 100 or above. With pairs {5,1} and {1,2}, a direct dup2 of 5
    // onto 1 would destroy the 1 that the second pair still needs to copy.
    for (size_t i = 0; i < descriptors.size(); ++i)
        moved[i] = ::fcntl(descriptors[i].first, F_DUPFD, kOutOfTheWay);
    for (size_t i = 0; i < descriptors.size(); ++i)
        if (moved[i] < 0 || ::dup2(moved[i], descriptors[i].second) < 0) ::_exit(127);
    // The high copies go; the targets made by dup2 do not carry close-on-exec, so they reach the
    // program even when their sources were opened with O_CLOEXEC.
    for (const int fd : moved)
        ::close(fd);
    // A test runner may ignore or block signals; a child starts as a program normally does.
    struct sigaction standard {};
    // SIG_DFL for each of the four, whatever the runner had set.
    standard.sa_handler = SIG_DFL;
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD})
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path.c_str(), args.data(), envp.data());
    ::_exit(127);
}

// The status of a child that has ended, left unreaped (so that its group id stays its own).
bool hasEnded(pid_t pid) {
    // WNOWAIT leaves the child a zombie, still unreaped. With WNOHANG and nothing ended, waitid
    // returns 0 and leaves si_pid zero, hence the check of si_pid.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Retries while a signal interrupts the wait; gives the exit code, or -1 when a signal ended the
// child.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// An inherited entry is dropped when its name, the text before the first '=', is a key of changes;
// then each change with a value is appended. With {HOME: nothing}, HOME=/x is dropped and nothing
// is added in its place.
std::vector<std::string> environmentWith(const EnvironmentChanges& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (!changes.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value) environment.push_back(name + "=" + *value);
    return environment;
}

// Tries each PATH entry in order and returns the first executable candidate. An empty entry, as in
// "a::b" or after a trailing colon, stands for the current folder; the loop runs while start <=
// size so that a trailing empty entry is tried too.
std::string programPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// An empty argv or an unfound program leaves pid_ at -1, so running() is false, and stop and
// awaitExit return -1.
ChildProcess::ChildProcess(const SpawnRequest& request) {
    if (request.argv.empty()) return;
    const std::string path = programPath(request.argv[0]);
    if (path.empty()) return;
    pid_ = forkAndExec(path, request.argv, environmentWith(request.environment), request.descriptors);
}

ChildProcess::~ChildProcess() {
    stop();
}

// The moved-from object is left with pid -1, so its destructor kills and reaps nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(other.reaped_), status_(other.status_) {}

// Polls every 5 ms until the child has ended, without reaping it, then kills its group and reaps;
// a later call returns the saved status.
std::optional<int> ChildProcess::awaitExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    if (reaped_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!hasEnded(pid_)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    // Anything it left running in its group goes with it.
    ::kill(-pid_, SIGKILL);
    status_ = reap(pid_);
    reaped_ = true;
    return status_;
}

// Kills the group and then the child itself, which is reached even if it never got into a group of
// its own, and reaps it.
int ChildProcess::stop() {
    if (pid_ <= 0 || reaped_) return status_;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    status_ = reap(pid_);
    reaped_ = true;
    return status_;
}

// Each early return leaves exitCode empty and timedOut false, which is how a command that could
// not start looks.
CommandResult runCommand(std::vector<std::string> argv, const CommandOptions& options) {
    CommandResult result;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return result;
    Descriptor reading(output[0]);
    Descriptor writing(output[1]);
    int input[2] = {-1, -1};
    if (!options.input.empty() && ::pipe2(input, O_CLOEXEC) != 0) return result;
    Descriptor feeding(input[1]);
    // Without input the child reads /dev/null and sees end of input at once.
    Descriptor fed(input[0] >= 0 ? input[0] : ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Descriptor discarded(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    SpawnRequest request{.argv = std::move(argv), .environment = options.environment};
    // With withErrors, descriptors 1 and 2 both get the same write end, so errors and output
    // interleave in one string.
    request.descriptors = {{fed.fd, 0}, {writing.fd, 1}, {options.withErrors ? writing.fd : discarded.fd, 2}};
    ChildProcess child(request);
    ::close(std::exchange(writing.fd, -1));
    ::close(std::exchange(fed.fd, -1));
    // When the program did not start, the remaining descriptors are closed by their owners on
    // return.
    if (!child.running()) return result;
    if (feeding.fd >= 0) {
        // Small inputs only: the pipe holds them whole, so this never waits on the child.
        ::fcntl(feeding.fd, F_SETFL, O_NONBLOCK);
        (void)!::write(feeding.fd, options.input.data(), std::min<size_t>(options.input.size(), 60000));
        ::close(std::exchange(feeding.fd, -1));
    }
    // One deadline covers both reading the output and waiting for the exit.
    const auto deadline = std::chrono::steady_clock::now() + options.limit;
    char buffer[16384];
    while (true) {
        // Each round recomputes the time left; once it is zero or less, the whole group is killed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            result.timedOut = true;
            child.stop();
            return result;
        }
        pollfd entry{reading.fd, POLLIN, 0};
        // Each poll waits at most one second: with 2500 ms left it waits 1000, then the deadline
        // is checked again.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        // A poll timeout or an interrupted poll only loops back to the deadline check.
        if (ready <= 0) continue;
        const ssize_t got = ::read(reading.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file comes once every writer has closed, the child and anything it left running
        // alike; a read error also ends the loop.
        if (got <= 0) break;
        // Output past the limit is still read, so the child never blocks on a full pipe, but
        // dropped. The check comes before appending, so the text can pass the limit by up to one
        // buffer of 16384 bytes.
        if (result.output.size() < kOutputLimit) result.output.append(buffer, static_cast<size_t>(got));
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The wait gets whatever time is left, never less than zero.
    const std::optional<int> status = child.awaitExit(std::max(left, 0ms));
    if (!status) {
        result.timedOut = true;
        child.stop();
        return result;
    }
    // A status of -1, a child ended by a signal, leaves exitCode empty.
    if (*status >= 0) result.exitCode = status;
    return result;
}

// Keeps a line when folder appears in it followed by the end of the line or a '/': "/tmp/a"
// matches "/tmp/a/x" but not "/tmp/ab". Only the first occurrence in each line is checked.
std::vector<std::string> linesWithin(const std::string& text, const std::string& folder) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline is still taken; a final newline adds no empty line.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const size_t at = line.find(folder);
        if (at != std::string::npos && (at + folder.size() == line.size() || line[at + folder.size()] == '/'))
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace quillmere::testing
