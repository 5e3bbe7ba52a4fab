#include "storage/indexed_drawing_store.h"

#include <gtest/gtest.h>

#include <limits>

#include "storage/drawing_journal.h"
#include "storage/drawing_record.h"
#include "storage/kept_copies.h"
#include "storage/korvel_db.h"
#include "support/fakes.h"
#include "support/mapped_record.h"
#include "support/page_stores.h"
#include "support/random_scene.h"

namespace korvel {
namespace {

using testing::MemoryDatabase;
using testing::MemorySynchronousStore;

using testing::PageStores;
using testing::sceneWithShapes;

Scene sceneWithInk(double ink) {
    Scene scene = makeScene(100, 50);
    scene.activeInk = ink;
    return scene;
}

TEST(IndexedDrawingStore, WritesAndReadsTheCurrentRecord) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    PageStores page(host, local);
    bool answered = false;
    page.store.read([&](std::optional<DrawingRecord> r) {
        answered = true;
        EXPECT_FALSE(r);
    });
    EXPECT_TRUE(answered);
    const Scene scene = sceneWithInk(2);
    page.store.write(scene, false);
    EXPECT_EQ(host.puts, 1);
    std::optional<DrawingRecord> got = page.read();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->activeInk, 2);
    EXPECT_EQ(host.stores["sessions"].size(), 1u);  // nothing kept aside for a good record
    EXPECT_TRUE(local.values.empty());              // an ordinary save leaves no copy
}

TEST(IndexedDrawingStore, KeepsAnIncompleteRecordAsideBeforeAnythingReplacesIt) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: a value with no byte form
        bool restored;
    } cases[] = {
        {"not an object", std::string("\"hello\""), false},
        {"garbage", std::string("\x01\x02 not json"), false},
        {"damaged shape", std::string(R"({"shapes":[{"id":"x","path":{"segments":[{"t":"?"}]}}]})"), true},
        {"unreadable value", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDatabase host;
        if (c.bytes) {
            host.stores["sessions"]["current"] = *c.bytes;
        } else {
            host.stores["sessions"];
            host.unreadable["sessions/current"] = "opaque";
        }
        MemorySynchronousStore local;
        PageStores page(host, local);
        EXPECT_EQ(page.read().has_value(), c.restored);
        std::string aside;
        for (const auto& [key, value] : host.stores["sessions"])
            if (key.starts_with("current-unreadable-")) aside = key;
        for (const auto& [key, value] : host.unreadable)
            if (key.starts_with("sessions/current-unreadable-")) aside = key.substr(9);
        EXPECT_TRUE(aside.starts_with(keptCopyKey(page.clock.clock))) << aside;
        if (c.bytes) {
            EXPECT_EQ(host.stores["sessions"][aside], *c.bytes);
        } else {
            EXPECT_TRUE(host.unreadable.contains("sessions/" + aside));
        }
        // The next autosave replaces "current" only.
        page.store.write(makeScene(1, 1), false);
        EXPECT_TRUE(host.stores["sessions"].contains(aside) || host.unreadable.contains("sessions/" + aside));
    }
}

std::vector<std::string> idsOf(const std::optional<DrawingRecord>& r) {
    std::vector<std::string> ids;
    if (r) {
        for (const Shape& s : r->shapes) ids.push_back(s.id);
    }
    return ids;
}

