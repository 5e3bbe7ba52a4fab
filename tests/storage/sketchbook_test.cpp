/*
 * Runs the sketchbook over an in-memory database and local storage, checking that a drawing stored
 * under the old keys becomes the first sketch, and that sketches are described, expired and
 * duplicated. Both stores are passed by reference and outlive each page, so another page over them
 * acts as a later start. Where a full earlier store is needed, one page writes the old record and
 * journal, a second runs the move, and a third reads the result under the first sketch's keys.
 * Faults are switched on in the fakes, and the stored bytes are then compared with those saved
 * before.
 */
#include "storage/sketchbook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "storage/drawing_journal.h"
#include "storage/drawing_record.h"
#include "support/fakes.h"
#include "support/page_stores.h"

namespace korvel {
namespace {

using testing::MemoryDatabase;
using testing::MemorySynchronousStore;
using testing::PageStores;

// One start of a page: its own opener, clock and sketchbook over the database and local storage that outlive
// it.
struct Start {
    // Declared before book, which is constructed from the opener, the clock and the ids: members
    // are initialised in the order of their declaration, whatever the initialiser list says.
    KorvelDb db;
    testing::ManualScheduler clock;
    testing::UniqueRandomness ids;
    Sketchbook book;
    Start(MemoryDatabase& host, MemorySynchronousStore& local) : db(host), book(db, &local, clock, ids) {}

    // The result is empty when the callback has not run by the time the call returns, so comparing
    // it with true also checks that the move came to an end. The callback writes to a local of
    // this method, so this suits only a database that answers within the call.
    std::optional<bool> move() {
        std::optional<bool> moved;
        book.moveEarlierDrawing([&](bool ok) { moved = ok; });
        return moved;
    }
    // A listing that fails leaves the result empty, just as an empty sketchbook does, so a test
    // that expects sketches notices either.
    std::vector<SketchInfo> list() {
        std::vector<SketchInfo> out;
        book.list([&](std::optional<std::vector<SketchInfo>> all) { out = all.value_or(out); });
        return out;
    }
};

// Strokes depend only on their index, so a shorter drawing is the beginning of a longer one:
// drawingOf(4) is drawingOf(3) plus s3, from (30, 20) to (35, 90.5). The tests rely on this to
// take the fourth stroke alone and to compare whole lists of shapes.
Scene drawingOf(int strokes) {
    Scene s = makeScene(1280, 820);
    for (int i = 0; i < strokes; ++i) {
        Shape shape;
        shape.id = "s" + std::to_string(i);
        shape.path.segments.push_back(PathSegment::M({10.0 * i, 20}));
        shape.path.segments.push_back(PathSegment::L({10.0 * i + 5, 90.5}));
        s.shapes.push_back(shape);
    }
    return s;
}

// The store as the build before the sketchbook left it: a record of three strokes, a journal holding a
// fourth, and a copy of a damaged record kept aside.
struct EarlierStore {
    MemoryDatabase host;
    MemorySynchronousStore local;
    std::string record;
    std::string journal;
    EarlierStore() {
        PageStores page(host, local);
        page.read();
        Scene scene = drawingOf(3);
        page.store.write(scene, false);
        // Timers run before the fourth stroke is added and not after it, so the record saved below
        // has three strokes and the last one is in the journal alone.
        page.clock.runDueTimers();
        scene.shapes.push_back(drawingOf(4).shapes.back());
        page.store.changed(scene,
                           {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(1)});
        record = host.stores["sessions"][DRAWING_KEY];
        // at() throws if no journal was written, where [] would quietly give an empty one for the
        // tests to compare with.
        journal = local.values.at(JOURNAL_KEY);
        host.stores["sessions"]["current-unreadable-1700000000000"] = "damaged";
    }
    // The first sketch as a page of this build opens it.
    std::optional<DrawingRecord> firstSketch() {
        // A page of its own over the same stores, so what it reads comes from storage and not from
        // anything the writing page had in memory.
        PageStores page(host, local);
        IndexedDrawingStore store(page.db, page.clock, page.ids, &local, sketchKeys(FIRST_SKETCH_ID));
        std::optional<DrawingRecord> got;
        store.read([&](std::optional<DrawingRecord> r) { got = std::move(r); });
        // Goes on until no timer was due, as work run by one timer may schedule more; the read has
        // to end before its result is returned.
        while (page.clock.runDueTimers() > 0) {
        }
        return got;
    }
};

TEST(Sketchbook, TheEarlierDrawingBecomesTheFirstSketchWithItsJournalAndTheCopiesKeptAside) {
    EarlierStore earlier;
    Start start(earlier.host, earlier.local);
    ASSERT_EQ(start.move(), true);
    auto& sessions = earlier.host.stores["sessions"];
    EXPECT_FALSE(sessions.contains(DRAWING_KEY));
    EXPECT_FALSE(earlier.local.values.contains(JOURNAL_KEY));
    // Compared byte for byte with what the older page left: the move carries record and journal
    // over as they are, without folding the fourth stroke into the record. They are joined when
    // the sketch is opened, below.
    EXPECT_EQ(sessions[sketchKeys(FIRST_SKETCH_ID).record], earlier.record);
    EXPECT_EQ(earlier.local.values[sketchKeys(FIRST_SKETCH_ID).journal], earlier.journal);
    EXPECT_EQ(sessions["current-unreadable-1700000000000"], "damaged");
    const std::vector<SketchInfo> listed = start.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, FIRST_SKETCH_ID);
    EXPECT_TRUE(listed[0].name.starts_with("Sketch ")) << listed[0].name;

