#include "core/engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/engine_fixture.h"

namespace korvel {
namespace {

using testing::Host;
using testing::ProbeAffect;
using testing::ProbeCreate;

// Sets the position alone; the other fields of the sample keep the defaults of InputSample.
InputSample at(double x, double y) {
    InputSample s;
    s.x = x;
    s.y = y;
    return s;
}

class EngineTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, and the engine's initializer uses both host and
    // probe. They must therefore stay above it, which also makes them outlive it on destruction.
    Host host;
    ProbeCreate probe;
    Engine engine{host.engineHost(), *probe.module, 800, 600, 2};
    int notifications = 0;

    void SetUp() override {
        // Attached after construction, so the count covers only what the test itself does.
        engine.onChange = [this] { ++notifications; };
        // Constructing the engine has already logged "setup" here; clearing it lets tests compare
        // whole logs from their first action.
        probe.log.clear();
    }

    // Needs at least one point, since the first is dereferenced for pointerDown. Each further
    // point becomes one move, so three points give down, move, move, up. The release is sent at
    // (0, 0) whatever the last point was.
    void stroke(std::initializer_list<Point> pts) {
        auto it = pts.begin();
        engine.pointerDown(at(it->x, it->y));
        for (++it; it != pts.end(); ++it) engine.pointerMove(at(it->x, it->y));
        engine.pointerUp(at(0, 0));
    }
    // Ids come out in scene order, so comparing two results checks both identity and stacking.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Shape& s : engine.scene().shapes) out.push_back(s.id);
        return out;
    }
};

TEST_F(EngineTest, ConstructionSizesBakesAndSetsUpWithoutNotifyingOrStarting) {
    // A separate host and probe are needed because SetUp has already cleared the fixture probe's
    // log.
    Host h;
    ProbeCreate p;
    Engine e(h.engineHost(), *p.module, 1280, 820, 2.5);
    EXPECT_EQ(h.renderer.resizes, 1);
    EXPECT_EQ(h.renderer.width, 1280);
    EXPECT_EQ(h.renderer.dpr, 2.5);
    EXPECT_EQ(h.renderer.bakes, 1);
    EXPECT_EQ(p.log, (std::vector<std::string>{"setup"}));
    EXPECT_FALSE(e.isRunning());
    EXPECT_EQ(h.scheduler.pendingFrames(), 0u);
    // The probe's configuration is already filled in after construction, before any setParam.
    EXPECT_EQ(e.getConfig("probe").at("w"), JSONValue(3));
    EXPECT_EQ(e.scene().palette.size(), 5u);
}

TEST_F(EngineTest, CommitFreezesShapesWithFreshIdsAndSequenceNumbers) {
    stroke({{1, 1}, {5, 5}, {9, 9}});
    ASSERT_EQ(engine.scene().shapes.size(), 1u);
    const Shape& s = engine.scene().shapes[0];
    EXPECT_EQ(s.meta.seq, 0);
    EXPECT_EQ(s.meta.module, "probe");
    EXPECT_EQ(s.meta.t, host.scheduler.clock);
    // The live shapes are asked for once more between "up" and "commit", although no frame ran:
    // the commit works from them. "clear" comes last, after the shapes have been taken.
    EXPECT_EQ(probe.log, (std::vector<std::string>{"down", "move", "move", "up", "live", "commit", "clear"}));
    EXPECT_TRUE(engine.canUndo());
    EXPECT_EQ(notifications, 1);
    // The commit adds its shape to the existing layer instead of baking the drawing anew.
    EXPECT_EQ(host.renderer.appendedBakes, 1);
    EXPECT_EQ(host.renderer.bakedShapes, 1u);
    EXPECT_FALSE(engine.isDrawing());

    stroke({{2, 2}});
    ASSERT_EQ(engine.scene().shapes.size(), 2u);
    EXPECT_EQ(engine.scene().shapes[1].meta.seq, 1);
    EXPECT_NE(engine.scene().shapes[0].id, engine.scene().shapes[1].id);
    // Only the second stroke's shape is remembered: each commit replaces the previous answer.
    EXPECT_EQ(engine.getLastCommitShapes().size(), 1u);
    EXPECT_EQ(engine.getLastCommitShapes()[0].id, engine.scene().shapes[1].id);

    // The autosave is one debounced write of the state at writing time.
    EXPECT_EQ(host.store.writes, 0);
    // Both strokes were made without the clock moving, so their saves fall into one write that
    // holds two shapes.
    host.scheduler.advance(400);
    ASSERT_EQ(host.store.writes, 1);
    EXPECT_EQ(host.store.written[0].shapes.size(), 2u);
}

TEST_F(EngineTest, EmptyCommitRecordsNothingButStillEndsTheStroke) {
    probe.yieldShapes = false;
    stroke({{1, 1}, {2, 2}});
    EXPECT_TRUE(engine.scene().shapes.empty());
    EXPECT_FALSE(engine.canUndo());
    EXPECT_EQ(notifications, 0);
    // No timer means that no autosave was scheduled either.
    EXPECT_EQ(host.scheduler.pendingTimers(), 0u);
    // The module's commit hook still runs and is still followed by "clear", so a tool that yields
    // nothing can drop its stroke state.
    EXPECT_EQ(probe.log.back(), "clear");
    EXPECT_EQ(probe.log[probe.log.size() - 2], "commit");

    // The seed did not move: the next stroke draws the numbers of seed 1 again.
    probe.yieldShapes = true;
    stroke({{3, 3}});
    EXPECT_EQ(probe.draws.back(), makeRng(1).next());
}

