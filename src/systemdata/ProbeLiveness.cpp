#include "systemdata/ProbeLiveness.hpp"

#include "systemdata/SystemDataProbe.hpp"

namespace quillmere {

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
