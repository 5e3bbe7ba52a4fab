/*
 * Measures how far each shape's paint can reach and keeps those boxes in paint order beside a hash
 * of the shape's id. A caller appends shapes, asks where a new key list departs from the stored
 * one, then hands that difference back with the shapes for the changed run. The difference holds
 * only counts from both ends, so it fits the index just as long as the entries have not changed
 * since.
 */
#include "render/layer_index.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace korvel {

void Box::add(const Box& o) {
    if (o.empty()) return;
    // A default box sits at the origin, so taking minimums against it would stretch the union to
    // 0,0.
    if (empty()) {
        *this = o;
        return;
    }
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
}

Box paintBounds(const Shape& shape) {
    const std::span<const Point> points = shape.path.segments.points();
    if (points.empty()) return {};
    double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    bool finite = true;
    for (const Point& p : points) {
        // Tracked separately because std::min and std::max keep the old value when p holds a NaN,
        // which would otherwise vanish from the bounds.
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const ShapeStyle& style = shape.style;
    double reach = 0;
    if (style.mode == ShapeMode::Stroke) {
        const double w = style.lineWidth;
        if (!std::isfinite(w)) finite = false;
        if (w > 0) {
            const double join = style.join == LineJoin::Miter ? 5.0 : 0.5;
            const double cap = style.cap == LineCap::Square ? std::sqrt(0.5) : 0.5;
            // The larger reach wins, as a miter of width 4 gives 20, and 21 with the margin below.
            reach = w * std::max(join, cap);
        }
    }
    if (!finite) return {-BOX_EVERYWHERE, -BOX_EVERYWHERE, BOX_EVERYWHERE, BOX_EVERYWHERE};
    reach += 1;
    return {x0 - reach, y0 - reach, x1 + reach, y1 + reach};
}

std::uint64_t idKey(const std::string& id) {
    return std::hash<std::string>{}(id);
}

void LayerIndex::append(std::span<const Shape> shapes) {
    entries_.reserve(entries_.size() + shapes.size());
    for (const Shape& s : shapes) entries_.push_back({idKey(s.id), paintBounds(s), s.path.segments.size()});
}

LayerIndex::Difference LayerIndex::differenceTo(std::span<const std::uint64_t> keys) const {
    const std::size_t most = std::min(keys.size(), entries_.size());
    Difference d;
    while (d.prefix < most && entries_[d.prefix].key == keys[d.prefix]) ++d.prefix;
    // Counting the prefix against the limit keeps repeated keys from matching twice: stored 7,7
    // against 7 gives prefix 1, suffix 0.
    while (d.prefix + d.suffix < most &&
           entries_[entries_.size() - 1 - d.suffix].key == keys[keys.size() - 1 - d.suffix])
        ++d.suffix;
    return d;
}

void LayerIndex::replaceRun(const Difference& d, std::span<const Shape> added) {
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(d.prefix);
    const auto last = entries_.end() - static_cast<std::ptrdiff_t>(d.suffix);
    std::vector<Entry> fresh;
    fresh.reserve(added.size());
    for (const Shape& s : added) fresh.push_back({idKey(s.id), paintBounds(s), s.path.segments.size()});
    // Overwrites what both runs share, then erases or inserts the remainder: three entries
    // replaced by one means one copied, two erased.
    const std::ptrdiff_t common = std::min(last - first, static_cast<std::ptrdiff_t>(fresh.size()));
    std::copy(fresh.begin(), fresh.begin() + common, first);
    if (static_cast<std::size_t>(last - first) > fresh.size()) {
        entries_.erase(first + common, last);
    } else {
        entries_.insert(first + common, fresh.begin() + common, fresh.end());
    }
}

}  // namespace korvel
