/*
 * Checks the evolve tool, which stamps closed rings of 14 points at even spacing along a stroke.
 * The first stamp is the current base form and each later one is a mutation of the stamp before
 * it, drawn from the stroke's seed. A commit makes the second ring the next base, so the module
 * carries state from stroke to stroke until the tool is chosen anew. The helpers at the top take a
 * stamp apart into points and remove its position, so that forms can be compared wherever they
 * were stamped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "support/geometry_expect.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"
#include "support/shape_looks.h"
#include "support/tool_rig.h"

namespace korvel {
namespace {

using testing::expectCommitsTheLastFrameAndReplays;
using testing::expectMovesOutsideAStrokeIgnored;
using testing::expectTheInkOfTheContext;
using testing::line;
using testing::looks;
using testing::ModuleHarness;
using testing::pointNear;
using testing::Rig;
using testing::sampleAt;
using testing::ToolTraits;

constexpr double kPi = std::numbers::pi;

// The vertices of an Evolve stamp, after checking it is a closed polygon of 14 points.
std::vector<Point> ringOf(const Shape& s) {
    std::vector<Point> out;
    const auto& segs = s.path.segments;
    EXPECT_EQ(segs.size(), 15u);
    // ASSERT macros need a void function, so the wrong count is recorded above and this return
    // keeps the loops from reading past the end. The caller then gets an empty ring.
    if (segs.size() != 15) return out;
    EXPECT_EQ(segs[0].t, SegmentType::M);
    for (size_t i = 1; i < 14; ++i) EXPECT_EQ(segs[i].t, SegmentType::L);
    EXPECT_EQ(segs[14].t, SegmentType::Z);
    for (size_t i = 0; i < 14; ++i) out.push_back(segs[i].p);
    return out;
}

// Takes the plain average of the vertices, not the centre of the area. The list must not be empty,
// or 0 / 0 gives NaN.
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

// Compares point i with point i, so the starting vertex and the turning direction count too: the
// same outline begun one vertex later doesn't match.
void expectSameForm(const std::vector<Point>& a, const std::vector<Point>& b, double tol = 1e-9) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(pointNear(a[i], b[i], tol)) << "point " << i;
}

// Answers instead of failing, so that tests can also demand a difference. The tolerance absorbs
// the rounding left when two centres are subtracted.
bool sameForm(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (distance(a[i], b[i]) > 1e-9) return false;
    }
    return true;
}

constexpr ToolTraits kTool{.factory = createEvolve, .id = "evolve", .hovers = false, .lineWidth = 2};

TEST(Evolve, CommitsItsLastFrameAndReplaysItsSeed) {
    expectCommitsTheLastFrameAndReplays(kTool);
}

TEST(Evolve, DrawsInTheInkOfTheContext) {
    expectTheInkOfTheContext(kTool);
}

TEST(Evolve, MovesOutsideAStrokeAreIgnored) {
    expectMovesOutsideAStrokeIgnored(createEvolve);
}

// The first stamp is the base itself, so "mutation" must have no effect on a click, not even at
// 100.
TEST(Evolve, AClickStampsTheBaseCircleOnThePressPoint) {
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
        // This can be compared exactly, since the cosine of 0 is 1 and the sine is 0.
        EXPECT_EQ(ring[0], (Point{100 + r, 80}));
        EXPECT_GT(ring[1].y, 80);  // turning clockwise on screen
        EXPECT_NEAR(meanRadius(ring), r, 1e-9);
    }
}

TEST(Evolve, StampsAtEvenSpacingKeepTheirCentreAndMeanRadius) {
    // Stamps start at 0 and follow at each full spacing, so their number is the whole part of
    // length / spacing, plus one: 110 / 54 is about 2.04, giving 3, and 53 / 54 gives 1.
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
            // However far the points wander, a mutation may change only the form: centre and mean
            // radius have to stay, or a long chain would drift and grow.
            EXPECT_POINT_NEAR(centroid(ring), 20 + c.spacing * static_cast<double>(i), 300, 1e-9);
            EXPECT_NEAR(meanRadius(ring), 0.45 * c.size, 1e-9);
            if (i > 0) {
                // One check covers both directions: neighbouring stamps are equal when the
                // mutation is 0 and differ otherwise.
                EXPECT_EQ(sameForm(formOf(s[i]), formOf(s[i - 1])), c.mutation == 0);
            }
        }
    }
}

TEST(Evolve, TheMutationChainIsStableWhileTheStrokeGrows) {
    auto m = createEvolve();
    ModuleHarness h(m->manifest);
    h.config["mutation"] = JSONValue(100);
    // The events are sent by hand because the shapes are needed twice within one stroke, at 120
    // pixels (120 / 54, so 3 stamps) and at 300 (6 stamps).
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
    // The second stamp is compared because the first is the plain circle under either seed.
    EXPECT_FALSE(sameForm(formOf(reseeded[1]), formOf(early[1])));
}

TEST(Evolve, AMutationMovesEachPointXThenYInRingOrderThenSmoothsAndRescales) {
    // The second stamp of a stroke, worked out by hand from the circle and the seed-1 generator: the order
    // of the draws is what lets the same seed replay the same marks.
    const double amount = 30.0 / 100 * 0.22;
    // The ring is built at unit size with radius 0.45, and the module below runs on its defaults,
    // Mutate 30 and Size 46. An offset is thus at most 30 / 100 * 0.22 = 0.066 either way.
    Rng rng = makeRng(1);
    std::vector<Point> ring;
    for (int k = 0; k < 14; ++k) {
        const double a = k / 14.0 * 2 * kPi;
        Point p{0.45 * std::cos(a), 0.45 * std::sin(a)};
        // Two statements fix x as the first draw. As two arguments of one function call, the order
        // would be unspecified.
        p.x += (2 * rng.next() - 1) * amount;
        p.y += (2 * rng.next() - 1) * amount;
        ring.push_back(p);
    }
    std::vector<Point> smoothed;
    for (size_t k = 0; k < 14; ++k) {
        // Adding 13 steps back by one without going below zero in the unsigned index: for k = 0 it
        // gives 13, the last vertex.
        const Point& a = ring[(k + 13) % 14];
        const Point& b = ring[k];
        const Point& c = ring[(k + 1) % 14];
        smoothed.push_back({(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4});
    }
    // The random offsets move the centre and the smoothing pulls the ring inward, so it is centred
    // again and scaled back to a mean radius of 0.45.
    const Point mid = centroid(smoothed);
    double radius = 0;
    for (const Point& p : smoothed) radius += distance(p, mid) / 14;
    std::vector<Point> expected;
    // Size comes in only here, as a factor of 46, so the chain itself doesn't depend on it.
    for (const Point& p : smoothed)
        expected.push_back({46 * (p.x - mid.x) * 0.45 / radius, 46 * (p.y - mid.y) * 0.45 / radius});

    auto m = createEvolve();
    ModuleHarness h(m->manifest);
    // At the default spacing of 54, a line of 60 pixels holds just two stamps, and the second has
    // been mutated once.
    Shapes s = h.drawStroke(*m, line(0, 0, 60, 0, 30));
    ASSERT_EQ(s.size(), 2u);
    expectSameForm(formOf(s[1]), expected);
}

TEST(Evolve, EachCommitMakesTheSecondStampTheNextBase) {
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
        // Both harnesses start from the same default seed, so the fresh module mutates the circle
        // into the very ring that the first stroke of m leads to.
        ModuleHarness ph(probe->manifest);
        const std::vector<Point> second = formOf(ph.drawStroke(*probe, line(0, 0, 60, 0, 30))[1]);

        std::vector<InputSample> first =
            c.length > 0 ? line(0, 0, c.length, 0, 50) : std::vector{sampleAt(0, 0)};
        Shapes s = h.drawStroke(*m, first);
        // A click shows one stamp, so there is no second ring to compare, yet its commit must
        // still move the base on to that ring.
        if (s.size() > 1) expectSameForm(formOf(s[1]), second);
        h.commit(*m);
        EXPECT_TRUE(h.live(*m).empty());
        // A click shows the bare base, which makes it the way to read what the commit left behind.
        Shapes next = h.drawStroke(*m, {sampleAt(400, 300)});
        ASSERT_EQ(next.size(), 1u);
        expectSameForm(formOf(next[0]), second);
        EXPECT_POINT_NEAR(centroid(ringOf(next[0])), 400, 300, 1e-9);
    }
}

TEST(Evolve, MutateZeroNeverChangesTheBase) {
    auto m = createEvolve();
    ModuleHarness h(m->manifest);
    h.config["mutation"] = JSONValue(0);
    Shapes first = h.drawStroke(*m, line(0, 0, 200, 0, 100));
    h.commit(*m);
    Shapes second = h.drawStroke(*m, {sampleAt(0, 0)});
    ASSERT_EQ(first.size(), 4u);
    for (const Shape& s : first) expectSameForm(formOf(s), formOf(second[0]));
    // Both stamps stand at (0, 0), so here their looks can be compared whole and not just their
    // forms.
    EXPECT_EQ(looks({first[0]}), looks(second));
}

TEST(Evolve, OnlyChoosingTheToolAnewRestartsFromTheCircle) {
    Rig rig(createEvolve);
    auto other = createShapes();
    rig.engine.setParam("evolve", "mutation", JSONValue(100));
    // This click commits the circle, but it also moves the base on, so later strokes no longer
    // begin with it.
    rig.stroke({sampleAt(100, 100)});
    const std::vector<Point> circle = formOf(rig.committed()[0]);
    rig.stroke(line(100, 300, 200, 300, 50));
    // The click is shape 0 and the 100 pixel line adds shapes 1 and 2, at 0 and 54 pixels. Shape 2
    // is that line's second stamp, which its commit makes the new base.
    const std::vector<Point> second = formOf(rig.committed()[2]);
    EXPECT_FALSE(sameForm(second, circle));

    // Clearing and undoing keep the evolution going.
    rig.engine.clear();
    rig.engine.undo();
    rig.engine.undo();
    rig.stroke({sampleAt(500, 100)});
    const std::vector<Shape> shapes = rig.committed();
    // The base lives in the module, not in the drawing, so the click still shows the form left by
    // the last committed line.
    expectSameForm(formOf(shapes.back()), second);
    // Choosing Evolve while it is active changes nothing.
    rig.engine.setCreate(*rig.module);
    rig.stroke({sampleAt(500, 400)});
    EXPECT_FALSE(sameForm(formOf(rig.committed().back()), circle));

    // Choosing another tool and coming back is what resets the base, so the next click is the
    // circle again.
    rig.engine.setCreate(*other);
    rig.engine.setCreate(*rig.module);
    rig.stroke({sampleAt(600, 100)});
    expectSameForm(formOf(rig.committed().back()), circle);
}

TEST(Evolve, ASpacingOfZeroStillStampsTheStroke) {
    // Out of the slider's range, but a stored value must neither lose the stroke nor stamp without end.
    for (double spacing : {0.0, -5.0, 1e-9}) {
        SCOPED_TRACE(spacing);
        auto m = createEvolve();
        ModuleHarness h(m->manifest);
        h.config["spacing"] = JSONValue(spacing);
        // The spacing is held to at least 1 pixel, which puts stamps at 0, 1 and so on up to 40.
        // Taken literally, 1e-9 would ask for some 40 billion of them.
        Shapes s = h.drawStroke(*m, line(0, 0, 40.5, 0, 20));
        EXPECT_EQ(s.size(), 41u);  // one stamp per pixel
    }
}

}  // namespace
}  // namespace korvel
