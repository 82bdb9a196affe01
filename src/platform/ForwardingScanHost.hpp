#pragma once

#include "platform/ScanHost.hpp"

namespace quillmere::platform {

// A host that hands every call on to another, with a hook around each call that may wait on
// a file system: the base of hosts that watch a walk's calls without changing them.
class ForwardingScanHost : public ScanHost {
public:
    explicit ForwardingScanHost(ScanHost& inner) : inner_(inner) {}

    Fd openDirectoryAt(int directoryFd, const char* name) final;
    Fd openRoot(const std::string& path) final;
    int statAt(int directoryFd, const char* name, struct stat* info) final;
    int statDescriptor(int fd, struct stat* info) final;
    long readEntries(int directoryFd, void* buffer, size_t size) final;
    std::optional<CloudItemStatus> cloudStatus(const std::string& path) final;
    std::vector<SharedExtent> sharedExtents(int directoryFd, const char* name, int64_t bytes) final;
    std::vector<MountEntry> mounts() final;
    // These two never wait on a file system, so they are handed on unwatched.
    bool isDataless(const struct stat& info) final;
    int activeProcessorCount() final;

protected:
    // Before a call is handed on, and once it has returned or thrown.
    virtual void callStarted() {}
    virtual void callAnswered() {}

private:
    template <class Call> auto watched(Call&& call);

    ScanHost& inner_;
};

} // namespace quillmere::platform
