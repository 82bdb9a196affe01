/*
 * Lays out a folder's children as a squarified treemap. layout drops children of zero size, sorts
 * the rest largest first and gives each the middle of its cumulative share for colour. squarify
 * then greedily grows rows along the shorter side of the remaining rectangle while the worst
 * aspect ratio does not get worse, and placeRow cuts each finished row off that rectangle. A
 * cancel flag is checked between rows. TreemapTileCache keeps the last tiles with the root and
 * size they were made for, lays out again only when holds(root, size) fails, and can adopt tiles
 * built elsewhere.
 */
#include "views/TreemapLayout.hpp"

#include <algorithm>
#include <limits>

namespace quillmere::views::treemap {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct SizedChild {
    const FileNode* node;
    int64_t size;
    double midFraction;
};

// A row being grown, with the sums the aspect ratio needs kept as children join, so each
// trial costs constant time instead of a pass over the row.
struct RowStats {
    double sum = 0;
    double smallest = kInfinity;
    double largest = 0;

    RowStats adding(double area) const {
        return {sum + area, std::min(smallest, area), std::max(largest, area)};
    }
    // Computes max(w²·largest/s², s²/(w²·smallest)). For example, a side of 2 with areas 1 and 1
    // gives max(1, 1) = 1, two squares. A degenerate side, sum or area gives infinity.
    double worst(double side) const {
        if (side <= 0 || sum <= 0 || smallest <= 0) return kInfinity;
        const double w2 = side * side;
        const double s2 = sum * sum;
        return std::max(w2 * largest / s2, s2 / (w2 * smallest));
    }
};

void placeRow(std::span<const SizedChild> row, std::span<const double> areas, RectD& remaining,
              std::vector<TreemapTile>& tiles, double thickness) {
    // A rectangle taller than wide has width as its shorter side, so the row runs across its top
    // and its thickness comes off the height; otherwise it is a column on the left that comes off
    // the width.
    const bool alongTop = remaining.height > remaining.width;
    double offset = alongTop ? remaining.x : remaining.y;
    for (size_t i = 0; i < row.size(); ++i) {
        // Each extent is area / thickness, and thickness is row.sum / side, so the extents of a
        // row add up to the full side.
        const double extent = thickness > 0 ? areas[i] / thickness : 0;
        RectD rect = alongTop ? RectD{offset, remaining.y, extent, thickness}
                              : RectD{remaining.x, offset, thickness, extent};
        offset += extent;
        const FileNode& node = *row[i].node;
        TreemapTile tile;
        tile.item = node;
        if (!node.isAggregate()) tile.node = node;
        tile.name = std::string(node.name());
        tile.allocatedSize = row[i].size;
        tile.rect = rect;
        // Colours run from 44 for the start of the byte order down to −32 at its end.
        tile.hue = 44 - 76 * row[i].midFraction;
        tiles.push_back(std::move(tile));
    }
    if (alongTop) {
        remaining.y += thickness;
        remaining.height -= thickness;
    } else {
        remaining.x += thickness;
        remaining.width -= thickness;
    }
}

void squarify(std::span<const SizedChild> children, double total, std::vector<TreemapTile>& tiles, RectD rect,
              const std::atomic<bool>* cancelled) {
    // One scale for the whole rectangle, so the tiles' areas add up to it.
    const double scale = rect.width * rect.height / total;
    std::vector<double> areas;
    areas.reserve(children.size());
    for (const SizedChild& child : children)
        areas.push_back(scale * static_cast<double>(child.size));

    size_t next = 0;
    while (next < children.size() && !isCancelled(cancelled)) {
        const double side = std::min(rect.width, rect.height);
        // A side at or below 0 means the rectangle is used up, so no more rows can be placed.
        if (side <= 0) break;
        size_t end = next + 1;
        RowStats row = RowStats{}.adding(areas[next]);
        double worst = row.worst(side);
        while (end < children.size()) {
            const RowStats candidate = row.adding(areas[end]);
            const double candidateWorst = candidate.worst(side);
            if (!(candidateWorst <= worst)) break; // a tie joins the row
            row = candidate;
            worst = candidateWorst;
            ++end;
        }
        const double thickness = row.sum / side;
        placeRow(children.subspan(next, end - next), std::span(areas).subspan(next, end - next), rect, tiles,
                 thickness);
        next = end;
    }
}

} // namespace

double worstAspectRatio(std::span<const double> areas, double side) {
    if (areas.empty()) return kInfinity;
    RowStats row;
    for (double area : areas)
        row = row.adding(area);
    return row.worst(side);
}

std::vector<TreemapTile> layout(std::span<const FileNode> children, RectD bounds,
                                const std::atomic<bool>* cancelled) {
    if (isCancelled(cancelled)) return {};
    std::vector<SizedChild> sized;
    for (const FileNode& child : children)
        if (child.allocatedSize() > 0) sized.push_back({&child, child.allocatedSize(), 0});
    if (sized.empty() || bounds.width <= 1 || bounds.height <= 1) return {};
    std::stable_sort(sized.begin(), sized.end(),
                     [](const SizedChild& a, const SizedChild& b) { return a.size > b.size; });
    if (isCancelled(cancelled)) return {};
    // Added as doubles: a saved scan may claim sizes whose sum no 64-bit integer holds, and
    // only the shares matter here.
    double total = 0;
    for (const SizedChild& child : sized)
        total += static_cast<double>(child.size);
    double cumulative = 0;
    for (SizedChild& child : sized) {
        // For example, sizes 60, 30 and 10 give middles at 0.3, 0.75 and 0.95.
        child.midFraction = (cumulative + static_cast<double>(child.size) / 2) / total;
        cumulative += static_cast<double>(child.size);
    }
    std::vector<TreemapTile> tiles;
    tiles.reserve(sized.size());
    squarify(sized, total, tiles, bounds, cancelled);
    return tiles;
}

// Returns the first tile in layout order whose rectangle contains the point, or nullptr when none
// does.
const TreemapTile* tileAt(std::span<const TreemapTile> tiles, PointD point) {
    for (const TreemapTile& tile : tiles)
        if (tile.rect.contains(point)) return &tile;
    return nullptr;
}

} // namespace quillmere::views::treemap

namespace quillmere::views {

// The reference points into the vector held by tiles_, so it stays valid only until a later call
// replaces that vector.
const std::vector<TreemapTile>& TreemapTileCache::tiles(const FileNode& root, SizeD size) {
    return *sharedTiles(root, size);
}

// Adopted tiles count as a layout, the same as ones built here.
void TreemapTileCache::adopt(const FileNode& root, SizeD size,
                             std::shared_ptr<const std::vector<TreemapTile>> tiles) {
    tiles_ = std::move(tiles);
    root_ = root;
    size_ = size;
    ++layoutCount_;
}

std::shared_ptr<const std::vector<TreemapTile>> TreemapTileCache::sharedTiles(const FileNode& root,
                                                                              SizeD size) {
    if (!holds(root, size)) {
        tiles_ = std::make_shared<const std::vector<TreemapTile>>(
            treemap::layout(root.children(), RectD{0, 0, size.width, size.height}));
        root_ = root;
        size_ = size;
        ++layoutCount_;
    }
    return tiles_;
}

} // namespace quillmere::views
