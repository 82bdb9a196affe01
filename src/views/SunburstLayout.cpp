/*
 * Builds the sunburst's flat list of arcs for the folder on screen. makeSunburstLayout starts
 * appendSegments at ring 0 over the whole turn [0, 1), and appendSegments recurses into each
 * directory child's own arc, down to ring 2. Within a ring, children split their parent's span in
 * proportion to size, largest first, and children too narrow to be seen are pooled into one
 * trailing overflow arc. makeSegment takes the colour from the arc's middle and its ring, and asks
 * makeLabel for a fitted label. The host inputs decide whether the gauge measures against the
 * volume or against the folder itself.
 */
#include "views/SunburstLayout.hpp"

#include "base/Format.hpp"
#include "base/Saturating.hpp"

#include <algorithm>

namespace quillmere::views {
namespace {

// An arc narrower than this fraction of a turn (0.72°) is pooled with its small siblings.
constexpr double kMinimumOwnArc = 0.002;

struct SizedChild {
    const FileNode* node;
    int64_t size;
};

// Only a child with a positive size gets an arc. A directory keeps its arc even when it is
// excluded from totals, but an excluded file gets none.
bool getsArc(const FileNode& child) {
    return child.allocatedSize() > 0 && (child.isDirectory() || !child.isExcludedFromTotals());
}

SunburstSegment makeSegment(std::string id, std::string name, int64_t size, int ring, double start,
                            double end, bool isOverflow, double usedFraction, const TextMeasurer& measure) {
    SunburstSegment segment;
    segment.id = std::move(id);
    segment.name = std::move(name);
    segment.allocatedSize = size;
    segment.ring = ring;
    segment.startFraction = start;
    segment.endFraction = end;
    segment.isOverflow = isOverflow;
    segment.hue = SunburstLayout::hue((start + end) / 2, usedFraction);
    segment.saturation = kRings[ring].saturation;
    segment.brightness = kRings[ring].brightness;
    segment.label = SunburstLayout::makeLabel(segment.name, size, ring, start, end, measure);
    return segment;
}

} // namespace

// Maps f = middle / usedFraction linearly from 46 at f = 0 down to −8 at f = 1. For example, a
// middle of 0.25 over a usedFraction of 1 gives 46 − 13.5 = 32.5. A non-positive f or usedFraction
// gives 46, and any f above 1 clamps to −8.
double SunburstLayout::hue(double middle, double usedFraction) {
    if (usedFraction <= 0) return 46;
    const double f = middle / usedFraction;
    if (f <= 0) return 46;
    return 46 - 54 * std::min(f, 1.0);
}

void SunburstLayout::appendSegments(std::span<const FileNode> children, int ring, const std::string& parentID,
                                    const std::vector<FileNode>& ancestors,
                                    std::vector<SunburstSegment>& into, double start, double end,
                                    double usedFraction, const TextMeasurer& measure) {
    // Rings past 2 and empty or reversed spans add nothing; the negated comparison also rejects a
    // NaN bound.
    if (ring > 2 || ring < 0 || !(start < end)) return;
    // Added as doubles: a saved scan may claim sizes whose sum no 64-bit integer holds, and
    // only the shares matter here.
    double totalBytes = 0;
    std::size_t keptCount = 0;
    for (const FileNode& child : children) {
        if (!getsArc(child)) continue;
        totalBytes += static_cast<double>(child.allocatedSize());
        ++keptCount;
    }
    // With at least one kept child of positive size, totalBytes is positive, so the division in
    // isOwn below is never by zero.
    if (keptCount == 0) return;

    // Only children that get an arc of their own are sorted: they are the prefix of the
    // size-sorted list, and a folder of 100,000 small items needs no sort at all.
    const double span = end - start;
    // For example, a parent spanning 0.1 of a turn and a child holding 1% of its bytes give an arc
    // of 0.001, below 0.002, so that child is pooled.
    const auto isOwn = [&](int64_t size) {
        return span * (static_cast<double>(size) / totalBytes) >= kMinimumOwnArc;
    };
    std::vector<SizedChild> own;
    int64_t pooledBytes = 0;
    const FileNode* lastPooled = nullptr;
    for (const FileNode& child : children) {
        if (!getsArc(child)) continue;
        if (isOwn(child.allocatedSize())) {
            own.push_back({&child, child.allocatedSize()});
        } else {
            // Pooled bytes saturate at the int64 limit instead of wrapping.
            pooledBytes = saturatingAdd(pooledBytes, child.allocatedSize());
            lastPooled = &child;
        }
    }
    // A stable sort keeps equal-sized children in input order, so each index used in the ids below
    // is the same on every build.
    std::stable_sort(own.begin(), own.end(),
                     [](const SizedChild& a, const SizedChild& b) { return a.size > b.size; });
    const std::size_t ownCount = own.size();
    const std::size_t pooledCount = keptCount - ownCount;
    const bool hasPooled = pooledCount > 0;

    double cursor = start;
    for (std::size_t i = 0; i < ownCount; ++i) {
        const FileNode& child = *own[i].node;
        // When nothing is pooled, the last own arc ends exactly at `end`, so rounding in the
        // running sum leaves no gap. Otherwise the overflow arc runs from the cursor to `end` and
        // takes up the remainder.
        const bool isLast = i + 1 == ownCount && !hasPooled;
        const double arcEnd = isLast ? end : cursor + span * static_cast<double>(own[i].size) / totalBytes;
        SunburstSegment segment =
            makeSegment(parentID + "/" + std::to_string(i), std::string(child.name()), child.allocatedSize(),
                        ring, cursor, arcEnd, false, usedFraction, measure);
        if (!child.isAggregate()) {
            segment.node = child;
            segment.ancestors = ancestors;
        }
        // The id is copied before the segment is moved out, because the recursion needs it as the
        // parent id of the deeper arcs.
        const std::string id = segment.id;
        into.push_back(std::move(segment));
        // Deeper arcs are laid over exactly [cursor, arcEnd), so they sit beneath their parent's
        // arc.
        if (child.isDirectory() && ring + 1 <= 2) {
            std::vector<FileNode> deeper = ancestors;
            deeper.push_back(child);
            appendSegments(child.children(), ring + 1, id, deeper, into, cursor, arcEnd, usedFraction,
                           measure);
        }
        cursor = arcEnd;
    }
    if (!hasPooled) return;
    // A single pooled child keeps its own name; several are named by count, so 37 pooled children
    // read "37 more".
    std::string name =
        pooledCount == 1 ? std::string(lastPooled->name()) : std::to_string(pooledCount) + " more";
    into.push_back(makeSegment(parentID + "/overflow", std::move(name), pooledBytes, ring, cursor, end, true,
                               usedFraction, measure));
}

// Directories always count their allocated size; an excluded file counts 0.
int64_t sunburstUsedBytes(const FileNode& folder) {
    if (folder.isDirectory()) return folder.allocatedSize();
    return folder.isExcludedFromTotals() ? 0 : folder.allocatedSize();
}

SunburstLayout makeSunburstLayout(const FileNode& folder, const SunburstHostInputs& host,
                                  const TextMeasurer& measure) {
    SunburstLayout layout;
    // A usedFraction of 1 spreads the hue ramp over the whole turn.
    SunburstLayout::appendSegments(folder.children(), 0, "root", {}, layout.segments, 0, 1, 1, measure);
    layout.volumeName = host.volumeName;
    layout.usedBytes = sunburstUsedBytes(folder);
    // A chain shorter than 2 means the folder on screen is the top of the current visit, so the
    // gauge measures against the volume's capacity. Deeper, it measures against the folder's own
    // size, and volumeUsedBytes stays 0.
    layout.totalCapacityBytes = host.chainLength < 2 ? host.volumeCapacityBytes : folder.allocatedSize();
    layout.isScanningNow = host.isScanning;
    if (host.chainLength < 2) layout.volumeUsedBytes = host.volumeUsedBytes;
    return layout;
}

} // namespace quillmere::views
