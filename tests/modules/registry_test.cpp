#include "modules/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/affect_shapes.h"
#include "support/engine_fixture.h"
#include "support/library_fixture.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"
#include "support/shape_looks.h"

namespace korvel {
namespace {

using testing::Look;
using testing::looks;
using testing::ModuleHarness;

// The optional hooks a module has, in a fixed order: what the engine will call on it.
std::string hooksOf(const CreateModule& m) {
    std::string out;
    auto add = [&out](bool has, const char* name) {
        if (!has) return;
        if (!out.empty()) out += ' ';
        out += name;
    };
    add(static_cast<bool>(m.setup), "setup");
    add(static_cast<bool>(m.onPointerDown), "down");
    add(static_cast<bool>(m.onPointerMove), "move");
    add(static_cast<bool>(m.onPointerUp), "up");
    add(static_cast<bool>(m.onHover), "hover");
    add(static_cast<bool>(m.onFrame), "frame");
    add(static_cast<bool>(m.onCommit), "commit");
    add(static_cast<bool>(m.onClear), "clear");
    add(static_cast<bool>(m.onDeselect), "deselect");
    add(static_cast<bool>(m.onReselect), "reselect");
    add(static_cast<bool>(m.keepState), "keep");
    return out;
}

std::string hooksOf(const AffectModule& m) {
    std::string out;
    auto add = [&out](bool has, const char* name) {
        if (!has) return;
        if (!out.empty()) out += ' ';
        out += name;
    };
    add(static_cast<bool>(m.setup), "setup");
    add(static_cast<bool>(m.onFrame), "frame");
    add(static_cast<bool>(m.drawGuides), "guides");
    add(static_cast<bool>(m.onCommit), "commit");
    add(static_cast<bool>(m.onDeselect), "deselect");
    return out;
}

TEST(Registry, ListsEveryModuleInToolbarOrder) {
    auto creates = createModules();
    auto affects = affectModules();
    std::vector<std::string> createIds, affectIds;
    for (auto& m : creates) createIds.push_back(m->manifest.id);
    for (auto& m : affects) affectIds.push_back(m->manifest.id);
    EXPECT_EQ(createIds, (std::vector<std::string>{"shapes", "speed", "pressure", "mic", "pitch", "type",
                                                   "ribbon", "stamp", "trace", "pull", "scrawl", "splatter",
                                                   "xshapes", "evolve", "inverse", "median", "detach"}));
    EXPECT_EQ(affectIds,
              (std::vector<std::string>{"mirror", "repeat", "smooth", "random", "colorswitcher", "gradient",
                                        "displace", "limit", "blindness", "shapeswap", "micexpand"}));
    for (auto& m : creates) {
        SCOPED_TRACE(m->manifest.id);
        EXPECT_EQ(m->manifest.kind, ModuleKind::Create);
        EXPECT_EQ(m->manifest.apiVersion, 1);
        EXPECT_TRUE(m->getLiveShapes);
        EXPECT_FALSE(m->manifest.name.empty());
        EXPECT_FALSE(m->manifest.icon.empty());
        EXPECT_FALSE(m->manifest.description.empty());
        // A hover hook changes what the engine does with a hovering mouse: only Inverse follows it.
        EXPECT_EQ(static_cast<bool>(m->onHover), m->manifest.id == "inverse");
        EXPECT_EQ(m->manifest.has(Capability::Pressure), m->manifest.id == "pressure");
    }
    for (auto& m : affects) {
        SCOPED_TRACE(m->manifest.id);
        EXPECT_EQ(m->manifest.kind, ModuleKind::Affect);
        EXPECT_EQ(m->manifest.apiVersion, 1);
        EXPECT_TRUE(m->affect);
        EXPECT_FALSE(m->manifest.icon.empty());
    }
    // Each call builds independent instances.
    EXPECT_NE(createModules()[0].get(), creates[0].get());
}

// The name on the toolbar, what the engine grants (the microphone is started only for Audio), whether the
// module draws by chance (read from each module's code: re-roll is offered on it), and the hooks the engine
// calls. An affect with its own commit hook would freeze something other than its last frame; a tool whose
// state outlives a stroke without a "keep" hook could not have its stroke drawn again.
TEST(Registry, NamesCapabilitiesAndHooks) {
    using C = Capability;
    struct Case {
        const char* id;
        const char* name;
        std::vector<Capability> capabilities;
        const char* hooks;
        ChanceUse chance = {};
    };
    const ChanceUse drawn = ChanceUse::always();
    const char* freehand = "down move up commit clear";
    const std::vector<Case> creates{
        {"shapes", "Shapes", {}, freehand},
        {"speed", "Speed", {}, freehand},
        {"pressure", "Pressure", {C::Pressure, C::Tilt}, freehand},
        {"mic", "Mic", {C::Audio}, freehand},
        {"pitch", "Pitch", {C::Audio}, "down move up commit clear keep"},
        {"type", "Type", {}, freehand},
        {"ribbon", "Ribbon", {}, freehand},
        {"stamp", "Stamp", {C::Image}, freehand, drawn},
        {"trace", "Trace", {C::Image}, freehand},
        {"pull", "Web", {}, freehand},
        {"scrawl", "Scrawl", {}, freehand, drawn},
        {"splatter", "Splatter", {}, freehand, drawn},
        {"xshapes", "X", {}, freehand},
        {"evolve", "Evolve", {}, "down move up commit clear reselect keep", drawn},
        // Drawn by hover and set by a click: no pointer hooks of its own.
        {"inverse", "Inverse", {}, "hover commit clear reselect keep"},
        {"median", "Median", {}, "down move up commit clear reselect keep"},
        {"detach", "Detach", {}, freehand},
    };
    const std::vector<Case> affects{
        {"mirror", "Mirror", {}, "guides"},
        {"repeat", "Repeat", {}, ""},
        {"smooth", "Smooth", {}, ""},
        {"random", "Random", {}, "", drawn},
        {"colorswitcher", "Color", {}, "", ChanceUse::when("mode", "random")},
        {"gradient", "Gradient", {}, ""},
        {"displace", "Displace", {}, ""},
        {"limit", "Limit", {}, ""},
        {"blindness", "Blind", {}, ""},
        {"shapeswap", "Swap", {}, "", drawn},
        {"micexpand", "Expand", {C::Audio}, ""},
    };
    auto createList = createModules();
    auto affectList = affectModules();
    ASSERT_EQ(createList.size(), creates.size());
    ASSERT_EQ(affectList.size(), affects.size());
    for (size_t i = 0; i < creates.size(); ++i) {
        const CreateModule& m = *createList[i];
        SCOPED_TRACE(creates[i].id);
        EXPECT_EQ(m.manifest.id, creates[i].id);
        EXPECT_EQ(m.manifest.name, creates[i].name);
        EXPECT_EQ(m.manifest.capabilities, creates[i].capabilities);
        EXPECT_EQ(hooksOf(m), creates[i].hooks);
        EXPECT_EQ(m.manifest.chance.draws, creates[i].chance.draws);
        EXPECT_EQ(m.manifest.chance.whenKey, creates[i].chance.whenKey);
        EXPECT_EQ(m.manifest.chance.whenValue, creates[i].chance.whenValue);
    }
    for (size_t i = 0; i < affects.size(); ++i) {
        const AffectModule& m = *affectList[i];
        SCOPED_TRACE(affects[i].id);
        EXPECT_EQ(m.manifest.id, affects[i].id);
        EXPECT_EQ(m.manifest.name, affects[i].name);
        EXPECT_EQ(m.manifest.capabilities, affects[i].capabilities);
        EXPECT_EQ(hooksOf(m), affects[i].hooks);
        EXPECT_EQ(m.manifest.chance.draws, affects[i].chance.draws);
        EXPECT_EQ(m.manifest.chance.whenKey, affects[i].chance.whenKey);
        EXPECT_EQ(m.manifest.chance.whenValue, affects[i].chance.whenValue);
    }
}

// Every declared default is a value its control can show: a slider's on its range and on a step from its
// minimum, a select's among its options.
TEST(Registry, EveryDefaultIsAValueItsControlCanTake) {
    testing::LibraryFixture lib;
    std::vector<const ModuleManifest*> manifests;
    auto creates = createModules(&lib.library);
    auto affects = affectModules();
    for (auto& m : creates) manifests.push_back(&m->manifest);
    for (auto& m : affects) manifests.push_back(&m->manifest);
    for (const ModuleManifest* mf : manifests) {
        for (const ParamSpec& p : mf->params) {
            SCOPED_TRACE(mf->id + "." + p.key);
            if (p.kind == ParamKind::Slider) {
                ASSERT_TRUE(p.defaultValue.isNumber());
                const double def = p.defaultValue.asNumber();
                EXPECT_LT(p.min, p.max);
                EXPECT_GT(p.step, 0);
                EXPECT_GE(def, p.min);
                EXPECT_LE(def, p.max);
                const double steps = (def - p.min) / p.step;
                EXPECT_NEAR(steps, std::round(steps), 1e-9) << "the default lies between two steps";
            } else if (p.kind == ParamKind::Select) {
                ASSERT_TRUE(p.defaultValue.isString());
                bool offered = false;
                for (const SelectOption& o : p.options) offered |= o.value == p.defaultValue.asString();
                EXPECT_TRUE(offered) << p.defaultValue.asString() << " is not among the options";
            }
        }
    }
}

// The microphone as the sound tools hear it while sample i is drawn: loudness and pitch both moving.
AudioSnapshot scriptedAudio(size_t i) {
    const double t = static_cast<double>(i);
    return testing::loud(0.5 + 0.4 * std::sin(t * 0.3), 140 * std::pow(1.03, t));
}

// One mark the tool's own way (a hover trail for the tool that follows hover), pointer-up, then what the
// commit freezes; the commit runs and the stroke is cleared.
Shapes drawAndCommit(ModuleHarness& h, CreateModule& m, const std::vector<InputSample>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        h.audio = scriptedAudio(i);
        h.input = samples[i];
        auto c = h.ctx();
        if (m.onHover) {
            m.onHover(samples[i], c);
        } else if (i == 0) {
            m.onPointerDown(samples[i], c);
        } else {
            m.onPointerMove(samples[i], c);
        }
    }
    if (m.onPointerUp) {
        auto c = h.ctx();
        m.onPointerUp(samples.back(), c);
    }
    Shapes out = h.live(m);
    h.commit(m);
    return out;
}

// A module reads a missing setting as the manifest's default: a stored drawing or a config written before
// a setting existed draws as the defaults do. Each tool draws the same seeded marks (two, since some
// settings only show from the second stroke on) once with an empty config and once with the defaults;
// each affect transforms a fixed mark of the Shapes tool both ways.
TEST(Registry, AnEmptyConfigDrawsWhatTheDefaultsDraw) {
    testing::LibraryFixture lib;
    const std::vector<InputSample> second = testing::line(100, 500, 400, 420, 40, 1.5);
    auto creates = createModules(&lib.library);
    for (size_t i = 0; i < creates.size(); ++i) {
        SCOPED_TRACE(creates[i]->manifest.id);
        auto withDefaults = std::move(creates[i]);
        auto withNothing = std::move(createModules(&lib.library)[i]);
        ModuleHarness a(withDefaults->manifest, 5), b(withNothing->manifest, 5);
        b.config.clear();
        for (const auto& samples : {testing::curl(), second}) {
            const Shapes expected = drawAndCommit(a, *withDefaults, samples);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(looks(drawAndCommit(b, *withNothing, samples)), looks(expected));
        }
    }

    auto pen = std::move(createModules()[0]);
    ModuleHarness penHarness(pen->manifest, 5);
    const Shapes mark = drawAndCommit(penHarness, *pen, testing::curl());
    ASSERT_FALSE(mark.empty());
    auto affects = affectModules();
    for (auto& m : affects) {
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness a(m->manifest, 5), b(m->manifest, 5);
        b.config.clear();
        for (ModuleHarness* h : {&a, &b}) {
            h->audio = testing::loud(0.6, 300);
            h->scene.shapes = {testing::box(0, 0, 40, 20, "p"), testing::everyKind()};
        }
        const Shapes expected = a.affect(*m, mark);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(looks(b.affect(*m, mark)), looks(expected));
    }
}

// A fresh tool shows nothing, and a stroke drawn on one instance never shows on another.
TEST(Registry, EveryToolStartsEmptyAndKeepsItsStrokeToItself) {
    testing::LibraryFixture lib;
    auto creates = createModules(&lib.library);
    auto others = createModules(&lib.library);
    for (size_t i = 0; i < creates.size(); ++i) {
        SCOPED_TRACE(creates[i]->manifest.id);
        ModuleHarness h(creates[i]->manifest);
        EXPECT_TRUE(h.live(*creates[i]).empty());
        for (size_t k = 0; k < 10; ++k) {
            const double x = 10 + 12.0 * static_cast<double>(k);
            const InputSample s = testing::sampleAt(x, 20 + 3.0 * static_cast<double>(k % 2), 1);
            h.audio = scriptedAudio(k);
            h.input = s;
            auto c = h.ctx();
            if (creates[i]->onHover) {
                creates[i]->onHover(s, c);
            } else if (k == 0) {
                creates[i]->onPointerDown(s, c);
            } else {
                creates[i]->onPointerMove(s, c);
            }
        }
        EXPECT_FALSE(h.live(*creates[i]).empty());
        EXPECT_TRUE(h.live(*others[i]).empty());
    }
}

// No affect keeps state: the same upstream and seed give the same shapes in every frame and at commit, and
// nothing upstream gives nothing.
TEST(Registry, EveryAffectGivesTheSameShapesForTheSameUpstreamAndSeed) {
    const Shapes in = {
        testing::everyKind(),
        testing::shapeOf({PathSegment::M({20, 30}), PathSegment::L({25, 31}), PathSegment::L({30, 40})})};
    auto affects = affectModules();
    for (auto& m : affects) {
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness h(m->manifest, 42);
        h.audio = testing::loud(0.5);
        h.scene.shapes = {testing::box(0, 0, 10, 10, "p"), testing::box(5, 5, 50, 20, "q")};
        const Shapes frame = h.affect(*m, in);
        EXPECT_FALSE(frame.empty());
        EXPECT_EQ(h.affect(*m, in), frame);
        EXPECT_TRUE(h.affect(*m, {}).empty());
        if (m->manifest.id == "mirror") {
            h.config["axis"] = JSONValue("both");
            EXPECT_TRUE(h.affect(*m, {}).empty());
        }
    }
}

struct StrokeRun {
    std::vector<Look> lastFrame;
    std::vector<Look> committed;
};

// Draws one fixed stroke with frames between the samples and commits it.
StrokeRun drawFixedStroke(CreateModule& create, AffectModule* affect) {
    // Host and engine are new for each call, so no scene or frame carries over from an earlier
    // run.
    testing::Host host;
    Engine engine(host.engineHost(), create, 800, 600, 1);
    if (affect) engine.toggleAffect(*affect);
    engine.start();
    InputSample s;
    // 41 samples, 8 apart in time: x runs from 200 to 480, speed cycles between 0.2 and 0.6, and
    // pressure climbs from 0.3 to 0.9.
    for (int i = 0; i <= 40; ++i) {
        s.x = 200 + i * 7;
        s.y = 300 + 60 * std::sin(i * 0.2);
        s.speed = 0.2 + 0.05 * (i % 9);
        s.pressure = 0.3 + 0.015 * i;
        s.buttons = 1;
        s.timeStamp = i * 8;
        if (i == 0) {
            engine.pointerDown(s);
        } else {
            engine.pointerMove(s);
        }
        // Running a frame after each sample lets the last frame include the final point; otherwise
        // it could not match the commit.
        host.scheduler.runFrame();
    }
    StrokeRun run;
    // Read before the release, while the stroke is still live. Calling back() on an empty list is
    // undefined, hence the check.
    if (!host.renderer.frames.empty()) run.lastFrame = looks(host.renderer.frames.back().live);
    s.buttons = 0;
    engine.pointerUp(s);
    run.committed = looks(engine.scene().shapes);
    return run;
}

TEST(Registry, EveryModuleReplaysItsSeedAndCommitsItsLastFrame) {
    auto creates = createModules();
    auto affects = affectModules();
    for (size_t i = 0; i < creates.size(); ++i) {
        SCOPED_TRACE(creates[i]->manifest.id);
        const StrokeRun first = drawFixedStroke(*createModules()[i], nullptr);
        const StrokeRun second = drawFixedStroke(*createModules()[i], nullptr);
        EXPECT_EQ(first.committed, second.committed);
        EXPECT_EQ(first.committed, first.lastFrame);
    }
    for (size_t i = 0; i < affects.size(); ++i) {
        SCOPED_TRACE(affects[i]->manifest.id);
        auto pen = createModules();
        const StrokeRun first =
            drawFixedStroke(*pen[1], affectModules()[i].get());  // Speed through the affect
        const StrokeRun second = drawFixedStroke(*createModules()[1], affectModules()[i].get());
        EXPECT_FALSE(first.committed.empty());
        EXPECT_EQ(first.committed, second.committed);
        // Blind shows no live mark at all: its frames are blank until the commit.
        if (affects[i]->manifest.id == "blindness") {
            EXPECT_TRUE(first.lastFrame.empty());
        } else {
            EXPECT_EQ(first.committed, first.lastFrame);
        }
    }
}

}  // namespace
}  // namespace korvel