// A damaged record shows what can be read of it and stays stored as it was until the drawing changes:
// starts that only look keep one copy of it aside, byte for byte, not one each. The first change saves
// what was read, with the change, in its place; if the copy failed, nothing ever replaces the record.
TEST(IndexedDrawingStore, ADamagedRecordStaysUntilTheDrawingChangesAndIsKeptAsideOnce) {
    for (bool copyFails : {false, true}) {
        SCOPED_TRACE(copyFails ? "the copy fails" : "the copy succeeds");
        MemoryDatabase host;
        MemorySynchronousStore local;
        std::string damaged = encodeDrawing(sceneWithShapes({"a", "b", "c"}), "s1");
        damaged[damaged.find("\"id\":\"c\"") + 6] = 'b';  // the last shape's id, changed
        host.stores["sessions"]["current"] = damaged;
        host.failCopies = copyFails;
        auto asideCopies = [&] {
            return std::count_if(host.stores["sessions"].begin(), host.stores["sessions"].end(),
                                 [](const auto& kv) { return kv.first.starts_with("current-unreadable-"); });
        };
        for (int start = 0; start < 3; ++start) {
            PageStores page(host, local);
            page.clock.clock += start * 1000;  // a copy made at this start would have a key of its own
            std::vector<DrawingStore::KeptAside> told;
            page.store.onKeptAside = [&](const DrawingStore::KeptAside& kept) { told.push_back(kept); };
            std::optional<DrawingRecord> got = page.read();
            ASSERT_TRUE(got);
            EXPECT_EQ(idsOf(got), (std::vector<std::string>{"a", "b"}));
            EXPECT_FALSE(got->unsaved) << "nothing is saved over it before the drawing changes";
            EXPECT_EQ(host.stores["sessions"]["current"], damaged);
            EXPECT_EQ(asideCopies(), copyFails ? 0 : 1);
            if (copyFails) continue;
            ASSERT_EQ(told.size(), 1u) << "each start tells of the damage";
            EXPECT_EQ(told[0].unreadShapes, 1u);
            EXPECT_EQ(host.stores["sessions"][told[0].copyKey], damaged);
        }
        PageStores page(host, local);
        std::vector<bool> saved;
        page.store.onSaved = [&](bool ok) { saved.push_back(ok); };
        page.read();
        page.store.write(sceneWithShapes({"a", "b", "d"}), false);
        EXPECT_EQ(saved, std::vector<bool>{!copyFails});
        EXPECT_EQ(host.stores["sessions"]["current"] == damaged, copyFails);
        if (!copyFails) {
            PageStores next(host, local);
            EXPECT_EQ(idsOf(next.read()), (std::vector<std::string>{"a", "b", "d"}));
        }
    }
}

// Every byte of a stored record damaged in turn (a bit of it): the page is given every shape whose bytes
// are intact and is told of the damage; the stored bytes stay as they were, and a copy of them is kept,
// until the drawing changes; the first change then stores what was read with it.
TEST(IndexedDrawingStore, ARecordDamagedAnywhereIsToldAndNeverReplacedByLess) {
    const testing::MappedRecord m = testing::mappedRecord(31, 4);
    Shape drawn;
    drawn.id = "drawn";
    drawn.path.segments = {PathSegment::M({1, 1}), PathSegment::L({9, 9})};
    for (size_t at = 0; at < m.bytes.size(); ++at) {
        const std::optional<size_t> touched = m.shapeAt(at);
        SCOPED_TRACE(::testing::Message()
                     << "byte " << at << (touched ? " of shape " + std::to_string(*touched) : ""));
        std::vector<Shape> intact = m.scene.shapes;
        if (touched) intact.erase(intact.begin() + static_cast<std::ptrdiff_t>(*touched));
        std::string damaged = m.bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
        MemoryDatabase host;
        MemorySynchronousStore local;
        host.stores["sessions"]["current"] = damaged;
        PageStores page(host, local);
        std::vector<DrawingStore::KeptAside> told;
        page.store.onKeptAside = [&](const DrawingStore::KeptAside& kept) { told.push_back(kept); };
        const std::optional<DrawingRecord> got = page.read();
        ASSERT_TRUE(got);
        ASSERT_EQ(got->shapes, intact);
        EXPECT_EQ(got->palette, m.scene.palette);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].unreadShapes, touched ? 1u : 0u);
        EXPECT_EQ(told[0].mended, !touched);
        EXPECT_EQ(host.stores["sessions"][told[0].copyKey], damaged);
        page.clock.advance(60'000);
        ASSERT_EQ(host.stores["sessions"]["current"], damaged);

        Scene scene = m.scene;
        scene.shapes = intact;
        scene.shapes.push_back(drawn);
        page.store.write(scene, false);
        const DecodedDrawing stored = decodeDrawing(host.stores["sessions"]["current"]);
        ASSERT_TRUE(stored.complete());
        EXPECT_EQ(stored.record->shapes, scene.shapes);
    }
}

