#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/engine.h"
#include "geometry/geometry.h"
#include "input/pointer_input.h"
#include "modules/create/create_modules.h"
#include "support/engine_fixture.h"
#include "support/geometry_expect.h"
#include "support/module_harness.h"
#include "support/shape_looks.h"

namespace korvel {
namespace {

using testing::expectPathNear;
using testing::Host;
using testing::looks;
using testing::ModuleHarness;
using testing::pointNear;
using testing::pointsOf;
using testing::sampleAt;

using Factory = std::unique_ptr<CreateModule> (*)();
constexpr double kPi = std::numbers::pi;

// ---- helpers ----

// A straight run of samples from (x0, y0) to (x1, y1) in `steps` equal steps, all at one speed.
std::vector<InputSample> line(double x0, double y0, double x1, double y1, int steps, double speed = 1) {
    std::vector<InputSample> out;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        out.push_back(sampleAt(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, speed));
    }
    return out;
}

// A curling, speeding-up stroke: turns, varying speed and enough length for several Evolve stamps.
std::vector<InputSample> curl() {
    std::vector<InputSample> out;
    for (int i = 0; i < 60; ++i) {
        const double a = i * 0.12;
        const double r = 20 + 3 * i;
        out.push_back(sampleAt(300 + r * std::cos(a), 250 + r * std::sin(a), 0.3 + 0.04 * i));
    }
    return out;
}

// The smoothed line of exactly these points, within rounding.
void expectSmoothLineThrough(const PathData& path, const std::vector<Point>& pts, double tol = 1e-9) {
    expectPathNear(path, buildSmoothPath(pts), tol);
}

// The vertices of an Evolve stamp, after checking it is a closed polygon of 14 points.
std::vector<Point> ringOf(const Shape& s) {
    std::vector<Point> out;
    const auto& segs = s.path.segments;
    EXPECT_EQ(segs.size(), 15u);
    if (segs.size() != 15) return out;
    EXPECT_EQ(segs[0].t, SegmentType::M);
    for (size_t i = 1; i < 14; ++i) EXPECT_EQ(segs[i].t, SegmentType::L);
    EXPECT_EQ(segs[14].t, SegmentType::Z);
    for (size_t i = 0; i < 14; ++i) out.push_back(segs[i].p);
    return out;
}

Point centroid(const std::vector<Point>& pts) {
    Point c;
    for (const Point& p : pts) c = {c.x + p.x, c.y + p.y};
    const double n = static_cast<double>(pts.size());
    return {c.x / n, c.y / n};
}

double meanRadius(const std::vector<Point>& pts) {
    const Point c = centroid(pts);
    double sum = 0;
    for (const Point& p : pts) sum += distance(p, c);
    return sum / static_cast<double>(pts.size());
}

// A stamp's vertices relative to its own centre: its form, wherever it was stamped.
std::vector<Point> formOf(const Shape& s) {
    std::vector<Point> ring = ringOf(s);
    const Point c = centroid(ring);
    for (Point& p : ring) p = {p.x - c.x, p.y - c.y};
    return ring;
}

void expectSameForm(const std::vector<Point>& a, const std::vector<Point>& b, double tol = 1e-9) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(pointNear(a[i], b[i], tol)) << "point " << i;
}

bool sameForm(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (distance(a[i], b[i]) > 1e-9) return false;
    }
    return true;
}

// One module on a real engine; every pointer call is followed by a frame, as the frame loop would.
class Rig {
  public:
    explicit Rig(Factory factory) : module(factory()), engine(host.engineHost(), *module, 800, 600, 1) {}

    Host host;
    std::unique_ptr<CreateModule> module;
    Engine engine;
    PointerInput pointer{engine};

    void stroke(const std::vector<InputSample>& samples) {
        engine.pointerDown(samples.front());
        engine.frameStep();
        for (size_t i = 1; i < samples.size(); ++i) {
            engine.pointerMove(samples[i]);
            engine.frameStep();
        }
        engine.pointerUp(samples.back());
        engine.frameStep();
    }
    void hover(const std::vector<InputSample>& samples) {
        for (const InputSample& s : samples) {
            engine.pointerHover(s);
            engine.frameStep();
        }
    }
    // The live shapes of the last drawn frame.
    const std::vector<Shape>& lastFrame() const { return host.renderer.frames.back().live; }
    std::vector<Shape> committed(size_t from = 0) const {
        return {engine.scene().shapes.begin() + static_cast<std::ptrdiff_t>(from),
                engine.scene().shapes.end()};
    }

    // A pointer event through pointer input, which decides what the engine hears.
    void event(PointerEventType type, PointerType kind, double x, double y, int buttons, double t) {
        PointerEventRecord e;
        e.type = type;
        e.pointerType = kind;
        e.pointerId = kind == PointerType::Mouse ? 1 : 2;
        e.x = x;
        e.y = y;
        e.buttons = buttons;
        e.pressure = buttons ? 0.5 : 0;
        e.timeStamp = t;
        pointer.handle(e);
        engine.frameStep();
    }
};

// ---- common to the five tools ----

