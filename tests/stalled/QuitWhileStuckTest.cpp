// The application itself, as a process under its own X server, quit while its workers would be
// stuck in the kernel: an exported application icon that is a FIFO nobody writes, and stopped
// FUSE mounts in the home folder's cache and inside the folder of the saved scan. Closing the
// window ends the process, while the FIFO is still unopened for writing and the mounts still
// stopped. The time it took is reported, not asserted.
#include "platform/Thread.hpp"
#include "scan/DiskScanner.hpp"
#include "scan/ScanSnapshot.hpp"
#include "support/Eventually.hpp"
#include "support/HelperProcess.hpp"
#include "support/StalledMount.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace quillmere::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process killed and reaped when the test is done with it, whatever happened.
class Child {
public:
    // Starts `argv` with the child's standard output on a pipe of ours (standard error kept).
    explicit Child(std::vector<std::string> argv) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        std::vector<char*> args;
        for (std::string& argument : argv)
            args.push_back(argument.data());
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        output_ = ends[0];
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (output_ >= 0) ::close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The first line the child writes, within `limit`.
    std::optional<std::string> firstLine(std::chrono::milliseconds limit) {
        std::string seen;
        const bool done = eventually(
            [&] {
                pollfd entry{output_, POLLIN, 0};
                if (::poll(&entry, 1, 50) <= 0) return false;
                char c = 0;
                if (::read(output_, &c, 1) != 1) return true;
                if (c == '\n') return true;
                seen += c;
                return false;
            },
            limit);
        if (!done || seen.empty()) return std::nullopt;
        return seen;
    }
    // Its exit status once it has ended within `limit` (-1 when a signal ended it).
    std::optional<int> awaitExit(std::chrono::milliseconds limit) {
        if (status_) return status_;
        eventually(
            [&] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            limit);
        return status_;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::optional<int> status_;
};

std::string readText(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Whether a thread of `pid` waits in the kernel for the other end of a FIFO.
bool waitsOnAFifo(pid_t pid) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        if (readText(task.path().string() + "/wchan") == "wait_for_partner") return true;
    return false;
}

// A connection to the test's X server, to find the application's window and close it as a
// window manager's close button does.
class XServer {
public:
    explicit XServer(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool isOpen() const { return xcb_connection_has_error(connection_) == 0; }

    // A shown top-level window whose title holds `title`.
    std::optional<xcb_window_t> shownWindow(const std::string& title) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (!tree) return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!shown) continue;
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
                nullptr);
            if (name) {
                const std::string text(static_cast<const char*>(xcb_get_property_value(name)),
                                       static_cast<size_t>(xcb_get_property_value_length(name)));
                if (text.find(title) != std::string::npos) found = children[i];
            }
            std::free(name);
        }
        std::free(tree);
        return found;
    }

    void askToClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_;
};

// A flatpak application in the user's installation whose largest exported icon is a FIFO.
std::string installApplicationWithFifoIcon(const std::string& installation) {
    const std::string id = "org.example.Fifo";
    const std::string app = installation + "/app/" + id;
    const std::string checkout = app + "/x86_64/stable/0123abcd";
    fs::create_directories(checkout + "/files/bin");
    std::ofstream(checkout + "/metadata")
        << "[Application]\nname=" << id << "\nruntime=org.example.Platform/x86_64/45\ncommand=run\n";
    std::ofstream(checkout + "/files/bin/run") << std::string(4096, 'r');
    fs::create_directories(checkout + "/export/share/applications");
    std::ofstream(checkout + "/export/share/applications/" + id + ".desktop")
        << "[Desktop Entry]\nType=Application\nName=Fifo Icon\nExec=run\nIcon=" << id << "\n";
    const std::string icons = checkout + "/export/share/icons/hicolor/512x512/apps";
    fs::create_directories(icons);
    const std::string fifo = icons + "/" + id + ".png";
    if (::mkfifo(fifo.c_str(), 0644) != 0) return {};
    fs::create_directory_symlink("0123abcd", app + "/x86_64/stable/active");
    fs::create_directory_symlink("x86_64/stable", app + "/current");
    return fifo;
}

