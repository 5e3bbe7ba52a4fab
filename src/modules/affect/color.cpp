// Color: recolours each shape by swatch order, by a random swatch, or around the hue circle.
#include <algorithm>

#include "modules/affect/affect_modules.h"

namespace korvel {

namespace {

constexpr char kDefaultMode[] = "palette";

enum class ColorMode { Palette, Random, Rainbow };

ColorMode readMode(const Config& config) {
    const std::string mode = cfgStr(config, "mode", kDefaultMode);
    if (mode == "palette") return ColorMode::Palette;
    if (mode == "random") return ColorMode::Random;
    return ColorMode::Rainbow;  // any other value
}

}  // namespace

std::unique_ptr<AffectModule> createColor() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "colorswitcher",
        .kind = ModuleKind::Affect,
        .name = "Color",
        .description = "Recolour each mark — random hue or a rolling rainbow.",
        .icon = R"(<circle cx="12" cy="12" r="8"/>)",
        .params = {ParamSpec::select("mode", "Mode",
                                     {{"palette", "Palette"}, {"random", "Random"}, {"rainbow", "Rainbow"}},
                                     kDefaultMode)},
        .chance = ChanceUse::when("mode", "random"),
    };
    // The position counts the shapes arriving here, not the strokes of the drawing: a single mark always
    // takes the first swatch or hue 0, and copies fanned out upstream spread across the colours. Each shape
    // keeps its own alpha. A gradient on a shape stays, and paints in preference to the colour.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const ColorMode mode = readMode(ctx.config);
        const double n = static_cast<double>(std::max<size_t>(1, shapes.size()));
        for (size_t i = 0; i < shapes.size(); ++i) {
            RGBA& color = shapes[i].style.color;
            const double alpha = color.a;
            const auto pos = static_cast<double>(i);
            switch (mode) {
                case ColorMode::Palette:
                    color = ctx.palette.at(pos);
                    break;
                case ColorMode::Random:
                    color = ctx.palette.sample(ctx.rng);  // one draw per shape, in shape order
                    break;
                case ColorMode::Rainbow:
                    color = hslToRgba(pos / n * 360, 0.7, 0.5);
                    break;
            }
            color.a = alpha;
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