// The stroke drawn last before the page went away, whose database write the browser dropped, comes back
// from the journal the page left; the journal goes once a save holding it has completed.
TEST(IndexedDrawingStore, AClosingWriteDroppedByTheDatabaseComesBackFromTheJournal) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    host.stores["sessions"]["current"] = encodeDrawing(sceneWithShapes({"a", "b"}));
    host.holdPuts = true;
    {
        PageStores page(host, local);
        ASSERT_EQ(idsOf(page.read()), (std::vector<std::string>{"a", "b"}));
        Scene scene = sceneWithShapes({"a", "b", "c"});
        page.store.changed(scene,
                           {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(1)});
        page.store.write(scene, true);
        page.store.leave(scene);
        ASSERT_TRUE(local.values.contains(JOURNAL_KEY));
        EXPECT_LT(local.values[JOURNAL_KEY].size(), 1000u);
    }
    host.pageGone(0);
    host.holdPuts = false;

    PageStores next(host, local);
    std::optional<DrawingRecord> got = next.read();
    EXPECT_EQ(idsOf(got), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(got->unsaved) << "the drawing is to be saved";
    EXPECT_TRUE(local.values.contains(JOURNAL_KEY)) << "kept until a save holds it";
    Scene scene = sceneWithShapes({"a", "b", "c"});
    next.store.write(scene, false);
    EXPECT_FALSE(local.values.contains(JOURNAL_KEY));
    EXPECT_EQ(idsOf(next.read()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(IndexedDrawingStore, TheJournalGoesOnlyWhenACompletedSaveHoldsAllOfIt) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    PageStores page(host, local);
    page.read();
    host.holdPuts = true;
    Scene scene = sceneWithShapes({"a"});
    page.store.changed(scene, {DrawingChange::Type::Commit, scene.shapes});
    page.store.write(scene, false);
    const Scene older = scene;
    scene = sceneWithShapes({"a", "b"});
    page.store.changed(scene, {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(1)});
    page.store.write(scene, true);
    page.store.leave(scene);  // hidden, not closed: the page lives on
    ASSERT_EQ(host.heldPuts.size(), 2u);
    host.heldPuts[0](true);
    EXPECT_TRUE(local.values.contains(JOURNAL_KEY)) << "an older write completing keeps the journal";
    host.heldPuts[1](false);
    EXPECT_TRUE(local.values.contains(JOURNAL_KEY)) << "a failed write keeps the journal";
    host.heldPuts.clear();
    host.heldValues.clear();
    host.holdPuts = false;
    page.store.write(scene, false);
    EXPECT_FALSE(local.values.contains(JOURNAL_KEY)) << "a completed write holding every change removes it";
    page.store.leave(scene);
    EXPECT_FALSE(local.values.contains(JOURNAL_KEY)) << "nothing unsaved: nothing left behind";
}

// A write asked for before the stored drawing is known waits for it: started earlier, it would hold only
// the strokes drawn meanwhile, and a page closed then would keep those instead of the drawing. Started
// after the restore, it holds the drawing the restore made.
TEST(IndexedDrawingStore, WritesAskedForBeforeTheRestoreAnswersWaitForIt) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    host.stores["sessions"]["current"] = encodeDrawing(sceneWithInk(4));
    host.deferOpen = true;
    PageStores page(host, local);
    std::optional<DrawingRecord> got;
    page.store.read([&](std::optional<DrawingRecord> r) { got = std::move(r); });
    const Scene early = sceneWithInk(0);  // the scene as a stroke drawn before the restore leaves it
    page.store.write(early, false);
    page.store.write(early, true);  // a page closed before it knows what is stored writes nothing
    EXPECT_EQ(host.puts, 0);
    bool written = false;
    page.store.whenWritten([&] { written = true; });
    EXPECT_FALSE(written) << "a page handing the drawing over waits for the waiting write too";
    host.completeOpen();
    EXPECT_TRUE(written);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->activeInk, 4);
    EXPECT_EQ(host.puts, 1);  // the waiting write, once the drawing is known
}

