/*
 * Runs the mirror module alone in a ModuleHarness, inside a whole Engine, and chained with the
 * repeat module. The tests pin which reflected copies each "axis" value adds, that the inputs lead
 * the output untouched, and where the guide lines lie. The order of the output matters because the
 * next module takes the list as its own input, which the last test checks in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "modules/affect/affect_modules.h"
#include "modules/create/create_modules.h"
#include "support/affect_shapes.h"
#include "support/engine_fixture.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::expectShapeNear;
using testing::kLeftRight;
using testing::kThroughCentre;
using testing::kTopBottom;
using testing::mappedCopy;
using testing::ModuleHarness;
using testing::PointMap;
using testing::sampleShape;
using testing::turn;

TEST(Mirror, AxisDecidesTheReflectionsAndTheirOrder) {
    const Shape a = sampleShape("a");
    const Shape b = sampleShape("b", 40);
    struct Case {
        JSONValue axis;
        std::vector<const PointMap*> groups;  // after the untouched inputs
    } cases[] = {
        {"vertical", {&kLeftRight}},
        {"horizontal", {&kTopBottom}},
        {"both", {&kLeftRight, &kTopBottom, &kThroughCentre}},
        {"diagonal", {}},    // unknown: the inputs alone
        {7, {&kLeftRight}},  // not text: the default
    };
    auto mirror = createMirror();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis.isString() ? c.axis.asString() : "number");
        ModuleHarness h(mirror->manifest);
        h.config["axis"] = c.axis;
        const Shapes out = h.affect(*mirror, {a, b});
        // Every reflection adds a copy of both inputs: "both" has three groups, so 2 * (1 + 3) = 8
        // shapes, while an unknown axis leaves 2.
        ASSERT_EQ(out.size(), 2 * (1 + c.groups.size()));
        EXPECT_EQ(out[0], a);
        EXPECT_EQ(out[1], b);
        // Copies are grouped by reflection, not by source. For "both", shapes 2 and 3 are a and b
        // flipped left to right, 4 and 5 top to bottom, 6 and 7 through the centre. The inputs
        // above are compared exactly, the copies only nearly, since mapping them involves
        // rounding.
        for (size_t g = 0; g < c.groups.size(); ++g) {
            expectShapeNear(out[2 + 2 * g], mappedCopy(a, *c.groups[g]));
            expectShapeNear(out[3 + 2 * g], mappedCopy(b, *c.groups[g]));
        }
    }
}

TEST(Mirror, ReflectsAboutTheCentreOfTheCurrentView) {
    auto mirror = createMirror();
    ModuleHarness h(mirror->manifest);
    h.config["axis"] = JSONValue("both");
    Shape s;
    s.path.segments = {PathSegment::M({100, 300}), PathSegment::L({400, 0.1})};
    Shapes out = h.affect(*mirror, {s});
    ASSERT_EQ(out.size(), 4u);
    // The centre is (400, 300), so the left-right copy takes x to 800 - x: 100 becomes 700 and y
    // stays.
    EXPECT_EQ(out[1].path.segments[0].p, (Point{700, 300}));
    EXPECT_EQ(out[1].path.segments[1].p, (Point{400, 0.1}));  // on the vertical centre line: exactly kept
    EXPECT_EQ(out[2].path.segments[0].p, (Point{100, 300}));  // on the horizontal centre line
    EXPECT_EQ(out[3].path.segments[0].p, (Point{700, 300}));
    // A resized view moves the centre for new marks.
    h.scene.width = 1000;
    // The same module and harness are used again, so the centre has to be read on each call, not
    // kept from the first one. At width 1000 the centre line is x = 500, and 100 maps to 900.
    out = h.affect(*mirror, {s});
    EXPECT_EQ(out[1].path.segments[0].p, (Point{900, 300}));
}

TEST(Mirror, GuidesFollowTheAxis) {
    const Shape vertical{.path = {{PathSegment::M({400, 0}), PathSegment::L({400, 600})}}};
    const Shape horizontal{.path = {{PathSegment::M({0, 300}), PathSegment::L({800, 300})}}};
    struct Case {
        const char* axis;
        std::vector<PathData> guides;
    } cases[] = {
        {"vertical", {vertical.path}},
        {"horizontal", {horizontal.path}},
        {"both", {vertical.path, horizontal.path}},
        {"none", {}},
    };
    auto mirror = createMirror();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        ModuleHarness h(mirror->manifest);
        h.config["axis"] = JSONValue(c.axis);
        auto ctx = h.ctx();
        mirror->drawGuides(ctx);
        // Stops the case on a wrong count, because the loop below indexes both lists. The "none"
        // row expects no guides.
        ASSERT_EQ(h.guides.size(), c.guides.size());
        for (size_t i = 0; i < c.guides.size(); ++i) {
            EXPECT_EQ(h.guides[i].path, c.guides[i]);
            const ShapeStyle& st = h.guides[i].style;
            EXPECT_EQ(st.mode, ShapeMode::Stroke);
            EXPECT_EQ(st.color, (RGBA{90, 120, 255, 0.45}));
            EXPECT_EQ(st.lineWidth, 1);
            EXPECT_EQ(st.join, LineJoin::Round);
            EXPECT_EQ(st.cap, LineCap::Butt);
        }
    }
}

TEST(Mirror, GuidesShowWithoutAStrokeAndOnlyWhileMirrorIsOn) {
    testing::Host host;
    auto pen = createShapes();
    auto mirror = createMirror();
    Engine engine(host.engineHost(), *pen, 800, 600, 1);
    engine.toggleAffect(*mirror);
    engine.setParam("mirror", "axis", JSONValue("both"));
    // No pointer event has been sent, so the frame has no live shapes, yet both centre lines must
    // be in it.
    engine.frameStep();
    ASSERT_FALSE(host.renderer.frames.empty());
    EXPECT_TRUE(host.renderer.frames.back().live.empty());
    EXPECT_EQ(host.renderer.frames.back().guides.size(), 2u);
    engine.toggleAffect(*mirror);
    // Switching the module off has to lead to a new frame. Without one, back() would still be the
    // earlier frame with its two guides.
    engine.frameStep();
    EXPECT_TRUE(host.renderer.frames.back().guides.empty());
}

// Mirror "both" and Repeat 6 give 24 shapes; which is switched on first decides how they are grouped.
TEST(MirrorAndRepeat, StackOrderDecidesTheOutputOrder) {
    auto mirror = createMirror();
    auto repeat = createRepeat();
    ModuleHarness hm(mirror->manifest);
    ModuleHarness hr(repeat->manifest);
    hm.config["axis"] = JSONValue("both");
    const Shape a = sampleShape("a");
    // The identity stands first because the input leads the mirror's output, so j indexes the four
    // results of "both" directly.
    const PointMap mirrors[] = {[](const Point& p) { return p; }, kLeftRight, kTopBottom, kThroughCentre};

    // Repeat gets four shapes and turns them as a block, so shape k * 4 + j is reflection j under
    // rotation k: shape 9 is the left-right copy turned by 120 degrees.
    const Shapes mirrorFirst = hr.affect(*repeat, hm.affect(*mirror, {a}));
    ASSERT_EQ(mirrorFirst.size(), 24u);
    for (size_t k = 0; k < 6; ++k) {
        for (size_t j = 0; j < 4; ++j) {
            SCOPED_TRACE("rotation " + std::to_string(k) + ", reflection " + std::to_string(j));
            // The map follows the stack: reflect first, then turn. The two don't commute, since a
            // left-right flip followed by a 60 degree turn equals a turn by -60 followed by the
            // flip.
            const PointMap both = [&, k, j](const Point& p) { return turn(60.0 * double(k))(mirrors[j](p)); };
            expectShapeNear(mirrorFirst[k * 4 + j], mappedCopy(a, both));
        }
    }

    // Now the six rotations form the block, so shape j * 6 + k is rotation k under reflection j:
    // shape 9 is the 180 degree copy flipped left to right.
    const Shapes repeatFirst = hm.affect(*mirror, hr.affect(*repeat, {a}));
    ASSERT_EQ(repeatFirst.size(), 24u);
    for (size_t j = 0; j < 4; ++j) {
        for (size_t k = 0; k < 6; ++k) {
            SCOPED_TRACE("reflection " + std::to_string(j) + ", rotation " + std::to_string(k));
            const PointMap both = [&, k, j](const Point& p) { return mirrors[j](turn(60.0 * double(k))(p)); };
            expectShapeNear(repeatFirst[j * 6 + k], mappedCopy(a, both));
        }
    }
}

}  // namespace
}  // namespace korvel