// The random generator restarts from the current seed for each context, so a shape looks the same
// in every live frame and in its commit. Only a commit that records shapes moves the seed on.
TEST_F(EngineTest, EveryContextBetweenCommitsSharesOneSeed) {
    // Without a running loop the runFrame calls below would draw nothing from the probe.
    engine.start();
    engine.pointerDown(at(1, 1));
    host.scheduler.runFrame();
    engine.pointerMove(at(4, 4));
    host.scheduler.runFrame();
    engine.pointerUp(at(4, 4));
    engine.pointerDown(at(1, 1));
    host.scheduler.runFrame();
    engine.pointerUp(at(1, 1));

    const double seed1 = makeRng(1).next();
    // The first stroke takes three draws, all equal to the first number of seed 1; its commit
    // moves the seed to 2, which gives the two draws of the second stroke.
    const double seed2 = makeRng(2).next();
    // frame, frame, commit of stroke 1; frame, commit of stroke 2
    EXPECT_EQ(probe.draws, (std::vector<double>{seed1, seed1, seed1, seed2, seed2}));
}

TEST_F(EngineTest, InkIsFrozenForTheStrokeInProgress) {
    engine.pointerDown(at(1, 1));
    // The ink changes between down and up, yet the shape keeps the colour that was active at
    // pointerDown; swatch 1 first shows in the next stroke.
    engine.setActiveInk(1);
    engine.pointerUp(at(1, 1));
    EXPECT_EQ(engine.scene().shapes[0].style.color, BLACK);
    stroke({{2, 2}});
    EXPECT_EQ(engine.scene().shapes[1].style.color, (RGBA{214, 40, 120, 1}));
}

TEST_F(EngineTest, PaletteOperationsClampAndNotify) {
    engine.setActiveInk(1);
    // The active index stays 1 while the swatches shift down by one, so the active ink becomes the
    // colour that used to be at index 2.
    engine.removeSwatch(0);
    EXPECT_EQ(engine.getPalette().size(), 4u);
    EXPECT_EQ(engine.getActiveInkIndex(), 1);
    EXPECT_EQ(engine.getActiveInk(), (RGBA{0, 180, 200, 1}));

    // Four swatches are left, so valid indices run from 0 to 3: 99 is clamped to 3 and, below, -4
    // to 0.
    engine.setActiveInk(99);
    EXPECT_EQ(engine.getActiveInkIndex(), 3);
    engine.setActiveInk(-4);
    EXPECT_EQ(engine.getActiveInkIndex(), 0);

    // A new swatch goes to the end and becomes active at once.
    engine.addSwatch({1, 2, 3, 1});
    EXPECT_EQ(engine.getActiveInkIndex(), 4);
    EXPECT_EQ(engine.getActiveInk(), (RGBA{1, 2, 3, 1}));
    const int before = notifications;

    engine.editSwatch(17, {9, 9, 9, 1});  // missing index: nothing at all
    EXPECT_EQ(notifications, before);
    engine.editSwatch(0, {9, 9, 9, 1});
    EXPECT_EQ(engine.getPalette()[0], (RGBA{9, 9, 9, 1}));
    EXPECT_EQ(notifications, before + 1);

    while (engine.getPalette().size() > 1) engine.removeSwatch(0);
    // Taken after the loop, because each removal that succeeds may notify.
    const int lastCount = notifications;
    engine.removeSwatch(0);  // the last swatch stays
    EXPECT_EQ(engine.getPalette().size(), 1u);
    EXPECT_EQ(notifications, lastCount);
    // The active index was 4 before the removals and has been brought back into range as the
    // palette shrank to one.
    EXPECT_EQ(engine.getActiveInkIndex(), 0);

    engine.setBackground({10, 20, 30, 1});
    EXPECT_EQ(engine.getBackground(), (RGBA{10, 20, 30, 1}));
    // The background is part of the baked layer, so changing it has to bake again.
    EXPECT_EQ(host.renderer.bakedBackground, (RGBA{10, 20, 30, 1}));
}

TEST_F(EngineTest, ClearThenUndoBringsShapesBackWithTheirIds) {
    stroke({{1, 1}});
    stroke({{2, 2}});
    // Comparing ids rather than counts shows that undo returns the same shapes and does not make
    // new ones.
    const auto before = ids();
    engine.clear();
    EXPECT_TRUE(engine.scene().shapes.empty());
    EXPECT_EQ(probe.log.back(), "clear");
    // The clear is a history step of its own: the first undo reverts it, and the second takes back
    // the second stroke.
    engine.undo();
    EXPECT_EQ(ids(), before);
    engine.undo();  // the last commit made before the clear
    EXPECT_EQ(ids(), std::vector<std::string>{before[0]});
    // The remembered last commit is gone now, and comes back with nothing.
    EXPECT_TRUE(engine.getLastCommitShapes().empty());
}

