/*
 * Reads and changes the privileged helper's registration with a service manager, in two forms.
 * FakeHelperServiceManager holds a status and canned answers under one mutex, for tests and builds
 * without systemd. SystemctlServiceManager runs systemctl through runChild and takes the last line
 * of its combined output. That line becomes a raw status or, on failure, a sentence for the user.
 * runChild spawns the child in a process group of its own, gathers its output until a time limit,
 * and kills the whole group when the limit passes.
 */
#include "access/HelperServiceManager.hpp"

#include "access/HelperWire.hpp"
#include "access/PrivilegedScanning.hpp"
#include "platform/Fd.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillmere {

using Status = PrivilegedScanStatus;
// Any status past the known ones: the service manager's answer could not be read.
constexpr int64_t kUnknownStatus = 4;

// The status constants serve as case labels, so they are integral; any other value, including the
// unknown 4, comes back as its number, e.g. 7 gives "7".
std::string serviceStatusText(int64_t rawStatus) {
    switch (rawStatus) {
    case Status::kNotRegistered:
        return "notRegistered";
    case Status::kEnabled:
        return "enabled";
    case Status::kRequiresApproval:
        return "requiresApproval";
    case Status::kNotFound:
        return "notFound";
    default:
        return std::to_string(rawStatus);
    }
}

// Every member takes mutex_, so one fake can be shared by many client threads at once, as
// helper-bench does.
int64_t FakeHelperServiceManager::rawStatus() {
    std::lock_guard lock(mutex_);
    return status_;
}

// A default-constructed result is a success, so by default registering moves the status to 1. A
// stored error leaves the status as it was, and the stored result answers every later call until
// it is set again.
std::expected<void, ServiceManagerError> FakeHelperServiceManager::registerService() {
    std::lock_guard lock(mutex_);
    if (registerResult_) status_ = statusAfterRegister_;
    return registerResult_;
}

// On success the status returns to kNotRegistered; a stored error leaves it unchanged.
std::expected<void, ServiceManagerError> FakeHelperServiceManager::unregisterService() {
    std::lock_guard lock(mutex_);
    if (unregisterResult_) status_ = Status::kNotRegistered;
    return unregisterResult_;
}

void FakeHelperServiceManager::openApproval() {
    std::lock_guard lock(mutex_);
    ++approvalsOpened_;
}

