/*
 * Checks that boundGlyphPath brings a path down to a segment limit without losing its structure.
 * One test walks the shortened result beside its source, run by run, and expects lines between the
 * kept points. The other covers paths whose segments come back untouched: one within the limit,
 * and one with so many subpaths that its beginning is kept and the rest cut off.
 */
#include "library/glyph_bound.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel {
namespace {

using S = PathSegment;

// `subpaths` closed runs of `each` lines (or curves), each run starting at x = its index × 1000.
PathData runs(size_t subpaths, size_t each, bool curves = false) {
    // A run takes `each` + 2 segments, counting its start and close: 3,999 lines make 4,001
    // segments, one over a bound of 4,000.
    PathData p;
    for (size_t r = 0; r < subpaths; ++r) {
        const double x0 = static_cast<double>(r) * 1000;
        p.segments.push_back(S::M({x0, 0}));
        for (size_t i = 1; i <= each; ++i) {
            const Point to{x0 + static_cast<double>(i), static_cast<double>(i % 7)};
            p.segments.push_back(curves ? S::C({to.x - 0.5, 9}, {to.x - 0.2, -9}, to) : S::L(to));
        }
        p.segments.push_back(S::Z());
    }
    return p;
}

TEST(GlyphBound, APathBeyondTheBoundKeepsItsStartsClosesAndEndPoints) {
    const struct {
        const char* name;
        PathData path;
        size_t maxSegments;
    } cases[] = {
        {"one long run of lines", runs(1, 9'998), 4000},
        {"one long run of curves", runs(1, 20'000, true), 4000},
        {"many runs", runs(300, 40), 4000},
        {"just over the bound", runs(1, 3'999), 4000},
        {"a small bound", runs(2, 50), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PathData out = boundGlyphPath(c.path, c.maxSegments);
        ASSERT_LE(out.segments.size(), c.maxSegments);
        // Every run keeps its start, its last end point and its close, in order.
        std::vector<size_t> starts, closes;
        // Entry r of both lists belongs to run r, so closes[r] − 1 is the last drawn segment of
        // that run.
        for (size_t i = 0; i < c.path.segments.size(); ++i) {
            if (c.path.segments[i].t == SegmentType::M) starts.push_back(i);
            if (c.path.segments[i].t == SegmentType::Z) closes.push_back(i);
        }
        std::vector<S> kept;
        for (const S& s : out.segments) kept.push_back(s);
        size_t run = 0;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].t == SegmentType::M) {
                EXPECT_EQ(kept[i].p, c.path.segments[starts[run]].p);
            } else if (kept[i].t == SegmentType::Z) {
                EXPECT_EQ(kept[i - 1].p, c.path.segments[closes[run] - 1].p) << "the run's last end point";
                // Moves on at the close, so the next start is compared with the next run. A lost
                // run leaves the count short below.
                ++run;
            } else {
                EXPECT_EQ(kept[i].t, SegmentType::L);
            }
        }
        EXPECT_EQ(run, starts.size());
    }
}

TEST(GlyphBound, WithinTheBoundOrOfTooManySubpathsTheStartIsKeptAsItIs) {
    // One start, 3,998 curves and one close make exactly 4,000 segments. The curves have to come
    // back as curves.
    const PathData within = runs(1, 3'998, true);
    EXPECT_EQ(boundGlyphPath(within), within);
    // 2,000 runs of one line each: their starts and closes alone pass a third of the bound.
    const PathData dots = runs(2'000, 1);
    const PathData out = boundGlyphPath(dots);
    ASSERT_EQ(out.segments.size(), MAX_GLYPH_SEGMENTS);
    for (size_t i = 0; i < out.segments.size(); ++i) EXPECT_EQ(out.segments[i], dots.segments[i]);
}

}  // namespace
}  // namespace korvel