    const std::optional<DrawingRecord> opened = earlier.firstSketch();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->shapes, drawingOf(4).shapes) << "the journal's stroke joins the record's three";

    EXPECT_EQ(Start(earlier.host, earlier.local).move(), true) << "a later start has nothing to move";
    EXPECT_EQ(sessions[sketchKeys(FIRST_SKETCH_ID).record], earlier.record);
}

// A fault at each step of the move: the start says so, the earlier drawing is still in force under its old
// keys exactly as it was, and the next start moves it with nothing lost.
TEST(Sketchbook, AFaultAtAnyStepOfTheMoveLosesNothingAndTheNextStartMovesIt) {
    const struct {
        const char* step;
        void (*fault)(EarlierStore&);
    } steps[] = {
        {"finding the old record", [](EarlierStore& e) { e.host.failingGets = 1; }},
        {"copying it", [](EarlierStore& e) { e.host.failCopies = true; }},
        {"reading the copy back", [](EarlierStore& e) { e.host.failingRangeRead = 1; }},
        {"keeping the journal", [](EarlierStore& e) { e.local.capacity = 10; }},
        {"describing the sketch", [](EarlierStore& e) { e.host.holdPuts = true; }},
        {"removing the old record", [](EarlierStore& e) { e.host.failRemovals = true; }},
    };
    for (const auto& step : steps) {
        EarlierStore earlier;
        // The fault comes after the earlier store is built, since building it needs working reads
        // and writes. A capacity of 10 therefore meets the move's own writes, while the old
        // journal is already in place.
        step.fault(earlier);
        {
            Start start(earlier.host, earlier.local);
            std::optional<bool> moved;
            // Calls the book directly, not move(): with held writes the callback comes from
            // finishPuts(false) on the next line, when move() would already have returned.
            start.book.moveEarlierDrawing([&](bool ok) { moved = ok; });
            if (earlier.host.holdPuts) earlier.host.finishPuts(false);
            EXPECT_EQ(moved, false) << step.step;
        }
        EXPECT_EQ(earlier.host.stores["sessions"][DRAWING_KEY], earlier.record) << step.step;
        EXPECT_EQ(earlier.local.values[JOURNAL_KEY], earlier.journal) << step.step;

        earlier.host = MemoryDatabase{};  // the fault is gone; what was stored stays
        earlier.host.stores["sessions"][DRAWING_KEY] = earlier.record;
        earlier.host.stores["sessions"]["current-unreadable-1700000000000"] = "damaged";
        // Local storage is not replaced: its capacity is raised to 1048576, and whatever the
        // failed start left in it meets the next move.
        earlier.local.capacity = 1 << 20;
        EXPECT_EQ(Start(earlier.host, earlier.local).move(), true) << step.step;
        const std::optional<DrawingRecord> opened = earlier.firstSketch();
        ASSERT_TRUE(opened) << step.step;
        EXPECT_EQ(opened->shapes, drawingOf(4).shapes) << step.step;
    }
}

TEST(Sketchbook, AJournalWithoutARecordStillMakesTheFirstSketch) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    local.values[JOURNAL_KEY] = "journal bytes";
    // The database has no record at all here, so the journal alone must be enough to get the
    // sketch described and listed.
    Start start(host, local);
    EXPECT_EQ(start.move(), true);
    EXPECT_EQ(local.values[sketchKeys(FIRST_SKETCH_ID).journal], "journal bytes");
    EXPECT_FALSE(local.values.contains(JOURNAL_KEY));
    EXPECT_EQ(start.list().size(), 1u);

    // An old journal that differs from the moved one is not this start's to settle: both stay.
    local.values[JOURNAL_KEY] = "written by an older page afterwards";
    EXPECT_EQ(Start(host, local).move(), true);
    EXPECT_EQ(local.values[JOURNAL_KEY], "written by an older page afterwards");
    EXPECT_EQ(local.values[sketchKeys(FIRST_SKETCH_ID).journal], "journal bytes");
}

