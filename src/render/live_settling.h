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
//   pieces cover exactly the round join.
// - The filled outline of a variable-width stroke may be cut across at its spine points: each piece is
//   the outline of a stretch of the stroke, and pieces overlap by one spine step so that no seam shows
//   where they meet (there the edge's anti-aliasing is painted twice).
// - A fill by the nonzero rule may be cut between its subpaths while every subpath is convex and all turn
//   the same way: such subpaths fill their union, painted together or apart (a spray of dots settles dot
//   by dot, never handing the canvas one path of all of them). Its last subpath stays open.
// - A round stroke that was the same in two frames in a row settles to its end (a finished ring or glyph).
// - Other shapes (fills, other joins and caps) settle only whole, once they were the same in two frames
//   in a row, and must stay that way.
// - When every live shape has the same paint, the order in which pieces are painted does not show, so any
//   shape may settle. Otherwise only whole shapes settle, and the list's order is kept by painting again
//   where it could show: a shape that settles has the settled shapes after it in the list painted over
//   it again inside its paint bounds, and a frame paints, in the list's order, the shapes left to paint
//   and every settled shape after one of them, inside that one's paint bounds. Under opaque paint the
//   second coat shows as the first, but for the anti-aliasing of its edge.
// - A settled part that changes, a shape that goes away, or a change of the committed layer voids the
//   live layer; it is made again from the committed layer as parts settle anew.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/scene.h"
#include "render/layer_index.h"

namespace korvel {

// The gradient a shape paints with: one with at least one stop and finite end points, else none (the
// style colour paints).
const GradientSpec* activeGradient(const Shape& shape);

// Where a shape can paint: its paint bounds, and boxes that together cover that paint more closely (for a
// stroke without closes, the boxes of runs of its points, each widened as the bounds are; otherwise the
// bounds alone).
struct Reach {
    static constexpr std::size_t kRun = 16;  // points per run
    Box all;
    std::vector<Box> parts;
};
void reachOf(const Shape& shape, Reach& out);
// Whether a's and b's parts meet; appends the parts of a that meet one of b's.
bool partsMeeting(const Reach& a, const Reach& b, std::vector<Box>& out);

// How a variable-width stroke's filled outline is laid out: the left edge forward (segment i, a move
// then lines, ends at the left point of spine point i), the end cap (ending at the right point of the last
// spine point), the right edge backward, the start cap (ending at the left point of the first), the close.
struct BandLayout {
    std::size_t spine = 0;   // spine points; 0: not a band
    std::size_t endCap = 0;  // segments of each cap: one line, or the curves of a half turn
    std::size_t startCap = 0;
    // The segment that ends at the right point of spine point j.
    std::size_t right(std::size_t j) const { return 2 * spine - 2 + endCap - j; }
    friend bool operator==(const BandLayout&, const BandLayout&) = default;
};

// The layout of a shape that is a variable-width stroke's outline, filled by the nonzero rule (which
// paints the outline as the union of its pieces), or one with no spine points when it is not.
BandLayout bandLayout(const Shape& shape);

// The outline of the stretch of a band between spine points a and b (a < b < spine), closed: the left
// edge from a to b, across to the right edge (or round the end cap at the last point), the right edge back
// to a, and across (or round the start cap at the first point).
void bandPiece(const SegmentList& outline, const BandLayout& band, std::size_t a, std::size_t b,
               SegmentList& out);

// Segments [from, to) of live shape `shape`; for a band piece (`band` has spine points), the stretch of
// the outline between spine points from and to. A piece that starts past the shape's first segment on
// something other than a move starts with a move to the end point of segment from - 1.
struct LivePiece {
    std::size_t shape = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    BandLayout band;
    std::vector<Box> clip;  // when not empty, painted only inside these boxes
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
    // A band keeps its last spine points open likewise, and settles in stretches of at least this many
    // spine points (each stretch is one more fill, and one more overlap of its edges).
    static constexpr std::size_t kOpenSpine = 3;
    static constexpr std::size_t kBandStretch = 32;

    // Plans the frame for these live shapes; the plan is valid until the next call.
    const LiveFrame& plan(const std::vector<Shape>& live);
    // The latest planned frame (forgetting what settled leaves it as it was).
    const LiveFrame& latest() const { return frame_; }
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
        bool whole = false;   // `settled` is the complete shape, which may not change
        // A band cut across: spine points 0 to `bandSpine` are on the live layer. `settled` then holds the
        // segments those pieces were made of (the left edge to that point, then the outline from the right
        // point on to the close) and `rest` the whole outline as the latest frame had it.
        std::size_t bandSpine = 0;
        BandLayout band;
        // A nonzero fill cut between subpaths (`fillCut`): the way they all turn (+1 or -1; 0 while only
        // subpaths of no area settled). `fillUncut`: its subpaths do not all turn one way, so it is not cut.
        bool fillCut = false;
        bool fillUncut = false;
        int fillTurn = 0;
        Reach reach;  // where a shape settled whole under mixed paint can paint
    };

    // Whether entry e's settled part still holds for live shape i.
    bool holds(const Entry& e, const Shape& s, std::size_t i) const;
    // Whether what settled still holds for these live shapes, matching the entries to them anew (under
    // one paint a shape may come in between settled ones); false voids the live layer.
    bool stillHolds(const std::vector<Shape>& live, bool samePaint);
    // Plans live shape i when it is a band (bands_[i]) long enough to cut; false leaves it to the other
    // rules.
    bool planBand(std::size_t i, const Shape& s, Entry& e);
    // Where the live shapes that have nothing settled can paint (reaches_).
    void boxesOfUnsettled(const std::vector<Shape>& live);
    // Under mixed paint: pieces that paint every settled shape from entry `from` on that reaches `region`
    // again, clipped to where the two meet, appended to `out`.
    void paintAgainOver(std::size_t from, const Reach& region, std::vector<LivePiece>& out) const;

    std::vector<Entry> entries_;
    std::vector<Entry> aligned_;        // the entries matched anew, kept to reuse its storage
    std::vector<BandLayout> bands_;     // the latest frame's live shapes as bands (none under mixed paint)
    std::vector<Reach> reaches_;        // under mixed paint, where the shapes not settled can paint
    mutable std::vector<Box> clip_;     // scratch for the boxes of a piece painted again
    std::vector<std::size_t> painted_;  // under mixed paint, the shapes left to paint so far
    bool layerMade_ = false;
    LiveFrame frame_;
};

}  // namespace korvel
