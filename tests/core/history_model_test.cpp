// The history against a simple model of it: seeded random sessions of strokes (with the Random affect on
// or off), re-rolls of the last stroke, undos, redos, clears, shapes put in place of others and palette
// changes (colour pickers dragged through many colours among them), through the engine and the drawing
// store a page has, with autosaves that start, complete, fail or are still under way when the page goes
// away. After every action the drawing, what can be undone and redone, and whether the last stroke can be
// re-rolled agree with a list of the steps made; each next page shows exactly what the page before it
// showed last.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "modules/affect/affect_modules.h"
#include "support/engine_fixture.h"
#include "support/fakes.h"
#include "support/module_harness.h"
#include "support/page_stores.h"
#include "support/random_scene.h"
#include "support/recording_context.h"

namespace korvel {
namespace {

using testing::MemoryDatabase;
using testing::MemorySynchronousStore;

// A swatch as the model knows it: its colour, and which swatch it is (an edit keeps it, a removal ends it).
struct Swatch {
    int tag = 0;
    RGBA color;
};

// The drawing on one side of a step; `ink` is the active ink as the step found or left it.
struct Side {
    std::vector<Shape> shapes;
    std::vector<Swatch> palette;
    int ink = 0;
    RGBA background;
};

struct Step {
    Side before, after;
    // A step that puts shapes in place of others (a re-roll, a replace): the ids it takes and puts.
    std::vector<std::string> taken, put;
};

// The last stroke drawn on this page, as the engine keeps it for a re-roll: the ids of its shapes (those
// of the newest roll, followed through the swaps of the history), whether it drew by chance, and how many
// shapes of what colour its commit made (as every roll of it makes).
struct LastStroke {
    std::vector<std::string> ids;
    bool chance = false;
    std::size_t made = 0;
    RGBA color;
};

// The list of steps made, the first `done` in force, and the drawing now.
struct Model {
    std::vector<Step> steps;
    std::size_t done = 0;
    Side now;
    std::optional<LastStroke> last;

    void push(Step step) {
        steps.resize(done);
        steps.push_back(std::move(step));
        if (steps.size() > MAX_UNDO) steps.erase(steps.begin());
        done = steps.size();
    }
    // Takes the drawing from `from` to `to`: the ink the step left goes back to the one it found, an ink
    // chosen since stays on its swatch while that swatch is there.
    void cross(const Side& from, const Side& to) {
        int ink = to.ink;
        if (now.ink != from.ink) {
            const int tag = now.palette[static_cast<std::size_t>(now.ink)].tag;
            for (std::size_t i = 0; i < to.palette.size(); ++i) {
                if (to.palette[i].tag == tag) ink = static_cast<int>(i);
            }
        }
        now = to;
        now.ink = ink;
    }
    // The last stroke's shapes swapped by a step: it follows them.
    void follow(const std::vector<std::string>& from, const std::vector<std::string>& to) {
        if (last && !from.empty() && last->ids == from) last->ids = to;
    }
    void undo() {
        if (done == 0) return;
        const Step& step = steps[--done];
        cross(step.after, step.before);
        follow(step.put, step.taken);
    }
    void redo() {
        if (done == steps.size()) return;
        const Step& step = steps[done++];
        cross(step.before, step.after);
        follow(step.taken, step.put);
    }
    // Whether the last stroke can be drawn again: it drew by chance and its shapes end the drawing.
    bool canReroll() const {
        if (!last || !last->chance || last->ids.empty() || last->ids.size() > now.shapes.size()) return false;
        const std::size_t first = now.shapes.size() - last->ids.size();
        for (std::size_t i = 0; i < last->ids.size(); ++i)
            if (now.shapes[first + i].id != last->ids[i]) return false;
        return true;
    }
};

std::vector<RGBA> colorsOf(const std::vector<Swatch>& palette) {
    std::vector<RGBA> out;
    for (const Swatch& s : palette) out.push_back(s.color);
    return out;
}

InputSample at(double x, double y) {
    return testing::sampleAt(x, y);
}

// One page: its storage, and an engine over it that draws with the probe module.
struct Page {
    testing::PageStores stores;
    testing::RecordingRenderer renderer;
    testing::ScriptedImageDecoder images;
    testing::ScriptedAudioInput audio;
    testing::ProbeCreate probe;
    std::unique_ptr<AffectModule> random = createRandom();
    Engine engine;

