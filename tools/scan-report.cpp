// Prints the command-line scan report for any folder (the application itself always scans "/").
#include "access/AccessAuditor.hpp"
#include "scan/ScanReport.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Printed to standard output for -h or --help, with exit status 0.
constexpr const char* kUsage =
    "Usage: scan-report FOLDER\n"
    "Scans FOLDER as Quillmere does and prints its progress, then its total, its cloud-only files,\n"
    "the size of each entry directly in it and what could not be read.\n"
    "  -h, --help  print this help and exit\n";

// Prints the sentence to standard error and hands back the status, so each failure is one return;
// 2 means the arguments were wrong, 1 the folder could not be read or scanned.
int refuse(const std::string& sentence, int status) {
    std::cerr << "scan-report: " << sentence << '\n';
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> folder;
    bool optionsEnded = false;
    // After "--" every argument counts as the folder, so one named "-x" can be given; a lone "-"
    // is taken as a folder anyway.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            return refuse(
                "The option " + argument + " is not known; run scan-report --help to see the usage.", 2);
        } else if (folder) {
            return refuse("Give one folder to scan, not more; run scan-report --help to see the usage.", 2);
        } else {
            folder = argument;
        }
    }
    if (!folder) return refuse("Give the folder to scan, as in: scan-report /home", 2);
    // The scan itself says nothing of a root it cannot read: it ends without a result.
    const int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    // errno is copied at once, before the string building below can change it.
    if (fd < 0) {
        const int error = errno;
        return refuse("The folder " + *folder + " cannot be read: " + std::strerror(error) + ".", 1);
    }
    ::close(fd);
    if (!quillmere::runScanDebugReport(*folder, std::cout, quillmere::AccessAuditor::hasFullDiskAccess()))
        return refuse("The folder " + *folder + " could not be scanned.", 1);
    return 0;
}
