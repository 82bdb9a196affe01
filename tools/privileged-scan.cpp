// privileged-scan [--nodes] ROOT [SOCKET [HELPER_UID]]: scans ROOT as the user running it,
// merges what the privileged helper at SOCKET walks of the denied folders, and prints the
// totals. Without SOCKET it prints the scan's own totals (run it as root to compare). With
// --nodes it then prints every node of the final tree, one a line, in path order.
#include "access/PrivilegedScanClient.hpp"
#include "access/PrivilegedWalkMerge.hpp"
#include "scan/DiskScanner.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace quillmere;

namespace {

void printNodes(const FileNode& root) {
    std::map<std::string, NodeFields> nodes;
    std::vector<const FileNode*> pending{&root};
    while (!pending.empty()) {
        const FileNode* node = pending.back();
        pending.pop_back();
        nodes[node->path()] = node->fields();
        for (const FileNode& child : node->children())
            pending.push_back(&child);
    }
    for (const auto& [path, node] : nodes)
        std::printf(
            "node %s: size %lld, shared %d, shared bytes %lld, folders %lld, files %lld, aggregate %d\n",
            path.c_str(), static_cast<long long>(node.allocatedSize), node.isSharedElsewhere ? 1 : 0,
            static_cast<long long>(node.sharedBytesTotal), static_cast<long long>(node.folderCount),
            static_cast<long long>(node.fileCount), node.isAggregate ? 1 : 0);
}

} // namespace

int main(int argc, char** argv) {
    const bool printsNodes = argc >= 2 && std::string(argv[1]) == "--nodes";
    if (printsNodes) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "Usage: privileged-scan [--nodes] ROOT [SOCKET [HELPER_UID]]\n");
        return 2;
    }
    const std::string root = argv[1];
    const char* home = std::getenv("HOME");
    const std::string homeDirectory = home != nullptr ? home : "/nonexistent";
    auto result = DiskScanner().scanToEnd(root, true, homeDirectory);
    if (!result) {
        std::fprintf(stderr, "The folder %s cannot be scanned.\n", root.c_str());
        return 1;
    }
    const auto printTotals = [&](const char* label) {
        std::printf("%s: size %lld, folders %lld, files %lld, denied %zu\n", label,
                    static_cast<long long>(result->root.allocatedSize()),
                    static_cast<long long>(result->root.folderCount()),
                    static_cast<long long>(result->root.fileCount()), result->deniedPaths.size());
    };
    printTotals("scanned");
    if (argc >= 3) {
        // The helper is reached directly here: there is no service manager to ask.
        FakeHelperServiceManager service;
        service.setRawStatus(PrivilegedScanStatus::kEnabled);
        const uid_t helperUser = argc == 4 ? static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10)) : 0;
        PrivilegedScanClient client(service, SyslogPrivilegedScanLog::shared(),
                                    {.socketPath = argv[2], .expectedUser = helperUser});
        result = augmentScanResult(std::move(*result), client, homeDirectory);
        printTotals("merged");
    }
    if (printsNodes) printNodes(result->root);
    return 0;
}
