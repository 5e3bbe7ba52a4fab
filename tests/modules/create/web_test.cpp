/*
 * Checks that the pen made by createWeb draws the raw stroke as a polyline, followed in the same
 * path by threads that join every second point to an earlier one. threadsOf turns those threads
 * back into pairs of sample indices, which each case lists as plain numbers. The cases vary the
 * stroke's length and the reach, including values that are fractional, huge or not usable at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"

namespace korvel {
namespace {

using testing::ModuleHarness;
using testing::pointsOf;
using testing::sampleAt;
using testing::zigzag;

// The threads of a Web path: every (from, to) pair after the polyline, as point indices of `pts`.
std::vector<std::pair<int, int>> threadsOf(const PathData& path, const std::vector<Point>& pts) {
    // Matches exactly and returns the first hit, so the samples must be distinct. A thread that
    // ends off the stroke yields -1, which no expected pair contains.
    auto index = [&pts](const Point& p) {
        for (size_t i = 0; i < pts.size(); ++i)
            if (pts[i] == p) return static_cast<int>(i);
        return -1;
    };
    std::vector<std::pair<int, int>> out;
    // The polyline takes one segment per point, so threads begin at index pts.size(), two segments
    // each: with 3 points, segments 3 and 4 are the thread {2, 0}.
    for (size_t k = pts.size(); k + 1 < path.segments.size(); k += 2) {
        EXPECT_EQ(path.segments[k].t, SegmentType::M);
        EXPECT_EQ(path.segments[k + 1].t, SegmentType::L);
        out.emplace_back(index(path.segments[k].p), index(path.segments[k + 1].p));
    }
    return out;
}

TEST(WebPen, ThreadsReachBackToEarlierPoints) {
    struct Case {
        int n;
        // Each even point i from 2 on joins point max(0, i - reach), with reach rounded first: 2.5
        // becomes 3, so 4 joins 1 and 6 joins 3. A reach of 1e300 fits no integer type, yet must
        // act like any reach longer than the stroke.
        double reach;
        std::vector<std::pair<int, int>> threads;
    } cases[] = {
        {2, 16, {}},
        {3, 16, {{2, 0}}},
        {8, 16, {{2, 0}, {4, 0}, {6, 0}}},  // floor((n - 1) / 2) threads, all to the first point
        {9, 16, {{2, 0}, {4, 0}, {6, 0}, {8, 0}}},
        {7, 2, {{2, 0}, {4, 2}, {6, 4}}},
        {7, 2.4, {{2, 0}, {4, 2}, {6, 4}}},
        {7, 2.5, {{2, 0}, {4, 1}, {6, 3}}},  // rounded half up to 3
        {7, 1, {{2, 1}, {4, 3}, {6, 5}}},
        {40,
         16,
         {{2, 0},
          {4, 0},
          {6, 0},
          {8, 0},
          {10, 0},
          {12, 0},
          {14, 0},
          {16, 0},
          {18, 2},
          {20, 4},
          {22, 6},
          {24, 8},
          {26, 10},
          {28, 12},
          {30, 14},
          {32, 16},
          {34, 18},
          {36, 20},
          {38, 22}}},
        {7, 1e300, {{2, 0}, {4, 0}, {6, 0}}},
        // Out of the slider's range: never a thread past the end of the stroke.
        {7, 0, {}},
        {7, -3, {}},
        {7, std::nan(""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.n) + " points, reach " + ::testing::PrintToString(c.reach));
        auto m = createWeb();
        ModuleHarness h(m->manifest);
        h.config["reach"] = JSONValue(c.reach);
        h.ink = {10, 20, 30, 0.25};
        const std::vector<InputSample> samples = zigzag(c.n, 5);
        const std::vector<Point> pts = pointsOf(samples);

        const Shapes out = h.drawStroke(*m, samples);
        ASSERT_EQ(out.size(), 1u);
        const PathData& path = out[0].path;
        // Ends the test before the loop below could index past a path that is too short.
        ASSERT_GE(path.segments.size(), pts.size());
        // The raw polyline first, not smoothed.
        EXPECT_EQ(path.segments[0], PathSegment::M(pts[0]));
        for (size_t i = 1; i < pts.size(); ++i) EXPECT_EQ(path.segments[i], PathSegment::L(pts[i]));
        EXPECT_EQ(threadsOf(path, pts), c.threads);

        EXPECT_EQ(out[0].style.mode, ShapeMode::Stroke);
        EXPECT_EQ(out[0].style.lineWidth, 1);
        // The ink gives only the colour: its alpha of 0.25 is replaced by 0.7.
        EXPECT_EQ(out[0].style.color, (RGBA{10, 20, 30, 0.7}));
        EXPECT_EQ(out[0].style.cap, LineCap::Round);
        EXPECT_EQ(out[0].style.join, LineJoin::Round);
    }
    // A click without movement shows nothing.
    auto m = createWeb();
    ModuleHarness h(m->manifest);
    EXPECT_TRUE(h.drawStroke(*m, {sampleAt(4, 4)}).empty());
}

}  // namespace
}  // namespace korvel
