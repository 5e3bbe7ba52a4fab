#include "render/live_settling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/stroke_outline.h"

namespace korvel {
namespace {

using Pieces = std::vector<LivePiece>;

// n points of a gentle wave.
std::vector<Point> wave(std::size_t n) {
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back({10.0 + 3.0 * i, 50 + 8 * std::sin(i * 0.4)});
    return pts;
}

// A smoothed stroke through n points of the wave, as the freehand pens build it: every new point
// rewrites the stroke's last segment.
Shape stroke(std::size_t n, RGBA color = BLACK) {
    Shape s;
    s.path = buildSmoothPath(wave(n));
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
    // Unchanged since the frame before, it settles anew, to its end.
    const LiveFrame& again = s.plan({moved[0]});
    EXPECT_TRUE(again.remake);
    EXPECT_EQ(again.settle, (Pieces{{0, 0, 22}}));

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

// n dots in one filled path, as a spray makes them: each a closed circle turning the same way.
Shape spray(std::size_t n) {
    Shape s = blob(0);
    s.path.segments.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const PathData dot = circlePath({10.0 + 7.0 * i, 40 + 5 * std::sin(i * 0.7)}, 2 + (i % 3));
        s.path.segments.append(dot.segments.begin(), dot.segments.end());
    }
    return s;
}

TEST(LiveSettling, AGrowingSprayOfDotsSettlesDotByDot) {
    LiveSettling s;
    std::vector<Pieces> settled;
    s.plan({spray(3)});
    for (std::size_t n = 4; n <= 12; ++n) {
        SCOPED_TRACE(n);
        const std::vector<Shape> live{spray(n)};
        const LiveFrame& f = s.plan(live);
        // The dots the frame before showed settle; the frame paints the new one, from its move.
        ASSERT_EQ(f.settle.size(), 1u);
        EXPECT_EQ(f.settle[0].to, 6 * (n - 1));
        ASSERT_EQ(f.paint.size(), 1u);
        EXPECT_EQ(live[0].path.segments.tag(f.paint[0].from), SegmentType::M);
        settled.push_back(f.settle);
        expectCovered(live, settled, f);
    }
    EXPECT_EQ(s.settledSegments(), 6u * 11);
}

TEST(LiveSettling, AFillIsCutBetweenSubpathsOnlyWhenEachIsConvexAndAllTurnOneWay) {
    // Dots turned the other way fill a hole where they overlap the others; a concave subpath may overlap
    // itself the other way round.
    auto reversed = [](Shape& s, std::size_t dot) {
        const PathData c = circlePath({10.0 + 7.0 * dot, 40}, 6);
        SegmentList out;
        out.push_back(PathSegment::M(c.segments[0].p));
        for (int k = 4; k >= 1; --k) {
            const Point* q = c.segments.points().data() + 1 + 3 * (k - 1);  // the curve's control points
            const Point to = c.segments[static_cast<std::size_t>(k - 1)].p;
            out.push_back(PathSegment::C(q[1], q[0], to));
        }
        out.push_back(PathSegment::Z());
        SegmentList all;
        all.append(s.path.segments.begin(), s.path.segments.at(6 * dot));
        all.append(out.begin(), out.end());
        all.append(s.path.segments.at(6 * dot + 6), s.path.segments.end());
        s.path.segments = all;
    };
    auto concave = [](Shape& s, std::size_t dot) {
        SegmentList all;
        all.append(s.path.segments.begin(), s.path.segments.at(6 * dot));
        const double x = 10.0 + 7.0 * dot;
        for (const Point& p :
             {Point{x, 30}, Point{x + 8, 30}, Point{x + 1, 35}, Point{x + 8, 40}, Point{x, 40}})
            all.push_back(all.size() == 6 * dot ? PathSegment::M(p) : PathSegment::L(p));
        all.push_back(PathSegment::Z());
        all.append(s.path.segments.at(6 * dot + 6), s.path.segments.end());
        s.path.segments = all;
    };
    for (auto* change : {+reversed, +concave}) {
        Shape a = spray(8), b = spray(9);
        change(a, 2);
        change(b, 2);
        LiveSettling s;
        s.plan({a});
        const LiveFrame& f = s.plan({b});
        EXPECT_TRUE(f.settle.empty());
        EXPECT_EQ(f.paint, (Pieces{{0, 0, b.path.segments.size()}}));
        // Unchanged, it still settles whole.
        EXPECT_EQ(s.plan({b}).settle, (Pieces{{0, 0, b.path.segments.size()}}));
    }
    // A dot that turns the other way after some settled voids them: they were painted apart.
    LiveSettling s;
    s.plan({spray(6)});
    ASSERT_FALSE(s.plan({spray(7)}).settle.empty());
    Shape late = spray(9);
    reversed(late, 7);
    EXPECT_FALSE(s.plan({late}).useLive);
    // Filled by the even-odd rule, dots are never cut.
    Shape evenOdd6 = spray(6), evenOdd7 = spray(7);
    evenOdd6.style.fillRule = evenOdd7.style.fillRule = FillRule::EvenOdd;
    LiveSettling e;
    e.plan({evenOdd6});
    EXPECT_TRUE(e.plan({evenOdd7}).settle.empty());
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

TEST(LiveSettling, AShapeThatComesInBetweenSettledOnesUnderOnePaintVoidsNothing) {
    // Two copies of a tool's marks, as a repeated stroke lists them: the first copy's next mark comes in
    // before the second copy's.
    auto copies = [](std::size_t n) {
        std::vector<Shape> out;
        for (double dx : {0.0, 300.0}) {
            for (std::size_t k = 0; k < n; ++k) out.push_back(blob(dx + 20.0 * k));
        }
        return out;
    };
    LiveSettling s;
    s.plan(copies(3));
    ASSERT_EQ(s.plan(copies(3)).settle.size(), 6u);
    std::vector<Pieces> settled{s.latest().settle};
    const std::size_t before = s.settledSegments();
    const std::vector<Shape> grown = copies(4);
    const LiveFrame& f = s.plan(grown);
    EXPECT_TRUE(f.useLive);
    EXPECT_FALSE(f.remake);
    EXPECT_TRUE(f.settle.empty());
    EXPECT_EQ(f.paint, (Pieces{{3, 0, 6}, {7, 0, 6}}));
    EXPECT_EQ(s.settledSegments(), before);
    // The settled pieces keep their shapes: the second copy's moved up the list by one.
    settled = {Pieces{{0, 0, 6}, {1, 0, 6}, {2, 0, 6}, {4, 0, 6}, {5, 0, 6}, {6, 0, 6}}};
    expectCovered(grown, settled, f);
    EXPECT_TRUE(s.shows(grown, 0));

    // Under mixed paint the list's order shows where shapes meet: a new mark that reaches a settled mark of
    // the second copy has that one painted over it again, there.
    for (const double at : {100.0, 300.0}) {
        SCOPED_TRACE(at);
        auto mixed = [&](std::size_t n) {
            std::vector<Shape> out = copies(n);
            for (std::size_t k = n; k < out.size(); ++k) out[k].style.color = rgba(200, 0, 0);
            if (n == 4) out[3] = blob(at);
            return out;
        };
        LiveSettling m;
        m.plan(mixed(3));
        ASSERT_EQ(m.plan(mixed(3)).settle.size(), 6u);
        const LiveFrame& g = m.plan(mixed(4));
        EXPECT_TRUE(g.useLive);
        EXPECT_FALSE(g.remake);
        const Pieces again{{3, 0, 6}, {4, 0, 6, {}, {paintBounds(blob(at))}}, {7, 0, 6}};
        EXPECT_EQ(g.paint, at < 300 ? (Pieces{{3, 0, 6}, {7, 0, 6}}) : again);
    }
}

TEST(LiveSettling, UnderMixedPaintWholeShapesSettleAndArePaintedAgainWhereTheOrderCouldShow) {
    const RGBA red = rgba(200, 0, 0), blue = rgba(0, 0, 200), green = rgba(0, 160, 0);
    // Two copies of a stroke in two colours, as a repeated stroke lists them: two finished marks, then a
    // stroke that grows; the first copy's stroke runs over the second copy's marks.
    auto live = [&](std::size_t grown) {
        std::vector<Shape> out;
        for (const auto& [dx, color] : {std::pair{0.0, blue}, std::pair{60.0, red}}) {
            for (double x : {0.0, 20.0}) out.push_back(blob(dx + x, color));
            Shape s = stroke(grown, color);
            for (Point& p : s.path.segments.points()) p.x += dx + 40;
            out.push_back(s);
        }
        out[0].style.color = green;
        return out;
    };
    const std::size_t dot = blob(0).path.segments.size();
    // The pieces without their clips, and whether each clip lies on the first stroke, near the mark, and
    // leaves out the part of the stroke far from it.
    auto unclipped = [](Pieces pieces) {
        for (LivePiece& p : pieces) p.clip.clear();
        return pieces;
    };
    auto expectClippedNear = [&](const LivePiece& p, const std::vector<Shape>& shapes) {
        SCOPED_TRACE(p.shape);
        const Box stroke = paintBounds(shapes[2]), mark = paintBounds(shapes[p.shape]);
        ASSERT_FALSE(p.clip.empty());
        Box all = p.clip[0];
        for (const Box& b : p.clip) {
            EXPECT_TRUE(b.meets(mark));
            EXPECT_TRUE(b.x0 >= stroke.x0 && b.y0 >= stroke.y0 && b.x1 <= stroke.x1 && b.y1 <= stroke.y1);
            all.add(b);
        }
        EXPECT_LT(all.x1 - all.x0, stroke.x1 - stroke.x0);
    };
    LiveSettling s;
    s.plan(live(20));
    // The finished marks settle, though the first copy's stroke, painted over the layer after them, runs
    // over the second copy's: those are painted again over it, where it reaches them.
    for (std::size_t n : {21, 22}) {
        SCOPED_TRACE(n);
        const std::vector<Shape> shapes = live(n);
        const LiveFrame& f = s.plan(shapes);
        EXPECT_TRUE(f.useLive);
        if (n == 21) {
            EXPECT_EQ(f.settle, (Pieces{{0, 0, dot}, {1, 0, dot}, {3, 0, dot}, {4, 0, dot}}));
        } else {
            EXPECT_TRUE(f.settle.empty());
        }
        const std::size_t len = shapes[2].path.segments.size();
        ASSERT_EQ(unclipped(f.paint), (Pieces{{2, 0, len}, {3, 0, dot}, {4, 0, dot}, {5, 0, len}}));
        EXPECT_TRUE(f.paint[0].clip.empty());
        expectClippedNear(f.paint[1], shapes);
        expectClippedNear(f.paint[2], shapes);
        EXPECT_TRUE(f.paint[3].clip.empty());
        EXPECT_TRUE(s.shows(shapes, 0));
    }
    // The strokes stop: they settle too, and the marks after the first stroke are painted over it again.
    const std::vector<Shape> done = live(22);
    const LiveFrame& f = s.plan(done);
    const std::size_t len = done[2].path.segments.size();
    ASSERT_EQ(unclipped(f.settle), (Pieces{{2, 0, len}, {3, 0, dot}, {4, 0, dot}, {5, 0, len}}));
    expectClippedNear(f.settle[1], done);
    expectClippedNear(f.settle[2], done);
    EXPECT_TRUE(f.paint.empty());
    EXPECT_TRUE(s.shows(done, 0));
}

// A tool's first mark, cut while it was the only paint, keeps what settled when a mark of another colour
// comes after it (as a sung line does when the note moves): its rest is painted over the layer, the new
// mark after it, and the rest settles once it stops changing.
TEST(LiveSettling, AStrokeCutUnderOnePaintKeepsItsHeadWhenAnotherPaintComes) {
    const RGBA red = rgba(200, 0, 0);
    LiveSettling s;
    s.plan({stroke(20)});
    ASSERT_FALSE(s.plan({stroke(21)}).settle.empty());
    const std::size_t head = s.settledSegments();
    ASSERT_GT(head, 0u);
    Shape next = stroke(3, red);
    for (Point& p : next.path.segments.points()) p.x += 66;
    const std::vector<Shape> live{stroke(22), next};
    const LiveFrame& f = s.plan(live);
    EXPECT_TRUE(f.useLive);
    EXPECT_FALSE(f.remake);
    EXPECT_TRUE(f.settle.empty());
    EXPECT_EQ(f.paint, (Pieces{{0, head, live[0].path.segments.size()}, {1, 0, next.path.segments.size()}}));
    EXPECT_TRUE(s.shows(live, 0));
    // Unchanged for a frame: the rest settles; the red mark, unchanged too, settles after it.
    const LiveFrame& g = s.plan(live);
    EXPECT_EQ(g.settle, (Pieces{{0, head, live[0].path.segments.size()}, {1, 0, next.path.segments.size()}}));
    EXPECT_TRUE(g.paint.empty());
}

// Where a shape can paint, as boxes: a stroke's runs of points cover every point of it, each widened by
// the reach of its width; a fill, or a stroke that closes a subpath, is its bounds whole.
TEST(LiveSettling, AShapesReachCoversItsPaint) {
    Shape line = stroke(60);
    line.style.lineWidth = 6;
    Reach r;
    reachOf(line, r);
    EXPECT_EQ(r.all, paintBounds(line));
    EXPECT_GT(r.parts.size(), 4u);
    const SegmentList& segs = line.path.segments;
    for (std::size_t i = 1; i < segs.size(); ++i) {
        // Every segment, from its start to its end point and the circle of half its width around them.
        const Point a = segs[i - 1].p, b = segs[i].p;
        const bool inOne = std::any_of(r.parts.begin(), r.parts.end(), [&](const Box& q) {
            return std::min(a.x, b.x) - 4 >= q.x0 && std::max(a.x, b.x) + 4 <= q.x1 &&
                   std::min(a.y, b.y) - 4 >= q.y0 && std::max(a.y, b.y) + 4 <= q.y1;
        });
        EXPECT_TRUE(inOne) << i;
    }
    for (Shape s : {blob(10), line}) {
        if (s.style.mode == ShapeMode::Stroke) s.path.segments.push_back(PathSegment::Z());
        reachOf(s, r);
        EXPECT_EQ(r.parts, std::vector<Box>{paintBounds(s)});
    }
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
    // Closed and unchanged for a frame, the ring settles whole, never a part of it.
    const LiveFrame& f = s.plan({ring});
    EXPECT_EQ(f.settle, (Pieces{{0, 0, 21}}));
    EXPECT_TRUE(f.paint.empty());

    // Later subpaths can be cut after it.
    for (int k = 0; k < 6; ++k)
        ring.path.segments.push_back(k ? PathSegment::L({200.0 + k, 10}) : PathSegment::M({200, 10}));
    ring.path.segments.push_back(PathSegment::L({300, 10}));
    s.plan({ring});
    ring.path.segments.push_back(PathSegment::L({310, 10}));
    const LiveFrame& g = s.plan({ring});
    ASSERT_EQ(g.settle.size(), 1u);
    EXPECT_EQ(g.settle[0].from, 21u);
    EXPECT_GT(g.settle[0].to, 22u);
    for (const LivePiece& p : g.paint) {
        const PathSegment& first = ring.path.segments[p.from];
        EXPECT_TRUE(first.t == SegmentType::M || ring.path.segments[p.from - 1].t != SegmentType::Z);
    }
}

// A variable-width stroke as the pens make it: its filled outline with the spine it was made from.
Shape band(const std::vector<Point>& spine, const std::vector<double>& width) {
    Shape s;
    s.path = strokeOutline(spine, width);
    s.style = defaultStyle();
    s.style.mode = ShapeMode::Fill;
    s.variableWidth = VariableWidth{spine, width};
    return s;
}

std::vector<Point> pointsOfPath(const SegmentList& segs) {
    return {segs.points().begin(), segs.points().end()};
}

TEST(LiveSettling, AVariableWidthOutlineIsKnownAsABand) {
    const std::vector<Point> spine = wave(12);
    const std::vector<double> wide(12, 6), hair(12, 0.2);
    struct Case {
        const char* what;
        Shape shape;
        std::size_t caps;  // segments of each cap; 0: not a band
    } cases[] = {
        {"round caps", band(spine, wide), 0},
        {"caps too small to round", band(spine, hair), 1},
        {"no spine",
         [&] {
             Shape b = band(spine, wide);
             b.variableWidth.reset();
             return b;
         }(),
         0},
        {"a spine that does not match",
         [&] {
             Shape b = band(spine, wide);
             b.variableWidth->spine.pop_back();
             return b;
         }(),
         0},
        {"even-odd fill",
         [&] {
             Shape b = band(spine, wide);
             b.style.fillRule = FillRule::EvenOdd;
             return b;
         }(),
         0},
        {"stroked",
         [&] {
             Shape b = band(spine, wide);
             b.style.mode = ShapeMode::Stroke;
             return b;
         }(),
         0},
        {"cut short",
         [&] {
             Shape b = band(spine, wide);
             b.path.segments.truncate(20);
             return b;
         }(),
         0},
    };
    // Round caps are the outline's curves, half at each end.
    const std::span<const SegmentType> tags = cases[0].shape.path.segments.tags();
    cases[0].caps = static_cast<std::size_t>(std::count(tags.begin(), tags.end(), SegmentType::C)) / 2;
    EXPECT_GT(cases[0].caps, 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BandLayout layout = bandLayout(c.shape);
        if (c.caps == 0) {
            EXPECT_EQ(layout.spine, 0u);
            continue;
        }
        EXPECT_EQ(layout, (BandLayout{12, c.caps, c.caps}));
    }
}

// A piece is the outline of its stretch: the left points from a to b, the right points back from b to a,
// with a cap where the stretch reaches an end of the stroke; the whole stretch is the whole outline.
TEST(LiveSettling, ABandPieceIsTheOutlineOfItsStretch) {
    const std::vector<Point> spine = wave(40);
    std::vector<double> width;
    for (std::size_t i = 0; i < spine.size(); ++i) width.push_back(3 + 2 * std::sin(i * 0.7));
    std::vector<Point> left, right;
    strokeEdges(spine, width, 0, left, right);
    const Shape shape = band(spine, width);
    const BandLayout layout = bandLayout(shape);
    ASSERT_EQ(layout.spine, 40u);
    const SegmentList& outline = shape.path.segments;
    const std::vector<Point> all = pointsOfPath(outline);
    // At the ends the edges meet the caps where lines from the next edge points touch them.
    left.front() = outline[0].p;
    left.back() = outline[39].p;
    right.front() = outline[layout.right(0)].p;
    right.back() = outline[layout.right(39)].p;
    SegmentList piece;
    bandPiece(outline, layout, 0, 39, piece);
    EXPECT_EQ(piece, outline);
    const struct { std::size_t a, b; } stretches[] = {{0, 1}, {0, 20}, {5, 6}, {5, 30}, {20, 39}, {38, 39}};
    for (const auto& st : stretches) {
        SCOPED_TRACE(::testing::Message() << st.a << " to " << st.b);
        bandPiece(outline, layout, st.a, st.b, piece);
        std::vector<Point> expected(left.begin() + st.a, left.begin() + st.b + 1);
        if (st.b == 39) {
            // round the end cap: the outline's own points from the last left point to the last right one
            expected.insert(expected.end(), all.begin() + 40, all.begin() + 40 + 3 * layout.endCap);
        } else {
            expected.push_back(right[st.b]);
        }
        for (std::size_t j = st.b; j-- > st.a;) expected.push_back(right[j]);
        if (st.a == 0) expected.insert(expected.end(), all.end() - 3 * layout.startCap, all.end());
        EXPECT_EQ(pointsOfPath(piece), expected);
        EXPECT_EQ(piece.tag(0), SegmentType::M);
        EXPECT_EQ(piece.tag(piece.size() - 1), SegmentType::Z);
    }
}

// While a variable-width pen draws on, its outline settles in stretches that overlap by one spine point,
// and each frame paints only the stretch after them; a change before the open end remakes the layer.
TEST(LiveSettling, AGrowingBandSettlesInStretchesAndPaintsOnlyItsEnd) {
    LiveSettling s;
    std::vector<Point> spine;
    std::vector<double> width;
    std::size_t settledTo = 0;  // spine points 0 .. settledTo are on the live layer
    for (std::size_t i = 0; i < 400; ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        // The pen's last point moves on as samples arrive: the outline of the last spine points changes.
        if (i % 3 == 1) spine.back().y += 0.5;
        spine.push_back({10.0 + 2.0 * i, 200 + 60 * std::sin(i * 0.05)});
        width.push_back(4 + std::sin(i * 0.3));
        const Shape shape = band(spine, width);
        const BandLayout layout = bandLayout(shape);
        ASSERT_EQ(layout.spine, spine.size() < 2 ? 0 : spine.size());  // one point makes no outline
        const LiveFrame& f = s.plan({shape});
        for (const LivePiece& p : f.settle) {
            EXPECT_EQ(p.band, layout);
            EXPECT_EQ(p.from, settledTo == 0 ? 0 : settledTo - 1);
            EXPECT_GE(p.to, p.from + LiveSettling::kBandStretch);
            EXPECT_LE(p.to + LiveSettling::kOpenSpine, spine.size());
            settledTo = p.to;
        }
        ASSERT_EQ(f.paint.size(), 1u);
        if (settledTo == 0) {
            EXPECT_EQ(f.paint[0], (LivePiece{0, 0, shape.path.segments.size()}));
        } else {
            EXPECT_TRUE(f.useLive);
            EXPECT_EQ(f.paint[0], (LivePiece{0, settledTo - 1, spine.size() - 1, layout}));
            EXPECT_LE(spine.size() - settledTo, LiveSettling::kBandStretch + LiveSettling::kOpenSpine + 2);
        }
        EXPECT_TRUE(s.shows({shape}, 0));
    }
    EXPECT_GT(settledTo, 300u);

    // A width before the open end changes (a slider moved mid-stroke): what was settled is void.
    width[10] += 1;
    const Shape changed = band(spine, width);
    const LiveFrame& f = s.plan({changed});
    EXPECT_FALSE(f.useLive);
    EXPECT_TRUE(f.settle.empty());
    EXPECT_EQ(f.paint, (Pieces{{0, 0, changed.path.segments.size()}}));
    EXPECT_EQ(s.settledSegments(), 0u);
}

// Mixed paint keeps bands whole, as any cut shape: pieces of one would be painted out of the list's order.
TEST(LiveSettling, BandsAreCutOnlyWhenEveryShapeHasTheSamePaint) {
    LiveSettling s;
    const std::vector<Point> spine = wave(100);
    const std::vector<double> width(100, 5);
    Shape red = band(spine, width);
    red.style.color = rgba(200, 0, 0);
    const Shape black = band(spine, width);
    s.plan({black, red});
    const LiveFrame& f = s.plan({black, red});
    for (const LivePiece& p : f.settle) EXPECT_EQ(p.band.spine, 0u);
    for (const LivePiece& p : f.paint) EXPECT_EQ(p.band.spine, 0u);
}

}  // namespace
}  // namespace korvel