// Shapes put in place of the last commit's (as a new roll of a stroke does) are one step: Undo brings
// the old ones back in their place, Redo the new ones, and the last commit is whichever is shown.
TEST_F(EngineTest, ShapesPutInPlaceOfTheLastCommitAreOneStep) {
    stroke({{1, 1}});
    stroke({{2, 2}});
    const std::vector<std::string> before = ids();
    engine.undo();
    EXPECT_TRUE(engine.getLastCommitShapes().empty());
    engine.redo();
    const std::vector<Shape> old = engine.getLastCommitShapes();
    ASSERT_EQ(old.size(), 1u) << "the last commit is back with its redo";
    EXPECT_EQ(old[0].id, before[1]);
    std::vector<Shape> rolled(2, old[0]);
    rolled[0].id = "roll-a";
    rolled[1].id = "roll-b";
    const int writes = host.store.writes;
    engine.replaceShapes(std::vector<std::string>{old[0].id}, rolled);
    EXPECT_EQ(ids(), (std::vector<std::string>{before[0], "roll-a", "roll-b"}));
    EXPECT_EQ(engine.getLastCommitShapes(), rolled);
    host.scheduler.advance(SAVE_DELAY_MS);
    EXPECT_EQ(host.store.writes, writes + 1);

    engine.undo();
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(engine.getLastCommitShapes(), old);
    engine.redo();
    EXPECT_EQ(engine.scene().shapes[1], rolled[0]);
    EXPECT_EQ(engine.getLastCommitShapes(), rolled);
    engine.undo();
    engine.undo();
    EXPECT_EQ(ids(), std::vector<std::string>{before[0]});
    engine.redo();
    engine.redo();
    EXPECT_EQ(ids(), (std::vector<std::string>{before[0], "roll-a", "roll-b"}));
    EXPECT_FALSE(engine.canRedo());
}

TEST_F(EngineTest, NoOpsChangeNothing) {
    probe.log.clear();
    engine.clear();  // empty scene
    engine.undo();   // empty history
    engine.setParam("nobody", "w", JSONValue(1));
    // Selecting the module that is already active must not run its deselect or setup hooks; the
    // empty log below checks this.
    engine.setCreate(*probe.module);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(probe.log.empty());
    EXPECT_FALSE(engine.canUndo());
    EXPECT_EQ(host.scheduler.pendingTimers(), 0u);
}

TEST_F(EngineTest, SetParamStoresAnyKeyAndOnlyMarksDirty) {
    engine.start();
    // Uses up the frame that is due after starting, so the count taken next changes only through
    // setParam.
    host.scheduler.runFrame();
    const size_t frames = host.renderer.frames.size();
    engine.setParam("probe", "undeclared", JSONValue("x"));
    EXPECT_EQ(engine.getConfig("probe").at("undeclared"), JSONValue("x"));
    // The new value is stored and leads to one redraw, but observers of onChange hear nothing.
    EXPECT_EQ(notifications, 0);
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.frames.size(), frames + 1);
    host.scheduler.runFrame();  // nothing changed: nothing drawn
    EXPECT_EQ(host.renderer.frames.size(), frames + 1);
}

// Covers the two ways an affect module takes part in a commit: one with its own commit hook gets
// "onCommit" in place of "affect", one without it has "affect" applied. The per-frame "frame" hook
// is not run by a commit.
TEST_F(EngineTest, FramesRunTheLiveHooksAndCommitsDoNot) {
    ProbeAffect withCommit("a", true);
    ProbeAffect plain("b");
    engine.toggleAffect(*withCommit.module);
    engine.toggleAffect(*plain.module);
    engine.start();
    engine.pointerDown(at(1, 1));
    host.scheduler.runFrame();
    EXPECT_EQ(withCommit.log, (std::vector<std::string>{"setup", "frame", "affect"}));
    // The logs are emptied with the stroke still open, so what follows comes from the commit
    // alone.
    withCommit.log.clear();
    plain.log.clear();
    probe.log.clear();
    engine.pointerUp(at(1, 1));
    EXPECT_EQ(withCommit.log, std::vector<std::string>{"onCommit"});
    EXPECT_EQ(plain.log, std::vector<std::string>{"affect"});
    EXPECT_EQ(probe.log, (std::vector<std::string>{"up", "live", "commit", "clear"}));
}

TEST_F(EngineTest, ToggleAffectOffAndOnMovesItToTheEnd) {
    ProbeAffect a("a"), b("b");
    EXPECT_TRUE(engine.toggleAffect(*a.module));
    EXPECT_TRUE(engine.toggleAffect(*b.module));
    // The return value is the new state of the module: true when it is now active, false when it
    // was switched off.
    EXPECT_FALSE(engine.toggleAffect(*a.module));
    EXPECT_FALSE(engine.isAffectActive(*a.module));
    EXPECT_TRUE(engine.toggleAffect(*a.module));
    // The list is in order of activation. Module a was first, but switching it off gave up its
    // place, so b now precedes it.
    EXPECT_EQ(engine.activeAffects(), (std::vector<AffectModule*>{b.module.get(), a.module.get()}));
    // Switching on again runs setup again, not just the first time.
    EXPECT_EQ(a.log, (std::vector<std::string>{"setup", "deselect", "setup"}));
    EXPECT_EQ(notifications, 4);
}

TEST_F(EngineTest, SetCreateSwitchesInOrder) {
    ProbeCreate other("other");
    engine.setCreate(*other.module);
    // The outgoing module gets only "deselect"; the incoming one gets "setup" and then "reselect",
    // and has its configuration ready afterwards.
    EXPECT_EQ(probe.log, std::vector<std::string>{"deselect"});
    EXPECT_EQ(other.log, (std::vector<std::string>{"setup", "reselect"}));
    EXPECT_EQ(&engine.activeCreate(), other.module.get());
    EXPECT_EQ(engine.getConfig("other").at("w"), JSONValue(3));
    EXPECT_EQ(notifications, 1);
}

