// Stamp: glyphs of a shape set placed at regular distances along the stroke, each with its own size and
// spin from the seeded random source, optionally turned along the stroke.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "library/shape_library.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultSpacing = 40;
constexpr double kDefaultSize = 38;
constexpr double kDefaultScaleJitter = 0;
constexpr double kDefaultRotJitter = 0;
constexpr bool kDefaultAlign = false;

// Falls back in steps: the requested set, then the library's first id, then the front of its list.
// The result is null only when there is no library or it holds no sets. The pointer refers to the
// library's own data, so callers look it up again for each use.
const ShapeSet* stampSet(const ShapeLibrary* library, const std::string& id) {
    if (!library) return nullptr;
    if (const ShapeSet* set = library->get(id)) return set;
    if (const ShapeSet* set = library->get(library->firstId())) return set;
    return library->sets().empty() ? nullptr : &library->sets().front();
}

}  // namespace

std::unique_ptr<CreateModule> createStamp(ShapeLibrary* library) {
    auto m = std::make_unique<CreateModule>();
    // Without a library the select still gets a default id, though its option list is empty and
    // nothing will be drawn.
    const std::string firstSet = library ? library->firstId() : std::string(BUILTIN_SET_ID);
    m->manifest = {
        .id = "stamp",
        .kind = ModuleKind::Create,
        .name = "Stamp",
        .description = "Stamp shapes from a set along your stroke — import your own SVGs.",
        .icon = R"(<circle cx="7" cy="11" r="3"/><path d="M14 14l3-6 3 6z"/><path d="M3 19h18"/>)",
        .params = {ParamSpec::select("set", "Set", library ? library->list() : std::vector<SelectOption>{},
                                     firstSet),
                   ParamSpec::slider("spacing", "Spacing", 4, 200, 1, kDefaultSpacing),
                   ParamSpec::slider("size", "Size", 4, 200, 1, kDefaultSize),
                   ParamSpec::slider("scaleJitter", "Scale ±", 0, 1, 0.01, kDefaultScaleJitter),
                   ParamSpec::slider("rotJitter", "Spin", 0, 1, 0.01, kDefaultRotJitter),
                   ParamSpec::toggle("align", "Align", kDefaultAlign)},
        .capabilities = {Capability::Image},
        .chance = ChanceUse::always(),
    };
    auto stroke = std::make_shared<FreehandStroke>(2);
    attachFreehandHooks(*m, stroke);
    // The library is captured as a raw pointer, so it must outlive the module. The stroke is
    // shared and firstSet is copied.
    m->getLiveShapes = [stroke, library, firstSet](ModuleContext& ctx) {
        Shapes out;
        if (stroke->pts.empty()) return out;
        const ShapeSet* set = stampSet(library, cfgStr(ctx.config, "set", firstSet));
        // This check also protects the index arithmetic below: size() - 1 on an empty set would
        // wrap round to a huge value.
        if (!set || set->items.empty()) return out;
        const double spacing = cfgNum(ctx.config, "spacing", kDefaultSpacing);
        const double size = cfgNum(ctx.config, "size", kDefaultSize);
        const double scaleJitter = cfgNum(ctx.config, "scaleJitter", kDefaultScaleJitter);
        const double rotJitter = cfgNum(ctx.config, "rotJitter", kDefaultRotJitter);
        const bool align = cfgBool(ctx.config, "align", kDefaultAlign);
        const std::vector<LengthSample> positions = resampleByArcLength(stroke->pts, spacing, MAX_STAMPS);
        out.reserve(positions.size());
        const double last = static_cast<double>(set->items.size() - 1);
        // Running total of path points over the placed glyphs. It bounds the work of one frame for
        // detailed glyphs, which a cap on the number of positions alone would not do.
        size_t placedPoints = 0;
        for (const LengthSample& at : positions) {
            // The draws come in a fixed order, so each position keeps its glyph while the stroke grows.
            const ShapeItem& item =
                set->items[static_cast<size_t>(std::clamp(ctx.rng.integer(0, last), 0.0, last))];
            placedPoints += item.path.segments.points().size();
            // Checked before the shape is built, so the glyph that would cross the limit is left
            // out along with the rest of the stroke.
            if (placedPoints > MAX_STAMP_POINTS) break;
            // With size 38 and jitter 0.5 the factor runs from 0.5 to 1.5, giving scales from 19
            // to 57. The number is drawn even at zero jitter, so moving this slider does not shift
            // the later draws.
            const double scale = size * (1 + (2 * ctx.rng.next() - 1) * scaleJitter);
            double angle = align ? at.angle : 0;
            // Full spin reaches half a turn either way, 0.5 a quarter turn, added on top of the
            // stroke direction when Align is on. No number is drawn at zero, so leaving zero
            // changes the random sequence for the stamps that follow.
            if (rotJitter > 0) angle += (2 * ctx.rng.next() - 1) * rotJitter * std::numbers::pi;
            const double c = std::cos(angle), s = std::sin(angle);
            // The glyph scaled about its centre, turned and centred on the position (mapPath inlines the
            // map: a long stroke places hundreds of glyphs in every frame).
            PathData path = mapPath(item.path, [&](const Point& q) {
                return Point{at.p.x + (q.x * c - q.y * s) * scale, at.p.y + (q.x * s + q.y * c) * scale};
            });
            ShapeStyle style = defaultStyle();
            style.color = ctx.ink;
            if (item.stroke.value_or(false)) {
                style.mode = ShapeMode::Stroke;
                // Taken from the Size slider and not from the jittered scale, so outlined stamps
                // share one line weight: 38 gives 1.52, and sizes under 18.75 stay at 0.75.
                style.lineWidth = std::max(0.75, size * 0.04);
            } else {
                style.mode = ShapeMode::Fill;
                style.fillRule = item.fillRule.value_or(FillRule::NonZero);
            }
            out.push_back(ctx.newShape({.path = std::move(path), .style = style}));
        }
        return out;
    };
    return m;
}

// Replaces only the choices of the "set" parameter, leaving its other fields as they were. A
// configured id that is no longer in the library is handled by stampSet's fallback when drawing.
void syncStampSetOptions(ModuleManifest& manifest, const ShapeLibrary& library) {
    for (ParamSpec& p : manifest.params) {
        if (p.key == "set" && p.kind == ParamKind::Select) p.options = library.list();
    }
}

}  // namespace korvel
