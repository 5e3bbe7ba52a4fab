#include "storage/single_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "storage/drawing_record.h"
#include "storage/indexed_drawing_store.h"
#include "storage/korvel_db.h"
#include "support/engine_fixture.h"
#include "support/fake_editor_lock.h"

namespace korvel {
namespace {

using testing::FakeEditorLock;
using testing::LockBroker;
using testing::MemoryDatabase;
using testing::MemorySynchronousStore;
using Role = SingleEditor::Role;

// What the pages of one browser profile share: the clock, the database, local storage and the lock.
struct Browser {
    testing::ManualScheduler clock;
    MemoryDatabase database;
    MemorySynchronousStore local;
    LockBroker locks;

    // The strokes of the stored drawing, by the height they were drawn at.
    std::vector<double> stored() {
        std::vector<double> out;
        auto it = database.stores["sessions"].find(DRAWING_KEY);
        if (it == database.stores["sessions"].end()) return out;
        const DecodedDrawing decoded = decodeDrawing(it->second);
        for (const Shape& s : decoded.record->shapes) out.push_back(s.path.segments[0].p.y);
        return out;
    }
};

InputSample at(double x, double y) {
    InputSample s;
    s.x = x;
    s.y = y;
    return s;
}

// One page of the program: its own engine, database connection and view of the lock.
struct Page {
    explicit Page(Browser& b, bool locks = true) : browser(b), lock(b.locks, locks) {
        static int pages = 0;
        random.issued = 1000 * ++pages;  // ids stay apart between pages
    }

    void start() {
        editor.start([this] {
            decided = true;
            engine.restore();
        });
    }
    // A stroke at height y; true when the page took it.
    bool stroke(double y) {
        const size_t before = engine.scene().shapes.size();
        engine.pointerDown(at(100, y));
        engine.pointerMove(at(300, y));
        engine.pointerUp(at(300, y));
        return engine.scene().shapes.size() > before;
    }
    std::vector<double> shown() const {
        std::vector<double> out;
        for (const Shape& s : engine.scene().shapes) out.push_back(s.path.segments[0].p.y);
        return out;
    }
    // What the page does when it is hidden or closed.
    void close() { engine.flushSave(); }