struct ToolCase {
    Factory factory;
    const char* id;
    const char* name;
    const char* description;
    std::vector<ParamSpec> params;
    std::vector<Capability> capabilities;
    bool hovers;  // Inverse: drawn by hover and committed by a click; no pointer hooks
    bool reselects;
    double lineWidth;
};

std::vector<ToolCase> toolCases() {
    return {
        {.factory = createX,
         .id = "xshapes",
         .name = "X",
         .description = "Wild marks that veer perpendicular to your motion, scaled by speed.",
         .params = {ParamSpec::slider("distance", "Distance", 0, 100, 1, 50)},
         .hovers = false,
         .reselects = false,
         .lineWidth = 1.5},
        {.factory = createEvolve,
         .id = "evolve",
         .name = "Evolve",
         .description = "A shape that mutates as you draw it, and evolves from one stroke to the next.",
         .params = {ParamSpec::slider("mutation", "Mutate", 0, 100, 1, 30),
                    ParamSpec::slider("size", "Size", 8, 140, 1, 46),
                    ParamSpec::slider("spacing", "Spacing", 10, 200, 1, 54)},
         .capabilities = {Capability::Random},
         .hovers = false,
         .reselects = true,
         .lineWidth = 2},
        {.factory = createInverse,
         .id = "inverse",
         .name = "Inverse",
         .description = "Inverted controls — draw by moving the mouse with no button, then click to set it. "
                        "(Pointer/mouse only.)",
         .params = {ParamSpec::slider("weight", "Weight", 0.5, 24, 0.5, 2)},
         .hovers = true,
         .reselects = true,
         .lineWidth = 2},
        {.factory = createMedian,
         .id = "median",
         .name = "Median",
         .description = "Each stroke is pulled toward the shape of the stroke before it.",
         .params = {ParamSpec::slider("blend", "Blend", 0, 1, 0.05, 0.5)},
         .hovers = false,
         .reselects = true,
         .lineWidth = 2},
        {.factory = createDetach,
         .id = "detach",
         .name = "Detach",
         .description = "The mark trails behind your cursor, detached along the direction of travel.",
         .params = {ParamSpec::slider("distance", "Distance", 0, 300, 1, 100)},
         .hovers = false,
         .reselects = false,
         .lineWidth = 2},
    };
}

// Draws a mark the tool's own way: a stroke, or for Inverse a hover trail set by a click.
void drawMark(Rig& rig, const ToolCase& c, const std::vector<InputSample>& samples) {
    if (c.hovers) {
        rig.hover(samples);
        rig.stroke({samples.back()});
    } else {
        rig.stroke(samples);
    }
}

TEST(GeneratedShapes, ManifestsAndHooks) {
    for (const ToolCase& c : toolCases()) {
        SCOPED_TRACE(c.id);
        auto m = c.factory();
        const ModuleManifest& mf = m->manifest;
        EXPECT_EQ(mf.id, c.id);
        EXPECT_EQ(mf.name, c.name);
        EXPECT_EQ(mf.description, c.description);
        EXPECT_EQ(mf.kind, ModuleKind::Create);
        EXPECT_EQ(mf.apiVersion, 1);
        EXPECT_EQ(mf.capabilities, c.capabilities);
        EXPECT_FALSE(mf.icon.empty());
        ASSERT_EQ(mf.params.size(), c.params.size());
        for (size_t i = 0; i < c.params.size(); ++i) {
            const ParamSpec& got = mf.params[i];
            const ParamSpec& want = c.params[i];
            EXPECT_EQ(got.kind, ParamKind::Slider);
            EXPECT_EQ(got.key, want.key);
            EXPECT_EQ(got.label, want.label);
            EXPECT_EQ(got.min, want.min);
            EXPECT_EQ(got.max, want.max);
            EXPECT_EQ(got.step, want.step);
            EXPECT_EQ(got.defaultValue, want.defaultValue);
        }
        // A hover hook changes what the engine does with mouse movement; only Inverse may have one, and it
        // then has no pointer hooks of its own.
        EXPECT_EQ(static_cast<bool>(m->onHover), c.hovers);
        EXPECT_EQ(static_cast<bool>(m->onPointerDown), !c.hovers);
        EXPECT_EQ(static_cast<bool>(m->onPointerMove), !c.hovers);
        EXPECT_EQ(static_cast<bool>(m->onPointerUp), !c.hovers);
        EXPECT_EQ(static_cast<bool>(m->onReselect), c.reselects);
        EXPECT_TRUE(m->getLiveShapes && m->onCommit && m->onClear);
        EXPECT_FALSE(m->setup || m->onFrame || m->onDeselect);
        // Nothing drawn yet: nothing live.
        ModuleHarness h(mf);
        EXPECT_TRUE(h.live(*m).empty());
    }
}

