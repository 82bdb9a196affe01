#pragma once

// What df says of the disk holding a path, from one look of its own, bounded in time: the
// figures the window's fullness is checked against.
#include "support/ChildProcess.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace quillmere::testing {

struct DfFigures {
    int64_t used = 0;
    int64_t available = 0;
    int percent = 0;
    bool operator==(const DfFigures&) const = default;
};

inline std::optional<DfFigures> dfOf(const std::string& path) {
    const CommandResult run =
        runCommand({"df", "-B1", "--output=used,avail,pcent", path}, {.limit = std::chrono::seconds(20)});
    if (!run.succeeded()) return std::nullopt;
    std::istringstream lines(run.output);
    std::string header;
    std::getline(lines, header);
    DfFigures figures;
    std::string percent;
    if (!(lines >> figures.used >> figures.available >> percent) || percent.empty() || percent.back() != '%')
        return std::nullopt;
    percent.pop_back();
    figures.percent = std::stoi(percent);
    return figures;
}

} // namespace quillmere::testing
