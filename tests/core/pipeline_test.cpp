/*
 * Runs the pipeline over a probe create module and small affects, with contexts made by an engine,
 * and checks which hooks run and in what order the affects change the shapes.
 */
#include "core/pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "support/engine_fixture.h"

namespace korvel {
namespace {

TEST(Pipeline, NoAffectsGivesTheLiveShapesAndFrameHooksOnlyOnFrames) {
    testing::Host host;
    testing::ProbeCreate probe;
    Engine engine(host.engineHost(), *probe.module, 100, 100, 1);
    probe.points = {{1, 1}, {2, 2}};
    auto maker = [&](const std::string& id) { return engine.makeCtx(id); };
    // Drops whatever was logged before, so that the comparison covers this run alone.
    probe.log.clear();
    Shapes frame = runPipeline(*probe.module, {}, maker, false);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"frame", "live"}));
    probe.log.clear();
    // With the last argument true the frame hook stays out and only the live shapes are asked for.
    runPipeline(*probe.module, {}, maker, true);
    EXPECT_EQ(probe.log, std::vector<std::string>{"live"});
}

TEST(Pipeline, AffectsFoldInStackOrder) {
    testing::Host host;
    testing::ProbeCreate probe;
    Engine engine(host.engineHost(), *probe.module, 100, 100, 1);
    probe.points = {{1, 1}};
    auto tag = [](std::string mark) {
        auto m = std::make_unique<AffectModule>();
        m->manifest.id = mark;
        // The mark is captured by value because the function outlives the call that built it.
        // Appending it to the module name makes the final string spell out the order of the stack.
        m->affect = [mark](Shapes shapes, ModuleContext&) {
            for (Shape& s : shapes) s.meta.module += mark;
            return shapes;
        };
        return m;
    };
    auto a = tag("A"), b = tag("B");
    auto maker = [&](const std::string& id) { return engine.makeCtx(id); };
    EXPECT_EQ(runPipeline(*probe.module, {a.get(), b.get()}, maker, false)[0].meta.module, "probeAB");
    EXPECT_EQ(runPipeline(*probe.module, {b.get(), a.get()}, maker, false)[0].meta.module, "probeBA");
}

}  // namespace
}  // namespace korvel
