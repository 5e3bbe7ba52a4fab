/*
 * Checks the registry in two ways: the create and affect lists must hold the expected ids, order
 * and manifest facts, and each module must draw one stroke the same way twice. For the second
 * check a helper builds a fresh host and engine, feeds in a synthetic stroke, and returns the last
 * live frame together with the committed scene. Run is compared with run, then commit with frame,
 * so randomness that is drawn differently at commit shows up as a mismatch.
 */
#include "modules/registry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/engine_fixture.h"
#include "support/shape_looks.h"

namespace korvel {
namespace {

using testing::Look;
using testing::looks;

TEST(Registry, ListsEveryModuleInToolbarOrder) {
    auto creates = createModules();
    auto affects = affectModules();
    std::vector<std::string> createIds, affectIds;
    for (auto& m : creates) createIds.push_back(m->manifest.id);
    for (auto& m : affects) affectIds.push_back(m->manifest.id);
    // Whole vectors are compared, so a missing, extra or swapped module fails. The replay test
    // below relies on this order when it takes index 1 for speed.
    EXPECT_EQ(createIds, (std::vector<std::string>{"shapes", "speed", "pressure", "mic", "pitch", "type", "ribbon",
                                                   "stamp", "trace", "pull", "scrawl", "splatter", "xshapes", "evolve",
                                                   "inverse", "median", "detach"}));
    EXPECT_EQ(affectIds, (std::vector<std::string>{"mirror", "repeat", "smooth", "random", "colorswitcher",
                                                   "gradient", "displace", "limit", "blindness", "shapeswap",
                                                   "micexpand"}));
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
        // Comparing two booleans checks both directions: pressure must declare the capability and
        // the other create modules must not.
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
        // The temporary list lives until the end of the full statement, so the module outlasts the
        // call, and the second run gets a new instance.
        const StrokeRun first = drawFixedStroke(*createModules()[i], nullptr);
        const StrokeRun second = drawFixedStroke(*createModules()[i], nullptr);
        EXPECT_EQ(first.committed, second.committed);
        EXPECT_EQ(first.committed, first.lastFrame);
    }
    for (size_t i = 0; i < affects.size(); ++i) {
        SCOPED_TRACE(affects[i]->manifest.id);
        auto pen = createModules();
        const StrokeRun first = drawFixedStroke(*pen[1], affectModules()[i].get());  // Speed through the affect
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