TEST(IndexedDrawingStore, JournalEdgeCases) {
    // Too large for local storage: the database write alone.
    {
        MemoryDatabase host;
        MemorySynchronousStore local;
        local.capacity = 10;
        PageStores page(host, local);
        page.read();
        const Scene scene = sceneWithShapes({"a"});
        page.store.changed(scene, {DrawingChange::Type::Commit, scene.shapes});
        page.store.write(scene, true);
        page.store.leave(scene);
        EXPECT_TRUE(local.values.empty());
        EXPECT_EQ(idsOf(page.read()), std::vector<std::string>{"a"});
    }
    // A damaged journal is dropped and the database's record stands.
    {
        MemoryDatabase host;
        MemorySynchronousStore local;
        host.stores["sessions"]["current"] = encodeDrawing(sceneWithInk(1));
        local.values[JOURNAL_KEY] = "{\"journal\":1}\nKRVB garbage";
        PageStores page(host, local);
        EXPECT_EQ(page.read()->activeInk, 1);
        EXPECT_TRUE(local.values.empty());
    }
    // No database at all: the journal brings back what the last page drew.
    {
        MemoryDatabase host;
        host.mode = MemoryDatabase::Mode::Fail;
        MemorySynchronousStore local;
        {
            PageStores page(host, local);
            page.read();
            const Scene scene = sceneWithShapes({"a", "b"});
            page.store.changed(scene, {DrawingChange::Type::Commit, scene.shapes});
            page.store.write(scene, true);
            page.store.leave(scene);
        }
        PageStores next(host, local);
        EXPECT_EQ(idsOf(next.read()), (std::vector<std::string>{"a", "b"}));
    }
    // A page that changed nothing leaves another page's journal as it is.
    {
        MemoryDatabase host;
        MemorySynchronousStore local;
        local.values[JOURNAL_KEY] = "left by another page";
        PageStores page(host, local);
        const Scene scene = sceneWithShapes({});
        page.store.leave(scene);
        EXPECT_EQ(local.values[JOURNAL_KEY], "left by another page");
    }
}