    Browser& browser;
    KorvelDb db{browser.database};
    testing::UniqueRandomness ids;
    IndexedDrawingStore store{db, browser.clock, ids, &browser.local};
    testing::RecordingRenderer renderer;
    testing::CountingRandomness random;
    testing::ScriptedImageDecoder images;
    testing::ScriptedAudioInput audio;
    testing::ProbeCreate probe;
    FakeEditorLock lock;
    Engine engine{{renderer, browser.clock, random, images, store, audio}, *probe.module, 800, 600, 1};
    SingleEditor editor{lock, browser.clock, engine};
    bool decided = false;
};

using Strokes = std::vector<double>;

TEST(SingleEditor, TheFirstPageEditsAndTheNextOnesOnlyShow) {
    Browser b;
    Page first(b);
    first.start();
    EXPECT_EQ(first.editor.role(), Role::Deciding);
    EXPECT_FALSE(first.decided) << "nothing is read before the lock answers";
    EXPECT_FALSE(first.stroke(100));
    b.locks.run();
    EXPECT_EQ(first.editor.role(), Role::Editor);
    EXPECT_TRUE(first.decided);
    EXPECT_FALSE(first.editor.editedElsewhere());
    EXPECT_TRUE(first.stroke(200));
    b.clock.advance(SAVE_DELAY_MS);

    Page second(b);
    second.start();
    b.locks.run();
    EXPECT_EQ(second.editor.role(), Role::Viewer);
    EXPECT_TRUE(second.decided);
    EXPECT_TRUE(second.editor.editedElsewhere());
    EXPECT_EQ(second.shown(), Strokes{200});  // the stored drawing is shown
    EXPECT_TRUE(second.lock.waits());
    // Nothing the viewer could do reaches its drawing, or the store.
    EXPECT_FALSE(second.stroke(300));
    const Scene before = second.engine.scene();
    second.engine.clear();
    second.engine.setBackground(BLACK);
    second.engine.addSwatch(BLACK);
    b.clock.advance(1000);
    EXPECT_EQ(second.engine.scene().shapes.size(), 1u);
    EXPECT_EQ(second.engine.getBackground(), before.background);
    EXPECT_EQ(second.engine.getPalette().size(), before.palette.size());
    EXPECT_EQ(b.database.puts, 1);
    EXPECT_TRUE(first.lock.holds());
}

// The holder writes what the user drew before it lets go, and the page taking over reads it before it
// takes input, whatever state the holder's latest stroke is in when it is asked.
TEST(SingleEditor, HandOverWritesThenReleasesThenReads) {
    enum class Unsaved { PendingSave, WriteUnderWay, StrokeUnderWay };
    for (Unsaved unsaved : {Unsaved::PendingSave, Unsaved::WriteUnderWay, Unsaved::StrokeUnderWay}) {
        SCOPED_TRACE(static_cast<int>(unsaved));
        Browser b;
        Page holder(b), asker(b);
        holder.start();
        b.locks.run();
        asker.start();
        b.locks.run();
        b.database.holdPuts = true;
        switch (unsaved) {
            case Unsaved::PendingSave:
                holder.stroke(300);
                break;
            case Unsaved::WriteUnderWay:
                holder.stroke(300);
                b.clock.advance(SAVE_DELAY_MS);
                break;
            case Unsaved::StrokeUnderWay:
                holder.engine.pointerDown(at(100, 300));
                holder.engine.pointerMove(at(300, 300));
                break;
        }

        asker.editor.continueHere();
        EXPECT_EQ(asker.editor.role(), Role::Claiming);
        b.locks.run();
        EXPECT_EQ(holder.editor.role(), Role::Yielding);
        EXPECT_TRUE(holder.editor.editedElsewhere());
        EXPECT_EQ(holder.shown(), Strokes{300});
        EXPECT_FALSE(holder.stroke(400));
        EXPECT_EQ(b.database.heldPuts.size(), 1u) << "the drawing is being written";
        EXPECT_TRUE(holder.lock.holds()) << "and the lock kept until that write completes";

        b.database.holdPuts = false;
        b.database.holdGets = true;
        b.database.finishPuts(true);
        b.locks.run();
        EXPECT_EQ(b.stored(), Strokes{300});
        EXPECT_EQ(holder.editor.role(), Role::Viewer);
        EXPECT_EQ(holder.lock.log, (std::vector<std::string>{"if-available", "release", "wait"}));
        EXPECT_TRUE(asker.lock.holds());
        EXPECT_EQ(asker.editor.role(), Role::Taking);
        EXPECT_FALSE(asker.stroke(500)) << "no input before the stored drawing is read";

        b.database.finishGets();
        EXPECT_EQ(asker.editor.role(), Role::Editor);
        EXPECT_EQ(asker.shown(), Strokes{300});
        EXPECT_TRUE(asker.stroke(500));
        b.clock.advance(1000);  // the holder's steal timer is long gone: nothing else happens
        b.locks.run();
        EXPECT_EQ(asker.editor.role(), Role::Editor);
        EXPECT_EQ(b.stored(), (Strokes{300, 500}));
    }
}

TEST(SingleEditor, PagesTakeTurnsWithoutLosingAStroke) {
    Browser b;
    auto one = std::make_unique<Page>(b);
    one->start();
    b.locks.run();
    one->stroke(100);  // A
    b.clock.advance(SAVE_DELAY_MS);
    auto two = std::make_unique<Page>(b);
    two->start();
    b.locks.run();

    two->editor.continueHere();
    b.locks.run();
    EXPECT_EQ(one->editor.role(), Role::Viewer);
    EXPECT_EQ(two->editor.role(), Role::Editor);
    two->stroke(200);  // B, its save still pending when the first page continues

    one->editor.continueHere();
    b.locks.run();
    EXPECT_EQ(two->editor.role(), Role::Viewer);
    EXPECT_EQ(one->editor.role(), Role::Editor);
    EXPECT_EQ(one->shown(), (Strokes{100, 200}));
    EXPECT_FALSE(one->engine.canUndo()) << "the undo history belonged to the drawing it replaced";
    one->engine.undo();
    EXPECT_EQ(one->shown(), (Strokes{100, 200}));
    one->stroke(300);  // C
    one->stroke(400);  // D

    one->close();
    two->close();
    one.reset();
    two.reset();
    b.locks.run();
    Page three(b);
    three.start();
    b.locks.run();
    EXPECT_EQ(three.editor.role(), Role::Editor);
    EXPECT_EQ(three.shown(), (Strokes{100, 200, 300, 400}));
}

TEST(SingleEditor, AViewerTakesOverByItselfWhenTheEditorCloses) {
    Browser b;
    auto editor = std::make_unique<Page>(b);
    editor->start();
    b.locks.run();
    Page viewer(b);
    viewer.start();
    b.locks.run();
    editor->stroke(100);
    editor->close();  // the page's last event writes the pending save
    editor.reset();
    b.locks.run();
    EXPECT_EQ(viewer.editor.role(), Role::Editor);
    EXPECT_EQ(viewer.shown(), Strokes{100});
    EXPECT_TRUE(viewer.stroke(200));
}

TEST(SingleEditor, AHolderThatDoesNotAnswerHasTheLockStolen) {
    Browser b;
    Page frozen(b), asker(b);
    frozen.start();
    b.locks.run();
    asker.start();
    b.locks.run();
    frozen.lock.deaf = true;

    asker.editor.continueHere();
    b.locks.run();
    b.clock.advance(SingleEditor::STEAL_AFTER_MS - 1);
    b.locks.run();
    EXPECT_EQ(asker.editor.role(), Role::Claiming);
    EXPECT_TRUE(frozen.stroke(100));  // still the editor; its save is pending

    b.clock.advance(1);
    b.locks.run();
    EXPECT_EQ(asker.lock.log, (std::vector<std::string>{"if-available", "wait", "ask", "withdraw", "steal"}));
    EXPECT_FALSE(asker.lock.waits()) << "the abandoned place in line is given up";
    EXPECT_EQ(asker.editor.role(), Role::Editor);
    EXPECT_EQ(frozen.editor.role(), Role::Viewer);
    EXPECT_FALSE(frozen.stroke(200));
    EXPECT_TRUE(frozen.lock.waits());
    EXPECT_EQ(b.stored(), Strokes{100}) << "the page that lost the lock wrote its pending save";
}

// A hand-over whose write never completes is overtaken by the steal; when the write completes after
// all, the page that lost the lock must not release the lock it no longer holds or change its role.
TEST(SingleEditor, AHandOverOvertakenByAStealEndsWithTheSteal) {
    Browser b;
    Page slow(b), asker(b);
    slow.start();
    b.locks.run();
    asker.start();
    b.locks.run();
    slow.stroke(100);
    b.database.holdPuts = true;
    asker.editor.continueHere();
    b.locks.run();
    EXPECT_EQ(slow.editor.role(), Role::Yielding);

    b.clock.advance(SingleEditor::STEAL_AFTER_MS);
    b.locks.run();
    EXPECT_EQ(slow.editor.role(), Role::Viewer);
    // Its read waits behind the slow write, as the database orders transactions.
    EXPECT_EQ(asker.editor.role(), Role::Taking);
    b.database.holdPuts = false;
    b.database.finishPuts(true);
    b.locks.run();
    EXPECT_EQ(slow.editor.role(), Role::Viewer);
    EXPECT_EQ(slow.lock.log, (std::vector<std::string>{"if-available", "wait"}));
    EXPECT_EQ(asker.editor.role(), Role::Editor);
    EXPECT_EQ(asker.shown(), Strokes{100});
    EXPECT_TRUE(asker.lock.holds());
}

TEST(SingleEditor, TheLockGoesToThePageTheUserChose) {
    Browser b;
    Page editor(b), earlier(b), chosen(b);
    editor.start();
    b.locks.run();
    earlier.start();
    b.locks.run();
    chosen.start();
    b.locks.run();  // both wait in line, the earlier page first

    chosen.editor.continueHere();
    b.locks.run();
    EXPECT_EQ(chosen.editor.role(), Role::Editor);
    EXPECT_EQ(earlier.editor.role(), Role::Viewer);
    EXPECT_EQ(editor.editor.role(), Role::Viewer);
    b.clock.advance(SingleEditor::STEAL_AFTER_MS);
    b.locks.run();
    EXPECT_EQ(chosen.lock.log, (std::vector<std::string>{"if-available", "wait", "ask"})) << "nothing stolen";
}

TEST(SingleEditor, WithoutLocksThePageAlwaysEdits) {
    Browser b;
    Page page(b, false);
    page.start();
    EXPECT_TRUE(page.decided);  // at once
    EXPECT_EQ(page.editor.role(), Role::Editor);
    EXPECT_TRUE(page.stroke(100));
    page.editor.continueHere();
    b.clock.advance(SingleEditor::STEAL_AFTER_MS);
    b.locks.run();
    EXPECT_EQ(page.editor.role(), Role::Editor);
    EXPECT_TRUE(page.lock.log.empty());
}

}  // namespace
}  // namespace korvel
