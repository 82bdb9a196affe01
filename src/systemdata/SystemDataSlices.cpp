/*
 * Turns a report into the slices of a ring chart and the figures shown beside it. Categories are
 * ordered largest first and the remainder is put last. Each slice holds its start and end as
 * fractions of the report's total, one slice starting where the previous one ended. RingGeometry
 * maps a fraction to a point that starts at the top and runs clockwise, and wedgePolygon builds a
 * wedge's outline from such points. The same slices also feed the reclaimable list and the text
 * summary.
 */
#include "systemdata/SystemDataSlices.hpp"

#include "base/Saturating.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmere {

std::vector<SystemDataSlice> systemDataSlices(const SystemDataReport& report) {
    std::vector<SystemDataCategory> sorted = report.categories;
    // Largest first; stable, so equal sizes keep the report's fixed category order.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const SystemDataCategory& a, const SystemDataCategory& b) { return a.sizeBytes > b.sizeBytes; });
    // A zero total is floored at 1 to avoid division by zero; with all sizes zero, every slice is
    // then the empty span [0, 0].
    const double total = static_cast<double>(std::max<int64_t>(report.totalBytes(), 1));
    std::vector<SystemDataSlice> slices;
    slices.reserve(sorted.size() + 1);
    double running = 0;
    // Each slice begins at the previous end. Example: sizes 30 and 10 of a total of 100 give [0,
    // 0.3] and [0.3, 0.4], and the remainder then starts at 0.4.
    const auto append = [&](const SystemDataCategory& category, bool isRemainder) {
        const double end = running + static_cast<double>(category.sizeBytes) / total;
        slices.push_back({category, running, end, isRemainder});
        running = end;
    };
    for (const SystemDataCategory& category : sorted)
        append(category, false);
    // The remainder is never sorted with the rest; it is always the last slice.
    append(report.remainder, true);
    return slices;
}

// Only the categories count, not the remainder, and the sum saturates instead of overflowing.
int64_t reclaimableBytes(const SystemDataReport& report) {
    int64_t sum = 0;
    for (const SystemDataCategory& category : report.categories)
        if (category.isReclaimable) sum = saturatingAdd(sum, category.sizeBytes);
    return sum;
}

// The result keeps the slice order, so reclaimable rows come largest first.
std::vector<SystemDataCategory> reclaimableCategories(const std::vector<SystemDataSlice>& slices) {
    std::vector<SystemDataCategory> categories;
    for (const SystemDataSlice& slice : slices)
        if (slice.category.isReclaimable) categories.push_back(slice.category);
    return categories;
}

int64_t totalSize(const std::vector<SystemDataCategory>& categories) {
    int64_t sum = 0;
    for (const SystemDataCategory& category : categories)
        sum = saturatingAdd(sum, category.sizeBytes);
    return sum;
}

// The count `n` includes the remainder slice.
std::string systemDataSummary(const std::vector<SystemDataSlice>& slices) {
    const size_t n = slices.size();
    const size_t r = reclaimableCategories(slices).size();
    // A row not measured (still being measured, or its disk stopped answering) is not yet
    // anything left alone.
    const auto u = static_cast<size_t>(
        std::ranges::count_if(slices, [](const SystemDataSlice& slice) { return !slice.category.measured; }));
    // Capping at n - r keeps the unsigned subtraction below from wrapping. Example: n=10, r=3, u=2
    // gives "10 items. 3 can be reclaimed safely, 5 left alone, 2 not measured."
    const size_t unmeasured = std::min(u, n - r); // never offered, so never among the reclaimable
    const size_t alone = n - r - unmeasured;
    std::string text = std::to_string(n) + " item" + (n == 1 ? "" : "s") + ". " + std::to_string(r) +
                       " can be reclaimed safely, " + std::to_string(alone) + " left alone";
    if (unmeasured > 0) text += ", " + std::to_string(unmeasured) + " not measured";
    return text + ".";
}

SystemDataRowAction rowAction(const SystemDataCategory& category, bool isRemainder) {
    // Both the flag and an action are needed to offer reclaiming; the remainder gets no action,
    // and every other row gets leave-alone.
    if (category.isReclaimable && category.reclaimAction) return SystemDataRowAction::reclaim;
    return isRemainder ? SystemDataRowAction::noAction : SystemDataRowAction::leaveAlone;
}

RingGeometry RingGeometry::fitting(double width, double height) {
    // Centred in the box; the last value scales with the smaller side, so the ring keeps its
    // proportions as the box changes shape.
    return {width / 2, height / 2, std::min(width, height) / 220};
}

RingPoint RingGeometry::point(double fraction, double radius) const {
    // A fraction of 0 lies straight above the centre and 0.25 lies to its right: y grows downward
    // on screen, so subtracting the cosine moves upward and the ring runs clockwise.
    const double angle = 2 * std::numbers::pi * fraction;
    return {centerX + radius * std::sin(angle), centerY - radius * std::cos(angle)};
}

int wedgeSegmentCount(double span) {
    // One segment for each 2 degrees of arc, and at most 180 for a full circle. Example: a span of
    // 0.1 is 36 degrees, which gives 18 segments. Fewer than 2, or NaN, gives 1.
    const double step = std::numbers::pi / 90;
    const double count = std::trunc(2 * std::numbers::pi * span / step);
    if (!(count >= 2)) return 1;
    return static_cast<int>(std::min(count, 180.0));
}

std::vector<RingPoint> wedgePolygon(const RingGeometry& ring, double startFraction, double endFraction) {
    // A reversed, empty or NaN range yields no polygon.
    if (!(startFraction < endFraction)) return {};
    // The span is clamped to one full turn.
    const double span = std::min(endFraction - startFraction, 1.0);
    const double end = startFraction + span;
    const int n = wedgeSegmentCount(span);
    std::vector<RingPoint> points;
    points.reserve(static_cast<size_t>(2 * n + 2));
    // Gives n+1 points along the outer arc, then the inner point at the end, then n inner points
    // back toward the start: 2n+2 points in total, which matches the reserve.
    for (int i = 0; i <= n; ++i)
        points.push_back(ring.point(startFraction + span * i / n, ring.outerRadius()));
    points.push_back(ring.point(end, ring.innerRadius()));
    for (int i = n - 1; i >= 0; --i)
        points.push_back(ring.point(startFraction + span * i / n, ring.innerRadius()));
    return points;
}

} // namespace quillmere
