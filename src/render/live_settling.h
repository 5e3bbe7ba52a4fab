#pragma once
// Which parts of a stroke's live shapes can stay painted from one frame to the next.
//
// The live shapes are rebuilt in every frame, yet while the pen moves mostly only their ends change. The
// renderer keeps a live layer: a copy of the committed layer with the parts of the live shapes that have
// stopped changing painted onto it once. A frame then shows that layer and paints only the rest. This
// class decides, frame by frame, what is newly settled and what is left to paint; it draws nothing.
//
// The picture equals painting every live shape afresh, except for anti-aliasing where pieces meet:
// - Only opaque paint settles (translucent pieces painted apart would blend twice where they overlap).
// - A stroke with round joins and caps may be cut anywhere between segments: the round caps of the two
//   pieces cover exactly the round join. Other shapes (fills, other joins and caps) settle only whole,
//   once they were the same in two frames in a row, and must stay that way.
// - When every live shape has the same paint, the order in which pieces are painted does not show, so any
//   shape may settle. Otherwise only whole shapes settle, and only a leading run of the list, so that
//   everything is still painted in the list's order.
// - A settled part that changes, a shape that goes away, or a change of the committed layer voids the
//   live layer; it is made again from the committed layer as parts settle anew.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/scene.h"

namespace korvel {

// The gradient a shape paints with: one with at least one stop and finite end points, else none (the
// style colour paints).
const GradientSpec* activeGradient(const Shape& shape);

// Segments [from, to) of live shape `shape`. A piece that starts past the shape's first segment on
// something other than a move starts with a move to the end point of segment from - 1.
struct LivePiece {
    std::size_t shape = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    friend bool operator==(const LivePiece&, const LivePiece&) = default;
};

struct LiveFrame {
    bool remake = false;            // make the live layer from the committed layer before painting `settle`
    bool useLive = false;           // the view shows the live layer; otherwise the committed layer itself
    std::vector<LivePiece> settle;  // painted onto the live layer, in order
    std::vector<LivePiece> paint;   // painted onto the view over the layer it shows, in order
};

class LiveSettling {
  public:
    // The newest segments of a cut stroke stay unsettled: a pen commonly rewrites its last segment or two
    // as points arrive.
    static constexpr std::size_t kOpenSegments = 2;

    // Plans the frame for these live shapes; the plan is valid until the next call.
    const LiveFrame& plan(const std::vector<Shape>& live);
    // The committed layer changed: nothing settled is on a valid layer any more.
    void invalidate();
    // Whether the latest planned frame painted exactly shapes[from..] (paths, styles and paint; ids and
    // meta aside), as a commit of what was shown hands them on.
    bool shows(const std::vector<Shape>& shapes, std::size_t from) const;
    // Segments held as settled, over every live shape (for measurements and tests).
    std::size_t settledSegments() const;

  private:
    struct Entry {
        ShapeStyle style;
        std::optional<GradientSpec> gradient;
        SegmentList settled;  // the segments painted onto the live layer
        SegmentList rest;     // the segments after them, as the latest frame had them
        bool whole = false;                // `settled` is the complete shape, which may not change
    };

    bool stillHolds(const std::vector<Shape>& live, bool samePaint) const;

    std::vector<Entry> entries_;
    bool layerMade_ = false;
    LiveFrame frame_;
};

}  // namespace korvel
