/*
 * Runs a helper program as a ChildProcess with its standard output on a pipe that this side reads
 * and, optionally, a socket passed as descriptor 3, then waits for the helper to print READY.
 * TemporaryFolder makes a fresh folder under the system temporary folder and removes it with its
 * contents on destruction.
 */
#include "support/HelperProcess.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace quillmere::testing {

HelperProcess::HelperProcess(std::vector<std::string> argv, int passedSocket) {
    int ends[2];
    // O_CLOEXEC keeps both ends out of other children; the ends listed in the request still reach
    // this child at their new numbers.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    SpawnRequest request{.argv = argv};
    request.descriptors.push_back({ends[1], 1});
    if (passedSocket >= 0) request.descriptors.push_back({passedSocket, 3});
    child_.emplace(request);
    ::close(ends[1]);
    output_ = ends[0];
    if (!child_->running()) {
        child_.reset();
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

HelperProcess::~HelperProcess() {
    stop();
    if (output_ >= 0) ::close(output_);
}

// Reads one byte at a time so nothing after the READY line is consumed. A read of zero bytes,
// meaning the helper closed its output, returns false at once; each poll waits at most 50 ms
// before the deadline is checked again.
bool HelperProcess::awaitReady(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{output_, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) continue;
        char c;
        if (::read(output_, &c, 1) != 1) return false;
        seen += c;
        if (seen.find("READY\n") != std::string::npos) return true;
    }
    return false;
}

std::optional<int> HelperProcess::awaitExit(std::chrono::milliseconds limit) {
    if (!child_) return -1;
    return child_->awaitExit(limit);
}

int HelperProcess::stop() {
    return child_ ? child_->stop() : -1;
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-helper-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // Errors are ignored, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The path is fixed when the tests are built.
std::string helperProgram() {
    return QUILLMERE_HELPER_PROGRAM;
}
std::string misbehavingProgram() {
    return QUILLMERE_MISBEHAVING_HELPER;
}

} // namespace quillmere::testing
