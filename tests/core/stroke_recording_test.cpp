#include "core/stroke_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/engine.h"
#include "modules/affect/affect_modules.h"
#include "modules/create/create_modules.h"
#include "modules/registry.h"
#include "support/engine_fixture.h"
#include "support/library_fixture.h"
#include "support/pen_strokes.h"

namespace korvel {
namespace {

using testing::Host;

// What a replay must give back: everything but what freezing gives each committed shape anew.
std::vector<Shape> looks(std::vector<Shape> shapes) {
    for (Shape& s : shapes) {
        s.id.clear();
        s.meta.seq = 0;
        s.meta.t = 0;
    }
    return shapes;
}

// Every registry module on one engine with a microphone that is granted at once whenever a sound tool or
// affect is chosen, and a scripted voice that changes pitch and loudness from frame to frame.
class Replay : public ::testing::Test {
  protected:
    testing::LibraryFixture lib;
    std::string set = lib.captureLine();
    Host host;
    std::vector<std::unique_ptr<CreateModule>> creates = createModules(&lib.library);
    std::vector<std::unique_ptr<AffectModule>> affects = affectModules();
    Engine engine{host.engineHost(), *creates[0], 800, 600, 1};
    int frame = 0;

    void SetUp() override {
        host.audio.grant = true;
        host.audio.answerAtOnce = true;
        engine.toggleAffect(affect("micexpand"));
        ASSERT_TRUE(engine.isAudioEnabled());
        engine.toggleAffect(affect("micexpand"));
    }

    CreateModule& create(const std::string& id) {
        for (auto& m : creates)
            if (m->manifest.id == id) return *m;
        throw std::runtime_error("no tool " + id);
    }
    AffectModule& affect(const std::string& id) {
        for (auto& m : affects)
            if (m->manifest.id == id) return *m;
        throw std::runtime_error("no affect " + id);
    }

    // A frame as the loop runs it, with the voice of that frame.
    void step() {
        const double hz = 150 + 40 * (frame % 7);
        const double amp = 0.1 + 0.08 * (frame % 5);
        host.audio.block.resize(AUDIO_BLOCK);
        for (size_t i = 0; i < AUDIO_BLOCK; ++i)
            host.audio.block[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * i / 48000));
        host.scheduler.clock += 16;
        ++frame;
        engine.frameStep();
    }

