#include "geometry/stroke_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "geometry/geometry.h"

using namespace korvel;

namespace {

// Same commands and the same bits in every point (NaN included), as a fresh outline would have them.
::testing::AssertionResult sameBits(const PathData& a, const PathData& b) {
    const auto ta = a.segments.tags(), tb = b.segments.tags();
    if (!std::equal(ta.begin(), ta.end(), tb.begin(), tb.end()))
        return ::testing::AssertionFailure() << "commands differ";
    const auto pa = a.segments.points(), pb = b.segments.points();
    if (pa.size() != pb.size() || (!pa.empty() && std::memcmp(pa.data(), pb.data(), pa.size_bytes()) != 0)) {
        return ::testing::AssertionFailure() << "points differ";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// A live stroke as the pens make it, frame after frame: points added one or several at a time, the last
// point moved, every width changed at once (a slider moved mid-stroke), a width that is NaN or missing,
// a new stroke begun on the old one's first points, and strokes of no or one point. Every call gives
// exactly the outline made from scratch.
TEST(StrokeOutliner, EveryFrameOfARandomLiveStrokeIsTheFreshOutline) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> step(-4, 4), w(0, 30);
    std::uniform_int_distribution<int> pick(0, 19);
    StrokeOutliner outliner;
    std::vector<Point> spine;
    std::vector<double> width;
    double scale = 1;
    for (int frame = 0; frame < 3000; ++frame) {
        const int what = pick(gen);
        if (what == 0) {
            // A new stroke: sometimes it starts where the previous one did.
            const std::size_t keep = spine.empty() ? 0 : static_cast<std::size_t>(pick(gen)) % 3;
            spine.resize(std::min(keep, spine.size()));
            width.resize(spine.size());
        } else if (what == 1) {
            scale = 0.5 + w(gen) / 30;
            for (double& v : width) v *= scale;
        } else if (what == 2 && !spine.empty()) {
            spine.back() = {spine.back().x + step(gen), spine.back().y + step(gen)};
        } else if (what == 3 && !width.empty()) {
            width.back() = std::numeric_limits<double>::quiet_NaN();
        } else if (what == 4 && !width.empty()) {
            width.pop_back();  // fewer widths than points: the rest count as 1
        } else {
            const int add = what == 5 ? 7 : 1;
            for (int k = 0; k < add; ++k) {
                const Point last = spine.empty() ? Point{100, 100} : spine.back();
                // Now and then the pen rests: a point on the previous one.
                spine.push_back(pick(gen) == 0 ? last : Point{last.x + step(gen), last.y + step(gen)});
                width.resize(spine.size() - 1, 1.0);
                width.push_back(w(gen) * scale);
            }
        }
        SCOPED_TRACE(::testing::Message() << "frame " << frame << ", " << spine.size() << " points");
        ASSERT_TRUE(sameBits(outliner.outline(spine, width), strokeOutline(spine, width)));
    }
}

// One long stroke of real size: each new point still gives the fresh outline, and an unchanged call
// gives the same outline again.
TEST(StrokeOutliner, ALongStrokeStaysExactPointAfterPoint) {
    StrokeOutliner outliner;
    std::vector<Point> spine;
    std::vector<double> width;
    for (int i = 0; i < 5000; ++i) {
        spine.push_back({400 + 300 * std::cos(i * 0.01), 400 + 300 * std::sin(i * 0.013)});
        width.push_back(1 + 20 * std::fabs(std::sin(i * 0.05)));
        const PathData out = outliner.outline(spine, width);
        if (i % 250 == 0 || i == 4999) {
            SCOPED_TRACE(::testing::Message() << (i + 1) << " points");
            ASSERT_TRUE(sameBits(out, strokeOutline(spine, width)));
            ASSERT_TRUE(sameBits(outliner.outline(spine, width), out));
        }
    }
}
