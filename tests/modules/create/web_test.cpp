#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/shape_looks.h"

namespace korvel {
namespace {

using testing::looks;
using testing::ModuleHarness;
using testing::pointsOf;
using testing::sampleAt;

using Factory = std::unique_ptr<CreateModule> (*)();

std::vector<InputSample> line(int n, double step) {
    std::vector<InputSample> out;
    for (int i = 0; i < n; ++i) out.push_back(sampleAt(10 + i * step, 20 + (i % 2) * step));
    return out;
}

// The threads of a Web path: every (from, to) pair after the polyline, as point indices of `pts`.
std::vector<std::pair<int, int>> threadsOf(const PathData& path, const std::vector<Point>& pts) {
    auto index = [&pts](const Point& p) {
        for (size_t i = 0; i < pts.size(); ++i)
            if (pts[i] == p) return static_cast<int>(i);
        return -1;
    };
    std::vector<std::pair<int, int>> out;
    for (size_t k = pts.size(); k + 1 < path.segments.size(); k += 2) {
        EXPECT_EQ(path.segments[k].t, SegmentType::M);
        EXPECT_EQ(path.segments[k + 1].t, SegmentType::L);
        out.emplace_back(index(path.segments[k].p), index(path.segments[k + 1].p));
    }
    return out;
}

struct Dot {
    Point c;
    double r;
};

// The dots of a Splatter path: each is M at angle 0, four quarter arcs, Z.
std::vector<Dot> dotsOf(const PathData& path) {
    std::vector<Dot> out;
    EXPECT_EQ(path.segments.size() % 6, 0u);
    for (size_t k = 0; k + 5 < path.segments.size(); k += 6) {
        const Point east = path.segments[k].p;
        const Point west = path.segments[k + 2].p;
        out.push_back({{(east.x + west.x) / 2, east.y}, (east.x - west.x) / 2});
    }
    return out;
}

TEST(GesturePens, ManifestsAndHooks) {
    struct Case {
        Factory factory;
        const char* id;
        const char* name;
        const char* description;
        std::vector<std::tuple<const char*, const char*, double, double, double, double>> sliders;
        std::vector<Capability> capabilities;
    } cases[] = {
        {createWeb,
         "pull",
         "Web",
         "A web of threads back to where your mark has been.",
         {{"reach", "Reach", 2, 60, 1, 16}},
         {}},
        {createScrawl,
         "scrawl",
         "Scrawl",
         "Loose, sketchy lines drawn in several jittered passes.",
         {{"mess", "Mess", 0, 12, 0.5, 3}},
         {}},
        {createSplatter,
         "splatter",
         "Splatter",
         "A spray of dots scattered around your cursor.",
         {{"spread", "Spread", 4, 80, 1, 26}, {"density", "Density", 1, 8, 1, 3}},
         {Capability::Random}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto m = c.factory();
        const ModuleManifest& mf = m->manifest;
        EXPECT_EQ(mf.id, c.id);
        EXPECT_EQ(mf.kind, ModuleKind::Create);
        EXPECT_EQ(mf.name, c.name);
        EXPECT_EQ(mf.description, c.description);
        EXPECT_EQ(mf.apiVersion, 1);
        EXPECT_EQ(mf.capabilities, c.capabilities);
        EXPECT_FALSE(mf.icon.empty());
        ASSERT_EQ(mf.params.size(), c.sliders.size());
        for (size_t i = 0; i < c.sliders.size(); ++i) {
            const auto& [key, label, min, max, step, def] = c.sliders[i];
            const ParamSpec& p = mf.params[i];
            EXPECT_EQ(p.kind, ParamKind::Slider);
            EXPECT_EQ(p.key, key);
            EXPECT_EQ(p.label, label);
            EXPECT_EQ(p.min, min);
            EXPECT_EQ(p.max, max);
            EXPECT_EQ(p.step, step);
            EXPECT_EQ(p.defaultValue, JSONValue(def));
        }
        EXPECT_TRUE(m->onPointerDown && m->onPointerMove && m->onPointerUp && m->getLiveShapes &&
                    m->onCommit && m->onClear);
        EXPECT_FALSE(m->setup || m->onHover || m->onFrame || m->onDeselect || m->onReselect);
        // Independent instances.
        auto other = c.factory();
        ModuleHarness h(mf);
        h.drawStroke(*m, line(4, 10));
        EXPECT_TRUE(h.live(*other).empty());
    }
}

TEST(GesturePens, SpacingIsMeasuredFromTheLastKeptPoint) {
    // How many points each pen kept, read from its output.
    auto kept = [](const std::string& id, const Shapes& s) -> size_t {
        if (s.empty()) return 0;
        const auto& segs = s[0].path.segments;
        if (id == "pull") {
            size_t n = 1;
            while (n < segs.size() && segs[n].t == SegmentType::L) ++n;
            return n;
        }
        if (id == "scrawl") {
            // The smoothed base has one segment per point, but a lone point is drawn as M and L.
            return segs.size() == 2 && segs[0].p == segs[1].p ? 1 : segs.size();
        }
        return segs.size() / 6 / 3;  // splatter: six segments a dot, three dots a point
    };
    struct Case {
        Factory factory;
        double tooClose;
        double farEnough;
    } cases[] = {{createWeb, 1.99, 2}, {createScrawl, 1.49, 1.5}, {createSplatter, 3.99, 4}};
    for (const Case& c : cases) {
        auto m = c.factory();
        const std::string id = m->manifest.id;
        SCOPED_TRACE(id);
        ModuleHarness h(m->manifest);
        std::vector<InputSample> creep{sampleAt(0, 0), sampleAt(0, 0)};
        for (int i = 1; i <= 5; ++i) creep.push_back(sampleAt(c.tooClose * 0.2 * i, 0));
        // Web shows nothing until it has two points.
        EXPECT_EQ(kept(id, h.drawStroke(*m, creep)), id == "pull" ? 0u : 1u);
        const Shapes far = h.drawStroke(*m, {sampleAt(0, 0), sampleAt(c.farEnough, 0),
                                             sampleAt(c.farEnough * 1.5, 0), sampleAt(c.farEnough * 2, 0)});
        EXPECT_EQ(kept(id, far), 3u);
    }
}

TEST(GesturePens, MovesOutsideAStrokeAreIgnoredAndCommitEmpties) {
    for (Factory f : {createWeb, createScrawl, createSplatter}) {
        auto m = f();
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness h(m->manifest);
        auto ctx = h.ctx();
        m->onPointerMove(sampleAt(3, 3), ctx);
        EXPECT_TRUE(m->getLiveShapes(ctx).empty());
        EXPECT_FALSE(h.drawStroke(*m, line(5, 6)).empty());
        // After pointer-up, further moves add nothing. Each frame gets a fresh context, as from the engine.
        const Shapes before = h.live(*m);
        m->onPointerMove(sampleAt(500, 500), ctx);
        EXPECT_EQ(looks(h.live(*m)), looks(before));
        m->onCommit(ctx);
        EXPECT_TRUE(m->getLiveShapes(ctx).empty());
        h.drawStroke(*m, line(5, 6));
        m->onClear();
        EXPECT_TRUE(m->getLiveShapes(ctx).empty());
    }
}

TEST(GesturePens, WebThreadsReachBackToEarlierPoints) {
    struct Case {
        int n;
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
        const std::vector<InputSample> samples = line(c.n, 5);
        const std::vector<Point> pts = pointsOf(samples);

        const Shapes out = h.drawStroke(*m, samples);
        ASSERT_EQ(out.size(), 1u);
        const PathData& path = out[0].path;
        ASSERT_GE(path.segments.size(), pts.size());
        // The raw polyline first, not smoothed.
        EXPECT_EQ(path.segments[0], PathSegment::M(pts[0]));
        for (size_t i = 1; i < pts.size(); ++i) EXPECT_EQ(path.segments[i], PathSegment::L(pts[i]));
        EXPECT_EQ(threadsOf(path, pts), c.threads);

        EXPECT_EQ(out[0].style.mode, ShapeMode::Stroke);
        EXPECT_EQ(out[0].style.lineWidth, 1);
        EXPECT_EQ(out[0].style.color, (RGBA{10, 20, 30, 0.7}));
        EXPECT_EQ(out[0].style.cap, LineCap::Round);
        EXPECT_EQ(out[0].style.join, LineJoin::Round);
    }
    // A click without movement shows nothing.
    auto m = createWeb();
    ModuleHarness h(m->manifest);
    EXPECT_TRUE(h.drawStroke(*m, {sampleAt(4, 4)}).empty());
}

// Scrawl's jittered pass as the generator dictates: per point in path order, x offset then y offset.
PathData jittered(const PathData& base, Rng& rng, double mess) {
    PathData out = base;
    for (Point& p : out.segments.points()) {
        const double dx = (rng.next() - 0.5) * 2 * mess;
        const double dy = (rng.next() - 0.5) * 2 * mess;
        p = {p.x + dx, p.y + dy};
    }
    return out;
}

TEST(GesturePens, ScrawlDrawsThreePassesWithJitterInGeneratorOrder) {
    for (double mess : {3.0, 12.0, 0.5}) {
        SCOPED_TRACE(mess);
        auto m = createScrawl();
        ModuleHarness h(m->manifest, 77);
        h.config["mess"] = JSONValue(mess);
        h.ink = {200, 100, 50, 0.3};
        const std::vector<InputSample> samples = line(5, 4);
        const std::vector<Point> pts = pointsOf(samples);

        const Shapes out = h.drawStroke(*m, samples);
        ASSERT_EQ(out.size(), 3u);
        const PathData base = buildSmoothPath(pts);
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

TEST(GesturePens, ScrawlDotAndZeroMess) {
    auto m = createScrawl();
    ModuleHarness h(m->manifest);
    // One point: three zero-length lines, the two jittered ones away from the first.
    Shapes dot = h.drawStroke(*m, {sampleAt(50, 60)});
    ASSERT_EQ(dot.size(), 3u);
    EXPECT_EQ(dot[0].path.segments,
              (SegmentList{PathSegment::M({50, 60}), PathSegment::L({50, 60})}));
    for (int k = 1; k < 3; ++k) {
        ASSERT_EQ(dot[k].path.segments.size(), 2u);
        EXPECT_NE(dot[k].path.segments[0].p, (Point{50, 60}));
        EXPECT_LT(distance(dot[k].path.segments[0].p, {50, 60}), 3 * std::sqrt(2.0));
    }
    // Mess 0: all three passes coincide.
    h.config["mess"] = JSONValue(0);
    Shapes still = h.drawStroke(*m, line(6, 3));
    ASSERT_EQ(still.size(), 3u);
    EXPECT_EQ(still[1].path, still[0].path);
    EXPECT_EQ(still[2].path, still[0].path);
}

TEST(GesturePens, ScrawlFirstPassHoldsStillWhileTheSecondShimmers) {
    auto m = createScrawl();
    ModuleHarness h(m->manifest);
    std::vector<InputSample> samples = line(6, 4);
    const Shapes before = h.drawStroke(*m, samples);
    auto ctx = h.ctx();
    m->onPointerDown(samples[0], ctx);
    for (size_t i = 1; i < samples.size(); ++i) m->onPointerMove(samples[i], ctx);
    m->onPointerMove(sampleAt(80, 80), ctx);
    const Shapes after = m->getLiveShapes(ctx);
    // The segments before the old last one are unchanged in pass 1; pass 2's numbers all moved along.
    const size_t stable = samples.size() - 1;
    for (size_t i = 0; i < stable; ++i) EXPECT_EQ(after[1].path.segments[i], before[1].path.segments[i]) << i;
    EXPECT_NE(after[2].path.segments[0], before[2].path.segments[0]);
}

TEST(GesturePens, SplatterDotsStayWithinTheSpread) {
    struct Case {
        double spread;
        double density;
        size_t dotsPerPoint;
    } cases[] = {{26, 3, 3}, {4, 1, 1}, {80, 8, 8}, {10, 2.5, 3}, {10, 2.4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.spread) + " / " + ::testing::PrintToString(c.density));
        auto m = createSplatter();
        ModuleHarness h(m->manifest, 5);
        h.config["spread"] = JSONValue(c.spread);
        h.config["density"] = JSONValue(c.density);
        h.ink = {1, 2, 3, 0.4};
        const std::vector<InputSample> samples = line(6, 10);
        const Shapes out = h.drawStroke(*m, samples);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].style.mode, ShapeMode::Fill);
        EXPECT_EQ(out[0].style.color, (RGBA{1, 2, 3, 0.4}));

        const std::vector<Dot> dots = dotsOf(out[0].path);
        ASSERT_EQ(dots.size(), samples.size() * c.dotsPerPoint);
        Rng rng = makeRng(5);
        for (size_t k = 0; k < dots.size(); ++k) {
            const InputSample& s = samples[k / c.dotsPerPoint];
            // Angle, then distance, then radius, three numbers a dot.
            const double a = rng.next() * 2 * std::numbers::pi;
            const double rho = std::sqrt(rng.next()) * c.spread;
            const double r = 0.6 + rng.next() * 2.6;
            EXPECT_LE(distance(dots[k].c, {s.x, s.y}), c.spread + 1e-9);
            EXPECT_GE(dots[k].r, 0.6 - 1e-9);
            EXPECT_LT(dots[k].r, 3.2);
            EXPECT_EQ(out[0].path.segments[k * 6],
                      circlePath({s.x + rho * std::cos(a), s.y + rho * std::sin(a)}, r).segments[0]);
        }
    }
}

TEST(GesturePens, RandomPensRepeatWithinAStrokeAndChangeWithTheSeed) {
    for (Factory f : {createScrawl, createSplatter}) {
        auto m = f();
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness h(m->manifest, 9);
        const Shapes shown = h.drawStroke(*m, line(8, 5));
        // Another frame, then the commit run, each on a fresh context with the same seed: the same marks.
        for (const char* run : {"another frame", "the commit run"}) {
            SCOPED_TRACE(run);
            EXPECT_EQ(looks(h.live(*m)), looks(shown));
        }
        // The next stroke after a commit has a new seed.
        h.commit(*m);
        h.seed = 10;
        const Shapes next = h.drawStroke(*m, line(8, 5));
        EXPECT_NE(next.back().path, shown.back().path);
    }
}

TEST(GesturePens, SplatterDotsAlreadyShownStayPutAsTheStrokeGrows) {
    auto m = createSplatter();
    ModuleHarness h(m->manifest);
    const std::vector<InputSample> samples = line(5, 10);
    const Shapes before = h.drawStroke(*m, samples);
    auto ctx = h.ctx();
    m->onPointerDown(samples[0], ctx);
    for (size_t i = 1; i < samples.size(); ++i) m->onPointerMove(samples[i], ctx);
    m->onPointerMove(sampleAt(200, 200), ctx);
    const Shapes after = m->getLiveShapes(ctx);
    const auto& old = before[0].path.segments;
    ASSERT_EQ(after[0].path.segments.size(), old.size() + 18);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), after[0].path.segments.begin()));
}

}  // namespace
}  // namespace korvel
