#pragma once
// One create module on a real engine, and the checks that the tools drawing one generated mark per stroke
// (X, Evolve, Inverse, Median, Detach) each pass.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "input/pointer_input.h"
#include "support/engine_fixture.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"
#include "support/shape_looks.h"

namespace korvel::testing {

using Factory = std::unique_ptr<CreateModule> (*)();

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

// What sets one generated-mark tool apart from the others in the shared checks.
struct ToolTraits {
    Factory factory;
    const char* id;
    bool hovers;  // Inverse: drawn by hover and committed by a click; no pointer hooks
    double lineWidth;
};

// Draws a mark the tool's own way: a stroke, or for Inverse a hover trail set by a click.
inline void drawMark(Rig& rig, const ToolTraits& c, const std::vector<InputSample>& samples) {
    if (c.hovers) {
        rig.hover(samples);
        rig.stroke({samples.back()});
    } else {
        rig.stroke(samples);
    }
}

// Through the engine: the commit freezes the frame shown just before pointer-up, for a second mark too,
// and the same seed replays the same marks, round strokes of the tool's width under its id.
inline void expectCommitsTheLastFrameAndReplays(const ToolTraits& c) {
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

// Every shape of a mark wears the context's ink.
inline void expectTheInkOfTheContext(const ToolTraits& c) {
    auto m = c.factory();
    ModuleHarness h(m->manifest);
    h.ink = {10, 20, 30, 0.5};
    Shapes mark;
    if (c.hovers) {
        auto ctx = h.ctx();
        for (const InputSample& s : curl()) m->onHover(s, ctx);
        mark = h.live(*m);
    } else {
        mark = h.drawStroke(*m, curl());
    }
    ASSERT_FALSE(mark.empty());
    for (const Shape& s : mark) EXPECT_EQ(s.style.color, (RGBA{10, 20, 30, 0.5}));
}

// Pointer moves outside a stroke draw nothing, and after the release they leave the mark alone.
inline void expectMovesOutsideAStrokeIgnored(Factory factory) {
    auto m = factory();
    ModuleHarness h(m->manifest);
    auto ctx = h.ctx();
    m->onPointerMove(sampleAt(5, 5, 1), ctx);
    m->onPointerMove(sampleAt(50, 5, 1), ctx);
    EXPECT_TRUE(h.live(*m).empty());
    Shapes done = h.drawStroke(*m, line(0, 0, 60, 0, 12));
    m->onPointerMove(sampleAt(60, 80, 3), ctx);
    EXPECT_EQ(looks(h.live(*m)), looks(done));
}

}  // namespace korvel::testing