TEST(IndexedDrawingStore, TellsEveryFailedSaveAndTheNextGoodOne) {
    struct Case {
        const char* name;
        void (*fail)(MemoryDatabase&);
        bool recovers;  // the database can come back within the page's life
    } cases[] = {
        {"the transaction fails", [](MemoryDatabase& db) { db.holdPuts = true; }, true},
        {"the database cannot be opened", [](MemoryDatabase& db) { db.mode = MemoryDatabase::Mode::Fail; },
         true},
        {"there is no database", [](MemoryDatabase& db) { db.mode = MemoryDatabase::Mode::Unavailable; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDatabase host;
        MemorySynchronousStore local;
        PageStores page(host, local);
        std::vector<bool> told;
        page.store.onSaved = [&](bool saved) { told.push_back(saved); };
        const Scene scene = sceneWithInk(1);
        c.fail(host);
        page.store.write(scene, false);
        host.finishPuts(false);
        EXPECT_EQ(told, std::vector<bool>{false});
        page.store.write(scene, true);  // a closing write is told too
        host.finishPuts(false);
        EXPECT_EQ(told, (std::vector<bool>{false, false}));
        if (!c.recovers) continue;
        host = MemoryDatabase{};
        page.store.write(scene, false);
        EXPECT_EQ(told, (std::vector<bool>{false, false, true}));
    }
}

// A shape holding a number that is not finite (here a line width that is not a number or infinite) stops
// no save: the commit that brings it is journaled, every save of the drawing completes and is told so, and
// the stored drawing reads back without that one shape (counted unread). A journal holding such a shape
// is damaged, and a journal is replayed whole or not at all: a page that left one comes back as last saved.
TEST(IndexedDrawingStore, AShapeHoldingANumberThatIsNotFiniteIsLostAndEverySaveCompletes) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    host.stores["sessions"]["current"] = encodeDrawing(sceneWithShapes({"a"}));
    std::vector<bool> told;
    {
        PageStores page(host, local);
        ASSERT_EQ(idsOf(page.read()), std::vector<std::string>{"a"});
        page.store.onSaved = [&](bool saved) { told.push_back(saved); };
        Scene scene = sceneWithShapes({"a", "b"});
        page.store.changed(scene,
                           {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(1)});
        const std::string journal = local.values[JOURNAL_KEY];

        scene = sceneWithShapes({"a", "b", "c"});
        scene.shapes[2].style.lineWidth = std::numeric_limits<double>::quiet_NaN();
        page.store.changed(scene,
                           {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(1)});
        EXPECT_NE(local.values[JOURNAL_KEY], journal) << "the commit is journaled";
        page.store.write(scene, false);
        EXPECT_EQ(told, std::vector<bool>{true});
        const DecodedDrawing stored = decodeDrawing(host.stores["sessions"]["current"]);
        ASSERT_TRUE(stored.record);
        EXPECT_EQ(idsOf(stored.record), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(stored.skippedShapes, 1u);
        EXPECT_FALSE(local.values.contains(JOURNAL_KEY)) << "the save holds every change";

        // The closing write is dropped; the journal the page leaves holds the shapes drawn since.
        host.holdPuts = true;
        scene = sceneWithShapes({"a", "b", "c", "d", "e"});
        scene.shapes[2].style.lineWidth = std::numeric_limits<double>::quiet_NaN();
        scene.shapes[4].style.lineWidth = std::numeric_limits<double>::infinity();
        page.store.changed(scene,
                           {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(2)});
        page.store.write(scene, true);
        EXPECT_TRUE(page.store.leave(scene));
        ASSERT_TRUE(local.values.contains(JOURNAL_KEY));
        EXPECT_FALSE(decodeJournal(local.values[JOURNAL_KEY]));
    }
    host.pageGone(0);
    host.holdPuts = false;

    PageStores next(host, local);
    EXPECT_EQ(idsOf(next.read()), (std::vector<std::string>{"a", "b"}));
}

TEST(IndexedDrawingStore, AnOlderWriteAnsweringLateIsNotTold) {
    for (bool newerSaved : {false, true}) {
        SCOPED_TRACE(newerSaved);
        MemoryDatabase host;
        MemorySynchronousStore local;
        PageStores page(host, local);
        std::vector<bool> told;
        page.store.onSaved = [&](bool saved) { told.push_back(saved); };
        host.holdPuts = true;
        const Scene scene = sceneWithInk(1);
        page.store.write(scene, false);
        page.store.write(scene, false);
        ASSERT_EQ(host.heldPuts.size(), 2u);
        host.heldPuts[1](newerSaved);
        host.heldPuts[0](!newerSaved);
        EXPECT_EQ(told, std::vector<bool>{newerSaved});
    }
}

TEST(IndexedDrawingStore, WhenWrittenWaitsForEveryWriteUnderWay) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    PageStores page(host, local);
    int calls = 0;
    page.store.whenWritten([&] { ++calls; });
    EXPECT_EQ(calls, 1) << "nothing under way: at once";
    host.holdPuts = true;
    const Scene scene = sceneWithInk(1);
    page.store.write(scene, false);
    page.store.write(scene, true);
    page.store.whenWritten([&] { ++calls; });
    host.heldPuts[1](true);
    EXPECT_EQ(calls, 1) << "the older write is still under way";
    host.heldPuts[0](false);
    EXPECT_EQ(calls, 2) << "a failed write has settled too";
}

// The record of a large drawing is built a slice at a time between which the page goes on: it holds the
// drawing as it is when the last slice is done, and a newer write takes over from one being built.
void largeRecordInSlices(bool parts);

TEST(IndexedDrawingStore, ALargeDrawingsRecordIsBuiltInSlices) {
    for (bool parts : {true, false}) {
        SCOPED_TRACE(parts ? "handed to the database a part at a time" : "kept until it is whole");
        largeRecordInSlices(parts);
    }
}

void largeRecordInSlices(bool parts) {
    MemoryDatabase host;
    host.stageParts = parts;
    MemorySynchronousStore local;
    PageStores page(host, local);
    ASSERT_FALSE(page.read());
    std::vector<bool> told;
    page.store.onSaved = [&](bool saved) { told.push_back(saved); };
    Scene scene = makeScene(100, 50);
    Shape s;
    s.path.segments.push_back(PathSegment::M({1, 1}));
    for (int i = 0; i < 49; ++i) s.path.segments.push_back(PathSegment::L({i + 0.5, 2}));
    const size_t shapes = SAVE_SLICE_NUMBERS / 100 * 5 / 2;  // two and a half slices
    for (size_t i = 0; i < shapes; ++i) {
        s.id = "s" + std::to_string(i);
        scene.shapes.push_back(s);
    }

    page.store.write(scene, false);
    EXPECT_EQ(host.puts, 0);
    EXPECT_EQ(host.parts.empty(), !parts);
    scene.shapes.pop_back();  // changes between slices are taken in
    page.clock.runDueTimers();
    EXPECT_EQ(host.puts, 0);
    s.id = "late";
    scene.shapes.push_back(s);
    page.clock.runDueTimers();
    EXPECT_EQ(host.puts, 1);
    std::optional<DrawingRecord> got = page.read();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->shapes.size(), shapes);
    EXPECT_EQ(got->shapes.back().id, "late");
    EXPECT_EQ(got->shapes[shapes - 2].id, "s" + std::to_string(shapes - 2));

    page.store.write(scene, false);
    page.clock.runDueTimers();
    scene.shapes.resize(10);  // an undo of a clear, say
    page.store.write(scene, false);
    bool settled = false;
    page.store.whenWritten([&] { settled = true; });
    EXPECT_TRUE(settled) << "the small drawing is built at once; the older write is not made";
    EXPECT_EQ(host.puts, 2);
    EXPECT_EQ(page.read()->shapes.size(), 10u);
    EXPECT_EQ(told, (std::vector<bool>{true, true}));
    EXPECT_EQ(page.clock.pendingTimers(), 0u);
    EXPECT_TRUE(host.parts.empty()) << "every part handed over is let go";
}

