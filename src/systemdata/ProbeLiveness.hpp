#pragma once

#include "platform/ScanHost.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quillmere {

struct SystemDataProbeServices;

// How a category probe shows that it is still getting answers from the disk and its tools: a
// count raised as each call returns. A probe whose count stands still for as long as a file
// system is given to answer is taken for one waiting on a file system that stopped answering.
using ProbeAnswers = std::shared_ptr<std::atomic<uint64_t>>;

// The probe's host, counting each answer of `inner` in `answers`.
class AnsweringScanHost final : public platform::ScanHost {
public:
    AnsweringScanHost(platform::ScanHost& inner, ProbeAnswers answers)
        : inner_(inner), answers_(std::move(answers)) {}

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
    template <class T> T counted(T value) {
        answers_->fetch_add(1, std::memory_order_relaxed);
        return value;
    }
    platform::ScanHost& inner_;
    ProbeAnswers answers_;
};

// `services` whose tools, capacity reads and property-list reads count their answers too; its
// host is left to the caller.
SystemDataProbeServices answeringServices(const SystemDataProbeServices& services,
                                          const ProbeAnswers& answers);

} // namespace quillmere
