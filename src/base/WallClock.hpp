#pragma once

#include <chrono>

namespace quillmere {

// The wall clock as seconds since 1970, the unit of every time a scan or a disk records.
inline double wallClockSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace quillmere