TEST(GeneratedShapes, CommitEqualsTheLastFrameAndTheSameSeedReplaysTheSameMarks) {
    for (const ToolCase& c : toolCases()) {
        SCOPED_TRACE(c.id);
        Rig first(c.factory), second(c.factory);
        for (Rig* rig : {&first, &second}) {
            drawMark(*rig, c, curl());
            const size_t frames = rig->host.renderer.frames.size();
            ASSERT_GE(frames, 2u);
            // The frame drawn just before pointer-up shows what the commit then froze.
            const std::vector<Shape>& beforeUp = rig->host.renderer.frames[frames - 2].live;
            ASSERT_FALSE(beforeUp.empty());
            EXPECT_EQ(looks(rig->committed()), looks(beforeUp));
            EXPECT_TRUE(rig->lastFrame().empty());
            // A second mark (seed 2 for the random tool) commits its last frame too.
            const size_t before = rig->engine.scene().shapes.size();
            std::vector<InputSample> again = line(100, 500, 400, 420, 40, 1.5);
            drawMark(*rig, c, again);
            const auto& frameList = rig->host.renderer.frames;
            EXPECT_EQ(looks(rig->committed(before)), looks(frameList[frameList.size() - 2].live));
        }
        EXPECT_EQ(looks(first.committed()), looks(second.committed()));
        for (const Shape& s : first.committed()) {
            EXPECT_EQ(s.meta.module, c.id);
            EXPECT_EQ(s.style.lineWidth, c.lineWidth);
            EXPECT_EQ(s.style.mode, ShapeMode::Stroke);
            EXPECT_EQ(s.style.join, LineJoin::Round);
            EXPECT_EQ(s.style.cap, LineCap::Round);
        }
    }
}

TEST(GeneratedShapes, InkIsTheContextsAndMissingSettingsFallBackToTheDefaults) {
    for (const ToolCase& c : toolCases()) {
        SCOPED_TRACE(c.id);
        auto withDefaults = c.factory();
        auto withNothing = c.factory();
        ModuleHarness a(withDefaults->manifest), b(withNothing->manifest);
        b.config.clear();
        a.ink = b.ink = {10, 20, 30, 0.5};
        Shapes marks[2];
        int k = 0;
        for (auto [h, m] : {std::pair{&a, withDefaults.get()}, std::pair{&b, withNothing.get()}}) {
            if (c.hovers) {
                auto ctx = h->ctx();
                for (const InputSample& s : curl()) m->onHover(s, ctx);
                marks[k++] = h->live(*m);
            } else {
                marks[k++] = h->drawStroke(*m, curl());
            }
        }
        ASSERT_FALSE(marks[0].empty());
        EXPECT_EQ(looks(marks[0]), looks(marks[1]));
        for (const Shape& s : marks[0]) EXPECT_EQ(s.style.color, (RGBA{10, 20, 30, 0.5}));
    }
}

TEST(GeneratedShapes, MovesOutsideAStrokeAreIgnored) {
    for (const ToolCase& c : toolCases()) {
        if (c.hovers) continue;
        SCOPED_TRACE(c.id);
        auto m = c.factory();
        ModuleHarness h(m->manifest);
        auto ctx = h.ctx();
        m->onPointerMove(sampleAt(5, 5, 1), ctx);
        m->onPointerMove(sampleAt(50, 5, 1), ctx);
        EXPECT_TRUE(h.live(*m).empty());
        // After the release, further moves leave the mark alone.
        Shapes done = h.drawStroke(*m, line(0, 0, 60, 0, 12));
        m->onPointerMove(sampleAt(60, 80, 3), ctx);
        EXPECT_EQ(looks(h.live(*m)), looks(done));
    }
}

// ---- X ----

// The vertices of the X line: the press point, then one per step.
std::vector<Point> xVertices(const Shape& s) {
    std::vector<Point> out;
    for (const PathSegment& seg : s.path.segments) out.push_back(seg.p);
    return out;
}

