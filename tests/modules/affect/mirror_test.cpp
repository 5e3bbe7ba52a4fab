#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/engine.h"
#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"
#include "modules/create/create_modules.h"
#include "support/engine_fixture.h"
#include "support/geometry_expect.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::expectPathNear;
using testing::ModuleHarness;
using PointMap = std::function<Point(const Point&)>;

// An open stroke using every curve kind, carrying a spine and a gradient that copies must keep unmapped.
Shape sampleShape(const std::string& id, double dx = 0) {
    Shape s;
    s.id = id;
    s.path.segments = {PathSegment::M({100 + dx, 50}), PathSegment::L({130 + dx, 60}),
                       PathSegment::Q({150 + dx, 80}, {170 + dx, 90}),
                       PathSegment::C({180 + dx, 100}, {190 + dx, 120}, {200 + dx, 150})};
    s.style.color = {10, 20, 30, 0.5};
    s.style.lineWidth = 3;
    s.variableWidth = VariableWidth{{{100 + dx, 50}, {200 + dx, 150}}, {3, 4}};
    s.gradient = GradientSpec{{100, 50}, {200, 150}, {{0, BLACK}, {1, WHITE}}};
    s.meta = {"shapes", -1, 7};
    return s;
}

// What a copy must be: the source record with only its path mapped.
Shape mappedCopy(const Shape& src, const PointMap& fn) {
    Shape out = src;
    out.path = mapPath(src.path, fn);
    return out;
}

// On the harness's 800 x 600 view: centre (400, 300).
const PointMap kLeftRight = [](const Point& p) { return Point{800 - p.x, p.y}; };
const PointMap kTopBottom = [](const Point& p) { return Point{p.x, 600 - p.y}; };
const PointMap kThroughCentre = [](const Point& p) { return Point{800 - p.x, 600 - p.y}; };

PointMap turn(double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return [a](const Point& p) {
        const double dx = p.x - 400, dy = p.y - 300;
        return Point{400 + dx * std::cos(a) - dy * std::sin(a), 300 + dx * std::sin(a) + dy * std::cos(a)};
    };
}

// Everything but the path must match exactly; the path to rounding.
void expectShapeNear(const Shape& actual, const Shape& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.style, expected.style);
    EXPECT_EQ(actual.variableWidth, expected.variableWidth);
    EXPECT_EQ(actual.gradient, expected.gradient);
    EXPECT_EQ(actual.meta, expected.meta);
    expectPathNear(actual.path, expected.path, 1e-9);
}