TEST_F(EngineTest, HoverReachesOnlyModulesThatListen) {
    InputSample s = at(7, 8);
    engine.pointerHover(s);
    EXPECT_EQ(engine.makeCtx("probe").input.x, 0);  // nothing changed, not even the stored input
    ProbeCreate hovering("hovering", true);
    engine.setCreate(*hovering.module);
    // The same sample as before now reaches a listening module, and its position is stored for the
    // contexts made later.
    engine.pointerHover(s);
    EXPECT_EQ(hovering.log.back(), "hover");
    EXPECT_EQ(engine.makeCtx("hovering").input.x, 7);
}

TEST_F(EngineTest, AFailingHookSkipsOneFrameAndTheLoopGoesOn) {
    engine.start();
    bool fail = true;
    // Keeps the original hook, so the replacement can hand over to it once the failure is switched
    // off.
    auto live = probe.module->getLiveShapes;
    // Captures locals of the test by reference, so it may be called only while the test body is
    // running.
    probe.module->getLiveShapes = [&](ModuleContext& ctx) {
        if (fail) throw std::runtime_error("broken tool");
        return live(ctx);
    };
    EXPECT_THROW(host.scheduler.runFrame(), std::runtime_error);
    // The exception leaves runFrame, but the next frame is already requested; otherwise one broken
    // hook would end the loop for good.
    EXPECT_EQ(host.scheduler.pendingFrames(), 1u);
    fail = false;
    engine.markDirty();
    host.scheduler.runFrame();
    // One frame in total: the failed one never reached the renderer.
    EXPECT_EQ(host.renderer.frames.size(), 1u);
}

TEST_F(EngineTest, StopLetsTheRequestedFrameRunOnceAndRestartKeepsOneLoop) {
    engine.start();
    engine.stop();
    // stop() does not withdraw the frame already requested. That frame runs and requests no
    // successor, which leaves nothing pending.
    host.scheduler.runFrame();
    EXPECT_EQ(host.scheduler.pendingFrames(), 0u);
    engine.start();
    engine.stop();
    // Restarted while the earlier request is still pending. A second request here would leave two
    // loops running side by side, each renewing itself.
    engine.start();
    EXPECT_EQ(host.scheduler.pendingFrames(), 1u);
    host.scheduler.runFrame();
    EXPECT_EQ(host.scheduler.pendingFrames(), 1u);
}

TEST_F(EngineTest, BlindFramesOnlyWhileDrawing) {
    // A bare module with only two hooks set, so the engine has to cope with the others being
    // empty.
    AffectModule blind;
    blind.manifest.id = "blind";
    blind.manifest.kind = ModuleKind::Affect;
    // Asks for a blind frame on every run, whether or not a stroke is in progress; the engine
    // decides whether to honour it.
    blind.affect = [](Shapes shapes, ModuleContext& ctx) {
        ctx.requestBlind();
        return shapes;
    };
    blind.drawGuides = [](ModuleContext& ctx) { ctx.drawGuide(ctx.newShape()); };
    engine.toggleAffect(blind);
    engine.start();
    host.scheduler.runFrame();
    ASSERT_EQ(host.renderer.frames.size(), 1u);
    // Nobody is drawing yet, so the request is ignored. It takes effect in the second frame, with
    // the pointer down, and ends with the stroke in the third.
    EXPECT_FALSE(host.renderer.frames[0].blank);
    EXPECT_EQ(host.renderer.frames[0].guides.size(), 1u);
    engine.pointerDown(at(1, 1));
    host.scheduler.runFrame();
    EXPECT_TRUE(host.renderer.frames[1].blank);
    engine.pointerUp(at(1, 1));
    host.scheduler.runFrame();
    EXPECT_FALSE(host.renderer.frames[2].blank);
    EXPECT_EQ(host.renderer.frames[2].guides.size(), 1u);  // guides do not pile up across frames
}

TEST_F(EngineTest, TraceImageTakesOnlyTheLatestDecode) {
    engine.setTraceImage("data:first");
    engine.setTraceImage("data:second");
    EXPECT_EQ(notifications, 2);  // at once, before decoding
    // Decodes are numbered from 0 in the order they were requested. The second finishes first
    // here, and the late result of the first must not replace it.
    host.images.succeed(1);
    host.images.succeed(0);  // superseded: no effect
    EXPECT_EQ(host.renderer.traceImageSets, 1);
    ASSERT_TRUE(engine.getTraceImage());
    EXPECT_EQ(*engine.getTraceImage(), "data:second");

    engine.setTraceImage("data:third");
    engine.setTraceImage(std::nullopt);  // cancels the pending decode
    host.images.succeed(2);
    EXPECT_EQ(host.renderer.traceImage, nullptr);
    EXPECT_FALSE(engine.getTraceImage());

    engine.setTraceImage("data:broken");
    const int before = notifications;
    // This is request 3, since setting nullopt started no decode. A failed decode takes the chosen
    // image away again and notifies once.
    host.images.fail(3);
    EXPECT_FALSE(engine.getTraceImage());
    EXPECT_EQ(notifications, before + 1);
}