    Page(MemoryDatabase& host, MemorySynchronousStore& local)
        : stores(host, local),
          engine({renderer, stores.clock, stores.ids, images, stores.store, audio}, *probe.module, 800, 600,
                 1) {}

    // Restores the stored drawing, as the page does at its start.
    void start() {
        bool settled = false;
        engine.restore([&] { settled = true; });
        while (!settled && stores.clock.runDueTimers() > 0) {
        }
        ASSERT_TRUE(settled);
    }
};

class HistoryModel {
  public:
    explicit HistoryModel(std::uint64_t seed) : random_(seed) {}

    void run() {
        MemoryDatabase host;
        host.holdPuts = true;
        MemorySynchronousStore local;
        std::optional<Side> shown;  // what the page before showed last
        for (int pageNo = 0; pageNo < 4; ++pageNo) {
            SCOPED_TRACE(::testing::Message() << "page " << pageNo);
            Page page(host, local);
            page.start();
            Model model;
            // Half the pages start with Random on; it is turned on and off among the actions.
            if (random_.below(2) == 0) page.engine.toggleAffect(*page.random);
            model.now = sideOf(page.engine);
            for (std::size_t i = 0; i < model.now.palette.size(); ++i) model.now.palette[i].tag = newTag();
            if (shown) {
                ASSERT_EQ(model.now.shapes, shown->shapes);
                ASSERT_EQ(colorsOf(model.now.palette), colorsOf(shown->palette));
                ASSERT_EQ(model.now.ink, shown->ink);
                ASSERT_EQ(model.now.background, shown->background);
            }
            // Now and then a session that first makes more steps than the history keeps.
            const bool longer = random_.below(4) == 0;
            const std::size_t steps = longer ? MAX_UNDO + 1 + random_.below(40) : 0;
            const std::size_t actions = steps + (longer ? 200 + random_.below(200) : random_.below(80));
            for (std::size_t i = 0; i < actions; ++i) {
                act(page, model, host, i < steps);
                if (::testing::Test::HasFatalFailure()) return;
                expectAgrees(page.engine, model);
                if (::testing::Test::HasFailure()) return;
            }
            // The page goes away: told (the journal is kept, or else a pending save is written at once), or
            // the browser quits without telling it. The database completes some writes under way.
            if (random_.below(3) != 0) page.engine.flushSave(true);
            shown = model.now;
            host.pageGone(random_.below(host.heldValues.size() + 1));
        }
    }

  private:
    int newTag() { return ++lastTag_; }
    RGBA newColor() {
        ++colors_;
        return {static_cast<double>(colors_ % 256), static_cast<double>(colors_ / 256 % 256), 7, 1};
    }
    Shape newShape() {
        Shape s;
        s.id = "replacing-" + std::to_string(++shapes_);
        const double x = static_cast<double>(random_.below(800)), y = static_cast<double>(random_.below(600));
        s.path.segments = {PathSegment::M({x, y}), PathSegment::L({y, x})};
        s.style.color = newColor();
        return s;
    }
    // The engine's drawing, its swatches not yet known to the model.
    static Side sideOf(const Engine& engine) {
        Side side{engine.scene().shapes, {}, engine.getActiveInkIndex(), engine.getBackground()};
        for (const RGBA& c : engine.getPalette()) side.palette.push_back({0, c});
        return side;
    }