// Opening a large drawing does not hold the page still: the record is read in tasks of its own, and what
// they hand on is the stored drawing.
TEST(IndexedDrawingStore, ALargeStoredDrawingIsReadASliceAtATime) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    testing::RandomScene random(11);
    Scene scene = random.scene(50);
    Shape s;
    s.path.segments.push_back(PathSegment::M({1, 1}));
    for (int i = 0; i < 499; ++i) s.path.segments.push_back(PathSegment::L({i + 0.5, 2}));
    for (size_t i = 0; i < DECODE_SLICE_BYTES / 8000 * 3; ++i) {  // at least three slices
        s.id = "s" + std::to_string(i);
        scene.shapes.push_back(s);
    }
    const std::string record = encodeDrawing(scene, "stored");
    host.stores["sessions"]["current"] = record;
    // Its numbers are taken a window at a time (the prelude, the JSON text and then the windows are read);
    // a window whose read fails makes the read start again.
    for (const int failing : {0, 4}) {
        SCOPED_TRACE(::testing::Message() << "failing read " << failing);
        host.rangeReads = 0;
        host.failingRangeRead = failing;
        PageStores page(host, local);
        std::optional<DrawingRecord> got;
        bool answered = false;
        page.store.read([&](std::optional<DrawingRecord> r) {
            got = std::move(r);
            answered = true;
        });
        EXPECT_FALSE(answered);
        int tasks = 0;
        while (!answered && page.clock.pendingTimers() > 0) {
            if (page.clock.runDueTimers() == 0)
                page.clock.advance(READ_RETRY_DELAYS_MS[0]);  // the retry's wait
            ++tasks;
        }
        if (!failing) {
            EXPECT_GE(tasks, 3);
        }
        const int windows = static_cast<int>((record.size() - 1) / READ_WINDOW_BYTES) + 1;
        EXPECT_GE(host.rangeReads, 2 + windows + (failing ? 2 : 0));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->saveId, "stored");
        EXPECT_EQ(got->shapes, scene.shapes);
        EXPECT_EQ(page.clock.pendingTimers(), 0u);
        EXPECT_EQ(host.stores["sessions"]["current"], record) << "nothing was kept aside or written";
        EXPECT_EQ(host.stores["sessions"].size(), 1u);
    }
}

