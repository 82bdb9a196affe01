#include "access/helper/WatchedHost.hpp"

#include "access/HelperWire.hpp"

namespace quillmere {

void WatchedHost::enter() {
    // A walk busy with its own work for a while has not been kept waiting meanwhile. The time
    // is set before the call counts, so that it is never judged by an older one.
    if (waiting_.load() == 0) answeredAt_.store(monotonicMs());
    waiting_.fetch_add(1);
}

void WatchedHost::leave() {
    answeredAt_.store(monotonicMs());
    waiting_.fetch_sub(1);
}

bool WatchedHost::isStuck(std::chrono::milliseconds after) const {
    return waiting_.load() > 0 && monotonicMs() - answeredAt_.load() >= after.count();
}

platform::Fd WatchedHost::openDirectoryAt(int directoryFd, const char* name) {
    const Call call(*this);
    return inner_.openDirectoryAt(directoryFd, name);
}

platform::Fd WatchedHost::openRoot(const std::string& path) {
    const Call call(*this);
    return inner_.openRoot(path);
}

int WatchedHost::statAt(int directoryFd, const char* name, struct stat* info) {
    const Call call(*this);
    return inner_.statAt(directoryFd, name, info);
}

int WatchedHost::statDescriptor(int fd, struct stat* info) {
    const Call call(*this);
    return inner_.statDescriptor(fd, info);
}

long WatchedHost::readEntries(int directoryFd, void* buffer, size_t size) {
    const Call call(*this);
    return inner_.readEntries(directoryFd, buffer, size);
}

bool WatchedHost::isDataless(const struct stat& info) {
    return inner_.isDataless(info);
}

std::optional<platform::CloudItemStatus> WatchedHost::cloudStatus(const std::string& path) {
    const Call call(*this);
    return inner_.cloudStatus(path);
}

std::vector<platform::SharedExtent> WatchedHost::sharedExtents(int directoryFd, const char* name,
                                                               int64_t bytes) {
    const Call call(*this);
    return inner_.sharedExtents(directoryFd, name, bytes);
}

int WatchedHost::activeProcessorCount() {
    return inner_.activeProcessorCount();
}

std::vector<platform::MountEntry> WatchedHost::mounts() {
    const Call call(*this);
    return inner_.mounts();
}

} // namespace quillmere
