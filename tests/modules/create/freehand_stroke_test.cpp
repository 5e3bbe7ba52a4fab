#include <gtest/gtest.h>

#include <cmath>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::ModuleHarness;
using testing::sampleAt;

// Radius of a stroke outline built round a single point (a circle of four quarter arcs).
double dotRadius(const Shape& s) {
    const Bounds b = bbox(s.path);
    return (b.maxX - b.minX) / 2;
}

TEST(FreehandPens, SpacingDropsClosePointsMeasuredFromTheLastKeptOne) {
    struct Case {
        std::unique_ptr<CreateModule> (*factory)();
        double tooClose;
        double farEnough;
    } cases[] = {
        {createShapes, 1.1, 1.2},
        {createPressure, 1.1, 1.2},
        {createSpeed, 1.4, 1.5},
        {createRibbon, 1.4, 1.5},
    };
    for (const Case& c : cases) {
        auto m = c.factory();
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness h(m->manifest);
        // Many small steps never add a point: spacing counts from the last kept point.
        std::vector<InputSample> creep{sampleAt(0, 0)};
        for (int i = 1; i <= 5; ++i) creep.push_back(sampleAt(c.tooClose * 0.2 * i, 0));
        Shapes close = h.drawStroke(*m, creep);
        ASSERT_EQ(close.size(), 1u);
        const VariableWidth* vw = close[0].variableWidth ? &*close[0].variableWidth : nullptr;
        if (m->manifest.id == "shapes") {
            EXPECT_EQ(close[0].path.segments.size(), 2u);  // M and L on the one point
        } else if (vw) {
            EXPECT_EQ(vw->spine.size(), 1u);
        }
        Shapes far = h.drawStroke(*m, {sampleAt(0, 0), sampleAt(c.farEnough, 0), sampleAt(2 * c.farEnough, 0)});
        if (m->manifest.id == "shapes") {
            EXPECT_EQ(far[0].path.segments.size(), 3u);
        } else if (far[0].variableWidth) {
            EXPECT_EQ(far[0].variableWidth->spine.size(), 3u);
        }
    }
}

TEST(FreehandPens, AClickDrawsADotOfTheRightSize) {
    {
        auto m = createShapes();
        ModuleHarness h(m->manifest);
        h.config["lineWidth"] = JSONValue(7);
        Shapes s = h.drawStroke(*m, {sampleAt(5, 6)});
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].path.segments, (SegmentList{PathSegment::M({5, 6}), PathSegment::L({5, 6})}));
        EXPECT_EQ(s[0].style.mode, ShapeMode::Stroke);
        EXPECT_EQ(s[0].style.lineWidth, 7);
        EXPECT_EQ(s[0].style.cap, LineCap::Round);
    }
    {
        auto m = createSpeed();
        ModuleHarness h(m->manifest);
        Shapes s = h.drawStroke(*m, {sampleAt(5, 6, 0)});
        EXPECT_NEAR(dotRadius(s[0]), 13, 1e-9);  // diameter Max
        EXPECT_EQ(s[0].style.mode, ShapeMode::Fill);
    }
    {
        auto m = createPressure();
        ModuleHarness h(m->manifest);
        Shapes s = h.drawStroke(*m, {sampleAt(5, 6, 0, 0.5)});
        EXPECT_NEAR(dotRadius(s[0]), (1 + 0.5 * 29) / 2, 1e-9);
        h.config["max"] = JSONValue(0.2);
        h.config["min"] = JSONValue(0.1);
        s = h.drawStroke(*m, {sampleAt(5, 6, 0, 0.5)});
        EXPECT_NEAR(dotRadius(s[0]), 0.5, 1e-9);  // never below half a pixel
    }
    {
        auto m = createRibbon();
        ModuleHarness h(m->manifest);
        Shapes s = h.drawStroke(*m, {sampleAt(5, 6)});
        ASSERT_EQ(s.size(), 1u);  // the bare nib segment is still a shape
        EXPECT_FALSE(s[0].variableWidth);
    }
}

TEST(FreehandPens, WidthsFollowSpeedAndPressure) {
    struct Case {
        const char* pen;
        double value;  // speed for Speed, pressure for Pressure
        double min, max;
        double width;
    } cases[] = {
        {"speed", 0, 0, 26, 26},      {"speed", 1.1, 0, 26, 13},   {"speed", 2.2, 0, 26, 0.8},
        {"speed", 9, 0, 26, 0.8},     {"speed", 1.8, 0, 2, 0.8},   {"pressure", 1.7, 1, 30, 30},
        {"pressure", -1, 1, 30, 1},   {"pressure", 0.5, 1, 30, 15.5}, {"pressure", 0.25, 30, 2, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pen) + " " + std::to_string(c.value));
        const bool speed = std::string_view(c.pen) == "speed";
        auto m = speed ? createSpeed() : createPressure();
        ModuleHarness h(m->manifest);
        h.config["max"] = JSONValue(c.max);
        if (!speed) h.config["min"] = JSONValue(c.min);
        InputSample s = speed ? sampleAt(0, 0, c.value) : sampleAt(0, 0, 0, c.value);
        Shapes out = h.drawStroke(*m, {s, speed ? sampleAt(10, 0, c.value) : sampleAt(10, 0, 0, c.value)});
        ASSERT_TRUE(out[0].variableWidth);
        EXPECT_DOUBLE_EQ(out[0].variableWidth->width.back(), c.width);
    }
}

TEST(FreehandPens, SlidersRestyleTheLiveStrokeAndInkComesFromTheContext) {
    auto m = createShapes();
    ModuleHarness h(m->manifest);
    h.ink = {1, 2, 3, 1};
    h.drawStroke(*m, {sampleAt(0, 0), sampleAt(5, 5)});
    h.config["lineWidth"] = JSONValue(9);
    Shapes s = h.live(*m);
    EXPECT_EQ(s[0].style.lineWidth, 9);
    EXPECT_EQ(s[0].style.color, (RGBA{1, 2, 3, 1}));
    // The commit's reset leaves nothing live.
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
}

TEST(FreehandPens, RibbonThicknessDependsOnTheNibAngle) {
    auto m = createRibbon();
    ModuleHarness h(m->manifest);
    h.config["angle"] = JSONValue(0);
    Shapes flat = h.drawStroke(*m, {sampleAt(0, 10), sampleAt(20, 10), sampleAt(40, 10)});
    Bounds b = bbox(flat[0].path);
    EXPECT_EQ(b.minY, b.maxY);  // along the nib: no thickness
    Shapes tall = h.drawStroke(*m, {sampleAt(10, 0), sampleAt(10, 20), sampleAt(10, 40)});
    b = bbox(tall[0].path);
    EXPECT_DOUBLE_EQ(b.maxX - b.minX, 22);
}

TEST(FreehandPens, MovesOutsideAStrokeAreIgnored) {
    auto m = createSpeed();
    ModuleHarness h(m->manifest);
    auto c = h.ctx();
    m->onPointerMove(sampleAt(3, 3), c);
    EXPECT_TRUE(m->getLiveShapes(c).empty());
}

}  // namespace
}  // namespace korvel
