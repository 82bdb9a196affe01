/*
 * Makes real FUSE mounts inside the test process's own mount namespace, either fuse2fs over a
 * fresh ext4 image (optionally on a loop device) or bindfs over a folder, and stops and resumes
 * their daemons with SIGSTOP and SIGCONT. enterPrivateMountNamespace must run first in main: it
 * records its outcome in a shared string, and make and bindfs check that string before anything
 * else and skip with it. Each factory spawns the daemon with its output going to /dev/null, then
 * polls /proc/self/mountinfo until the mount appears. Teardown resumes the daemon, detaches the
 * mount, reaps the daemon, frees any loop device and removes the image folder.
 */
#include "support/StalledMount.hpp"

#include "platform/Fd.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Why the namespace could not be entered; "not tried" until main has asked.
std::string& namespaceProblem() {
    // Starts out non-empty, so make and bindfs skip with this reason when main never called
    // enterPrivateMountNamespace.
    static std::string problem = "the test's main never made a mount namespace of its own";
    return problem;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    // flush returns the stream; its bool is false if the open or the write failed.
    return static_cast<bool>(out.flush());
}

std::string programOnPath(const std::string& name) {
    // A fixed list of folders rather than PATH; the first executable match wins, and an empty
    // result means not installed.
    for (const char* folder :
         {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin", "/usr/local/sbin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// Starts `argv` with its output discarded; it dies with the test.
ChildProcess spawn(std::vector<std::string> argv) {
    const platform::Fd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // One /dev/null descriptor becomes the child's fds 0, 1 and 2.
    return ChildProcess(
        SpawnRequest{.argv = std::move(argv),
                     .descriptors = {{nothing.get(), 0}, {nothing.get(), 1}, {nothing.get(), 2}}});
}

bool runToEnd(std::vector<std::string> argv) {
    return runCommand(std::move(argv)).succeeded();
}

// The first line `argv` writes, when it succeeds.
std::optional<std::string> runForOutput(std::vector<std::string> argv) {
    const CommandResult result = runCommand(std::move(argv));
    if (!result.succeeded()) return std::nullopt;
    // Keeps only the first line: "/dev/loop3\n" from losetup gives "/dev/loop3". Empty output
    // counts as failure, so the caller keeps the plain image.
    std::string output = result.output.substr(0, result.output.find('\n'));
    if (output.empty()) return std::nullopt;
    return output;
}

bool isMounted(const std::string& mountPoint) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    // Requires the mount point as a space-bounded field and a file system type after the " - "
    // separator that starts with "fuse", which matches both "fuseblk" and "fuse.bindfs".
    while (std::getline(table, line))
        if (line.find(" " + mountPoint + " ") != std::string::npos &&
            line.find(" - fuse") != std::string::npos)
            return true;
    return false;
}

// Waits until `daemon` has mounted at `mountPoint`, has ended, or 20 seconds have passed;
// whether it is running and mounted.
bool awaitMount(ChildProcess& daemon, const std::string& mountPoint) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The loop body is empty: awaitExit pauses up to 20 ms each round and ends the loop once the
    // daemon has exited.
    while (daemon.running() && !isMounted(mountPoint) && std::chrono::steady_clock::now() < deadline &&
           !daemon.awaitExit(20ms)) {
    }
    // Checks again, so a daemon that mounted and then died, or a reached deadline, gives false.
    return daemon.running() && isMounted(mountPoint);
}

void unmount(const std::string& mountPoint) {
    // Detached: it never waits for the file system, whatever state its daemon is in.
    if (::umount2(mountPoint.c_str(), MNT_DETACH) == 0) return;
    // When the kernel refuses the detached unmount, fusermount3 tries the same lazy unmount.
    if (const std::string fusermount = programOnPath("fusermount3"); !fusermount.empty())
        runToEnd({fusermount, "-u", "-z", mountPoint});
}

} // namespace

int threadsWaitingOnFuse() {
    int waiting = 0;
    std::error_code error;
    // An unreadable /proc leaves the loop empty and the count 0. A missing wchan reads as empty
    // and is not counted.
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream wchan(task.path() / "wchan");
        std::string text;
        std::getline(wchan, text);
        // request_wait_answer is the kernel function in which a FUSE request waits for the
        // daemon's reply.
        waiting += text == "request_wait_answer";
    }
    return waiting;
}

std::string mountNamespaceProblem() {
    return namespaceProblem();
}

std::string enterPrivateMountNamespace() {
    std::string& problem = namespaceProblem();
    // Read before unshare: inside a new user namespace they read as the overflow id until the maps
    // are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        // Without the right to make one, a user namespace of our own gives it.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            problem = std::string("no mount namespace of our own can be made: ") + std::strerror(errno);
            return problem;
        }
    }
    // Without this, mounts on shared parents would propagate back out of the namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        problem = std::string("the mounts cannot be made private: ") + std::strerror(errno);
        return problem;
    }
    // An empty string is what make and bindfs read as success.
    problem.clear();
    return problem;
}

