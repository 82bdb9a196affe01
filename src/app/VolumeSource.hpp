#pragma once

#include "scan/ScannableVolume.hpp"
#include "scan/VolumeLister.hpp"

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmere {

// Where the window's volume list comes from: a listing that hands on the volumes described so
// far while it waits for the rest (VolumeLister), or one that gives them all at once (tests,
// tools). Called off the main thread; `update` may be called from any thread, never after the
// listing has returned.
class VolumeSource {
public:
    using Streaming = std::function<std::vector<ScannableVolume>(const VolumeListUpdate& update)>;

    VolumeSource() = default;
    template <class List>
    requires std::is_invocable_r_v<std::vector<ScannableVolume>, List&, const VolumeListUpdate&>
    VolumeSource(List list) : list_(std::move(list)) {}
    template <class List>
    requires(std::is_invocable_r_v<std::vector<ScannableVolume>, List&> &&
             !std::is_invocable_v<List&, const VolumeListUpdate&>) VolumeSource(List list)
        : list_([list = std::move(list)](const VolumeListUpdate&) mutable { return list(); }) {}

    std::vector<ScannableVolume> operator()(const VolumeListUpdate& update = {}) const {
        return list_ ? list_(update) : std::vector<ScannableVolume>{};
    }
    explicit operator bool() const { return static_cast<bool>(list_); }

private:
    Streaming list_;
};

} // namespace quillmere
