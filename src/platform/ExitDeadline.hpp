#pragma once

#include <chrono>

namespace quillmere::platform {

// Ends the process with `status` once `limit` has passed, should it still be running then.
// For the way out of the application: work that is stuck in the kernel (a call into a file
// system that stopped answering, an open of a FIFO nobody writes) can be neither interrupted
// nor joined, so a teardown that would wait for it is cut short instead. Whatever must reach
// the disk is written before this is armed; the process's files are closed by the kernel.
void endProcessAfter(std::chrono::milliseconds limit, int status);

} // namespace quillmere::platform
