#include "render/live_settling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace korvel {
namespace {

using Pieces = std::vector<LivePiece>;

// A smoothed stroke through n points of a gentle wave, as the freehand pens build it: every new point
// rewrites the stroke's last segment.
Shape stroke(std::size_t n, RGBA color = BLACK) {
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back({10.0 + 3.0 * i, 50 + 8 * std::sin(i * 0.4)});
    Shape s;
    s.path = buildSmoothPath(pts);
    s.style = defaultStyle();
    s.style.color = color;
    return s;
}

Shape blob(double x, RGBA color = BLACK) {
    Shape s;
    s.path = circlePath({x, 40}, 6);
    s.style = defaultStyle();
    s.style.mode = ShapeMode::Fill;
    s.style.color = color;
    return s;
}

// Every live shape is painted exactly once per frame between what is settled (now or before) and what
// the frame paints: the pieces of each shape join up from its first segment to its last.
void expectCovered(const std::vector<Shape>& live, const std::vector<Pieces>& settledSoFar,
                   const LiveFrame& f) {
    std::vector<std::size_t> reach(live.size(), 0);
    auto walk = [&](const Pieces& pieces) {
        for (const LivePiece& p : pieces) {
            ASSERT_LT(p.shape, live.size());
            EXPECT_EQ(p.from, reach[p.shape]) << "shape " << p.shape;
            EXPECT_LT(p.from, p.to);
            reach[p.shape] = p.to;
        }
    };
    if (f.useLive) {
        for (const Pieces& s : settledSoFar) walk(s);
    }
    walk(f.paint);
    for (std::size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(reach[i], live[i].path.segments.size()) << "shape " << i;
}

TEST(LiveSettling, AGrowingRoundStrokeSettlesAllButItsOpenEnd) {
    LiveSettling s;
    std::vector<Pieces> settled;
    const std::vector<Shape> first{stroke(10)};
    const LiveFrame& f1 = s.plan(first);
    EXPECT_FALSE(f1.useLive);  // nothing has been seen twice yet
    EXPECT_EQ(f1.paint, (Pieces{{0, 0, 10}}));

    // The new point rewrote the last segment (9): 0..8 were the same, and the two newest stay open.
    const std::vector<Shape> second{stroke(11)};
    const LiveFrame& f2 = s.plan(second);
    EXPECT_TRUE(f2.remake);
    EXPECT_TRUE(f2.useLive);
    EXPECT_EQ(f2.settle, (Pieces{{0, 0, 9}}));
    EXPECT_EQ(f2.paint, (Pieces{{0, 9, 11}}));
    settled.push_back(f2.settle);

    for (std::size_t n = 12; n < 40; ++n) {
        const std::vector<Shape> live{stroke(n)};
        const LiveFrame& f = s.plan(live);
        EXPECT_FALSE(f.remake) << n;
        EXPECT_EQ(f.settle, (Pieces{{0, n - 3, n - 2}})) << n;
        settled.push_back(f.settle);
        expectCovered(live, settled, f);
    }
    EXPECT_EQ(s.settledSegments(), 37u);
}

TEST(LiveSettling, AChangeInWhatWasSettledRemakesTheLayer) {
    LiveSettling s;
    s.plan({stroke(20)});
    s.plan({stroke(21)});
    std::vector<Shape> moved{stroke(22)};
    moved[0].path.segments.segmentPoints(3).back().x += 0.5;
    const LiveFrame& f = s.plan(moved);
    EXPECT_FALSE(f.useLive);
    EXPECT_TRUE(f.settle.empty());
    EXPECT_EQ(f.paint, (Pieces{{0, 0, 22}}));
    moved.push_back(stroke(3));
    const LiveFrame& again = s.plan({moved[0]});
    EXPECT_TRUE(again.remake);
    EXPECT_EQ(again.settle, (Pieces{{0, 0, 20}}));

    // So do a change of style, a shape going away and a change of the committed layer.
    Shape wider = stroke(22);
    wider.path = moved[0].path;
    wider.style.lineWidth = 5;
    EXPECT_FALSE(s.plan({wider}).useLive);
    s.plan({wider});
    EXPECT_TRUE(s.plan({wider, stroke(5)}).useLive);
    EXPECT_FALSE(s.plan({stroke(5)}).useLive);
    s.plan({wider});
    EXPECT_TRUE(s.plan({wider}).useLive);
    s.invalidate();
    const LiveFrame& after = s.plan({wider});
    EXPECT_FALSE(after.useLive);
    EXPECT_TRUE(s.plan({wider}).remake);
}

TEST(LiveSettling, ShapesThatCannotBeCutSettleOnlyWholeOrNever) {
    struct Case {
        const char* what;
        void (*change)(Shape&);
        bool settlesWhole;  // once unchanged for two frames; false: never settles
    };
    const Case cases[] = {
        {"translucent colour", [](Shape& s) { s.style.color.a = 0.5; }, false},
        {"translucent gradient stop",
         [](Shape& s) {
             s.gradient = GradientSpec{{0, 0}, {100, 0}, {{0, rgba(1, 2, 3)}, {1, rgba(1, 2, 3, 0.9)}}};
         },
         false},
        {"width the canvas refuses", [](Shape& s) { s.style.lineWidth = 0; }, false},
        {"width that is not a number", [](Shape& s) { s.style.lineWidth = std::nan(""); }, false},
        {"fill", [](Shape& s) { s.style.mode = ShapeMode::Fill; }, true},
        {"bevel join", [](Shape& s) { s.style.join = LineJoin::Bevel; }, true},
        {"butt cap", [](Shape& s) { s.style.cap = LineCap::Butt; }, true},
        {"opaque gradient",
         [](Shape& s) {
             s.gradient = GradientSpec{{0, 0}, {100, 0}, {{0, rgba(1, 2, 3)}, {1, rgba(9, 8, 7)}}};
         },
         false /* a round stroke: cut, see below */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveSettling s;
        Shape a = stroke(30), b = stroke(31);
        c.change(a);
        c.change(b);
        s.plan({a});
        const LiveFrame& grown = s.plan({b});
        if (std::string(c.what) == "opaque gradient") {
            EXPECT_EQ(grown.settle, (Pieces{{0, 0, 29}}));
            continue;
        }
        EXPECT_TRUE(grown.settle.empty());
        const LiveFrame& still = s.plan({b});
        if (!c.settlesWhole) {
            EXPECT_FALSE(still.useLive);
            EXPECT_EQ(still.paint, (Pieces{{0, 0, 31}}));
            continue;
        }
        EXPECT_EQ(still.settle, (Pieces{{0, 0, 31}}));
        EXPECT_TRUE(still.paint.empty());
        // Growing again voids it: a fill or a join cannot be painted in two parts.
        Shape c32 = stroke(32);
        c.change(c32);
        EXPECT_FALSE(s.plan({c32}).useLive);
    }
}

// A filled outline that grows at its end and changes in its middle (the end cap, the far edge walked
// back), as a variable-width pen makes it: each frame's plan knows exactly what it painted, whether the
// previous frame shared a long run with it, nothing, or all of it; a frame shown twice settles whole.
TEST(LiveSettling, AGrowingFilledOutlineIsKnownFrameByFrame) {
    LiveSettling s;
    std::vector<Point> spine;
    std::vector<double> width;
    Shape shown;
    for (std::size_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        spine.push_back({10.0 + 3.0 * i, 50 + 8 * std::sin(i * 0.4)});
        width.push_back(i % 7 == 0 ? 0.2 : 4 + std::sin(i * 0.3));
        Shape out;
        out.path = strokeOutline(spine, width);
        if (i % 13 == 12) out.path.segments.truncate(3);  // now and then a frame with little in common
        out.style = defaultStyle();
        out.style.mode = ShapeMode::Fill;
        const LiveFrame& f = s.plan({out});
        if (i % 10 == 9) {
            // Shown twice in a row, the outline settles whole.
            EXPECT_TRUE(f.settle.empty());
            const LiveFrame& again = s.plan({out});
            EXPECT_EQ(again.settle, (Pieces{{0, 0, out.path.segments.size()}}));
            EXPECT_TRUE(s.shows({out}, 0));
            continue;
        }
        EXPECT_FALSE(f.useLive);
        EXPECT_TRUE(s.shows({out}, 0));
        EXPECT_FALSE(s.shows({shown}, 0));
        shown = out;
    }
}

TEST(LiveSettling, MixedPaintKeepsTheListsOrder) {
    const RGBA red = rgba(200, 0, 0), blue = rgba(0, 0, 200);
    // Two strokes of different colours growing together: cutting either would paint part of the red one
    // over the blue one.
    LiveSettling s;
    s.plan({stroke(20, red), stroke(20, blue)});
    EXPECT_FALSE(s.plan({stroke(21, red), stroke(21, blue)}).useLive);

    // Splashes of many colours added one by one, the earlier ones unchanged: they settle whole, in order.
    LiveSettling splashes;
    std::vector<Shape> live;
    std::vector<Pieces> settled;
    for (int i = 0; i < 6; ++i) {
        live.push_back(blob(10.0 * i, i % 2 ? red : blue));
        const LiveFrame& f = splashes.plan(live);
        settled.push_back(f.settle);
        if (i > 0) {
            EXPECT_EQ(f.settle, (Pieces{{static_cast<size_t>(i - 1), 0, live[0].path.segments.size()}})) << i;
        }
        expectCovered(live, settled, f);
    }
    // A change of an earlier splash voids them all.
    live[2].style.color = rgba(0, 200, 0);
    EXPECT_FALSE(splashes.plan(live).useLive);
}

TEST(LiveSettling, AClosedSubpathIsNeverCutInside) {
    // A ring drawn round and closed, then a second subpath starting after it.
    Shape ring = stroke(20);
    LiveSettling s;
    s.plan({ring});
    s.plan({ring});
    ring.path.segments.push_back(PathSegment::Z());
    // The piece after the cut would now close a subpath begun before it: the cut goes.
    EXPECT_FALSE(s.plan({ring}).useLive);
    const LiveFrame& f = s.plan({ring});
    EXPECT_TRUE(f.settle.empty());
    EXPECT_EQ(f.paint, (Pieces{{0, 0, 21}}));

    // Later subpaths can be cut; the ring before them settles as a whole subpath.
    for (int k = 0; k < 6; ++k)
        ring.path.segments.push_back(k ? PathSegment::L({200.0 + k, 10}) : PathSegment::M({200, 10}));
    ring.path.segments.push_back(PathSegment::L({300, 10}));
    const LiveFrame& g = s.plan({ring});
    ASSERT_EQ(g.settle.size(), 1u);
    EXPECT_EQ(g.settle[0].from, 0u);
    EXPECT_GE(g.settle[0].to, 21u);
    for (const LivePiece& p : g.paint) {
        const PathSegment& first = ring.path.segments[p.from];
        EXPECT_TRUE(first.t == SegmentType::M || ring.path.segments[p.from - 1].t != SegmentType::Z);
    }
}

}  // namespace
}  // namespace korvel