TEST(Sketchbook, DescriptionsReadBackAndDamagedOnesAreNotListed) {
    const SketchInfo info{"a\"b\\c", "Sketch \"quoted\" ✏", 1.5e12, 1.6e12, 1.7e12};
    EXPECT_EQ(decodeSketchInfo(encodeSketchInfo(info)), info);
    SketchInfo kept = info;
    // A sketch that is not deleted has no time of deletion, and must read back with none rather
    // than with zero.
    kept.deleted.reset();
    EXPECT_EQ(decodeSketchInfo(encodeSketchInfo(kept)), kept);
    // In turn: no text, an object with no fields, an array, an empty id, a name that is a number,
    // and an object cut short.
    for (const char* bad :
         {"", "{}", "[1]", "{\"sketch\":1,\"id\":\"\",\"name\":\"x\",\"created\":1,\"modified\":1}",
          "{\"sketch\":1,\"id\":\"x\",\"name\":3,\"created\":1,\"modified\":1}", "{\"sketch\":1,"}) {
        EXPECT_FALSE(decodeSketchInfo(bad)) << bad;
    }

    MemoryDatabase host;
    MemorySynchronousStore local;
    Start start(host, local);
    start.book.put(kept);
    // Stored under the prefix of the descriptions, so the listing meets it and has to pass over it
    // without failing as a whole.
    host.stores["sessions"][std::string(SKETCH_INFO_PREFIX) + "broken"] = "{not json";
    const std::vector<SketchInfo> listed = start.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], kept);
}

TEST(Sketchbook, SketchesDeletedLongerThanThirtyDaysAgoAreRemovedForGood) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    Start start(host, local);
    start.clock.advance(100 * DELETED_KEPT_MS);
    const double now = start.clock.now();
    const DrawingKeys old = sketchKeys("old");
    host.stores["sessions"][old.record] = "record";
    local.values[old.journal] = "journal";
    // One millisecond past the limit, one second short of it, and never deleted: only the first
    // may go.
    start.book.put({"old", "Old", 1, 1, now - DELETED_KEPT_MS - 1});
    start.book.put({"recent", "Recent", 1, 1, now - DELETED_KEPT_MS + 1000});
    start.book.put({"kept", "Kept", 1, 1, std::nullopt});
    std::vector<std::string> ids;
    for (const SketchInfo& s : start.list()) ids.push_back(s.id);
    // Sorted so that the order of the listing does not matter here.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "recent"}));
    // No separate clean-up is called for: once the sketches are listed, the expired one's record
    // and journal must be gone too, not just its description.
    EXPECT_FALSE(host.stores["sessions"].contains(old.record));
    EXPECT_FALSE(local.values.contains(old.journal));
}

TEST(Sketchbook, ADuplicateCopiesEverythingAndIsListedOnlyOnceWhole) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    Start start(host, local);
    const DrawingKeys a = sketchKeys("a");
    host.stores["sessions"][a.record] = "record";
    local.values[a.journal] = "journal";
    start.book.put({"a", "A", 1, 1, std::nullopt});
    start.book.putThumbnail("a", "data:image/jpeg;base64,AAAA");
    std::optional<bool> ok;
    start.book.duplicate("a", {"b", "A (copy)", 2, 2, std::nullopt}, [&](bool r) { ok = r; });
    EXPECT_EQ(ok, true);
    EXPECT_EQ(host.stores["sessions"][sketchKeys("b").record], "record");
    EXPECT_EQ(local.values[sketchKeys("b").journal], "journal");
    std::optional<std::string> thumb;
    start.book.thumbnail("b", [&](std::optional<std::string> t) { thumb = t; });
    EXPECT_EQ(thumb, "data:image/jpeg;base64,AAAA");
    EXPECT_EQ(start.list().size(), 2u);

    host.failCopies = true;
    // ok still holds true from the first copy, so false here also proves that the callback ran
    // again.
    start.book.duplicate("a", {"c", "A (copy)", 3, 3, std::nullopt}, [&](bool r) { ok = r; });
    EXPECT_EQ(ok, false);
    EXPECT_EQ(start.list().size(), 2u) << "a copy that failed is not listed";
}

}  // namespace
}  // namespace korvel
