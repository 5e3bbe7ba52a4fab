/*
 * Tests two things a layer index needs: a box that surely contains what a shape paints, and the
 * smallest run of shapes to exchange when a list changes. The difference is found from id keys
 * alone, as a common prefix and suffix, and replaceRun then takes the shapes between them.
 */
#include "render/layer_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvel {
namespace {

// Also builds filled shapes when `mode` says so; the width is then expected to have no effect on
// the bounds.
Shape stroke(std::string id, std::vector<PathSegment> segments, double width = 2,
             LineJoin join = LineJoin::Round, LineCap cap = LineCap::Round,
             ShapeMode mode = ShapeMode::Stroke) {
    Shape s;
    s.id = std::move(id);
    for (const PathSegment& seg : segments) s.path.segments.push_back(seg);
    s.style.lineWidth = width;
    s.style.join = join;
    s.style.cap = cap;
    s.style.mode = mode;
    return s;
}

TEST(LayerIndexBounds, ReachAsFarAsTheCanvasCanPaint) {
    const std::vector<PathSegment> line{PathSegment::M({10, 20}), PathSegment::L({30, 25})};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Shape shape;
        Box box;
    };
    // Expected boxes are the box of the points, grown by the reach of the stroke plus one unit.
    // For width 4, round gives 2 + 1 = 3, so x runs from 10 - 3 = 7 to 30 + 3 = 33. Miter gives 5
    // * 4 + 1 = 21, so x starts at -11; five widths match the canvas's default miter limit of 10
    // half widths.
    const Case cases[] = {
        {"round joins and caps: half the width, and a unit", stroke("a", line, 4), {7, 17, 33, 28}},
        {"square caps: the corner of the cap",
         stroke("a", line, 4, LineJoin::Bevel, LineCap::Square),
         {10 - 4 * std::sqrt(0.5) - 1, 20 - 4 * std::sqrt(0.5) - 1, 30 + 4 * std::sqrt(0.5) + 1,
          25 + 4 * std::sqrt(0.5) + 1}},
        {"miter joins: five widths", stroke("a", line, 4, LineJoin::Miter, LineCap::Butt), {-11, -1, 51, 46}},
        {"a fill: its points",
         stroke("a", line, 4, LineJoin::Miter, LineCap::Square, ShapeMode::Fill),
         {9, 19, 31, 26}},
        {"a curve: inside its control points",
         stroke("a", {PathSegment::M({0, 0}), PathSegment::C({-10, 50}, {60, -20}, {20, 10})}, 0),
         {-11, -21, 61, 51}},
        {"a coordinate that is not a number: everywhere",
         stroke("a", {PathSegment::M({0, 0}), PathSegment::L({nan, 1})}),
         {-BOX_EVERYWHERE, -BOX_EVERYWHERE, BOX_EVERYWHERE, BOX_EVERYWHERE}},
        {"no points: nothing", stroke("a", {}), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Box b = paintBounds(k.shape);
        EXPECT_DOUBLE_EQ(b.x0, k.box.x0);
        EXPECT_DOUBLE_EQ(b.y0, k.box.y0);
        EXPECT_DOUBLE_EQ(b.x1, k.box.x1);
        EXPECT_DOUBLE_EQ(b.y1, k.box.y1);
    }
    EXPECT_TRUE(paintBounds(stroke("a", {})).empty());
    EXPECT_TRUE(Box({0, 0, 10, 10}).meets({9, 9, 20, 20}));
    EXPECT_FALSE(Box({0, 0, 10, 10}).meets({10, 0, 20, 10})) << "edges that touch do not meet";
    // A default box is empty and meets nothing.
    EXPECT_FALSE(Box({0, 0, 10, 10}).meets({}));
}

// Prefix and suffix may not overlap: from "aaaa" to "aaa" the prefix takes all three, which leaves
// a suffix of 0 although the last letters match.
TEST(LayerIndexDifference, FindsTheOneRunThatChangedAndTakesItsReplacement) {
    const auto shapes = [](std::string ids) {
        std::vector<Shape> out;
        for (char c : ids)
            out.push_back(stroke(std::string(1, c), {PathSegment::M({0, 0}), PathSegment::L({1, 1})}));
        return out;
    };
    const auto keys = [&](std::string ids) {
        std::vector<std::uint64_t> out;
        for (char c : ids) out.push_back(idKey(std::string(1, c)));
        return out;
    };
    struct Case {
        const char* from;
        const char* to;
        std::size_t prefix, suffix;
    };
    const Case cases[] = {
        {"abcde", "abcde", 5, 0}, {"abcde", "abc", 3, 0}, {"abc", "abcde", 3, 0}, {"abcde", "abxye", 2, 1},
        {"abcde", "ae", 1, 1},    {"ae", "abcde", 1, 1},  {"abcde", "xyz", 0, 0}, {"aaaa", "aaa", 3, 0},
        {"", "ab", 0, 0},         {"ab", "", 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.from) + " to " + k.to);
        LayerIndex index;
        index.append(shapes(k.from));
        const LayerIndex::Difference d = index.differenceTo(keys(k.to));
        EXPECT_EQ(d.prefix, k.prefix);
        EXPECT_EQ(d.suffix, k.suffix);
        const std::vector<Shape> to = shapes(k.to);
        // From "abcde" to "abxye" the prefix is 2 and the suffix 1, so 5 - 2 - 1 = 2 shapes, x and
        // y, replace c and d. The span may be empty, as from "abcde" to "ae", which simply removes
        // the run.
        index.replaceRun(d, std::span(to).subspan(d.prefix, to.size() - d.prefix - d.suffix));
        // Stops the case on a wrong size, so that the loop below cannot index past the end.
        ASSERT_EQ(index.size(), to.size());
        for (std::size_t i = 0; i < to.size(); ++i) EXPECT_EQ(index[i].key, idKey(to[i].id));
    }
}

}  // namespace
}  // namespace korvel