TEST_F(EngineTest, RestoreKeepsTheUsersPaletteAndDrawnShapes) {
    DrawingRecord record;
    record.palette = std::vector<RGBA>{{1, 1, 1, 1}, {2, 2, 2, 1}};
    // Beyond the two stored swatches on purpose: restoring clamps it to 1.
    record.activeInk = 7;
    record.background = RGBA{3, 3, 3, 1};
    Shape stored;
    stored.id = "stored";
    stored.path.segments = {PathSegment::M({1, 1}), PathSegment::L({2, 2})};
    record.shapes = {stored};
    host.store.stored = record;

    {  // untouched engine: everything comes back
        Host h;
        h.store.stored = record;
        ProbeCreate p;
        Engine e(h.engineHost(), *p.module, 100, 100, 1);
        bool settled = false;
        // Reads are not deferred on this host, so the callback has run by the time restore
        // returns.
        e.restore([&] { settled = true; });
        EXPECT_TRUE(settled);
        EXPECT_EQ(e.getPalette().size(), 2u);
        EXPECT_EQ(e.getActiveInkIndex(), 1);
        EXPECT_EQ(e.getBackground(), (RGBA{3, 3, 3, 1}));
        ASSERT_EQ(e.scene().shapes.size(), 1u);
        EXPECT_EQ(e.scene().shapes[0].id, "stored");
        // Restored shapes are not a history step, so the user cannot undo them away.
        EXPECT_FALSE(e.canUndo());
        EXPECT_EQ(h.scheduler.pendingTimers(), 0u);  // restoring does not save
    }

    // The user picked a swatch before the restore finished: the palette stays theirs, shapes come back.
    host.store.deferReads = true;
    // The read is held back, so the ink is picked between the request and its answer.
    engine.restore();
    engine.setActiveInk(2);
    host.store.releaseReads();
    EXPECT_EQ(engine.getPalette().size(), 5u);
    EXPECT_EQ(engine.getActiveInkIndex(), 2);
    // Only the ink was touched, yet the stored background is dropped as well: palette, active ink
    // and background are kept or restored together.
    EXPECT_EQ(engine.getBackground(), WHITE);
    EXPECT_EQ(engine.scene().shapes.size(), 1u);

    // Strokes committed while the stored drawing was being read join it, above it, and the whole drawing
    // is saved again; each stays undoable.
    Host h2;
    h2.store.stored = record;
    h2.store.deferReads = true;
    ProbeCreate p2;
    Engine e2(h2.engineHost(), *p2.module, 100, 100, 1);
    e2.restore();
    e2.pointerDown(at(5, 5));
    e2.pointerUp(at(5, 5));
    e2.pointerDown(at(6, 6));
    e2.pointerUp(at(6, 6));
    // The strokes are saved on their own first, since the read has not answered yet.
    h2.scheduler.advance(SAVE_DELAY_MS);
    ASSERT_EQ(h2.store.writes, 1);  // the strokes alone, written while the read was still out
    h2.store.releaseReads();
    ASSERT_EQ(e2.scene().shapes.size(), 3u);
    EXPECT_EQ(e2.scene().shapes[0].id, "stored");
    EXPECT_EQ(e2.scene().shapes[1].meta.module, "probe");
    EXPECT_EQ(e2.scene().shapes[2].meta.module, "probe");
    // As the second commit in an empty scene this stroke would have number 1. With the stored
    // shape placed below it, the number becomes 2, matching its position.
    EXPECT_EQ(e2.scene().shapes[2].meta.seq, 2);
    h2.scheduler.advance(SAVE_DELAY_MS);
    // Joining the two drawings schedules another save, because the first write lacked the stored
    // shape.
    EXPECT_EQ(h2.store.writes, 2);
    EXPECT_EQ(h2.store.written.back().shapes.size(), 3u);
    e2.undo();
    ASSERT_EQ(e2.scene().shapes.size(), 2u);
    EXPECT_EQ(e2.scene().shapes[0].id, "stored");
}

// A stored drawing of `count` short lines, "stored0" on.
DrawingRecord storedLines(int count) {
    DrawingRecord record;
    for (int i = 0; i < count; ++i) {
        Shape stored;
        stored.id = "stored" + std::to_string(i);
        stored.path.segments = {PathSegment::M({1, 1}), PathSegment::L({2, 2})};
        record.shapes.push_back(stored);
    }
    return record;
}

TEST_F(EngineTest, ALargeDrawingIsBakedASliceAFrameWhileStrokesShowAtOnce) {
    DrawingRecord record = storedLines(20);
    host.store.stored = record;
    host.store.deferReads = true;
    host.renderer.sliceShapes = 4;
    engine.start();
    engine.restore();
    stroke({{5, 5}});  // drawn while the drawing is being read: it joins the drawing, above it
    host.store.releaseReads();
    ASSERT_EQ(engine.scene().shapes.size(), 21u);
    EXPECT_EQ(host.renderer.bakedShapes, 4u) << "one slice at once";
    const int appended = host.renderer.appendedBakes;

    // Each frame bakes a slice; the strokes drawn before or during the bake show over the layer until
    // the bake reaches them.
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.bakedShapes, 8u);
    ASSERT_EQ(host.renderer.frames.back().live.size(), 1u);
    EXPECT_EQ(host.renderer.frames.back().live[0].id, engine.scene().shapes[20].id);
    stroke({{6, 6}});
    EXPECT_EQ(host.renderer.appendedBakes, appended) << "the running bake takes the new stroke in turn";
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.frames.back().live.size(), 2u);
    // An undo of that stroke during the bake: the earlier stroke stays in sight.
    engine.undo();
    host.scheduler.runFrame();
    ASSERT_EQ(host.renderer.frames.back().live.size(), 1u);
    EXPECT_EQ(host.renderer.frames.back().live[0].id, engine.scene().shapes[20].id);
    host.scheduler.runFrame();
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.layerIds, ids()) << "the whole drawing, in order";
    EXPECT_TRUE(host.renderer.frames.back().live.empty());

    // Once baked, frames bake nothing more and commits extend the layer as before.
    const int slices = host.renderer.slices;
    host.scheduler.runFrame();
    stroke({{7, 7}});
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.slices, slices);
    EXPECT_EQ(host.renderer.appendedBakes, appended + 1);
    EXPECT_EQ(host.renderer.layerIds, ids());
}