    // A stroke with a frame after every other sample; Inverse gathers its mark by hovering and sets it
    // with a click. Pressure, tilt and speed vary along it.
    void draw(double dx) {
        std::vector<InputSample> samples = testing::curl();
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i].x += dx;
            samples[i].pressure = 0.2 + 0.6 * std::fabs(std::sin(0.3 * static_cast<double>(i)));
            samples[i].tiltX = static_cast<double>(i % 9) * 5;
            samples[i].timeStamp = static_cast<double>(i) * 8;
        }
        if (engine.activeCreate().onHover) {
            for (const InputSample& s : samples) {
                engine.pointerHover(s);
                step();
            }
            engine.pointerDown(samples.back());
            engine.pointerUp(samples.back());
            step();
            return;
        }
        engine.pointerDown(samples.front());
        step();
        for (size_t i = 1; i < samples.size(); ++i) {
            engine.pointerMove(samples[i]);
            if (i % 2 == 0) step();
        }
        engine.pointerUp(samples.back());
        step();
    }

    void use(const std::string& tool, const std::vector<std::string>& stack) {
        engine.setCreate(create(tool));
        for (AffectModule* a : std::vector<AffectModule*>(engine.activeAffects())) engine.toggleAffect(*a);
        for (const std::string& id : stack) engine.toggleAffect(affect(id));
        engine.setParam("colorswitcher", "mode", "random");
        engine.setParam("stamp", "set", set);
        engine.setParam("stamp", "scaleJitter", 0.3);  // the set holds one glyph: the size shows the draws
    }

    // Changes everything a re-roll must not read again: the tool and affects, every slider of the stroke's
    // tool, the palette and the view, and the hover trail of Inverse.
    void changeEverythingAfter(const std::string& tool) {
        const ModuleManifest& mf = create(tool).manifest;
        for (const ParamSpec& p : mf.params) {
            if (p.kind == ParamKind::Slider) engine.setParam(tool, p.key, p.max);
        }
        engine.setParam("colorswitcher", "mode", "rainbow");
        engine.setParam("random", "amount", 40);
        engine.setParam("repeat", "count", 3);
        engine.editSwatch(0, RGBA{1, 2, 3, 1});
        engine.addSwatch(RGBA{200, 10, 10, 1});
        engine.resize(1000, 700, 2);
        if (create(tool).onHover) {
            for (const InputSample& s : testing::line(10, 10, 200, 90, 30)) engine.pointerHover(s);
        }
        engine.setCreate(create(tool == "shapes" ? "speed" : "shapes"));
        for (AffectModule* a : std::vector<AffectModule*>(engine.activeAffects())) engine.toggleAffect(*a);
        engine.toggleAffect(affect("limit"));
    }

    // Draws a stroke (after one with the same stack, so that tools with memory have some), checks what
    // replaying it gives, and that a replay leaves the tool as it found it.
    void check(const std::string& tool, const std::vector<std::string>& stack) {
        SCOPED_TRACE(tool + " with " + std::to_string(stack.size()) + " affects" +
                     (stack.empty() ? std::string() : ", first " + stack.front()));
        use(tool, stack);
        draw(-30);
        const size_t before = engine.scene().shapes.size();
        draw(0);
        const std::vector<Shape> committed(
            engine.scene().shapes.begin() + static_cast<std::ptrdiff_t>(before), engine.scene().shapes.end());
        ASSERT_FALSE(committed.empty());
        const StrokeRecording* rec = engine.lastStroke();
        ASSERT_NE(rec, nullptr);
        const double seed = rec->seed();
        bool chance = create(tool).manifest.chance.draws;
        for (const std::string& id : stack) chance = chance || affect(id).manifest.chance.draws;
        EXPECT_EQ(rec->drawsByChance(), chance);
        EXPECT_EQ(engine.canReroll(), chance);

        changeEverythingAfter(tool);
        const std::vector<Shape> sceneBefore = engine.scene().shapes;
        for (int round = 0; round < 2; ++round) {
            std::optional<Shapes> again = engine.replayLastStroke(seed);
            ASSERT_TRUE(again);
            EXPECT_TRUE(looks(*again) == looks(committed)) << "round " << round;
        }
        std::optional<Shapes> other = engine.replayLastStroke(seed + 17);
        ASSERT_TRUE(other);
        EXPECT_EQ(looks(*other) == looks(committed), !chance);
        EXPECT_TRUE(engine.scene().shapes == sceneBefore) << "a replay leaves the drawing as it was";
    }
};

TEST_F(Replay, EveryToolAloneAndInThreeStacksGivesBackItsStrokeWithItsSeedAndAnotherByChance) {
    const std::vector<std::vector<std::string>> stacks{
        {},
        {"random"},
        {"mirror", "repeat", "smooth", "gradient"},
        {"micexpand", "colorswitcher", "displace", "shapeswap"},
    };
    engine.setParam("mirror", "axis", "both");
    for (const auto& m : creates) {
        for (const auto& stack : stacks) check(m->manifest.id, stack);
    }
}

TEST_F(Replay, EveryAffectAloneOverAPlainLine) {
    engine.setParam("mirror", "axis", "both");
    for (const auto& a : affects) check("shapes", {a->manifest.id});
}

// Color draws only in its Random mode: in the others a re-roll could change nothing.
TEST_F(Replay, ColorDrawsByChanceOnlyInRandomMode) {
    for (const char* mode : {"palette", "rainbow", "random"}) {
        SCOPED_TRACE(mode);
        use("shapes", {"colorswitcher"});
        engine.setParam("colorswitcher", "mode", mode);
        draw(0);
        ASSERT_NE(engine.lastStroke(), nullptr);
        EXPECT_EQ(engine.lastStroke()->drawsByChance(), std::string(mode) == "random");
        EXPECT_EQ(engine.canReroll(), std::string(mode) == "random");
    }
}