// The application under an X server of the test's own, with a home folder, settings and data
// folders of the test's own, closed as a window manager's close button closes it.
class QuitWhileStuck : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(QUILLMERE_APPLICATION_PROGRAM, X_OK) != 0)
            GTEST_SKIP() << "the application was not built";
        if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is needed to show the window";
        fs::create_directories(home + "/.cache/stalled");
        fs::create_directories(root + "/var/lib/flatpak");
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
    }

    // Saves a scan of `folder`, on the volume at `volumePath`, as the last scan.
    void saveScanOf(const std::string& scanned, const std::string& volumePath) {
        const auto scan = DiskScanner().scanToEnd(scanned, true, home);
        ASSERT_TRUE(scan);
        const auto volume = ScanSnapshotStore::volumeUUID(volumePath);
        ASSERT_TRUE(volume);
        ASSERT_TRUE(ScanSnapshotStore::save({scan->root, *volume, "Disk", 1.7e9}, snapshotFile()));
    }
    std::string snapshotFile() const {
        return ScanSnapshotStore::fileURL(ScanSnapshotStore::folderPath(data, home));
    }

    // Starts the X server and the application with `arguments`; false (with the test failed)
    // when either does not come up.
    void start(const std::vector<std::string>& arguments) {
        server = std::make_unique<Child>(std::vector<std::string>{
            "/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x900x24"});
        const std::optional<std::string> number = server->firstLine(60s);
        ASSERT_TRUE(number) << "Xvfb did not start";
        display = ":" + *number;
        std::vector<std::string> argv{"/usr/bin/env",
                                      "-u",
                                      "WAYLAND_DISPLAY",
                                      "-u",
                                      "QT_QPA_PLATFORM",
                                      "DISPLAY=" + display,
                                      "XDG_RUNTIME_DIR=" + runtime,
                                      "HOME=" + home,
                                      "XDG_CONFIG_HOME=" + config,
                                      "XDG_DATA_HOME=" + data,
                                      "XDG_CACHE_HOME=" + home + "/.cache",
                                      "QUILLMERE_SYSTEM_ROOT=" + root,
                                      QUILLMERE_APPLICATION_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        application = std::make_unique<Child>(argv);
        ASSERT_GT(application->pid(), 0);
        x = std::make_unique<XServer>(display);
        ASSERT_TRUE(x->isOpen());
        ASSERT_TRUE(eventually([&] { return (window = x->shownWindow("Quillmere")).has_value(); }, 60s))
            << "the window never showed";
    }

    // Closes the window; whether the process then ended (reported with the time it took).
    bool closeAndAwaitExit() {
        x->askToClose(*window);
        const auto closed = std::chrono::steady_clock::now();
        const std::optional<int> status = application->awaitExit(30s);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
        if (!status) return false;
        EXPECT_EQ(*status, 0);
        RecordProperty("secondsFromCloseToExit", std::to_string(seconds));
        std::printf("The process ended %.2f s after its window was closed.\n", seconds);
        return true;
    }

    TemporaryFolder folder;
    std::string root = folder.path() + "/system";
    std::string home = root + "/home/ann";
    std::string data = folder.path() + "/data";
    std::string config = folder.path() + "/config";
    std::string runtime = folder.path() + "/runtime";
    std::string display;
    std::unique_ptr<Child> server;
    std::unique_ptr<Child> application;
    std::unique_ptr<XServer> x;
    std::optional<xcb_window_t> window;
};

TEST_F(QuitWhileStuck, ClosingTheWindowEndsTheProcessWhileAnIconFifoAndTwoMountsDoNotAnswer) {
    const std::string fifo = installApplicationWithFifoIcon(data + "/flatpak");
    ASSERT_FALSE(fifo.empty());
    const std::string scanned = folder.path() + "/scanned";
    fs::create_directories(scanned + "/inner");
    std::ofstream(scanned + "/file") << std::string(8192, 'f');
    std::string reason;
    const auto cacheMount = StalledMount::make(home + "/.cache/stalled", reason);
    if (!cacheMount) GTEST_SKIP() << reason;
    const auto scannedMount = StalledMount::make(scanned + "/inner", reason);
    if (!scannedMount) GTEST_SKIP() << reason;
    // The saved scan of a folder on the startup volume: a development run opens its volume.
    saveScanOf(scanned, "/");

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    cacheMount->stall();
    scannedMount->stall();
    start({"--debug-skip-permission-gate", "--debug-section", "applications"});
    // The icon has been asked for: opened without blocking, or (as it once was) waited on.
    const bool asked = eventually(
        [&] {
            alignas(inotify_event) char events[4096];
            return ::read(watch, events, sizeof events) > 0 || waitsOnAFifo(application->pid());
        },
        60s);
    ::close(watch);
    ASSERT_TRUE(asked) << "the Applications section never asked for the icon";

    EXPECT_TRUE(closeAndAwaitExit())
        << "the process outlived its window while the FIFO and the mounts stayed silent";
    EXPECT_TRUE(cacheMount->isStalled() && scannedMount->isStalled());
}

} // namespace
} // namespace quillmere::testing
