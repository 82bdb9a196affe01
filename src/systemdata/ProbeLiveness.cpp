#include "systemdata/ProbeLiveness.hpp"

#include "systemdata/SystemDataProbe.hpp"

namespace quillmere {

platform::Fd AnsweringScanHost::openDirectoryAt(int directoryFd, const char* name) {
    return counted(inner_.openDirectoryAt(directoryFd, name));
}
platform::Fd AnsweringScanHost::openRoot(const std::string& path) {
    return counted(inner_.openRoot(path));
}
int AnsweringScanHost::statAt(int directoryFd, const char* name, struct stat* info) {
    return counted(inner_.statAt(directoryFd, name, info));
}
int AnsweringScanHost::statDescriptor(int fd, struct stat* info) {
    return counted(inner_.statDescriptor(fd, info));
}
long AnsweringScanHost::readEntries(int directoryFd, void* buffer, size_t size) {
    return counted(inner_.readEntries(directoryFd, buffer, size));
}
bool AnsweringScanHost::isDataless(const struct stat& info) {
    return counted(inner_.isDataless(info));
}
std::optional<platform::CloudItemStatus> AnsweringScanHost::cloudStatus(const std::string& path) {
    return counted(inner_.cloudStatus(path));
}
std::vector<platform::SharedExtent> AnsweringScanHost::sharedExtents(int directoryFd, const char* name,
                                                                     int64_t bytes) {
    return counted(inner_.sharedExtents(directoryFd, name, bytes));
}
int AnsweringScanHost::activeProcessorCount() {
    return counted(inner_.activeProcessorCount());
}
std::vector<platform::MountEntry> AnsweringScanHost::mounts() {
    return counted(inner_.mounts());
}

SystemDataProbeServices answeringServices(const SystemDataProbeServices& services,
                                          const ProbeAnswers& answers) {
    SystemDataProbeServices counting = services;
    const auto count = [answers] { answers->fetch_add(1, std::memory_order_relaxed); };
    if (services.runCommand)
        counting.runCommand = [run = services.runCommand, count](const std::string& path,
                                                                 const std::vector<std::string>& arguments,
                                                                 double timeoutSeconds) {
            CommandResult result = run(path, arguments, timeoutSeconds);
            count();
            return result;
        };
    if (services.statVfs)
        counting.statVfs = [statVfs = services.statVfs, count](const char* path, struct statvfs* info) {
            const int result = statVfs(path, info);
            count();
            return result;
        };
    if (services.readBackupInfo)
        counting.readBackupInfo = [read = services.readBackupInfo, count](const std::string& path) {
            auto info = read(path);
            count();
            return info;
        };
    return counting;
}

} // namespace quillmere
