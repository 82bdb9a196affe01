/*
 * Hands each ScanHost call that may wait on a file system to the wrapped host through watched,
 * which calls callStarted first and callAnswered once the call has returned or thrown. isDataless
 * and activeProcessorCount go straight through without the hooks. A subclass overrides the two
 * hooks to learn when a call is in flight. Neither hook changes the arguments or the answer.
 */
#include "platform/ForwardingScanHost.hpp"

namespace quillmere::platform {

// The guard is built only after callStarted has returned, so each callAnswered is paired with a
// start. Its destructor runs after call() has produced the return value, so it still runs when the
// call throws.
template <class Call> auto ForwardingScanHost::watched(Call&& call) {
    struct Answered {
        ForwardingScanHost& host;
        ~Answered() { host.callAnswered(); }
    };
    callStarted();
    const Answered answered{*this};
    return call();
}

Fd ForwardingScanHost::openDirectoryAt(int directoryFd, const char* name) {
    return watched([&] { return inner_.openDirectoryAt(directoryFd, name); });
}

Fd ForwardingScanHost::openRoot(const std::string& path) {
    return watched([&] { return inner_.openRoot(path); });
}

int ForwardingScanHost::statAt(int directoryFd, const char* name, struct stat* info) {
    return watched([&] { return inner_.statAt(directoryFd, name, info); });
}

int ForwardingScanHost::statDescriptor(int fd, struct stat* info) {
    return watched([&] { return inner_.statDescriptor(fd, info); });
}

long ForwardingScanHost::readEntries(int directoryFd, void* buffer, size_t size) {
    return watched([&] { return inner_.readEntries(directoryFd, buffer, size); });
}

std::optional<CloudItemStatus> ForwardingScanHost::cloudStatus(const std::string& path) {
    return watched([&] { return inner_.cloudStatus(path); });
}

std::vector<SharedExtent> ForwardingScanHost::sharedExtents(int directoryFd, const char* name,
                                                            int64_t bytes) {
    return watched([&] { return inner_.sharedExtents(directoryFd, name, bytes); });
}

std::vector<MountEntry> ForwardingScanHost::mounts() {
    return watched([&] { return inner_.mounts(); });
}

bool ForwardingScanHost::isDataless(const struct stat& info) {
    return inner_.isDataless(info);
}

int ForwardingScanHost::activeProcessorCount() {
    return inner_.activeProcessorCount();
}

} // namespace quillmere::platform