std::unique_ptr<StalledMount> StalledMount::make(const std::string& mountPoint, std::string& skipReason,
                                                 AsDisk asDisk) {
    if (!namespaceProblem().empty()) {
        skipReason = namespaceProblem();
        return nullptr;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        skipReason = "/dev/fuse is missing or not usable here";
        return nullptr;
    }
    const std::string fuse2fs = programOnPath("fuse2fs");
    const std::string mkfs = programOnPath("mkfs.ext4");
    if (fuse2fs.empty() || mkfs.empty()) {
        skipReason = "fuse2fs and mkfs.ext4 are needed (Debian: fuse2fs, e2fsprogs, fuse3)";
        return nullptr;
    }
    std::string folder = (fs::temp_directory_path() / "quillmere-image-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        skipReason = "no temporary folder";
        return nullptr;
    }
    const std::string image = folder + "/disk.img";
    std::error_code error;
    { std::ofstream(image).close(); }
    // 16 << 20 is 16 MiB. A failure lands in `error`, which is checked together with mkfs.
    fs::resize_file(image, 16 << 20, error);
    if (error || !runToEnd({mkfs, "-q", "-F", image})) {
        fs::remove_all(folder, error);
        skipReason = "mkfs.ext4 could not make an image";
        return nullptr;
    }
    // On a loop device the mount is a disk, as a FUSE file system on a USB disk is, which the
    // volume list describes. Loop devices are the machine's, not the namespace's: the one taken
    // is given back in teardown.
    std::string source = image;
    // Loop devices only as root. If losetup fails, source stays the image and the check below
    // skips.
    if (asDisk == AsDisk::yes && ::geteuid() == 0) {
        if (const std::string losetup = programOnPath("losetup"); !losetup.empty())
            if (auto device = runForOutput({losetup, "--find", "--show", image})) source = *device;
    }
    if (source == image && asDisk == AsDisk::yes) {
        fs::remove_all(folder, error);
        skipReason = "no loop device can be set up here (it needs root and losetup)";
        return nullptr;
    }
    // -f keeps fuse2fs in the foreground, so the pid stall signals is the daemon itself.
    ChildProcess daemon = spawn({fuse2fs, source, mountPoint, "-f", "-o", "fakeroot"});
    const bool mounted = awaitMount(daemon, mountPoint);
    // Built before checking `mounted`, so the destructor cleans up on every return path below.
    // loopDevice_ is set first for the same reason.
    std::unique_ptr<StalledMount> made(new StalledMount(mountPoint, folder, std::move(daemon)));
    if (source != image) made->loopDevice_ = source;
    if (!mounted) {
        skipReason = "fuse2fs could not mount its image here";
        return nullptr; // the destructor reaps whatever was started
    }
    // 4096 'q' bytes in "inside"; the flush proves the file system accepts writes.
    std::ofstream inside(mountPoint + "/inside");
    inside << std::string(4096, 'q');
    if (!inside.flush()) {
        skipReason = "the mounted file system takes no file";
        return nullptr;
    }
    return made;
}

std::unique_ptr<StalledMount> StalledMount::bindfs(const std::string& source, const std::string& mountPoint,
                                                   std::string& skipReason) {
    if (!namespaceProblem().empty()) {
        skipReason = namespaceProblem();
        return nullptr;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        skipReason = "/dev/fuse is missing or not usable here";
        return nullptr;
    }
    const std::string program = programOnPath("bindfs");
    if (program.empty()) {
        skipReason = "bindfs is needed (Debian: bindfs)";
        return nullptr;
    }
    ChildProcess daemon = spawn({program, "-f", source, mountPoint});
    const bool mounted = awaitMount(daemon, mountPoint);
    // No image folder, so the destructor removes nothing.
    std::unique_ptr<StalledMount> made(new StalledMount(mountPoint, {}, std::move(daemon)));
    if (!mounted) {
        skipReason = "bindfs could not mount here";
        return nullptr; // the destructor reaps whatever was started
    }
    return made;
}

// The daemon's state letter from /proc ('T' once stopped).
char stateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    // The state is two characters after the last ')', since the command name may itself contain
    // ')' or spaces: "42 (fuse2fs) T 1 ..." gives 'T'. An unreadable file gives '?'.
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

void StalledMount::stall() {
    ::kill(daemon_.pid(), SIGSTOP);
    // The signal is delivered in its own time: until the daemon has stopped, it still answers.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Gives up after 30 s and returns whether or not the daemon stopped.
    while (stateOf(daemon_.pid()) != 'T' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

bool StalledMount::isStalled() const {
    return stateOf(daemon_.pid()) == 'T';
}

void StalledMount::resume() {
    ::kill(daemon_.pid(), SIGCONT);
}

StalledMount::~StalledMount() {
    // Resumed first, so the daemon can answer the unmount and then exit.
    if (daemon_.running()) ::kill(daemon_.pid(), SIGCONT);
    unmount(mountPoint_);
    // Waits up to 10 s for the daemon to end after the unmount, then stops it.
    if (daemon_.running() && !daemon_.awaitExit(10s)) daemon_.stop();
    // The loop device is freed only after the daemon that uses it has ended.
    if (!loopDevice_.empty())
        if (const std::string losetup = programOnPath("losetup"); !losetup.empty())
            runToEnd({losetup, "-d", loopDevice_});
    std::error_code ignored;
    // image_ holds the temporary folder, so this removes the image along with it.
    if (!image_.empty()) fs::remove_all(image_, ignored);
}

} // namespace quillmere::testing
