// Pitch: a line whose colour follows the pitch of a sung or hummed note, cut into pieces of their own
// colour whenever the note has moved far enough from where the piece began.
#include <algorithm>
#include <cmath>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

// Turns pointer samples, and the pitch heard at each one, into a chain of smoothed lines of one
// hue each. Pointer down opens a piece, moves extend it or close it into the finished list, and
// getLiveShapes rebuilds the shapes from both lists on each call. The hooks share one PitchStroke,
// which commit and clear empty of points. Hue is logarithmic in frequency, so equal musical
// intervals shift it equally: about 251 Hz, the geometric middle of 90 and 700, gives 140.
double pitchToHue(double hz) {
    static const double kLow = std::log(90.0);
    static const double kHigh = std::log(700.0);
    return 280 * (std::log(std::clamp(hz, 90.0, 700.0)) - kLow) / (kHigh - kLow);
}

namespace {

constexpr double kMinStep = 1.4;
constexpr double kSplitHue = 18;
// Must equal the factor in pitchToHue, so that hue / kMaxHue spans 0 to 1 along the palette ramp.
constexpr double kMaxHue = 280;
constexpr double kDefaultWidth = 3.5;
constexpr char kDefaultMode[] = "palette";

struct Piece {
    std::vector<Point> pts;
    double hue = 0;
};

struct PitchStroke {
    std::vector<Piece> segs;
    std::vector<Point> cur;
    // Kept across strokes: a stroke begun in silence wears the hue the last one ended with.
    double segHue = 200;
    bool drawing = false;
};

// Empty without audio or without a detected pitch; callers then stay on segHue.
std::optional<double> hueOf(const ModuleContext& ctx) {
    if (ctx.audio && ctx.audio->pitch) return pitchToHue(*ctx.audio->pitch);
    return std::nullopt;
}

}  // namespace

std::unique_ptr<CreateModule> createPitch() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "pitch",
        .kind = ModuleKind::Create,
        .name = "Pitch",
        .description = "Sing or hum — the ink colour tracks your pitch, low to high.",
        .icon = R"(<path d="M9 18V5l12-2v13"/><circle cx="6" cy="18" r="3"/><circle cx="18" cy="16" r="3"/>)",
        .params = {ParamSpec::slider("width", "Weight", 1, 16, 0.5, kDefaultWidth),
                   ParamSpec::select("mode", "Colour", {{"palette", "Palette"}, {"rainbow", "Rainbow"}},
                                     kDefaultMode)},
        .capabilities = {Capability::Audio},
    };
    auto st = std::make_shared<PitchStroke>();
    m->onPointerDown = [st](const InputSample& s, ModuleContext& ctx) {
        if (const auto hue = hueOf(ctx)) st->segHue = *hue;
        st->segs.clear();
        st->cur.assign(1, Point{s.x, s.y});
        st->drawing = true;
    };
    m->onPointerMove = [st](const InputSample& s, ModuleContext& ctx) {
        if (!st->drawing) return;
        const Point p{s.x, s.y};
        // Tested before the hue, so a note that changes while the pointer rests splits nothing
        // until it moves on.
        if (!st->cur.empty() && distance(st->cur.back(), p) < kMinStep) return;
        // In silence the difference below is 0, so the piece simply continues in its colour. For a
        // piece begun at hue 100, 118 still extends it and 119 splits it.
        const double hue = hueOf(ctx).value_or(st->segHue);
        // Compared with the hue the piece began with, so a slow glide splits once it has drifted far.
        if (std::fabs(hue - st->segHue) > kSplitHue && st->cur.size() >= 2) {
            // Copied before the move empties cur; both pieces hold this point, so the line has no
            // gap where the colour changes.
            const Point joint = st->cur.back();
            st->segs.push_back({std::move(st->cur), st->segHue});
            st->cur = {joint, p};
            st->segHue = hue;
        } else {
            st->cur.push_back(p);
        }
    };
    m->onPointerUp = [st](const InputSample&, ModuleContext&) { st->drawing = false; };
    auto reset = [st] {
        st->segs.clear();
        st->cur.clear();
    };
    m->onCommit = [reset](ModuleContext&) { reset(); };
    m->onClear = reset;
    // Captures the hue by value at this call; the returned hook writes back only that, not the
    // points.
    m->keepState = [st]() -> PlainHook { return [st, hue = st->segHue] { st->segHue = hue; }; };
    m->getLiveShapes = [st](ModuleContext& ctx) {
        Shapes out;
        const double width = cfgNum(ctx.config, "width", kDefaultWidth);
        // A palette of fewer than two colours falls back to the rainbow hues.
        const bool usePalette =
            cfgStr(ctx.config, "mode", kDefaultMode) == "palette" && ctx.palette.colors.size() >= 2;
        auto piece = [&](const std::vector<Point>& pts, double hue) {
            ShapeStyle style = defaultStyle();
            style.lineWidth = width;
            style.color = usePalette ? ctx.palette.ramp(hue / kMaxHue) : hslToRgba(hue, 0.72, 0.5);
            out.push_back(ctx.newShape({.path = buildSmoothPath(pts), .style = style}));
        };
        for (const Piece& p : st->segs) {
            if (p.pts.size() >= 2) piece(p.pts, p.hue);
        }
        if (!st->cur.empty()) piece(st->cur, st->segHue);
        return out;
    };
    return m;
}

}  // namespace korvel