TEST(MirrorAndRepeat, Manifests) {
    auto mirror = createMirror();
    const ModuleManifest& mm = mirror->manifest;
    EXPECT_EQ(mm.id, "mirror");
    EXPECT_EQ(mm.kind, ModuleKind::Affect);
    EXPECT_EQ(mm.name, "Mirror");
    EXPECT_EQ(mm.description, "Reflect your marks across the canvas in realtime.");
    ASSERT_EQ(mm.params.size(), 1u);
    EXPECT_EQ(mm.params[0].kind, ParamKind::Select);
    EXPECT_EQ(mm.params[0].key, "axis");
    EXPECT_EQ(mm.params[0].label, "Axis");
    ASSERT_EQ(mm.params[0].options.size(), 3u);
    EXPECT_EQ(mm.params[0].options[2].value, "both");
    EXPECT_EQ(mm.params[0].options[2].label, "Both (4-way)");
    EXPECT_EQ(mm.params[0].defaultValue, JSONValue("vertical"));
    EXPECT_TRUE(mirror->drawGuides);

    auto repeat = createRepeat();
    const ModuleManifest& rm = repeat->manifest;
    EXPECT_EQ(rm.id, "repeat");
    EXPECT_EQ(rm.name, "Repeat");
    EXPECT_EQ(rm.description, "Echo your mark in radial copies around the canvas centre.");
    ASSERT_EQ(rm.params.size(), 1u);
    EXPECT_EQ(rm.params[0].key, "count");
    EXPECT_EQ(rm.params[0].label, "Copies");
    EXPECT_EQ(rm.params[0].min, 1);
    EXPECT_EQ(rm.params[0].max, 16);
    EXPECT_EQ(rm.params[0].defaultValue, JSONValue(6));
    EXPECT_FALSE(repeat->drawGuides);

    for (AffectModule* m : {mirror.get(), repeat.get()}) {
        SCOPED_TRACE(m->manifest.id);
        EXPECT_EQ(m->manifest.apiVersion, 1);
        EXPECT_TRUE(m->manifest.capabilities.empty());
        EXPECT_FALSE(m->manifest.icon.empty());
        // The commit must run the same `affect` as the frames.
        EXPECT_FALSE(m->onCommit);
        EXPECT_FALSE(m->setup || m->onFrame || m->onDeselect);
    }
}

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
        ASSERT_EQ(out.size(), 2 * (1 + c.groups.size()));
        EXPECT_EQ(out[0], a);
        EXPECT_EQ(out[1], b);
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
    EXPECT_EQ(out[1].path.segments[0].p, (Point{700, 300}));
    EXPECT_EQ(out[1].path.segments[1].p, (Point{400, 0.1}));  // on the vertical centre line: exactly kept
    EXPECT_EQ(out[2].path.segments[0].p, (Point{100, 300}));  // on the horizontal centre line
    EXPECT_EQ(out[3].path.segments[0].p, (Point{700, 300}));
    // A resized view moves the centre for new marks.
    h.scene.width = 1000;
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
    engine.frameStep();
    ASSERT_FALSE(host.renderer.frames.empty());
    EXPECT_TRUE(host.renderer.frames.back().live.empty());
    EXPECT_EQ(host.renderer.frames.back().guides.size(), 2u);
    engine.toggleAffect(*mirror);
    engine.frameStep();
    EXPECT_TRUE(host.renderer.frames.back().guides.empty());
}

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
    right.path.segments = {PathSegment::M({500, 300}), PathSegment::L({400, 300})};
    h.config["count"] = JSONValue(4);
    const Shapes quarter = h.affect(*repeat, {right});
    ASSERT_EQ(quarter.size(), 4u);
    expectPathNear(quarter[1].path, {{PathSegment::M({400, 400}), PathSegment::L({400, 300})}}, 1e-9);
    for (const Shape& s : quarter) EXPECT_EQ(s.path.segments[1].p, (Point{400, 300}));  // the centre stays
}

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

TEST(MirrorAndRepeat, EmptyUpstreamGivesNothing) {
    for (auto factory : {createMirror, createRepeat}) {
        auto m = factory();
        ModuleHarness h(m->manifest);
        h.config["axis"] = JSONValue("both");
        EXPECT_TRUE(h.affect(*m, {}).empty());
    }
}

// Mirror "both" and Repeat 6 give 24 shapes; which is switched on first decides how they are grouped.
TEST(MirrorAndRepeat, StackOrderDecidesTheOutputOrder) {
    auto mirror = createMirror();
    auto repeat = createRepeat();
    ModuleHarness hm(mirror->manifest);
    ModuleHarness hr(repeat->manifest);
    hm.config["axis"] = JSONValue("both");
    const Shape a = sampleShape("a");
    const PointMap mirrors[] = {[](const Point& p) { return p; }, kLeftRight, kTopBottom, kThroughCentre};

    const Shapes mirrorFirst = hr.affect(*repeat, hm.affect(*mirror, {a}));
    ASSERT_EQ(mirrorFirst.size(), 24u);
    for (size_t k = 0; k < 6; ++k) {
        for (size_t j = 0; j < 4; ++j) {
            SCOPED_TRACE("rotation " + std::to_string(k) + ", reflection " + std::to_string(j));
            const PointMap both = [&, k, j](const Point& p) { return turn(60.0 * double(k))(mirrors[j](p)); };
            expectShapeNear(mirrorFirst[k * 4 + j], mappedCopy(a, both));
        }
    }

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