    void expectAgrees(const Engine& engine, const Model& model) {
        ASSERT_EQ(engine.scene().shapes.size(), model.now.shapes.size());
        EXPECT_EQ(engine.scene().shapes, model.now.shapes);
        EXPECT_EQ(engine.getPalette(), colorsOf(model.now.palette));
        EXPECT_EQ(engine.getActiveInkIndex(), model.now.ink);
        EXPECT_EQ(engine.getBackground(), model.now.background);
        EXPECT_EQ(engine.canUndo(), model.done > 0);
        EXPECT_EQ(engine.canRedo(), model.done < model.steps.size());
        EXPECT_EQ(engine.canReroll(), model.canReroll());
        ASSERT_EQ(engine.lastStroke() != nullptr, model.last.has_value());
        if (model.last) {
            EXPECT_EQ(engine.lastStroke()->ids, model.last->ids);
        }
    }

    // A colour picker dragged on: each further colour joins the step the first one made.
    void dragOn(Page& page, Model& model, bool background, std::size_t swatch) {
        for (std::size_t n = random_.below(4); n > 0; --n) {
            const RGBA c = newColor();
            if (background) {
                page.engine.setBackground(c, true);
                model.now.background = c;
            } else {
                page.engine.editSwatch(static_cast<double>(swatch), c, true);
                model.now.palette[swatch].color = c;
            }
            model.steps.back().after = model.now;
        }
    }

