#pragma once

#include <chrono>

namespace quillmere {

// How long the helper gives one walk before it declines it: the one figure the guide and
// the README state.
inline constexpr std::chrono::milliseconds kHelperWalkLimit{90'000};

// How long the application waits for a walk's answer: the helper's limit, the second it
// gives a walk to stop, and time for the reply to arrive. Only a helper that hangs makes it
// wait this long.
inline constexpr std::chrono::milliseconds kHelperAnswerWait = kHelperWalkLimit + std::chrono::seconds(30);

} // namespace quillmere