TEST_F(EngineTest, AStrokeDrawnWhileADrawingPaintsInHasEveryFrameToItself) {
    DrawingRecord record = storedLines(20);
    host.store.stored = record;
    host.renderer.sliceShapes = 4;
    engine.start();
    engine.restore();
    ASSERT_EQ(host.renderer.bakedShapes, 4u);
    engine.pointerDown(at(5, 5));
    engine.pointerMove(at(50, 50));
    const std::size_t frames = host.renderer.frames.size();
    host.scheduler.runFrame();
    ASSERT_EQ(host.renderer.frames.size(), frames + 1);
    EXPECT_FALSE(host.renderer.frames.back().live.empty()) << "the stroke shows in the first frame";
    engine.pointerMove(at(60, 60));
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.bakedShapes, 4u) << "no slice painted under the pen";
    // Lifted: the stroke shows over the layer until the bake, going on, reaches it.
    engine.pointerUp(at(60, 60));
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.bakedShapes, 8u);
    ASSERT_FALSE(host.renderer.frames.back().live.empty());
    EXPECT_EQ(host.renderer.frames.back().live.back().id, engine.scene().shapes.back().id);
    for (int i = 0; i < 5; ++i) host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.layerIds, ids());
}

// Between frames a large drawing paints on in tasks of their own, a slice each, while the frame's interval
// lasts and at most a few of them; a pen put down stops them, so the stroke's frame waits for none.
TEST_F(EngineTest, ADrawingPaintsInBetweenFramesUntilThePenGoesDown) {
    DrawingRecord record = storedLines(200);
    host.store.stored = record;
    host.renderer.sliceShapes = 4;
    engine.start();
    engine.restore();
    ASSERT_EQ(host.renderer.bakedShapes, 4u);
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.bakedShapes, 8u) << "the frame's own slice";
    for (int i = 1; i <= PAINT_IN_SLICES_AFTER_FRAME; ++i) {
        EXPECT_EQ(host.scheduler.runDueTimers(), 1u);
        EXPECT_EQ(host.renderer.bakedShapes, 8u + 4u * i);
    }
    host.scheduler.runDueTimers();
    EXPECT_EQ(host.renderer.bakedShapes, 8u + 4u * PAINT_IN_SLICES_AFTER_FRAME) << "so many after a frame";

    // Once the frame's interval has passed, the slice asked for runs and no other follows it.
    host.scheduler.runFrame();
    const std::size_t framed = host.renderer.bakedShapes;
    host.scheduler.clock += PAINT_IN_FRAME_MS;
    host.scheduler.runDueTimers();
    EXPECT_EQ(host.renderer.bakedShapes, framed + 4);
    host.scheduler.runDueTimers();
    EXPECT_EQ(host.renderer.bakedShapes, framed + 4);

    // The pen goes down between a frame and the slice it asked for: that slice paints nothing, nor do the
    // frames under the pen.
    host.scheduler.runFrame();
    const std::size_t down = host.renderer.bakedShapes;
    engine.pointerDown(at(5, 5));
    engine.pointerMove(at(50, 50));
    host.scheduler.runDueTimers();
    host.scheduler.runFrame();
    host.scheduler.runDueTimers();
    EXPECT_EQ(host.renderer.bakedShapes, down);
    EXPECT_FALSE(host.renderer.frames.back().live.empty());
    engine.pointerUp(at(50, 50));
    while (host.renderer.bakedShapes < engine.scene().shapes.size()) {
        host.scheduler.runFrame();
        while (host.scheduler.runDueTimers() > 0) {
        }
    }
    EXPECT_EQ(host.renderer.layerIds, ids()) << "the whole drawing, in order";
}

TEST_F(EngineTest, AHistoryStepIsPaintedByTheNextFrameOrCommitWhicheverComesFirst) {
    engine.start();
    stroke({{1, 1}, {2, 2}});
    stroke({{3, 3}, {4, 4}});
    stroke({{5, 5}, {6, 6}});
    host.scheduler.runFrame();
    const int bakes = host.renderer.bakes;
    // Two undos before a frame: the engine's drawing changes at once, the layer once, at the frame.
    engine.undo();
    engine.undo();
    EXPECT_EQ(ids().size(), 1u);
    EXPECT_EQ(host.renderer.bakes, bakes);
    EXPECT_EQ(host.renderer.layerIds.size(), 3u);
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.bakes, bakes + 1);
    EXPECT_EQ(host.renderer.layerIds, ids());
    // A redo and then a stroke before the next frame: the commit brings the layer up to date first.
    engine.redo();
    stroke({{7, 7}, {8, 8}});
    EXPECT_EQ(host.renderer.bakes, bakes + 2);
    EXPECT_EQ(host.renderer.layerIds, ids());
}

