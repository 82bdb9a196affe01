#pragma once

#include "platform/ScanHost.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quillmere {

// A walk's way to the file system, watched: whether it waits on a call that has not
// answered for a while, with no other call answered meanwhile. Such a walk is stuck (a
// stopped FUSE daemon, a share whose server went away); a walk that is only slow keeps
// getting answers.
class WatchedHost final : public platform::ScanHost {
public:
    explicit WatchedHost(platform::ScanHost& inner) : inner_(inner) {}

    // Marks a call the walk makes on the file system itself, outside the host.
    class Call {
    public:
        explicit Call(WatchedHost& host) : host_(host) { host_.enter(); }
        ~Call() { host_.leave(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        WatchedHost& host_;
    };

    // Whether a call has waited at least `after` with no answer from the file system.
    bool isStuck(std::chrono::milliseconds after) const;

    platform::Fd openDirectoryAt(int directoryFd, const char* name) override;
    platform::Fd openRoot(const std::string& path) override;
    int statAt(int directoryFd, const char* name, struct stat* info) override;
    int statDescriptor(int fd, struct stat* info) override;
    long readEntries(int directoryFd, void* buffer, size_t size) override;
    bool isDataless(const struct stat& info) override;
    std::optional<platform::CloudItemStatus> cloudStatus(const std::string& path) override;
    std::vector<platform::SharedExtent> sharedExtents(int directoryFd, const char* name,
                                                      int64_t bytes) override;
    int activeProcessorCount() override;
    std::vector<platform::MountEntry> mounts() override;

private:
    void enter();
    void leave();

    platform::ScanHost& inner_;
    std::atomic<int> waiting_{0};
    // When the file system last answered, or was first asked after a quiet spell.
    std::atomic<int64_t> answeredAt_{0};
};

} // namespace quillmere
