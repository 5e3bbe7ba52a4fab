/*
 * Checks the repeat module through ModuleHarness: it returns the input shapes followed by copies
 * turned about the centre of the view in equal steps of a full circle. One test pins the order,
 * the direction and the fixed centre, the other how a stored "count" becomes a number of copies.
 */
#include <gtest/gtest.h>

#include <string>

#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/geometry_expect.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::expectPathNear;
using testing::expectShapeNear;
using testing::mappedCopy;
using testing::ModuleHarness;
using testing::sampleShape;
using testing::turn;

TEST(Repeat, CopiesAreRotationsAboutTheCentreGroupedByCopy) {
    const Shape a = sampleShape("a");
    const Shape b = sampleShape("b", 40);
    auto repeat = createRepeat();
    ModuleHarness h(repeat->manifest);  // default: 6 copies
    const Shapes out = h.affect(*repeat, {a, b});
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], a);  // copy 0 is exactly the input
    EXPECT_EQ(out[1], b);
    for (size_t k = 1; k < 6; ++k) {
        SCOPED_TRACE("copy " + std::to_string(k));
        expectShapeNear(out[2 * k], mappedCopy(a, turn(60.0 * static_cast<double>(k))));
        expectShapeNear(out[2 * k + 1], mappedCopy(b, turn(60.0 * static_cast<double>(k))));
    }
    // Clockwise on screen (y grows downward): a point right of the centre moves down first.
    Shape right;
    // Relative to the centre (400, 300) the first point is (100, 0). Four copies are 90 degrees
    // apart, so copy 1 has it at (0, 100), which is (400, 400) on screen.
    right.path.segments = {PathSegment::M({500, 300}), PathSegment::L({400, 300})};
    h.config["count"] = JSONValue(4);
    const Shapes quarter = h.affect(*repeat, {right});
    ASSERT_EQ(quarter.size(), 4u);
    expectPathNear(quarter[1].path, {{PathSegment::M({400, 400}), PathSegment::L({400, 300})}}, 1e-9);
    for (const Shape& s : quarter) EXPECT_EQ(s.path.segments[1].p, (Point{400, 300}));  // the centre stays
}

// Halves go up, so 2.5 gives 3, where rounding to even would give 2. The result is held to 1
// through 16, and a value that isn't a number, "3" and true included, gives the default of 6.
TEST(Repeat, CountIsRoundedHalfUpAndHeldToTheSliderRange) {
    struct Case {
        JSONValue count;
        size_t copies;
    } cases[] = {
        {1, 1}, {1.4, 1}, {1.5, 2}, {2.5, 3}, {0, 1}, {-3, 1}, {16, 16}, {40, 16}, {"3", 6}, {true, 6},
    };
    auto repeat = createRepeat();
    const Shape a = sampleShape("a");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.copies));
        ModuleHarness h(repeat->manifest);
        h.config["count"] = c.count;
        const Shapes out = h.affect(*repeat, {a});
        ASSERT_EQ(out.size(), c.copies);
        EXPECT_EQ(out[0], a);
    }
}

}  // namespace
}  // namespace korvel