TEST_F(EngineTest, RestoreWithNothingStoredChangesNothing) {
    bool settled = false;
    // The callback reports that the read is over, not that something was found, so a caller can
    // wait for it in either case.
    engine.restore([&] { settled = true; });
    EXPECT_TRUE(settled);
    EXPECT_EQ(notifications, 0);
}

TEST_F(EngineTest, APageThatDoesNotEditRefusesChangesAndSavesNothing) {
    stroke({{10, 10}, {20, 20}});
    host.scheduler.advance(SAVE_DELAY_MS);
    ASSERT_EQ(host.store.writes, 1);
    // Editing ends in the middle of a stroke: the stroke the page showed is committed and can be saved.
    engine.pointerDown(at(30, 30));
    engine.pointerMove(at(40, 40));
    // Ending editing finishes the open stroke as a commit, without a pointerUp.
    engine.setEditable(false);
    EXPECT_FALSE(engine.isDrawing());
    ASSERT_EQ(engine.scene().shapes.size(), 2u);
    // Writes at once, without waiting for the save delay; the count rises to 2 with no advance of
    // the clock.
    engine.flushSave(false);
    EXPECT_EQ(host.store.writes, 2);

    // A copy, not a reference, so the comparisons below are against the state before the refused
    // calls.
    const Scene before = engine.scene();
    const int notified = notifications;
    stroke({{50, 50}, {60, 60}});
    engine.undo();
    engine.clear();
    engine.setActiveInk(3);
    engine.addSwatch(BLACK);
    engine.editSwatch(0, WHITE);
    engine.removeSwatch(1);
    engine.setBackground(BLACK);
    // Well past the save delay, so a save wrongly scheduled by a refused call would show up.
    host.scheduler.advance(1000);
    EXPECT_EQ(engine.scene().shapes.size(), 2u);
    EXPECT_EQ(engine.scene().palette, before.palette);
    EXPECT_EQ(engine.scene().activeInk, before.activeInk);
    EXPECT_EQ(engine.scene().background, before.background);
    EXPECT_EQ(host.store.writes, 2);
    EXPECT_EQ(notifications, notified);

    engine.setEditable(true);
    // Refusing changes left the history alone: once editing is allowed again, undo takes back the
    // stroke that setEditable(false) committed.
    engine.undo();
    EXPECT_EQ(engine.scene().shapes.size(), 1u);
}

TEST_F(EngineTest, ReloadReplacesTheDrawingAndForgetsItsHistory) {
    stroke({{10, 10}, {20, 20}});
    DrawingRecord record;
    record.palette = std::vector<RGBA>{{1, 1, 1, 1}, {2, 2, 2, 1}};
    record.activeInk = 1;
    record.background = RGBA{3, 3, 3, 1};
    Shape stored;
    stored.id = "stored";
    stored.path.segments = {PathSegment::M({1, 1}), PathSegment::L({2, 2})};
    record.shapes = {stored};
    host.store.stored = record;
    // Taken while the save of the first stroke is still waiting for its timer.
    const int writes = host.store.writes;
    bool settled = false;
    // Unlike restore, this replaces the drawing although the user has already drawn: shapes,
    // palette, ink and background all come from the record.
    engine.reloadDrawing([&] { settled = true; });
    EXPECT_TRUE(settled);
    EXPECT_EQ(ids(), std::vector<std::string>{"stored"});
    EXPECT_EQ(engine.getPalette().size(), 2u);
    EXPECT_EQ(engine.getActiveInkIndex(), 1);
    EXPECT_EQ(engine.getBackground(), (RGBA{3, 3, 3, 1}));
    // The old steps refer to shapes that are no longer in the scene, so they go as well.
    EXPECT_FALSE(engine.canUndo());
    EXPECT_EQ(notifications, 2);  // the commit, then the reload
    host.scheduler.advance(1000);
    EXPECT_EQ(host.store.writes, writes + 1) << "only the commit's save: reloading saves nothing";

    // With nothing stored the drawing and its history stay.
    host.store.stored.reset();
    stroke({{30, 30}, {40, 40}});
    // An empty callback is accepted.
    engine.reloadDrawing({});
    EXPECT_EQ(engine.scene().shapes.size(), 2u);
    EXPECT_TRUE(engine.canUndo());
}

// A drawing the store does not hold as it hands it over (a journal replayed over the record) is saved
// however it is opened: at the start, when another window hands it back, and from the sketchbook.
TEST_F(EngineTest, AnUnsavedStoredDrawingIsSavedHoweverItIsOpened) {
    enum class How { Restore, Reload, Open };
    // The restore comes first, into an empty drawing (strokes there would be saved with it in any case).
    const std::pair<How, bool> cases[] = {
        {How::Restore, true}, {How::Reload, false}, {How::Reload, true},
        {How::Open, false},   {How::Open, true},
    };
    for (const auto& [how, unsaved] : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(how) << " unsaved " << unsaved);
        DrawingRecord record;
        Shape stored;
        stored.id = "stored";
        stored.path.segments = {PathSegment::M({1, 1}), PathSegment::L({2, 2})};
        record.shapes = {stored};
        record.unsaved = unsaved;
        host.store.stored = record;
        const int writes = host.store.writes;
        switch (how) {
            case How::Restore:
                engine.restore();
                break;
            case How::Reload:
                engine.reloadDrawing({});
                break;
            case How::Open:
                engine.openDrawing({});
                break;
        }
        host.scheduler.advance(SAVE_DELAY_MS);
        EXPECT_EQ(ids(), std::vector<std::string>{"stored"});
        ASSERT_EQ(host.store.writes, writes + (unsaved ? 1 : 0));
        if (unsaved) {
            EXPECT_EQ(host.store.written.back().shapes.size(), 1u);
        }
    }
}

