#pragma once

// A file system of a given type on a loop device over a sparse image in a scratch folder,
// mounted for one test (root only) and unmounted and detached when it goes. Every outside
// command runs under `timeout`, so none can hold a test up.

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::testing {

// What `command` (run by sh, its standard error dropped) printed, or nothing when it failed.
inline std::optional<std::string> outputOf(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> chunk{};
    // Bounded: what a command here prints is a few lines.
    while (out.size() < (1 << 20)) {
        const size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe);
        if (read == 0) break;
        out.append(chunk.data(), read);
    }
    return ::pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

class LoopFileSystem {
public:
    // `type` is the mkfs suffix and the mount type ("btrfs", "xfs"); `mkfsOptions` go before
    // the device, `mountOptions` to mount(2). On failure `unavailable()` says why, in words fit
    // for a skipped test.
    LoopFileSystem(const std::string& folder, const std::string& type, const std::string& mkfsOptions,
                   const std::string& mountOptions = "", const std::string& size = "1G")
        : image_(folder + "/" + type + ".img"), mountPoint_(folder + "/mnt") {
        if (::geteuid() != 0) {
            why_ = "mounting a loop device needs root";
            return;
        }
        if (!outputOf("command -v mkfs." + type)) {
            why_ = "mkfs." + type + " is not installed";
            return;
        }
        if (!outputOf("truncate -s " + size + " '" + image_ + "'")) {
            why_ = "no sparse image could be made in " + folder;
            return;
        }
        const std::optional<std::string> loop =
            outputOf("timeout -k 5 30 losetup --find --show '" + image_ + "'");
        if (!loop || loop->size() < 2) {
            why_ = "no loop device could be attached";
            return;
        }
        loop_ = loop->substr(0, loop->find('\n'));
        if (!outputOf("timeout -k 5 120 mkfs." + type + " -q " + mkfsOptions + " " + loop_)) {
            why_ = "mkfs." + type + " " + mkfsOptions + " failed";
            return;
        }
        ::mkdir(mountPoint_.c_str(), 0755);
        if (::mount(loop_.c_str(), mountPoint_.c_str(), type.c_str(), 0,
                    mountOptions.empty() ? nullptr : mountOptions.c_str()) != 0) {
            why_ =
                "the kernel would not mount " + type + (mountOptions.empty() ? "" : " with " + mountOptions);
            return;
        }
        mounted_ = true;
    }
    ~LoopFileSystem() {
        if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        if (!loop_.empty()) (void)outputOf("timeout -k 5 30 losetup --detach " + loop_);
    }
    LoopFileSystem(const LoopFileSystem&) = delete;
    LoopFileSystem& operator=(const LoopFileSystem&) = delete;

    // Empty when mounted.
    const std::string& unavailable() const { return why_; }
    const std::string& mountPoint() const { return mountPoint_; }

private:
    std::string image_;
    std::string mountPoint_;
    std::string loop_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace quillmere::testing