void FakeHelperServiceManager::setRawStatus(int64_t status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void FakeHelperServiceManager::setRegisterResult(std::expected<void, ServiceManagerError> result,
                                                 int64_t statusAfterRegister) {
    std::lock_guard lock(mutex_);
    registerResult_ = std::move(result);
    statusAfterRegister_ = statusAfterRegister;
}

void FakeHelperServiceManager::setUnregisterResult(std::expected<void, ServiceManagerError> result) {
    std::lock_guard lock(mutex_);
    unregisterResult_ = std::move(result);
}

int FakeHelperServiceManager::approvalsOpened() const {
    std::lock_guard lock(mutex_);
    return approvalsOpened_;
}

// Standard input is /dev/null and standard output and error share one pipe. A failed pipe or spawn
// returns with started false.
ChildRun runChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    ChildRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    platform::Fd readEnd(pipeEnds[0]);
    platform::Fd writeEnd(pipeEnds[1]);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
    // A group of its own, so that a child that runs out of time goes with whatever it started.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const auto& argument : argv)
        args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp searches PATH; the pipe ends are close-on-exec, but dup2 onto 1 and 2 gives the
    // child copies without that flag.
    const int spawned = ::posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // The parent's write end must close here, or the read below would never see end of file and
    // every run would last until its limit.
    writeEnd.reset();
    if (spawned != 0) return run;
    run.started = true;

    // Output is kept up to a bound; only its last line matters.
    constexpr std::size_t kOutputLimit = 64 * 1024;
    const int64_t deadline = monotonicMs() + limit.count();
    std::array<char, 4096> chunk;
    for (;;) {
        const int64_t left = deadline - monotonicMs();
        if (left <= 0) {
            run.timedOut = true;
            break;
        }
        pollfd entry{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A poll timeout loops back so that left is recomputed; it is then zero or less and the
        // run is marked timed out.
        if (ready <= 0) continue;
        const ssize_t n = ::read(readEnd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero means every writer has closed, normally because the child is exiting; any other
        // read error also ends the reading.
        if (n <= 0) break;
        run.output.append(chunk.data(), static_cast<std::size_t>(n));
        // Only the newest 64 KiB stay: after 70 KiB of output the first 6 KiB are dropped.
        if (run.output.size() > kOutputLimit) run.output.erase(0, run.output.size() - kOutputLimit);
    }
    int status = 0;
    // With a process group of 0 the child's pid is the group id, so kill(-child) reaches
    // everything it started; exitStatus stays -1.
    const auto killed = [&] {
        run.timedOut = true;
        ::kill(-child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return run;
    };
    if (run.timedOut) return killed();
    // The output closed: the child is ending. Wait for it within what is left of the limit.
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        // A waitpid failure other than EINTR returns with exitStatus -1 and timedOut false.
        if (done < 0 && errno != EINTR) return run;
        if (monotonicMs() >= deadline) return killed();
        ::usleep(2000);
    }
    // A child ended by a signal leaves exitStatus at -1.
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}

namespace {
// Trailing blanks are skipped: "x\nenabled\n" gives "enabled", and output of only whitespace gives
// "".
std::string lastLine(const std::string& output) {
    std::size_t end = output.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return {};
    const std::size_t start = output.rfind('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1,
                         end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Root may always connect; anyone else needs the group's gid as effective gid or among
// supplementary groups. An unknown group, or one whose entry exceeds the 16 KiB buffer, gives
// false.
bool userMayConnect(const std::string& groupName) {
    if (::geteuid() == 0) return true;
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16 * 1024);
    if (::getgrnam_r(groupName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return false;
    if (::getegid() == found->gr_gid) return true;
    // A size of zero asks only for the number of supplementary groups.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == found->gr_gid) return true;
    return false;
}
} // namespace

SystemctlServiceManager::SystemctlServiceManager(Options options) : options_(std::move(options)) {}

// "masked" counts as needing approval; any word not listed, such as "static", becomes the unknown
// status 4.
int64_t SystemctlServiceManager::statusForWord(const std::string& word) {
    if (word == "enabled" || word == "enabled-runtime") return Status::kEnabled;
    if (word == "masked") return Status::kRequiresApproval;
    if (word == "disabled" || word == "linked") return Status::kNotRegistered;
    if (word == "not-found") return Status::kNotFound;
    return kUnknownStatus;
}

int64_t SystemctlServiceManager::rawStatus() {
    // Without /run/systemd/system systemd is not running, but the check applies only to the
    // default command name, so a configured systemctl path is still run.
    if (::access("/run/systemd/system", F_OK) != 0 && options_.systemctl == "systemctl")
        return Status::kNotFound;
    const ChildRun run =
        runChild({options_.systemctl, "is-enabled", options_.socketUnit}, options_.statusLimit);
    if (!run.started) return Status::kNotFound;
    // A status check that outran statusLimit is unknown rather than not found.
    if (run.timedOut) return kUnknownStatus;
    const std::string word = lastLine(run.output);
    // systemctl names a unit it does not know in a sentence rather than the word.
    if (word.find("No such file or directory") != std::string::npos ||
        word.find("not found") != std::string::npos)
        return Status::kNotFound;
    const int64_t status = statusForWord(word);
    // An enabled helper the caller cannot reach is reported as needing approval.
    if (status == Status::kEnabled && !userMayConnect(options_.group)) return Status::kRequiresApproval;
    return status;
}

std::string SystemctlServiceManager::failureText(const std::vector<std::string>& command,
                                                 const std::string& lastLine) {
    // Lowered in ASCII so the refusals match whatever case systemctl prints.
    std::string lowered = lastLine;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The words systemd and polkit refuse an unprivileged caller with.
    static constexpr std::string_view kRefusals[] = {
        "access denied",  "authentication required", "authentication is required",
        "not authorized", "permission denied",       "operation not permitted"};
    const bool refused = std::ranges::any_of(
        kRefusals, [&](std::string_view refusal) { return lowered.find(refusal) != std::string::npos; });
    // Any command not starting with "enable" is described as turning the helper off. E.g.
    // {"enable","--now","quillmere-helper.socket"} failing with "Access denied" reads "Only an
    // administrator can turn the helper on: ask one to run “sudo systemctl enable --now
    // quillmere-helper.socket”…".
    if (!refused || command.empty()) return lastLine;
    std::string typed = "sudo systemctl";
    for (const std::string& argument : command)
        typed += " " + argument;
    const std::string_view action =
        command.front() == "enable" ? "turn the helper on" : "turn the helper off";
    return "Only an administrator can " + std::string(action) + ": ask one to run \u201c" + typed +
           "\u201d in a terminal. (systemctl said: \u201c" + lastLine + "\u201d.)";
}

std::expected<void, ServiceManagerError> SystemctlServiceManager::run(std::vector<std::string> arguments) {
    // Copied before systemctl is prepended, so the sudo line in failureText repeats the arguments
    // alone.
    const std::vector<std::string> command = arguments;
    arguments.insert(arguments.begin(), options_.systemctl);
    const ChildRun child = runChild(arguments, options_.commandLimit);
    if (!child.started) return std::unexpected(ServiceManagerError{1, "systemctl could not be started."});
    if (child.timedOut)
        return std::unexpected(ServiceManagerError{1, "systemctl did not finish within 120 seconds."});
    if (child.exitStatus == 0) return {};
    std::string line = lastLine(child.output);
    // A failure with no output still gets a sentence, built from the exit status.
    if (line.empty()) line = "systemctl exited with status " + std::to_string(child.exitStatus) + ".";
    line = failureText(command, line);
    // Its own exit codes never pose as the service manager's "already registered".
    return std::unexpected(ServiceManagerError{1, line});
}

std::expected<void, ServiceManagerError> SystemctlServiceManager::registerService() {
    return run({"enable", "--now", options_.socketUnit});
}

std::expected<void, ServiceManagerError> SystemctlServiceManager::unregisterService() {
    // Both units are named so that disabling stops a running service as well as the socket.
    return run({"disable", "--now", options_.socketUnit, options_.serviceUnit});
}

void SystemctlServiceManager::openApproval() {
    // With no document there is nothing to open; xdg-open's outcome is ignored and it gets at most
    // five seconds.
    if (options_.approvalDocument.empty()) return;
    runChild({"xdg-open", options_.approvalDocument}, std::chrono::milliseconds(5000));
}

} // namespace quillmere