TEST_F(EngineTest, MicrophoneOnceEnabledDrawsEveryFrame) {
    ProbeAffect mic("mic", false, true);
    engine.toggleAffect(*mic.module);
    EXPECT_EQ(host.audio.starts, 1);
    engine.toggleAffect(*mic.module);
    engine.toggleAffect(*mic.module);  // a second request while pending asks nothing more
    EXPECT_EQ(host.audio.starts, 1);
    host.audio.grant = true;
    const int before = notifications;
    host.audio.completeStarts();
    EXPECT_EQ(notifications, before + 1);
    EXPECT_TRUE(engine.isAudioEnabled());
    EXPECT_TRUE(engine.makeCtx("probe").audio.has_value());

    engine.start();
    host.scheduler.runFrame();
    host.scheduler.runFrame();
    host.scheduler.runFrame();
    EXPECT_EQ(host.renderer.frames.size(), 3u);
}

// Capture runs exactly while something chosen draws with sound: leaving the last such module ends it,
// choosing one again starts it, and a module without sound chosen meanwhile changes nothing.
TEST_F(EngineTest, MicrophoneRunsOnlyWhileASoundModuleIsChosen) {
    ProbeAffect expand("expand", false, true);
    ProbeAffect plain("plain");
    host.audio.grant = true;
    engine.toggleAffect(*expand.module);
    host.audio.completeStarts();
    ASSERT_TRUE(host.audio.running);

    engine.toggleAffect(*plain.module);  // joins; the microphone goes on
    EXPECT_TRUE(host.audio.running);
    EXPECT_EQ(host.audio.stops, 0);
    engine.toggleAffect(*plain.module);
    EXPECT_TRUE(host.audio.running);

    const int before = notifications;
    engine.toggleAffect(*expand.module);  // the last sound module leaves
    EXPECT_FALSE(host.audio.running);
    EXPECT_EQ(host.audio.stops, 1);
    EXPECT_FALSE(engine.isAudioEnabled());
    EXPECT_FALSE(engine.makeCtx("probe").audio.has_value());
    EXPECT_GT(notifications, before);  // the "mic live" mark follows

    engine.toggleAffect(*expand.module);
    EXPECT_EQ(host.audio.starts, 2);
    host.audio.completeStarts();
    EXPECT_TRUE(host.audio.running);
    EXPECT_TRUE(engine.isAudioEnabled());

    // Left while the start is still pending: the capture it opens is closed as soon as it runs.
    engine.toggleAffect(*expand.module);
    engine.toggleAffect(*expand.module);
    engine.toggleAffect(*expand.module);
    host.audio.completeStarts();
    EXPECT_FALSE(host.audio.running);
    EXPECT_FALSE(engine.isAudioEnabled());
}

TEST_F(EngineTest, RefusedMicrophoneLeavesContextsSilentAndTellsWhy) {
    ProbeAffect mic("mic", false, true);
    std::vector<std::pair<AudioStart, std::string>> told;
    engine.onMicrophoneMissing = [&](AudioStart why, const std::string& name) {
        told.emplace_back(why, name);
    };
    for (AudioStart why : {AudioStart::Refused, AudioStart::NoDevice, AudioStart::Failed}) {
        host.audio.refusal = why;
        engine.toggleAffect(*mic.module);
        host.audio.completeStarts();
        EXPECT_FALSE(engine.isAudioEnabled());
        EXPECT_FALSE(engine.makeCtx("probe").audio.has_value());
        engine.toggleAffect(*mic.module);
    }
    EXPECT_EQ(host.audio.starts, 3);  // every later choice asks again
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].first, AudioStart::Refused);
    EXPECT_EQ(told[1].first, AudioStart::NoDevice);
    EXPECT_EQ(told[2].first, AudioStart::Failed);
    EXPECT_EQ(told[0].second, mic.module->manifest.name);
}

// The view follows the window; the drawing's page is the largest view it was drawn in, so an export made
// from a smaller window still shows what was drawn near the edges of the larger one.
TEST_F(EngineTest, ResizeFollowsTheWindowWithoutMovingShapesAndThePageKeepsTheLargestView) {
    stroke({{10, 10}, {20, 20}});
    const PathData before = engine.scene().shapes[0].path;
    const double width = engine.scene().width;
    const double height = engine.scene().height;
    engine.resize(400, 300, 1);
    EXPECT_EQ(engine.makeCtx("probe").viewport.width, 400);
    EXPECT_EQ(engine.scene().width, std::max(width, 400.0));
    EXPECT_EQ(engine.scene().height, std::max(height, 300.0));
    engine.resize(5000, 3000, 1);
    EXPECT_EQ(engine.scene().width, 5000);
    EXPECT_EQ(engine.scene().height, 3000);
    engine.resize(400, 300, 1);
    EXPECT_EQ(engine.scene().width, 5000) << "a smaller window keeps the page";
    EXPECT_EQ(engine.makeCtx("probe").viewport.dpr, 1);
    EXPECT_EQ(engine.scene().shapes[0].path, before);
    EXPECT_EQ(host.renderer.width, 400);
    EXPECT_EQ(notifications, 1);  // only the commit
}

}  // namespace
}  // namespace korvel
