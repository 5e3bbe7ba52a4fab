// Type: the text parameter set in the stroke font along the stroke. Each glyph is placed rigidly by its
// centre, turned to the direction of the polyline piece under that centre, and the text repeats, a space
// between repeats, until the stroke is used up. Letters the font lacks are drawn as their base letters,
// and what it cannot draw at all leaves a gap (see glyphsForText).
#include <algorithm>
#include <cmath>
#include <memory>

#include "geometry/geometry.h"
#include "geometry/stroke_font.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

// Bounds the work of one frame on very long strokes at small sizes; spaces count too.
constexpr int kMaxPlacements = 4000;
constexpr char kDefaultText[] = "korvel";
constexpr double kDefaultSize = 36;

// The glyph's strokes in one path, its cell centre (half its advance across, half the cap height down) on
// the given point and turned by the given angle.
PathData placeGlyph(const Glyph& glyph, const LengthSample& at, double sc) {
    const double cx = glyph.width / 2.0;
    const double cy = FONT_CAP / 2.0;
    const double cosT = std::cos(at.angle);
    const double sinT = std::sin(at.angle);
    PathData path;
    for (const GlyphStroke& stroke : glyph.strokes()) {
        bool first = true;
        for (const GlyphPoint& g : stroke.points()) {
            const double lx = (g.x - cx) * sc;
            const double ly = (g.y - cy) * sc;
            const Point q{at.p.x + lx * cosT - ly * sinT, at.p.y + lx * sinT + ly * cosT};
            path.segments.push_back(first ? PathSegment::M(q) : PathSegment::L(q));
            first = false;
        }
    }
    return path;
}

}  // namespace

std::unique_ptr<CreateModule> createType() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "type",
        .kind = ModuleKind::Create,
        .name = "Type",
        .description = "Draw with letterforms — your text flows along the stroke you make.",
        .icon = R"(<path d="M5 7V5h14v2"/><path d="M12 5v14"/><path d="M9 19h6"/>)",
        .params = {ParamSpec::text("text", "Text", kDefaultText, "type…"),
                   ParamSpec::slider("size", "Size", 6, 120, 1, kDefaultSize)},
    };
    auto stroke = std::make_shared<FreehandStroke>(2);
    attachFreehandHooks(*m, stroke);
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        const std::vector<Point>& pts = stroke->pts;
        if (pts.size() < 2) return out;
        // A size that is not a positive number would stack every placement on the first point.
        const double size = cfgNum(ctx.config, "size", kDefaultSize);
        if (!(size > 0) || !std::isfinite(size)) return out;

        std::vector<const Glyph*> glyphs = glyphsForText(cfgStr(ctx.config, "text", kDefaultText));
        if (glyphs.empty()) return out;
        // Repeats are words apart ("HELLO HELLO"); a text that begins or ends with a space has its own.
        const Glyph* space = glyphFor(U' ');
        if (glyphs.front() != space && glyphs.back() != space) glyphs.push_back(space);

        const double sc = size / FONT_CAP;  // pixels per grid unit
        const double gap = FONT_GAP * sc;
        double total = 0;
        for (std::size_t i = 1; i < pts.size(); ++i) total += distance(pts[i - 1], pts[i]);

        const ShapeStyle style = strokedInk(ctx, std::max(0.75, size * 0.05));

        PolylineWalk walk(pts);
        double pen = sc;  // a left margin of one grid unit
        for (int g = 0; g < kMaxPlacements; ++g) {
            const Glyph& glyph = *glyphs[static_cast<std::size_t>(g) % glyphs.size()];
            const double w = glyph.width * sc;
            const LengthSample at = walk.at(pen + w / 2);
            pen += w + gap;
            // A glyph is drawn only once the stroke holds its full width.
            if (pen - gap > total) break;
            PathData path = placeGlyph(glyph, at, sc);
            if (path.segments.size() < 2) continue;  // the space takes its room and draws nothing
            out.push_back(ctx.newShape({.path = std::move(path), .style = style}));
        }
        return out;
    };
    return m;
}

}  // namespace korvel
