// Evolve: a closed blob stamped along the stroke at even spacing, each stamp a random mutation of the one
// before. The base blob mutates once per committed stroke, so the shape evolves from stroke to stroke.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

// Rings live in a unit space centred on the origin, where a ring has a mean radius of 0.45.
using Ring = std::vector<Point>;

constexpr double kRingRadius = 0.45;
constexpr size_t kRingPoints = 14;
constexpr double kMaxAmount = 0.22;  // ring units moved at Mutate 100
constexpr double kMinGap = 2;        // stroke points closer than this to the last kept one are dropped
// A spacing below a pixel would stamp without bound along the stroke (and none at all at 0 or below);
// the slider never goes there, but a stored value might.
constexpr double kMinSpacing = 1;

constexpr double kDefaultMutation = 30;
constexpr double kDefaultSize = 46;
constexpr double kDefaultSpacing = 54;

Ring blob(size_t n) {
    Ring ring(n);
    for (size_t i = 0; i < n; ++i) {
        const double a = static_cast<double>(i) / static_cast<double>(n) * 2 * std::numbers::pi;
        ring[i] = {kRingRadius * std::cos(a), kRingRadius * std::sin(a)};
    }
    return ring;
}

Ring smooth(const Ring& ring) {
    const size_t n = ring.size();
    Ring out(n);
    for (size_t i = 0; i < n; ++i) {
        const Point& prev = ring[(i + n - 1) % n];
        const Point& cur = ring[i];
        const Point& next = ring[(i + 1) % n];
        out[i] = {0.25 * prev.x + 0.5 * cur.x + 0.25 * next.x, 0.25 * prev.y + 0.5 * cur.y + 0.25 * next.y};
    }
    return out;
}

// Recentres the ring and rescales it to the mean radius, so repeated smoothing never shrinks it to a dot.
Ring normalize(Ring ring) {
    if (ring.empty()) return ring;
    const double n = static_cast<double>(ring.size());
    Point mean;
    for (const Point& p : ring) {
        mean.x += p.x;
        mean.y += p.y;
    }
    mean = {mean.x / n, mean.y / n};
    double meanRadius = 0;
    for (Point& p : ring) {
        p = {p.x - mean.x, p.y - mean.y};
        meanRadius += std::hypot(p.x, p.y);
    }
    meanRadius /= n;
    const double scale = meanRadius == 0 ? kRingRadius : kRingRadius / meanRadius;
    for (Point& p : ring) p = {p.x * scale, p.y * scale};
    return ring;
}

// Draws two numbers per point, x then y, in ring order: the order is what makes a seed replay a ring.
Ring mutate(Ring ring, Rng& rng, double amount) {
    for (Point& p : ring) {
        p.x += (2 * rng.next() - 1) * amount;
        p.y += (2 * rng.next() - 1) * amount;
    }
    return normalize(smooth(ring));
}

double mutationAmount(const Config& config) {
    return cfgNum(config, "mutation", kDefaultMutation) / 100 * kMaxAmount;
}

struct EvolveState {
    FreehandStroke stroke{kMinGap};
    Ring current = blob(kRingPoints);
};

}  // namespace

std::unique_ptr<CreateModule> createEvolve() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "evolve",
        .kind = ModuleKind::Create,
        .name = "Evolve",
        .description = "A shape that mutates as you draw it, and evolves from one stroke to the next.",
        .icon = R"(<path d="M5 4v16M19 4v16M5 9c4-4 10 4 14 0M5 15c4-4 10 4 14 0"/>)",
        .params = {ParamSpec::slider("mutation", "Mutate", 0, 100, 1, kDefaultMutation),
                   ParamSpec::slider("size", "Size", 8, 140, 1, kDefaultSize),
                   ParamSpec::slider("spacing", "Spacing", 10, 200, 1, kDefaultSpacing)},
        .chance = ChanceUse::always(),
    };
    auto st = std::make_shared<EvolveState>();

    attachFreehandHooks(*m, std::shared_ptr<FreehandStroke>(st, &st->stroke));
    // The commit's generator has the seed of the stroke's frames, so the next base ring is the ring a
    // second stamp of this stroke showed.
    m->onCommit = [st](ModuleContext& ctx) {
        const double amount = mutationAmount(ctx.config);
        if (amount > 0) st->current = mutate(std::move(st->current), ctx.rng, amount);
        st->stroke.reset();
    };
    m->onReselect = [st] { st->current = blob(kRingPoints); };
    m->keepState = [st]() -> PlainHook { return [st, ring = st->current] { st->current = ring; }; };

    m->getLiveShapes = [st](ModuleContext& ctx) {
        Shapes out;
        if (st->stroke.pts.empty()) return out;
        const double amount = mutationAmount(ctx.config);
        const double size = cfgNum(ctx.config, "size", kDefaultSize);
        const double spacing = std::max(kMinSpacing, cfgNum(ctx.config, "spacing", kDefaultSpacing));
        const std::vector<LengthSample> spots = resampleByArcLength(st->stroke.pts, spacing);
        Ring ring = st->current;
        out.reserve(spots.size());
        for (size_t i = 0; i < spots.size(); ++i) {
            // Every frame replays the same chain from the same seed, so a stamp never changes once shown.
            if (i > 0 && amount > 0) ring = mutate(std::move(ring), ctx.rng, amount);
            const Point& c = spots[i].p;
            PathData path;
            path.segments.reserve(ring.size() + 1);
            for (size_t k = 0; k < ring.size(); ++k) {
                const Point q{c.x + size * ring[k].x, c.y + size * ring[k].y};
                path.segments.push_back(k == 0 ? PathSegment::M(q) : PathSegment::L(q));
            }
            path.segments.push_back(PathSegment::Z());
            const ShapeStyle style = strokedInk(ctx, 2);
            out.push_back(ctx.newShape({.path = std::move(path), .style = style}));
        }
        return out;
    };
    return m;
}

}  // namespace korvel