    // One action; `makeStep`: one that makes a step of the history (a stroke, clear, replace or palette
    // change).
    void act(Page& page, Model& model, MemoryDatabase& host, bool makeStep) {
        Engine& engine = page.engine;
        const Side before = model.now;
        auto stepMade = [&] { model.push({before, model.now}); };
        static constexpr std::size_t kSteps[] = {0, 9, 10, 11, 12, 13, 14, 20};
        const std::size_t what = makeStep ? kSteps[random_.below(std::size(kSteps))] : random_.below(23);
        switch (what) {
            case 0:
            case 1:
            case 2:
            case 3: {  // a stroke
                const double x = static_cast<double>(random_.below(700));
                engine.pointerDown(at(x, 10));
                for (std::size_t n = random_.below(4); n > 0; --n) engine.pointerMove(at(x + 5.0 * n, 20));
                engine.pointerUp(at(0, 0));
                ASSERT_EQ(engine.scene().shapes.size(), model.now.shapes.size() + 1);
                model.now.shapes.push_back(engine.scene().shapes.back());
                const Shape& drawn = model.now.shapes.back();
                model.last =
                    LastStroke{{drawn.id}, engine.isAffectActive(*page.random), 1, drawn.style.color};
                stepMade();
                break;
            }
            case 4:
            case 5:
            case 6:  // undo, now and then many times over
                for (std::size_t n = random_.below(8) == 0 ? random_.below(260) : 1; n > 0; --n) {
                    engine.undo();
                    model.undo();
                }
                break;
            case 7:
            case 8:
                for (std::size_t n = random_.below(8) == 0 ? random_.below(260) : 1; n > 0; --n) {
                    engine.redo();
                    model.redo();
                }
                break;
            case 9:
                engine.clear();
                if (model.now.shapes.empty()) break;
                model.now.shapes.clear();
                stepMade();
                break;
            case 10: {  // shapes put in place of a run of others (or of none: put at the end)
                std::vector<Shape>& shapes = model.now.shapes;
                const std::size_t from = random_.below(shapes.size() + 1);
                const std::size_t count = random_.below(std::min<std::size_t>(shapes.size() - from, 3) + 1);
                std::vector<Shape> put;
                for (std::size_t n = random_.below(3); n > 0; --n) put.push_back(newShape());
                if (count == 0 && put.empty()) break;
                std::vector<std::string> ids;
                for (std::size_t k = from; k < from + count; ++k) ids.push_back(shapes[k].id);
                engine.replaceShapes(ids, put);
                const auto first = shapes.begin() + static_cast<std::ptrdiff_t>(from);
                shapes.erase(first, first + static_cast<std::ptrdiff_t>(count));
                const std::size_t place = count == 0 ? shapes.size() : from;
                shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(place), put.begin(), put.end());
                std::vector<std::string> putIds;
                for (const Shape& s : put) putIds.push_back(s.id);
                model.push({before, model.now, ids, putIds});
                model.follow(ids, putIds);
                break;
            }
            case 11: {  // a swatch added, its colour perhaps dragged on in the same opening of the picker
                const RGBA c = newColor();
                engine.addSwatch(c);
                model.now.palette.push_back({newTag(), c});
                model.now.ink = static_cast<int>(model.now.palette.size()) - 1;
                stepMade();
                dragOn(page, model, false, model.now.palette.size() - 1);
                break;
            }
            case 12: {
                const std::size_t i = random_.below(model.now.palette.size());
                const RGBA c = newColor();
                engine.editSwatch(static_cast<double>(i), c);
                model.now.palette[i].color = c;
                stepMade();
                dragOn(page, model, false, i);
                break;
            }
            case 13: {
                const std::size_t i = random_.below(model.now.palette.size());
                engine.removeSwatch(static_cast<double>(i));
                if (model.now.palette.size() <= 1) break;
                model.now.palette.erase(model.now.palette.begin() + static_cast<std::ptrdiff_t>(i));
                model.now.ink = std::min(model.now.ink, static_cast<int>(model.now.palette.size()) - 1);
                stepMade();
                break;
            }
            case 14: {
                const RGBA c = newColor();
                engine.setBackground(c);
                model.now.background = c;
                stepMade();
                dragOn(page, model, true, 0);
                break;
            }
            case 20:
            case 21: {  // a re-roll of the last stroke, through the engine; of no effect when it cannot act
                if (!model.canReroll()) {
                    EXPECT_FALSE(engine.reroll());
                    if (makeStep) act(page, model, host, true);  // a session that must make a step
                    break;
                }
                std::vector<Shape>& shapes = model.now.shapes;
                const std::vector<std::string> taken = model.last->ids;
                const std::size_t first = shapes.size() - taken.size();
                const std::vector<Shape> old(shapes.begin() + static_cast<std::ptrdiff_t>(first),
                                             shapes.end());
                ASSERT_TRUE(engine.reroll());
                // The drawing before the stroke stays; the stroke's shapes (whatever was put in their place
                // since) give way to a new roll of its recorded input: new ids, another throw, the ink it
                // was drawn with whatever the palette is now.
                const std::vector<Shape>& drawn = engine.scene().shapes;
                ASSERT_EQ(drawn.size(), first + model.last->made);
                ASSERT_TRUE(std::equal(shapes.begin(), shapes.begin() + static_cast<std::ptrdiff_t>(first),
                                       drawn.begin()));
                shapes.resize(first);
                std::vector<std::string> put;
                for (std::size_t k = first; k < drawn.size(); ++k) {
                    const Shape& roll = drawn[k];
                    for (const Shape& o : old) {
                        EXPECT_NE(roll.id, o.id);
                        EXPECT_NE(roll.path, o.path);
                    }
                    EXPECT_EQ(roll.style.color, model.last->color);
                    put.push_back(roll.id);
                    shapes.push_back(roll);
                }
                model.push({before, model.now, taken, put});
                model.follow(taken, put);
                break;
            }
            case 22:  // Random turned on or off: not a step
                engine.toggleAffect(*page.random);
                break;
            case 15: {  // an ink chosen: not a step
                const std::size_t i = random_.below(model.now.palette.size());
                engine.setActiveInk(static_cast<double>(i));
                model.now.ink = static_cast<int>(i);
                break;
            }
            case 16:
            case 17:  // the autosave's timer fires (and the record is built)
                page.stores.clock.advance(SAVE_DELAY_MS);
                break;
            default:  // the oldest write under way completes or fails
                if (host.heldPuts.empty()) break;
                auto complete = std::move(host.heldPuts.front());
                host.heldPuts.erase(host.heldPuts.begin());
                host.heldValues.erase(host.heldValues.begin());
                complete(random_.below(4) != 0);
                break;
        }
    }

    testing::RandomScene random_;
    int lastTag_ = 0;
    int colors_ = 0;
    int shapes_ = 0;
};

TEST(HistoryModel, UndoRedoAndTheJournalAgreeWithTheListOfSteps) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        HistoryModel(seed).run();
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace korvel
