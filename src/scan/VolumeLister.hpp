#pragma once

#include "platform/Bounded.hpp"
#include "platform/Mounts.hpp"
#include "scan/ScannableVolume.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace quillmere {

// Hands on the volumes described so far while a listing is still waiting for others.
using VolumeListUpdate = std::function<void(const std::vector<ScannableVolume>&)>;

// Lists the scannable volumes again and again for as long as a window is open, asking every
// mount on a thread of its own, so that a mount whose file system stopped answering holds back
// neither the others nor the window:
// - each volume is handed on as soon as its own description arrives, not when the slowest has;
// - a mount whose earlier question has not come back is not asked again until it does, so a
//   stuck mount holds one thread however often the volumes are listed; once it has gone
//   unanswered past the time a file system is given, later listings no longer wait for it.
// Copies share what is still being asked. Safe to use from several threads.
class VolumeLister {
public:
    // `host` is asked without a limit of its own: the limit is the lister's, per listing.
    explicit VolumeLister(platform::MountHost host = systemHost(),
                          std::chrono::milliseconds limit = platform::kFileSystemAnswerLimit);

    // The scannable volumes, as ScannableVolume::mountedVolumes lists them, of the mounts that
    // answered within the limit. `update` is given each fuller list while the listing waits
    // (on the answering mount's thread; never after this returns). Blocks up to the limit.
    std::vector<ScannableVolume> list(const VolumeListUpdate& update = {}) const;

    // Mounts asked and not answered yet: at most one question each.
    size_t questionsInFlight() const;

    // The system's mount host, asking each file system in its own time.
    static platform::MountHost systemHost();

private:
    struct State;
    platform::MountHost host_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<State> state_;
};

} // namespace quillmere