TEST(GeneratedShapesX, EachStepIsAQuarterTurnFromTheMotion) {
    struct Case {
        const char* motion;
        double dx, dy;
        Point step;  // first step at speed 1, Distance 50
    } cases[] = {
        {"right steps up", 2, 0, {0, -25}},
        {"down steps right", 0, 2, {25, 0}},
        {"left steps down", -2, 0, {0, 25}},
        {"up steps left", 0, -2, {-25, 0}},
        {"down-right steps up-right", 3, 3, {25 / std::sqrt(2), -25 / std::sqrt(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        auto m = createX();
        ModuleHarness h(m->manifest);
        Shapes s = h.drawStroke(*m, {sampleAt(100, 100, 0), sampleAt(100 + c.dx, 100 + c.dy, 1)});
        ASSERT_EQ(s.size(), 1u);
        const auto& segs = s[0].path.segments;
        ASSERT_EQ(segs.size(), 2u);
        EXPECT_EQ(segs[0], PathSegment::M({100, 100}));  // the press point, not where the pointer went
        EXPECT_EQ(segs[1].t, SegmentType::L);
        EXPECT_POINT_NEAR(segs[1].p, 100 + c.step.x, 100 + c.step.y, 1e-9);
    }
}

TEST(GeneratedShapesX, StepsGrowOnePercentEachUpToTwiceFromStepHundred) {
    auto m = createX();
    ModuleHarness h(m->manifest);
    // 160 steps to the right at a steady 1 px/ms: every step goes straight up.
    Shapes s = h.drawStroke(*m, line(0, 300, 320, 300, 160, 1));
    ASSERT_EQ(s.size(), 1u);
    const std::vector<Point> v = xVertices(s[0]);
    ASSERT_EQ(v.size(), 161u);
    struct Case {
        size_t step;
        double length;
    } cases[] = {{0, 25}, {1, 25.25}, {50, 37.5}, {99, 49.75}, {100, 50}, {101, 50}, {159, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_NEAR(v[c.step].y - v[c.step + 1].y, c.length, 1e-9);
        EXPECT_NEAR(v[c.step + 1].x, 0, 1e-9);
    }
}

TEST(GeneratedShapesX, StepLengthIsTheMeanOfTheLastTenSpeedsTimesHalfTheDistance) {
    struct Case {
        double distance;
        double factor;  // multiplier: Distance / 2
    } cases[] = {{0, 0}, {50, 25}, {100, 50}, {7, 3.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        auto m = createX();
        ModuleHarness h(m->manifest);
        h.config["distance"] = JSONValue(c.distance);
        // Steps down at speeds 1, 2, ..., 14: each step goes right by mean(recent speeds) * factor * growth.
        std::vector<InputSample> samples{sampleAt(0, 0, 0)};
        for (int i = 1; i <= 14; ++i) samples.push_back(sampleAt(0, 3.0 * i, i));
        Shapes s = h.drawStroke(*m, samples);
        const std::vector<Point> v = xVertices(s[0]);
        ASSERT_EQ(v.size(), 15u);
        for (int k = 1; k <= 14; ++k) {
            const int from = std::max(1, k - 9);
            double sum = 0;
            for (int j = from; j <= k; ++j) sum += j;
            const double avg = sum / (k - from + 1);
            const double growth = 1 + 0.01 * (k - 1);
            EXPECT_NEAR(v[k].x - v[k - 1].x, avg * c.factor * growth, 1e-9) << "step " << k;
        }
        if (c.distance == 0) {
            for (const Point& p : v) EXPECT_EQ(p, (Point{0, 0}));  // every point on the press point
        }
    }
}

TEST(GeneratedShapesX, ShortStepsAddNothingAndTheReferenceFollowsThePointer) {
    struct Case {
        const char* name;
        std::vector<InputSample> samples;
        size_t steps;
    } cases[] = {
        {"press and release", {sampleAt(10, 10)}, 0},
        {"press twice on the same spot", {sampleAt(10, 10), sampleAt(10, 10, 1)}, 0},
        // Twenty 1-pixel steps cover 20 pixels, yet none of them is a step.
        {"creeping", line(10, 10, 30, 10, 20, 0.2), 0},
        {"just under 1.5 pixels", {sampleAt(10, 10), sampleAt(11.49, 10, 1)}, 0},
        {"exactly 1.5 pixels", {sampleAt(10, 10), sampleAt(11.5, 10, 1)}, 1},
        // 1.4 + 1.4 pixels: the second is measured from the dropped first, not from the press.
        {"two short steps in a row", {sampleAt(10, 10), sampleAt(11.4, 10, 1), sampleAt(12.8, 10, 1)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = createX();
        ModuleHarness h(m->manifest);
        Shapes s = h.drawStroke(*m, c.samples);
        if (c.steps == 0) {
            EXPECT_TRUE(s.empty());
        } else {
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].path.segments.size(), c.steps + 1);
        }
    }
}

TEST(GeneratedShapesX, CommitAndClearDropTheStrokeAndItsSpeeds) {
    auto m = createX();
    ModuleHarness h(m->manifest);
    h.drawStroke(*m, line(0, 0, 100, 0, 10, 9));
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
    // The next stroke averages only its own speeds: the fast ones of the last stroke are gone.
    Shapes s = h.drawStroke(*m, {sampleAt(200, 200), sampleAt(210, 200, 1)});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_POINT_NEAR(s[0].path.segments[1].p, 200, 175, 1e-9);

    // A clear in the middle of a stroke: the next move only sets the reference again.
    auto c = h.ctx();
    m->onPointerDown(sampleAt(0, 0), c);
    m->onPointerMove(sampleAt(10, 0, 1), c);
    m->onClear();
    EXPECT_TRUE(h.live(*m).empty());
    m->onPointerMove(sampleAt(50, 0, 1), c);
    EXPECT_TRUE(h.live(*m).empty());
    m->onPointerMove(sampleAt(60, 0, 1), c);
    Shapes after = h.live(*m);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].path.segments.size(), 2u);
}

// ---- Evolve ----

TEST(GeneratedShapesEvolve, AClickStampsTheBaseCircleOnThePressPoint) {
    struct Case {
        double size;
        double mutation;
    } cases[] = {{46, 30}, {8, 30}, {140, 100}, {46, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto m = createEvolve();
        ModuleHarness h(m->manifest);
        h.config["size"] = JSONValue(c.size);
        h.config["mutation"] = JSONValue(c.mutation);
        Shapes s = h.drawStroke(*m, {sampleAt(100, 80)});
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].style.lineWidth, 2);
        const std::vector<Point> ring = ringOf(s[0]);
        ASSERT_EQ(ring.size(), 14u);
        const double r = 0.45 * c.size;  // 20.7 pixels at Size 46
        for (size_t k = 0; k < 14; ++k) {
            const double a = static_cast<double>(k) / 14 * 2 * kPi;
            EXPECT_POINT_NEAR(ring[k], 100 + r * std::cos(a), 80 + r * std::sin(a), 1e-9);
        }
        EXPECT_EQ(ring[0], (Point{100 + r, 80}));
        EXPECT_GT(ring[1].y, 80);  // turning clockwise on screen
        EXPECT_NEAR(meanRadius(ring), r, 1e-9);
    }
}

TEST(GeneratedShapesEvolve, StampsAtEvenSpacingKeepTheirCentreAndMeanRadius) {
    struct Case {
        double length, spacing, size, mutation;
        size_t stamps;
    } cases[] = {
        {100, 54, 46, 30, 2},  // at 0 and 54
        {110, 54, 46, 30, 3}, {305, 10, 8, 100, 31}, {300, 200, 140, 100, 2},
        {53, 54, 46, 30, 1},  {300, 54, 46, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.spacing));
        auto m = createEvolve();
        ModuleHarness h(m->manifest);
        h.config["size"] = JSONValue(c.size);
        h.config["spacing"] = JSONValue(c.spacing);
        h.config["mutation"] = JSONValue(c.mutation);
        Shapes s = h.drawStroke(*m, line(20, 300, 20 + c.length, 300, static_cast<int>(c.length / 2)));
        ASSERT_EQ(s.size(), c.stamps);
        for (size_t i = 0; i < s.size(); ++i) {
            SCOPED_TRACE(i);
            const std::vector<Point> ring = ringOf(s[i]);
            EXPECT_POINT_NEAR(centroid(ring), 20 + c.spacing * static_cast<double>(i), 300, 1e-9);
            EXPECT_NEAR(meanRadius(ring), 0.45 * c.size, 1e-9);
            if (i > 0) {
                EXPECT_EQ(sameForm(formOf(s[i]), formOf(s[i - 1])), c.mutation == 0);
            }
        }
    }
}

TEST(GeneratedShapesEvolve, TheMutationChainIsStableWhileTheStrokeGrows) {
    auto m = createEvolve();
    ModuleHarness h(m->manifest);
    h.config["mutation"] = JSONValue(100);
    auto c = h.ctx();
    m->onPointerDown(sampleAt(0, 100), c);
    for (int x = 2; x <= 120; x += 2) m->onPointerMove(sampleAt(x, 100), c);
    Shapes early = h.live(*m);
    for (int x = 122; x <= 300; x += 2) m->onPointerMove(sampleAt(x, 100), c);
    Shapes later = h.live(*m);
    ASSERT_EQ(early.size(), 3u);
    ASSERT_EQ(later.size(), 6u);
    // Stamps already shown keep their rings; new ones continue the chain.
    EXPECT_EQ(looks(early), looks(Shapes(later.begin(), later.begin() + 3)));
    // A stroke under a different seed mutates differently.
    ModuleHarness other(m->manifest, 2);
    other.config["mutation"] = JSONValue(100);
    auto m2 = createEvolve();
    Shapes reseeded = other.drawStroke(*m2, line(0, 100, 120, 100, 60));
    EXPECT_FALSE(sameForm(formOf(reseeded[1]), formOf(early[1])));
}

TEST(GeneratedShapesEvolve, AMutationMovesEachPointXThenYInRingOrderThenSmoothsAndRescales) {
    // The second stamp of a stroke, worked out by hand from the circle and the seed-1 generator: the order
    // of the draws is what lets the same seed replay the same marks.
    const double amount = 30.0 / 100 * 0.22;
    Rng rng = makeRng(1);
    std::vector<Point> ring;
    for (int k = 0; k < 14; ++k) {
        const double a = k / 14.0 * 2 * kPi;
        Point p{0.45 * std::cos(a), 0.45 * std::sin(a)};
        p.x += (2 * rng.next() - 1) * amount;
        p.y += (2 * rng.next() - 1) * amount;
        ring.push_back(p);
    }
    std::vector<Point> smoothed;
    for (size_t k = 0; k < 14; ++k) {
        const Point& a = ring[(k + 13) % 14];
        const Point& b = ring[k];
        const Point& c = ring[(k + 1) % 14];
        smoothed.push_back({(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4});
    }
    const Point mid = centroid(smoothed);
    double radius = 0;
    for (const Point& p : smoothed) radius += distance(p, mid) / 14;
    std::vector<Point> expected;
    for (const Point& p : smoothed)
        expected.push_back({46 * (p.x - mid.x) * 0.45 / radius, 46 * (p.y - mid.y) * 0.45 / radius});

    auto m = createEvolve();
    ModuleHarness h(m->manifest);
    Shapes s = h.drawStroke(*m, line(0, 0, 60, 0, 30));
    ASSERT_EQ(s.size(), 2u);
    expectSameForm(formOf(s[1]), expected);
}

TEST(GeneratedShapesEvolve, EachCommitMakesTheSecondStampTheNextBase) {
    struct Case {
        const char* name;
        double length;
    } cases[] = {{"two stamps", 100}, {"a click", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = createEvolve();
        ModuleHarness h(m->manifest);
        // The ring a second stamp shows under this seed, from a fresh module.
        auto probe = createEvolve();
        ModuleHarness ph(probe->manifest);
        const std::vector<Point> second = formOf(ph.drawStroke(*probe, line(0, 0, 60, 0, 30))[1]);

        std::vector<InputSample> first =
            c.length > 0 ? line(0, 0, c.length, 0, 50) : std::vector{sampleAt(0, 0)};
        Shapes s = h.drawStroke(*m, first);
        if (s.size() > 1) expectSameForm(formOf(s[1]), second);
        h.commit(*m);
        EXPECT_TRUE(h.live(*m).empty());
        Shapes next = h.drawStroke(*m, {sampleAt(400, 300)});
        ASSERT_EQ(next.size(), 1u);
        expectSameForm(formOf(next[0]), second);
        EXPECT_POINT_NEAR(centroid(ringOf(next[0])), 400, 300, 1e-9);
    }
}

TEST(GeneratedShapesEvolve, MutateZeroNeverChangesTheBase) {
    auto m = createEvolve();
    ModuleHarness h(m->manifest);
    h.config["mutation"] = JSONValue(0);
    Shapes first = h.drawStroke(*m, line(0, 0, 200, 0, 100));
    h.commit(*m);
    Shapes second = h.drawStroke(*m, {sampleAt(0, 0)});
    ASSERT_EQ(first.size(), 4u);
    for (const Shape& s : first) expectSameForm(formOf(s), formOf(second[0]));
    EXPECT_EQ(looks({first[0]}), looks(second));
}

TEST(GeneratedShapesEvolve, OnlyChoosingTheToolAnewRestartsFromTheCircle) {
    Rig rig(createEvolve);
    auto other = createShapes();
    rig.engine.setParam("evolve", "mutation", JSONValue(100));
    rig.stroke({sampleAt(100, 100)});
    const std::vector<Point> circle = formOf(rig.committed()[0]);
    rig.stroke(line(100, 300, 200, 300, 50));
    const std::vector<Point> second = formOf(rig.committed()[2]);
    EXPECT_FALSE(sameForm(second, circle));

    // Clearing and undoing keep the evolution going.
    rig.engine.clear();
    rig.engine.undo();
    rig.engine.undo();
    rig.stroke({sampleAt(500, 100)});
    const std::vector<Shape> shapes = rig.committed();
    expectSameForm(formOf(shapes.back()), second);
    // Choosing Evolve while it is active changes nothing.
    rig.engine.setCreate(*rig.module);
    rig.stroke({sampleAt(500, 400)});
    EXPECT_FALSE(sameForm(formOf(rig.committed().back()), circle));

    rig.engine.setCreate(*other);
    rig.engine.setCreate(*rig.module);
    rig.stroke({sampleAt(600, 100)});
    expectSameForm(formOf(rig.committed().back()), circle);
}

TEST(GeneratedShapesEvolve, ASpacingOfZeroStillStampsTheStroke) {
    // Out of the slider's range, but a stored value must neither lose the stroke nor stamp without end.
    for (double spacing : {0.0, -5.0, 1e-9}) {
        SCOPED_TRACE(spacing);
        auto m = createEvolve();
        ModuleHarness h(m->manifest);
        h.config["spacing"] = JSONValue(spacing);
        Shapes s = h.drawStroke(*m, line(0, 0, 40.5, 0, 20));
        EXPECT_EQ(s.size(), 41u);  // one stamp per pixel
    }
}

// ---- Inverse ----

std::vector<InputSample> hoverRun(double x0, double y, int count, double step) {
    std::vector<InputSample> out;
    for (int i = 0; i < count; ++i) out.push_back(sampleAt(x0 + step * i, y));
    return out;
}

TEST(GeneratedShapesInverse, HoverBuildsTheLineFromPointsTwoPixelsApart) {
    struct Case {
        const char* name;
        std::vector<InputSample> hover;
        std::vector<Point> kept;
    } cases[] = {
        {"nothing", {}, {}},
        {"one point", {sampleAt(5, 5)}, {{5, 5}}},
        {"close points dropped",
         {sampleAt(0, 0), sampleAt(1, 0), sampleAt(1.99, 0), sampleAt(2, 0)},
         {{0, 0}, {2, 0}}},
        {"measured from the last kept point",
         {sampleAt(0, 0), sampleAt(1.5, 0), sampleAt(3, 0), sampleAt(4.5, 0)},
         {{0, 0}, {3, 0}}},
        {"a curve",
         {sampleAt(0, 0), sampleAt(10, 5), sampleAt(20, 0), sampleAt(30, 8)},
         {{0, 0}, {10, 5}, {20, 0}, {30, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = createInverse();
        ModuleHarness h(m->manifest);
        h.config["weight"] = JSONValue(7.5);
        auto ctx = h.ctx();
        for (const InputSample& s : c.hover) m->onHover(s, ctx);
        Shapes s = h.live(*m);
        if (c.kept.size() < 2) {
            EXPECT_TRUE(s.empty());  // a single point is no line yet
            continue;
        }
        ASSERT_EQ(s.size(), 1u);
        expectSmoothLineThrough(s[0].path, c.kept);
        EXPECT_EQ(s[0].style.lineWidth, 7.5);
    }
}

TEST(GeneratedShapesInverse, TheTrailStopsGrowingAtEightHundredPoints) {
    auto m = createInverse();
    ModuleHarness h(m->manifest);
    auto ctx = h.ctx();
    const std::vector<InputSample> run = hoverRun(0, 10, 1000, 3);
    for (const InputSample& s : run) m->onHover(s, ctx);
    std::vector<Point> first800;
    for (int i = 0; i < 800; ++i) first800.push_back({run[i].x, run[i].y});
    Shapes s = h.live(*m);
    ASSERT_EQ(s.size(), 1u);
    expectSmoothLineThrough(s[0].path, first800);
    // The commit empties the trail, and a new trail grows again.
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
    m->onHover(sampleAt(0, 50), ctx);
    m->onHover(sampleAt(9, 50), ctx);
    expectSmoothLineThrough(h.live(*m)[0].path, {{0, 50}, {9, 50}});
}

TEST(GeneratedShapesInverse, TheMouseDrawsWithNoButtonAndTheClickSetsTheMark) {
    Rig rig(createInverse);
    double t = 0;
    for (int i = 0; i < 10; ++i)
        rig.event(PointerEventType::Move, PointerType::Mouse, 10 + 5 * i, 20, 0, t += 16);
    std::vector<Point> trail;
    for (int i = 0; i < 10; ++i) trail.push_back({10.0 + 5 * i, 20});
    ASSERT_EQ(rig.lastFrame().size(), 1u);
    expectSmoothLineThrough(rig.lastFrame()[0].path, trail);

    // An airborne pen reaches nothing.
    rig.event(PointerEventType::Move, PointerType::Pen, 300, 300, 0, t += 16);
    rig.event(PointerEventType::Move, PointerType::Pen, 320, 300, 0, t += 16);
    // Pressing and dragging add nothing to the trail.
    rig.event(PointerEventType::Down, PointerType::Mouse, 60, 20, 1, t += 16);
    rig.event(PointerEventType::Move, PointerType::Mouse, 100, 60, 1, t += 16);
    rig.event(PointerEventType::Move, PointerType::Mouse, 140, 90, 1, t += 16);
    expectSmoothLineThrough(rig.lastFrame()[0].path, trail);
    rig.event(PointerEventType::Up, PointerType::Mouse, 140, 90, 0, t += 16);
    ASSERT_EQ(rig.committed().size(), 1u);
    expectSmoothLineThrough(rig.committed()[0].path, trail);
    EXPECT_TRUE(rig.lastFrame().empty());  // the next mark starts fresh

    // A pen or a finger tapping with no trail commits nothing.
    rig.event(PointerEventType::Down, PointerType::Pen, 200, 200, 1, t += 16);
    rig.event(PointerEventType::Up, PointerType::Pen, 200, 200, 0, t += 16);
    rig.event(PointerEventType::Down, PointerType::Touch, 250, 200, 1, t += 1000);
    rig.event(PointerEventType::Up, PointerType::Touch, 250, 200, 0, t += 16);
    EXPECT_EQ(rig.committed().size(), 1u);

    // Choosing the tool anew drops a trail left from before.
    rig.hover(hoverRun(0, 400, 5, 10));
    auto other = createShapes();
    rig.engine.setCreate(*other);
    rig.engine.setCreate(*rig.module);
    rig.engine.frameStep();
    EXPECT_TRUE(rig.lastFrame().empty());
}

// ---- Median ----

// n samples along a wavy line, far enough apart to all be kept.
std::vector<InputSample> wave(double x0, double y0, int n) {
    std::vector<InputSample> out;
    for (int i = 0; i < n; ++i) out.push_back(sampleAt(x0 + 10 * i, y0 + (i % 2 ? 7 : -3) * (1 + i % 3)));
    return out;
}

TEST(GeneratedShapesMedian, PointsPairByRelativePositionWithHalvesRoundedUp) {
    struct Case {
        int n, m;
        std::vector<size_t> pairs;
    } cases[] = {
        {3, 5, {0, 2, 4}},
        {5, 3, {0, 1, 1, 2, 2}},
        {7, 4, {0, 1, 1, 2, 2, 3, 3}},
        {4, 2, {0, 0, 1, 1}},
        {2, 7, {0, 6}},
        {1, 4, {0}},  // a single point is pulled toward the first control point
        {4, 4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " onto " + std::to_string(c.m));
        for (double blend : {1.0, 0.5}) {
            SCOPED_TRACE(blend);
            auto m = createMedian();
            ModuleHarness h(m->manifest);
            h.config["blend"] = JSONValue(blend);
            const std::vector<InputSample> target = wave(0, 100, c.m);
            const std::vector<InputSample> stroke = wave(20, 300, c.n);
            // The first stroke is drawn as it is.
            Shapes first = h.drawStroke(*m, target);
            expectSmoothLineThrough(first[0].path, pointsOf(target));
            h.commit(*m);
            Shapes s = h.drawStroke(*m, stroke);
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].style.lineWidth, 2);
            const std::vector<Point> drawn = pointsOf(stroke), control = pointsOf(target);
            std::vector<Point> expected;
            for (int i = 0; i < c.n; ++i) {
                const Point& p = drawn[i];
                const Point& q = control[c.pairs[i]];
                expected.push_back({p.x + (q.x - p.x) * blend, p.y + (q.y - p.y) * blend});
            }
            expectSmoothLineThrough(s[0].path, expected);
        }
    }
}

TEST(GeneratedShapesMedian, TheTargetIsThePreviousStrokeAsDrawnAndOnlyRealStrokesReplaceIt) {
    auto m = createMedian();
    ModuleHarness h(m->manifest);
    h.config["blend"] = JSONValue(1);
    const std::vector<InputSample> a = wave(0, 100, 5);
    const std::vector<InputSample> b = wave(0, 300, 5);
    const std::vector<InputSample> c = wave(0, 500, 5);
    h.drawStroke(*m, a);
    h.commit(*m);
    // B is shown on A, but becomes the target as drawn.
    expectSmoothLineThrough(h.drawStroke(*m, b)[0].path, pointsOf(a));
    h.commit(*m);
    // A click neither changes the target nor is left out: it is drawn as a dot pulled to B's first point.
    Shapes dot = h.drawStroke(*m, {sampleAt(700, 700)});
    expectSmoothLineThrough(dot[0].path, {pointsOf(b)[0]});
    h.commit(*m);
    // Clearing the drawing keeps the target too.
    m->onClear();
    expectSmoothLineThrough(h.drawStroke(*m, c)[0].path, pointsOf(b));
    h.commit(*m);
    // Choosing the tool anew forgets it: the next stroke is drawn unchanged.
    m->onReselect();
    expectSmoothLineThrough(h.drawStroke(*m, a)[0].path, pointsOf(a));
}

TEST(GeneratedShapesMedian, PointsCloserThanOneAndAHalfPixelsAreDropped) {
    auto m = createMedian();
    ModuleHarness h(m->manifest);
    Shapes s = h.drawStroke(
        *m, {sampleAt(0, 0), sampleAt(1, 0), sampleAt(1.5, 0), sampleAt(2.9, 0), sampleAt(3, 0)});
    expectSmoothLineThrough(s[0].path, {{0, 0}, {1.5, 0}, {3, 0}});
    // Half a blend: a second stroke lies halfway between itself and the first, first with first.
    h.commit(*m);
    Shapes half = h.drawStroke(*m, {sampleAt(0, 10), sampleAt(1.5, 10), sampleAt(3, 10)});
    expectSmoothLineThrough(half[0].path, {{0, 5}, {1.5, 5}, {3, 5}});
}

// ---- Detach ----

TEST(GeneratedShapesDetach, StraightStrokesShiftBackAlongTheirDirection) {
    struct Case {
        const char* name;
        double dx, dy;  // direction of travel (unit)
        double distance;
    } cases[] = {
        {"right", 1, 0, 100},     {"down", 0, 1, 100},
        {"left", -1, 0, 42},      {"up-right", std::sqrt(0.5), -std::sqrt(0.5), 300},
        {"no distance", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = createDetach();
        ModuleHarness h(m->manifest);
        h.config["distance"] = JSONValue(c.distance);
        const std::vector<InputSample> samples = line(400, 300, 400 + 120 * c.dx, 300 + 120 * c.dy, 12);
        Shapes s = h.drawStroke(*m, samples);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].style.lineWidth, 2);
        std::vector<Point> expected;
        for (const Point& p : pointsOf(samples))
            expected.push_back({p.x - c.dx * c.distance, p.y - c.dy * c.distance});
        // The first point borrows the second's direction, so the whole line shifts as one.
        expectSmoothLineThrough(s[0].path, expected);
    }
}

TEST(GeneratedShapesDetach, APressWithoutMovementDrawsADotToTheLeft) {
    for (double d : {0.0, 100.0, 300.0}) {
        SCOPED_TRACE(d);
        auto m = createDetach();
        ModuleHarness h(m->manifest);
        h.config["distance"] = JSONValue(d);
        Shapes s = h.drawStroke(*m, {sampleAt(200, 50), sampleAt(201, 50.5)});  // the nudge is under 2 px
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].path.segments,
                  (SegmentList{PathSegment::M({200 - d, 50}), PathSegment::L({200 - d, 50})}));
    }
}

TEST(GeneratedShapesDetach, TurnsSwingTheTrailOutward) {
    auto m = createDetach();
    ModuleHarness h(m->manifest);
    // Right along y = 0, then down along x = 100; the 1.9-pixel wobble is no point and no direction.
    Shapes s = h.drawStroke(*m, {sampleAt(0, 0), sampleAt(50, 0), sampleAt(100, 0), sampleAt(101.9, 0),
                                 sampleAt(100, 50), sampleAt(100, 100)});
    expectSmoothLineThrough(s[0].path, {{-100, 0}, {-50, 0}, {0, 0}, {100, -50}, {100, 0}});
    // Distance 0 draws exactly under the pointer.
    h.config["distance"] = JSONValue(0);
    expectSmoothLineThrough(h.live(*m)[0].path, {{0, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}});
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
}

}  // namespace
}  // namespace korvel