// A stored drawing whose read fails (the request errs, or the browser lost the stored blob) is read again
// after a short wait; while it is unknown nothing is written over it. If it stays unreadable it is told,
// and left as it is, every save refused, until the user chooses: reading it again (which opens it once the
// fault has gone), or keeping it aside and starting over (which, when even the copy fails, leaves it
// unreadable as before).
TEST(IndexedDrawingStore, AStoredDrawingThatCannotBeReadIsNeverWrittenOver) {
    enum class Then { Nothing, ReadAgain, StartOver };
    struct Case {
        const char* name;
        int failingReads;
        Then then;
        bool copyFails;
        bool restored;    // the stored drawing comes back at last
        bool unreadable;  // told unreadable at least once
        bool keptAside;   // copied aside and told
        bool writable;    // the page's saves reach the database at last
    } cases[] = {
        {"the read fails once", 1, Then::Nothing, false, true, false, false, true},
        {"the read fails three times", 3, Then::Nothing, false, true, false, false, true},
        {"the read always fails", 100, Then::Nothing, false, false, true, false, false},
        {"it fails, and is read again once it can be", 4, Then::ReadAgain, false, true, true, false, true},
        {"it fails, and is read again while it still fails", 100, Then::ReadAgain, false, false, true, false,
         false},
        {"it fails, and the user starts over", 100, Then::StartOver, false, false, true, true, true},
        {"it fails, and starting over cannot copy it", 100, Then::StartOver, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDatabase host;
        MemorySynchronousStore local;
        const std::string original = encodeDrawing(sceneWithInk(4));
        host.stores["sessions"]["current"] = original;
        host.failingGets = c.failingReads;
        host.failCopies = c.copyFails;
        PageStores page(host, local);
        int toldAside = 0;
        int toldUnreadable = 0;
        std::string toldKey;
        std::vector<bool> saved;
        page.store.onKeptAside = [&](const DrawingStore::KeptAside& kept) {
            ++toldAside;
            toldKey = kept.copyKey;
            EXPECT_FALSE(kept.opened);
        };
        page.store.onUnreadable = [&] { ++toldUnreadable; };
        page.store.onSaved = [&](bool ok) { saved.push_back(ok); };
        int answers = 0;
        std::optional<DrawingRecord> got;
        auto read = [&] {
            const int before = answers;
            page.store.read([&](std::optional<DrawingRecord> r) {
                ++answers;
                got = std::move(r);
            });
            for (int i = 0; i < 10 && answers == before; ++i) {
                EXPECT_EQ(host.stores["sessions"]["current"], original)
                    << "nothing written over it while unknown";
                page.clock.advance(500);
            }
            ASSERT_EQ(answers, before + 1);
        };
        read();
        const Scene drawn = sceneWithInk(1);  // a stroke drawn while the read is out
        page.store.write(drawn, false);
        if (c.then != Then::Nothing) {
            EXPECT_FALSE(got);
            if (c.then == Then::StartOver) page.store.setAsideUnreadable();
            read();
        }
        EXPECT_EQ(got.has_value(), c.restored || (c.then == Then::StartOver && !c.copyFails));
        if (got && c.restored) {
            EXPECT_EQ(got->activeInk, 4);
        } else if (got) {
            EXPECT_TRUE(got->shapes.empty()) << "an empty drawing in its place";
            EXPECT_TRUE(got->unsaved);
        }
        EXPECT_EQ(toldUnreadable > 0, c.unreadable);
        EXPECT_EQ(toldAside, c.keptAside ? 1 : 0);
        size_t asideCopies = 0;
        for (const auto& [key, value] : host.stores["sessions"]) {
            if (key.starts_with("current-unreadable-")) {
                ++asideCopies;
                EXPECT_EQ(value, original);
                EXPECT_EQ(key, toldKey) << "the notice offers the copy that was made";
            }
        }
        EXPECT_EQ(asideCopies, c.keptAside ? 1u : 0u);
        // The stroke drawn meanwhile is saved once the drawing is known, and refused while it is not.
        page.store.write(drawn, false);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved.back(), c.writable);
        if (!c.writable) {
            EXPECT_EQ(host.stores["sessions"]["current"], original);
        }
    }
}

