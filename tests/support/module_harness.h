#pragma once
// Drives one module directly, with contexts made the way the engine makes them: seeded generator,
// config from the module's defaults plus overrides, the given ink, and shapes from newShape.

#include <optional>
#include <string>
#include <vector>

#include "core/module.h"

namespace korvel::testing {

class ModuleHarness : private ModuleHost {
  public:
    explicit ModuleHarness(const ModuleManifest& manifest, double seed = 1)
        : scene(makeScene(800, 600)), config(paramDefaults(manifest)), seed(seed), moduleId_(manifest.id) {}

    Scene scene;
    Config config;
    double seed;
    RGBA ink = BLACK;
    InputSample input = neutralInput;
    std::vector<Shape> guides;
    std::optional<AudioSnapshot> audio;  // what the microphone reads, when it runs
    int made = 0;
    int blindRequests = 0;

    ModuleContext ctx() {
        return ModuleContext{scene,
                             input,
                             audio,
                             Viewport{scene.width, scene.height, 1},
                             makeRng(seed),
                             ink,
                             PaletteAccess(scene.palette),
                             config,
                             *this};
    }

    // A whole stroke through a create module: down at the first sample, moves, up at the last.
    Shapes drawStroke(CreateModule& m, const std::vector<InputSample>& samples) {
        for (size_t i = 0; i < samples.size(); ++i) {
            input = samples[i];
            auto c = ctx();
            if (i == 0) {
                if (m.onPointerDown) m.onPointerDown(samples[i], c);
            } else if (m.onPointerMove) {
                m.onPointerMove(samples[i], c);
            }
        }
        auto c = ctx();
        if (m.onPointerUp) m.onPointerUp(samples.back(), c);
        return m.getLiveShapes(c);
    }

    // One pointer event of a stroke, with the audio the microphone reads at that moment.
    void down(CreateModule& m, const InputSample& s, std::optional<AudioSnapshot> now = std::nullopt) {
        audio = now;
        input = s;
        auto c = ctx();
        m.onPointerDown(s, c);
    }
    void move(CreateModule& m, const InputSample& s, std::optional<AudioSnapshot> now = std::nullopt) {
        audio = now;
        input = s;
        auto c = ctx();
        m.onPointerMove(s, c);
    }

    // What a create module shows now, on a fresh context as every frame gets one.
    Shapes live(CreateModule& m) {
        auto c = ctx();
        return m.getLiveShapes(c);
    }

    // The commit that the engine runs after pointer-up: onCommit on a fresh context, then onClear.
    void commit(CreateModule& m) {
        auto c = ctx();
        if (m.onCommit) m.onCommit(c);
        if (m.onClear) m.onClear();
    }

    // One pass of an affect module over the shapes, with a fresh context.
    Shapes affect(AffectModule& m, Shapes shapes) {
        auto c = ctx();
        return m.affect(std::move(shapes), c);
    }

  private:
    Shape newShape(ShapeInit init) override {
        Shape s;
        s.id = init.id.value_or("s" + std::to_string(++made));
        if (init.path) s.path = std::move(*init.path);
        s.style = init.style.value_or(defaultStyle());
        s.variableWidth = std::move(init.variableWidth);
        s.gradient = std::move(init.gradient);
        s.meta = init.meta.value_or(ShapeMeta{moduleId_, -1, 0});
        return s;
    }
    void drawGuide(Shape shape) override { guides.push_back(std::move(shape)); }
    void requestBlind() override { ++blindRequests; }

    std::string moduleId_;
};

inline InputSample sampleAt(double x, double y, double speed = 0, double pressure = 0.5) {
    InputSample s;
    s.x = x;
    s.y = y;
    s.speed = speed;
    s.pressure = pressure;
    return s;
}

// What the microphone reads: a volume (0..1) and, while a note is heard, its pitch in Hz.
inline AudioSnapshot loud(double volume, std::optional<double> pitch = std::nullopt) {
    return AudioSnapshot{volume, pitch};
}

// Where the samples are, in order.
inline std::vector<Point> pointsOf(const std::vector<InputSample>& samples) {
    std::vector<Point> out;
    for (const InputSample& s : samples) out.push_back({s.x, s.y});
    return out;
}

}  // namespace korvel::testing