// A change made while the stroke is drawn cannot be replayed as it was: such a stroke is not kept.
TEST_F(Replay, AStrokeWhoseToolOrParametersChangeWhileDrawnIsNotKept) {
    use("splatter", {});
    engine.pointerDown(testing::sampleAt(10, 10));
    engine.pointerMove(testing::sampleAt(40, 10));
    engine.setParam("splatter", "spread", 60);
    engine.pointerMove(testing::sampleAt(80, 10));
    engine.pointerUp(testing::sampleAt(80, 10));
    EXPECT_EQ(engine.lastStroke(), nullptr);
    EXPECT_FALSE(engine.canReroll());
}

// What keeping a long stroke costs: its samples dominate.
TEST_F(Replay, AFiveThousandSampleStrokeIsKeptInAboutItsSamplesSize) {
    use("shapes", {"random"});
    engine.pointerDown(testing::sampleAt(0, 0));
    for (int i = 1; i < 5000; ++i) {
        engine.pointerMove(testing::sampleAt(i * 0.1, std::sin(i * 0.01) * 100));
        if (i % 2 == 0) step();
    }
    engine.pointerUp(testing::sampleAt(500, 0));
    ASSERT_NE(engine.lastStroke(), nullptr);
    const std::size_t bytes = engine.lastStroke()->memoryBytes();
    EXPECT_EQ(engine.lastStroke()->samples().size(), 5001u);
    EXPECT_GE(bytes, 5001 * sizeof(InputSample));
    EXPECT_LT(bytes, 5001 * sizeof(InputSample) * 3);
    std::printf(
        "[ stroke  ] 5,000 samples (%zu bytes each), %zu frames, the voice changing every frame: %zu bytes "
        "kept\n",
        sizeof(InputSample), engine.lastStroke()->frameCount(), bytes);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// Every change the store is told, as (type, shapes or ids told).
struct ChangeLog : testing::MemoryStore {
    struct Told {
        DrawingChange::Type type;
        std::vector<std::string> ids;  // of the shapes told, then the ids told
        std::size_t at = 0;
    };
    std::vector<Told> told;
    void changed(const Scene&, const DrawingChange& change) override {
        Told t{change.type, {}, change.at};
        for (const Shape& s : change.shapes) t.ids.push_back(s.id);
        for (const std::string& id : change.ids) t.ids.push_back(id);
        told.push_back(std::move(t));
    }
};

class Reroll : public ::testing::Test {
  protected:
    Host host;
    ChangeLog store;
    std::unique_ptr<CreateModule> shapes = createShapes();
    std::unique_ptr<AffectModule> random = createRandom();
    Engine engine{
        {host.renderer, host.scheduler, host.random, host.images, store, host.audio}, *shapes, 800, 600, 1};

    void draw(double y) {
        engine.pointerDown(testing::sampleAt(100, y));
        for (int i = 1; i <= 10; ++i) engine.pointerMove(testing::sampleAt(100 + 30 * i, y + (i % 3) * 5));
        engine.pointerUp(testing::sampleAt(400, y));
    }
    const std::vector<Shape>& drawing() const { return engine.scene().shapes; }
};

// Undo brings back each earlier roll in turn and then undoes the stroke, and redo brings them back in
// order; the store hears every swap as the new roll put in place of the old one, and an autosave follows
// each.
TEST_F(Reroll, EachRollIsOneUndoStepInPlaceOfTheStrokeAndTheStoreHearsIt) {
    engine.toggleAffect(*random);
    draw(100);
    draw(300);
    const Shape earlier = drawing()[0];
    std::vector<std::vector<Shape>> rolls{drawing()};
    for (int i = 0; i < 3; ++i) {
        store.told.clear();
        const int writes = store.writes;
        ASSERT_TRUE(engine.reroll());
        const std::vector<Shape>& before = rolls.back();
        ASSERT_EQ(drawing().size(), 2u);
        EXPECT_EQ(drawing()[0], earlier);
        EXPECT_NE(drawing()[1].id, before[1].id);
        for (const std::vector<Shape>& roll : rolls) EXPECT_NE(drawing()[1].path, roll[1].path);
        EXPECT_EQ(drawing()[1].meta.module, "shapes");
        ASSERT_EQ(store.told.size(), 1u);
        EXPECT_EQ(store.told[0].type, DrawingChange::Type::Replace);
        EXPECT_EQ(store.told[0].ids, (std::vector<std::string>{drawing()[1].id, before[1].id}));
        EXPECT_EQ(store.told[0].at, 1u);
        host.scheduler.advance(SAVE_DELAY_MS);
        EXPECT_EQ(store.writes, writes + 1);
        rolls.push_back(drawing());
    }
    for (int i = 2; i >= 0; --i) {
        store.told.clear();
        const std::string newer = drawing()[1].id;
        engine.undo();
        EXPECT_EQ(drawing(), rolls[static_cast<size_t>(i)]) << "roll " << i;
        ASSERT_EQ(store.told.size(), 1u);
        EXPECT_EQ(store.told[0].type, DrawingChange::Type::Replace);
        EXPECT_EQ(store.told[0].ids, (std::vector<std::string>{rolls[static_cast<size_t>(i)][1].id, newer}));
        EXPECT_TRUE(engine.canReroll()) << "the stroke is back in place";
    }
    engine.undo();
    EXPECT_EQ(drawing(), std::vector<Shape>{earlier});
    EXPECT_FALSE(engine.canReroll());
    EXPECT_FALSE(engine.reroll());
    for (const std::vector<Shape>& roll : rolls) {
        engine.redo();
        EXPECT_EQ(drawing(), roll);
        EXPECT_TRUE(engine.canReroll()) << "the redone stroke, or roll, can be rolled again";
    }
    EXPECT_FALSE(engine.canRedo());
}

// Re-roll acts only on the last stroke while its shapes are the last of the drawing, and never while a
// stroke is drawn or the page does not edit.
TEST_F(Reroll, WhenItCanAct) {
    EXPECT_FALSE(engine.canReroll()) << "nothing drawn";
    draw(100);
    EXPECT_FALSE(engine.canReroll()) << "Shapes alone draws nothing by chance";
    engine.toggleAffect(*random);
    EXPECT_FALSE(engine.canReroll()) << "the stroke was drawn without Random";
    draw(200);
    EXPECT_TRUE(engine.canReroll());
    engine.toggleAffect(*random);
    EXPECT_TRUE(engine.canReroll()) << "the stroke keeps its stack";

    engine.pointerDown(testing::sampleAt(10, 10));
    EXPECT_FALSE(engine.canReroll()) << "a stroke under way";
    engine.pointerUp(testing::sampleAt(10, 10));  // a click: Shapes commits a dot, the new last stroke
    EXPECT_FALSE(engine.canReroll());
    engine.undo();
    EXPECT_FALSE(engine.canReroll()) << "only the last stroke is kept";

    engine.toggleAffect(*random);
    draw(300);
    engine.clear();
    EXPECT_FALSE(engine.canReroll());
    engine.undo();
    EXPECT_TRUE(engine.canReroll()) << "undoing the clear brings the stroke back in place";
    engine.setEditable(false);
    EXPECT_FALSE(engine.canReroll());
    EXPECT_FALSE(engine.reroll());
    engine.setEditable(true);
    EXPECT_TRUE(engine.reroll());

    store.stored = DrawingRecord{};
    engine.openDrawing({});
    EXPECT_EQ(engine.lastStroke(), nullptr) << "another drawing";
}

}  // namespace
}  // namespace korvel