// What is drawn while the stored drawing cannot be read is journaled as it is drawn, with the journal an
// earlier page left, so that a page that goes away then (however it goes) leaves both to join the stored
// drawing at the next start that can read it.
TEST(IndexedDrawingStore, WhatIsDrawnWhileTheDrawingIsUnreadableJoinsItAtTheNextStart) {
    MemoryDatabase host;
    MemorySynchronousStore local;
    const Scene stored = sceneWithShapes({"a", "b"});
    host.stores["sessions"]["current"] = encodeDrawing(stored, "s1");
    // An earlier page drew "c" over it and went before its save.
    {
        PageStores earlier(host, local);
        ASSERT_TRUE(earlier.read());
        Scene more = stored;
        more.shapes.push_back(sceneWithShapes({"c"}).shapes.front());
        earlier.store.changed(more,
                              {DrawingChange::Type::Commit, std::span<const Shape>(more.shapes).last(1)});
        ASSERT_TRUE(earlier.store.leave(more));
    }
    const std::string record = host.stores["sessions"]["current"];
    {
        host.failingGets = 100;
        PageStores page(host, local);
        bool unreadable = false;
        page.store.onUnreadable = [&] { unreadable = true; };
        page.store.read([](std::optional<DrawingRecord> r) { EXPECT_FALSE(r); });
        page.clock.advance(5000);
        ASSERT_TRUE(unreadable);
        const Scene drawn = sceneWithShapes({"d"});
        page.store.changed(drawn, {DrawingChange::Type::Commit, std::span<const Shape>(drawn.shapes)});
        page.store.write(drawn, false);  // refused
        // The page is killed here: no leave.
    }
    EXPECT_EQ(host.stores["sessions"]["current"], record);
    host.failingGets = 0;
    PageStores next(host, local);
    const std::optional<DrawingRecord> got = next.read();
    ASSERT_TRUE(got);
    std::vector<std::string> ids;
    for (const Shape& s : got->shapes) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(got->unsaved);
}

}  // namespace
}  // namespace korvel
