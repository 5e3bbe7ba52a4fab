/*
 * Checks a pen that draws one smooth line and two jittered copies of it from a seeded generator.
 * The main test rebuilds the copies with its own generator on the same seed and demands exact
 * equality, so the number and order of the draws are part of what is pinned. The others cover a
 * single point, zero mess, and how the copies change as a stroke grows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"

namespace korvel {
namespace {

using testing::expectRepeatsWithinAStrokeAndChangesWithTheSeed;
using testing::ModuleHarness;
using testing::pointsOf;
using testing::sampleAt;
using testing::zigzag;

// Scrawl's jittered pass as the generator dictates: per point in path order, x offset then y offset.
PathData jittered(const PathData& base, Rng& rng, double mess) {
    PathData out = base;
    for (Point& p : out.segments.points()) {
        // Maps a draw to an offset from -mess up to but not including mess: with mess 3, a draw of
        // 0 gives -3 and 0.5 gives 0. The generator is taken by reference, so a second call
        // carries on where the first stopped.
        const double dx = (rng.next() - 0.5) * 2 * mess;
        const double dy = (rng.next() - 0.5) * 2 * mess;
        p = {p.x + dx, p.y + dy};
    }
    return out;
}

TEST(ScrawlPen, DrawsThreePassesWithJitterInGeneratorOrder) {
    for (double mess : {3.0, 12.0, 0.5}) {
        SCOPED_TRACE(mess);
        auto m = createScrawl();
        ModuleHarness h(m->manifest, 77);
        h.config["mess"] = JSONValue(mess);
        // The ink's alpha of 0.3 differs from the alpha of each pass, so the colour check shows
        // that the passes replace it and keep only red, green and blue.
        h.ink = {200, 100, 50, 0.3};
        const std::vector<InputSample> samples = zigzag(5, 4);
        const std::vector<Point> pts = pointsOf(samples);

        const Shapes out = h.drawStroke(*m, samples);
        ASSERT_EQ(out.size(), 3u);
        const PathData base = buildSmoothPath(pts);
        // Must match the harness seed above, and the first pass must be built before the second,
        // because both draw from this one sequence.
        Rng rng = makeRng(77);
        const PathData first = jittered(base, rng, mess);
        const PathData second = jittered(base, rng, mess);
        EXPECT_EQ(out[0].path, base);
        EXPECT_EQ(out[1].path, first);
        EXPECT_EQ(out[2].path, second);
        EXPECT_NE(first, second);

        const double widths[] = {1.2, 0.8, 0.8};
        const double alphas[] = {0.9, 0.5, 0.5};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[k].style.mode, ShapeMode::Stroke);
            EXPECT_EQ(out[k].style.lineWidth, widths[k]);
            EXPECT_EQ(out[k].style.color, (RGBA{200, 100, 50, alphas[k]}));
            EXPECT_EQ(out[k].style.cap, LineCap::Round);
        }
        // Every point moved by less than mess on each axis.
        const auto a = pathAnchors(base);
        for (const PathData* p : {&first, &second}) {
            const auto b = pathAnchors(*p);
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_GE(b[i].x - a[i].x, -mess);
                EXPECT_LT(b[i].x - a[i].x, mess);
                EXPECT_GE(b[i].y - a[i].y, -mess);
                EXPECT_LT(b[i].y - a[i].y, mess);
            }
        }
    }
}

TEST(ScrawlPen, DotAndZeroMess) {
    auto m = createScrawl();
    ModuleHarness h(m->manifest);
    // One point: three zero-length lines, the two jittered ones away from the first.
    Shapes dot = h.drawStroke(*m, {sampleAt(50, 60)});
    ASSERT_EQ(dot.size(), 3u);
    EXPECT_EQ(dot[0].path.segments, (SegmentList{PathSegment::M({50, 60}), PathSegment::L({50, 60})}));
    for (int k = 1; k < 3; ++k) {
        ASSERT_EQ(dot[k].path.segments.size(), 2u);
        EXPECT_NE(dot[k].path.segments[0].p, (Point{50, 60}));
        // Each axis moves by less than 3, so the distance stays under the diagonal, 3 * sqrt(2),
        // about 4.24.
        EXPECT_LT(distance(dot[k].path.segments[0].p, {50, 60}), 3 * std::sqrt(2.0));
    }
    // Mess 0: all three passes coincide.
    h.config["mess"] = JSONValue(0);
    Shapes still = h.drawStroke(*m, zigzag(6, 3));
    ASSERT_EQ(still.size(), 3u);
    EXPECT_EQ(still[1].path, still[0].path);
    EXPECT_EQ(still[2].path, still[0].path);
}

TEST(ScrawlPen, FirstPassHoldsStillWhileTheSecondShimmers) {
    auto m = createScrawl();
    ModuleHarness h(m->manifest);
    std::vector<InputSample> samples = zigzag(6, 4);
    const Shapes before = h.drawStroke(*m, samples);
    auto ctx = h.ctx();
    // Replays the same stroke from its start and then adds one more point, so the two results
    // differ only by that point.
    m->onPointerDown(samples[0], ctx);
    for (size_t i = 1; i < samples.size(); ++i) m->onPointerMove(samples[i], ctx);
    m->onPointerMove(sampleAt(80, 80), ctx);
    const Shapes after = m->getLiveShapes(ctx);
    // The segments before the old last one are unchanged in pass 1; pass 2's numbers all moved along.
    const size_t stable = samples.size() - 1;
    for (size_t i = 0; i < stable; ++i) EXPECT_EQ(after[1].path.segments[i], before[1].path.segments[i]) << i;
    // The second pass starts drawing numbers where the first stops. One more point makes the first
    // pass use more of them, so even the second pass's first segment gets different offsets.
    EXPECT_NE(after[2].path.segments[0], before[2].path.segments[0]);
}

TEST(ScrawlPen, RepeatsWithinAStrokeAndChangesWithTheSeed) {
    expectRepeatsWithinAStrokeAndChangesWithTheSeed(createScrawl);
}

}  // namespace
}  // namespace korvel
