#pragma once
// Where each shape of a committed layer can paint, in paint order: what lets a change to a few shapes be
// repainted over just the part of the layer those shapes cover. A change anywhere in the list is found by
// comparing the ids the layer was painted with to the list it must show now.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/scene.h"

namespace korvel {

// An axis-aligned box; empty unless x0 < x1 and y0 < y1.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x0 < x1 && y0 < y1); }
    bool meets(const Box& o) const {
        return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    void add(const Box& o);
    friend bool operator==(const Box&, const Box&) = default;
};

// Every box that meets a view: what a path that cannot be measured (a coordinate that is not finite) is
// given, so that its change repaints everything rather than too little.
inline constexpr double BOX_EVERYWHERE = 1e300;

// The box the shape's paint can reach, in its path's units: the path's points and control points (a curve
// stays inside them), widened for a stroke by how far its width, joins (a miter reaches 5 widths at the
// canvas's miter limit of 10) and caps reach, and by one unit more for the edge's antialiasing. Empty for
// a path that paints nothing.
Box paintBounds(const Shape& shape);

// The key of a shape's id in the index.
std::uint64_t idKey(const std::string& id);

class LayerIndex {
  public:
    struct Entry {
        std::uint64_t key = 0;
        Box box;
        std::size_t segments = 0;
    };

    std::size_t size() const { return entries_.size(); }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }
    void clear() { entries_.clear(); }
    // Indexes `shapes` after the entries there are.
    void append(std::span<const Shape> shapes);

    // The one run in which `keys` (the ids of a list, in order) differs from the indexed list: the first
    // `prefix` and the last `suffix` keys agree, and prefix + suffix never exceeds either length.
    struct Difference {
        std::size_t prefix = 0;
        std::size_t suffix = 0;
    };
    Difference differenceTo(std::span<const std::uint64_t> keys) const;

    // Makes the index hold `shapes` where it held the run the difference found: entries[prefix,
    // size - suffix) become the entries of `added`.
    void replaceRun(const Difference& d, std::span<const Shape> added);

  private:
    std::vector<Entry> entries_;
};

}  // namespace korvel
