#include "core/stroke_outliner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/geometry.h"

namespace korvel {

namespace {

bool sameBits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
bool sameBits(const Point& a, const Point& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y);
}

// The first position in [0, n) where a and b differ in their bits, or n.
template <class T>
std::size_t firstDifference(const T* a, const T* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n && sameBits(a[i], b[i])) ++i;
    return i;
}

}  // namespace

PathData StrokeOutliner::outline(const std::vector<Point>& spine, const std::vector<double>& width) {
    const std::size_t n = spine.size();
    auto widthAt = [&width](std::size_t i) { return i < width.size() ? width[i] : 1.0; };
    // How many leading points, with the widths read there, have the bits of the previous call (the same
    // bits give the same edges).
    const std::size_t common = std::min(n, spine_.size());
    std::size_t same = firstDifference(spine.data(), spine_.data(), common);
    same = firstDifference(width.data(), width_.data(), std::min(same, width.size()));
    while (same < common && sameBits(spine[same], spine_[same]) && sameBits(widthAt(same), width_[same]))
        ++same;
    const bool unchanged = same == n && spine_.size() == n;

    spine_.resize(same);
    spine_.insert(spine_.end(), spine.begin() + static_cast<std::ptrdiff_t>(same), spine.end());
    width_.resize(same);
    for (std::size_t i = same; i < n; ++i) width_.push_back(widthAt(i));
    if (n < 2) return strokeOutline(spine, width);

    // The edge point at i reads point i + 1: the last point that stayed the same gets a new one.
    const std::size_t kept = unchanged ? n : (same == 0 ? 0 : same - 1);
    strokeEdges(spine, width, std::min(kept, left_.size()), left_, right_);
    return outlineFromEdges(spine, width, left_, right_);
}

}  // namespace korvel
