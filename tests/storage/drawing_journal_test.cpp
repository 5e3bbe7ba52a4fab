#include "storage/drawing_journal.h"

#include <gtest/gtest.h>

#include "storage/drawing_record.h"
#include "storage/indexed_drawing_store.h"
#include "support/fakes.h"
#include "support/page_stores.h"
#include "support/random_scene.h"

namespace korvel {
namespace {

using Kind = JournalEntry::Kind;
using testing::MemoryDatabase;
using testing::MemorySynchronousStore;

using Page = testing::PageStores;

Shape shapeWithId(const std::string& id) {
    Shape s;
    s.id = id;
    s.path.segments = {PathSegment::M({1, 2}), PathSegment::L({3, 4})};
    return s;
}

JournalEntry saved(std::string id) {
    return {Kind::Saved, std::move(id), {}, {}};
}
JournalEntry joins() {
    return {Kind::Joins, {}, {}, {}};
}
JournalEntry add(std::string id) {
    return {Kind::Add, {}, {shapeWithId(id)}, {}};
}

std::vector<std::string> idsOf(const std::vector<Shape>& shapes) {
    std::vector<std::string> ids;
    for (const Shape& s : shapes) ids.push_back(s.id);
    return ids;
}

// ---- where a journal picks up ----

TEST(DrawingJournal, ResumesAfterTheMarkOfTheStoredRecord) {
    const std::vector<JournalEntry> entries = {saved("a"), add("1"), saved("b"), add("2"), joins(), add("3")};
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        size_t from;
    } cases[] = {
        {"the record it started from", "a", 1},
        {"a later save that completed", "b", 3},
        {"a record it does not know: only what joins any record", "zzz", 5},
        {"no record could be read: everything it adds", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(journalResumesAt(entries, c.stored), c.from);
    }
    const std::vector<JournalEntry> stale = {saved("a"), add("1")};
    EXPECT_EQ(journalResumesAt(stale, std::string("b")), stale.size()) << "a journal of a replaced drawing";
    const std::vector<JournalEntry> fromNone = {saved(""), add("1")};
    EXPECT_EQ(journalResumesAt(fromNone, std::nullopt), 1u);
    EXPECT_EQ(journalResumesAt(fromNone, std::string("")), 1u) << "a record written without a save id";
}

TEST(DrawingJournal, AnUndoRightAfterItsChangeLeavesNothingToKeep) {
    DrawingJournal j;
    const std::vector<Shape> shapes = {shapeWithId("1"), shapeWithId("2")};
    j.committed(shapes);
    j.cleared();
    EXPECT_TRUE(j.pending());
    j.undidClear(shapes);
    const std::vector<std::string> ids = idsOf(shapes);
    j.undidCommit(ids);
    EXPECT_FALSE(j.pending());
    EXPECT_EQ(j.entries().size(), 1u);

    // Once a write has started with the change in it, the undo is a change of its own.
    j.committed(shapes);
    j.writing("w1");
    j.undidCommit(ids);
    ASSERT_EQ(j.entries().size(), 4u);
    EXPECT_EQ(j.entries().back().kind, Kind::Remove);
    j.written("w1", true);
    EXPECT_EQ(j.entries().front().token, "w1");
    EXPECT_TRUE(j.pending());
}

TEST(DrawingJournal, PlayingKeepsAShapeThatIsAlreadyThere) {
    std::vector<Shape> shapes = {shapeWithId("1")};
    const std::vector<JournalEntry> entries = {add("1"), add("2"), {Kind::Remove, {}, {}, {"1"}}, add("3")};
    playJournal(shapes, entries);
    EXPECT_EQ(idsOf(shapes), (std::vector<std::string>{"2", "3"}));
}

// ---- the stored form ----

TEST(DrawingJournal, ReadsBackWhatItWrote) {
    testing::RandomScene random(7);
    Scene scene = random.scene(3);
    std::vector<JournalEntry> entries = {saved("base \"quoted\"\n"), joins()};
    JournalEntry a{Kind::Add, {}, {random.shape(), random.shape()}, {}};
    JournalEntry r{Kind::Restore, {}, {random.shape()}, {}};
    entries.push_back(a);
    entries.push_back({Kind::Remove, {}, {}, {std::string("id\0with nul", 11), "x"}});
    entries.push_back({Kind::Clear, {}, {}, {}});
    entries.push_back(r);
    entries.push_back({Kind::Style, {}, {}, {}});
    entries.push_back({Kind::Replace, {}, {random.shape(), random.shape()}, {"x", "y"}, 17});
    entries.push_back({Kind::Replace, {}, {}, {"z"}, 0});
    entries.push_back(saved("w"));

    std::optional<StoredJournal> back = decodeJournal(encodeJournal(entries, scene));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back->entries[i].kind, entries[i].kind);
        EXPECT_EQ(back->entries[i].token, entries[i].token);
        EXPECT_EQ(back->entries[i].ids, entries[i].ids);
        EXPECT_EQ(back->entries[i].shapes, entries[i].shapes);
        EXPECT_EQ(back->entries[i].at, entries[i].at);
    }
    EXPECT_EQ(back->palette, scene.palette);
    EXPECT_EQ(back->activeInk, scene.activeInk);
    EXPECT_EQ(back->background, scene.background);

    // The live journal encodes itself to the same bytes, and has every shape back afterwards.
    DrawingJournal live;
    live.startFrom("base");
    live.committed(a.shapes);
    live.cleared();
    live.styled();
    live.undidClear(r.shapes);
    live.replaced(std::vector<std::string>{"x"}, entries[7].shapes, 3);
    const std::vector<JournalEntry> before = live.entries();
    EXPECT_EQ(live.encode(scene, 9), encodeJournal(before, scene, 9));
    ASSERT_EQ(live.entries().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(live.entries()[i].shapes, before[i].shapes);

    // A journal an earlier version left, before shapes could be put in place of others, reads as it did.
    Scene one = makeScene(10, 10);
    one.shapes = {shapeWithId("1")};
    std::optional<StoredJournal> older = decodeJournal(
        "{\"journal\":1,\"entries\":[[\"saved\",\"a\"],[\"add\",\"1\"],[\"remove\",[\"x\"]],[\"style\"]]}\n" +
        encodeDrawing(one));
    ASSERT_TRUE(older);
    ASSERT_EQ(older->entries.size(), 4u);
    EXPECT_EQ(older->entries[1].shapes, one.shapes);
    EXPECT_EQ(older->entries[2].ids, std::vector<std::string>{"x"});
}

// Shapes put in place of a run of others go where the run was; put in place of none (or past the end of a
// list that is shorter than the journal's), at the given place or the end.
TEST(DrawingJournal, PlayingAReplacePutsTheNewShapesWhereTheOldOnesWere) {
    const auto list = [](std::initializer_list<const char*> ids) {
        std::vector<Shape> out;
        for (const char* id : ids) out.push_back(shapeWithId(id));
        return out;
    };
    const auto replace = [&](std::vector<std::string> ids, std::initializer_list<const char*> put,
                             size_t at) {
        return JournalEntry{Kind::Replace, {}, list(put), std::move(ids), at};
    };
    const struct {
        const char* name;
        JournalEntry entry;
        std::vector<std::string> expected;
    } cases[] = {
        {"a run in the middle", replace({"b", "c"}, {"x"}, 1), {"a", "x", "d"}},
        {"the last shapes", replace({"d"}, {"x", "y"}, 3), {"a", "b", "c", "x", "y"}},
        {"taken away only", replace({"a", "b"}, {}, 0), {"c", "d"}},
        {"put back where they were", replace({}, {"x"}, 2), {"a", "b", "x", "c", "d"}},
        {"past the end", replace({}, {"x"}, 9), {"a", "b", "c", "d", "x"}},
        {"a shape already there is kept", replace({"d"}, {"a", "x"}, 3), {"a", "b", "c", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shape> shapes = list({"a", "b", "c", "d"});
        playJournal(shapes, std::span(&c.entry, 1));
        EXPECT_EQ(idsOf(shapes), c.expected);
    }
}

// When a journal was written is kept to the millisecond (beyond 32 bits), left out when not told (as an
// earlier build wrote it), and read by builds that do not know it (an unknown member passes).
TEST(DrawingJournal, SaysWhenItWasWritten) {
    const Scene scene = makeScene(10, 10);
    const std::vector<JournalEntry> entries = {saved("r")};
    const std::uint64_t when = 1'767'225'600'123;
    std::optional<StoredJournal> back = decodeJournal(encodeJournal(entries, scene, when));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->written, when);
    const std::string untold = encodeJournal(entries, scene);
    EXPECT_EQ(untold.find("written"), std::string::npos);
    ASSERT_TRUE(decodeJournal(untold));
    EXPECT_EQ(decodeJournal(untold)->written, 0u);
    for (const char* bad : {"\"x\"", "-1", "1.5", "99999999999999999999999"}) {
        std::string bytes = untold;
        bytes.insert(bytes.find("\"entries\""), std::string("\"written\":") + bad + ",");
        EXPECT_FALSE(decodeJournal(bytes)) << bad;
    }
}

// A journal is replayed whole or not at all: any damage makes it unreadable, and no damage reads outside
// the bytes (the sanitizers watch).
TEST(DrawingJournal, DamagedBytesAreRefusedWhole) {
    testing::RandomScene random(11);
    Scene scene = random.scene(0);
    const std::vector<JournalEntry> entries = {saved("a"),
                                               {Kind::Add, {}, {random.shape(), random.shape()}, {}},
                                               {Kind::Remove, {}, {}, {"x"}},
                                               {Kind::Style, {}, {}, {}}};
    const std::string bytes = encodeJournal(entries, scene);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(decodeJournal(std::string_view(bytes).substr(0, cut))) << "cut at " << cut;
    }
    std::mt19937_64 gen(3);
    for (int i = 0; i < 400; ++i) {
        std::string damaged = bytes;
        damaged[gen() % damaged.size()] ^= static_cast<char>(1 + gen() % 255);
        (void)decodeJournal(damaged);  // may still read (a flipped coordinate), must not misbehave
    }
    EXPECT_FALSE(decodeJournal("{\"journal\":1,\"entries\":[[\"add\",\"5\"]]}\n" + encodeDrawing(scene)))
        << "an entry asking for more shapes than there are";
    EXPECT_FALSE(decodeJournal("{\"journal\":1,\"entries\":[[\"add\",\"99999999999999999999\"]]}\n" +
                               encodeDrawing(scene)));
    EXPECT_FALSE(decodeJournal("{\"journal\":2,\"entries\":[]}\n" + encodeDrawing(scene)))
        << "a later format";
    EXPECT_FALSE(
        decodeJournal("{\"journal\":1,\"entries\":[[\"replace\",[\"x\"],\"0\"]]}\n" + encodeDrawing(scene)))
        << "a replace without its place";
    EXPECT_FALSE(decodeJournal("{\"journal\":1,\"entries\":[[\"replace\",[\"x\"],\"0\",\"-1\"]]}\n" +
                               encodeDrawing(scene)));
}

// ---- through the store: pages that go away at any moment ----

// Seeded random sessions of commits, undos, clears and colour changes, with saves that start, complete,
// fail or are still under way when the page goes away at a random moment, told or not; the database then
// completes some of the writes under way and drops the rest. Each next page must show the drawing exactly as
// the page before it last showed it.
TEST(DrawingJournal, EveryPageGoingAwayKeepsWhatItShowed) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        testing::RandomScene random(seed);
        MemoryDatabase host;
        host.holdPuts = true;
        MemorySynchronousStore local;
        Scene shown = makeScene(800, 600);  // what the user last saw
        int nextId = 0;
        for (int pageNo = 0; pageNo < 5; ++pageNo) {
            SCOPED_TRACE(::testing::Message() << "page " << pageNo);
            Page page(host, local);
            std::optional<DrawingRecord> got = page.read();
            Scene scene = makeScene(800, 600);
            if (got) {
                scene.shapes = got->shapes;
                if (got->palette && !got->palette->empty()) scene.palette = *got->palette;
            }
            ASSERT_EQ(idsOf(scene.shapes), idsOf(shown.shapes));
            ASSERT_EQ(scene.shapes, shown.shapes);
            ASSERT_EQ(scene.palette, shown.palette);

            bool savePending = got && got->unsaved;
            std::vector<UndoOp> history;
            const size_t steps = random.below(30);
            for (size_t step = 0; step < steps; ++step) {
                switch (random.below(12)) {
                    case 0:
                    case 1:
                    case 2:
                    case 3: {
                        const size_t n = 1 + random.below(3);
                        std::vector<std::string> ids;
                        for (size_t i = 0; i < n; ++i) {
                            Shape s = random.shape();
                            s.id += "#" + std::to_string(nextId++);
                            ids.push_back(s.id);
                            scene.shapes.push_back(std::move(s));
                        }
                        history.push_back({UndoOp::Type::Commit, ids, {}});
                        page.store.changed(scene, {DrawingChange::Type::Commit,
                                                   std::span<const Shape>(scene.shapes).last(n)});
                        savePending = true;
                        break;
                    }
                    case 4:
                    case 5: {
                        if (history.empty()) break;
                        UndoOp op = std::move(history.back());
                        history.pop_back();
                        if (op.type == UndoOp::Type::Commit) {
                            std::erase_if(scene.shapes, [&](const Shape& s) {
                                return std::find(op.ids.begin(), op.ids.end(), s.id) != op.ids.end();
                            });
                            page.store.changed(scene, {DrawingChange::Type::UndoCommit, {}, op.ids});
                        } else {
                            scene.shapes = op.shapes;
                            page.store.changed(scene, {DrawingChange::Type::UndoClear, scene.shapes});
                        }
                        savePending = true;
                        break;
                    }
                    case 6:
                        if (scene.shapes.empty()) break;
                        history.push_back({UndoOp::Type::Clear, {}, scene.shapes});
                        scene.shapes.clear();
                        page.store.changed(scene, {DrawingChange::Type::Clear});
                        savePending = true;
                        break;
                    case 7:
                        scene.palette = {RGBA{static_cast<double>(random.below(256)), 1, 2, 1}};
                        page.store.changed(scene, {DrawingChange::Type::Style});
                        savePending = true;
                        break;
                    case 8:
                    case 9:
                    case 10: {  // the autosave's timer fires
                        if (!savePending) break;
                        const size_t before = host.heldPuts.size();
                        page.store.write(scene, false);
                        ASSERT_EQ(host.heldPuts.size(), before + 1);
                        savePending = false;
                        break;
                    }
                    default:  // the oldest write under way completes or fails
                        if (host.heldPuts.empty()) break;
                        auto complete = std::move(host.heldPuts.front());
                        host.heldPuts.erase(host.heldPuts.begin());
                        host.heldValues.erase(host.heldValues.begin());
                        complete(random.below(4) != 0);
                        break;
                }
            }
            // The page goes away, as the session tells the store: the journal it keeps already, or else a
            // pending save written at once. Or the browser quits without telling the page at all.
            const bool told = random.below(3) != 0;
            if (told && !page.store.leave(scene) && savePending) page.store.write(scene, true);
            shown = scene;
            host.pageGone(random.below(host.heldValues.size() + 1));
        }
    }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// At the size of real use: a stored drawing of thousands of shapes with every field filled and a session's
// changes over it, none of its saves completed. The next page shows exactly what this one showed, and the
// journal holds the changes, not the drawing.
TEST(DrawingJournal, ASessionOverALargeDrawingIsReplayedExactly) {
    testing::RandomScene random(7);
    MemoryDatabase host;
    MemorySynchronousStore local;
    local.capacity = 5 << 20;
    Scene scene = random.scene(3000);
    host.stores["sessions"]["current"] = encodeDrawing(scene, "stored-1");
    {
        Page page(host, local);
        std::optional<DrawingRecord> got = page.read();
        ASSERT_TRUE(got);
        ASSERT_EQ(got->shapes, scene.shapes);
        host.holdPuts = true;
        std::vector<std::string> added;
        for (int i = 0; i < 100; ++i) {
            Shape s = random.shape();
            s.id += "#" + std::to_string(i);
            added.push_back(s.id);
            scene.shapes.push_back(std::move(s));
            page.store.changed(scene,
                               {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(1)});
            if (i % 10 == 9) page.store.write(scene, false);  // the autosave starts; none completes
        }
        for (int i = 0; i < 30; ++i) {
            const std::vector<std::string> ids{added.back()};
            added.pop_back();
            std::erase_if(scene.shapes, [&](const Shape& s) { return s.id == ids.front(); });
            page.store.changed(scene, {DrawingChange::Type::UndoCommit, {}, ids});
        }
        const std::vector<Shape> cleared = scene.shapes;
        scene.shapes.clear();
        page.store.changed(scene, {DrawingChange::Type::Clear});
        scene.shapes = cleared;
        page.store.changed(scene, {DrawingChange::Type::UndoClear, scene.shapes});
        scene.palette = {RGBA{9, 8, 7, 1}, RGBA{1, 2, 3, 0.5}};
        page.store.changed(scene, {DrawingChange::Type::Style});
        EXPECT_TRUE(page.store.leave(scene));
        EXPECT_LT(local.values[JOURNAL_KEY].size(), host.stores["sessions"]["current"].size() / 4);
        host.pageGone(0);
    }
    Page next(host, local);
    std::optional<DrawingRecord> got = next.read();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->unsaved);
    EXPECT_EQ(idsOf(got->shapes), idsOf(scene.shapes));
    EXPECT_EQ(got->shapes, scene.shapes);
    EXPECT_EQ(got->palette, scene.palette);
}

// A page that goes away before it knows the stored drawing leaves what it drew to join that drawing; the
// journal an earlier page left stays in force under it.
TEST(DrawingJournal, WhatIsDrawnBeforeTheStoredDrawingIsKnownJoinsIt) {
    for (bool earlierJournal : {false, true}) {
        SCOPED_TRACE(earlierJournal ? "with an earlier page's journal" : "alone");
        MemoryDatabase host;
        MemorySynchronousStore local;
        Scene stored = makeScene(800, 600);
        stored.shapes = {shapeWithId("a")};
        host.stores["sessions"]["current"] = encodeDrawing(stored, "s1");
        if (earlierJournal) {
            const std::vector<JournalEntry> left = {saved("s1"), add("c")};
            local.values[JOURNAL_KEY] = encodeJournal(left, stored);
        }
        {
            host.deferOpen = true;
            Page page(host, local);
            bool answered = false;
            page.store.read([&](std::optional<DrawingRecord>) { answered = true; });
            Scene scene = makeScene(800, 600);
            scene.shapes = {shapeWithId("d")};
            page.store.changed(scene, {DrawingChange::Type::Commit, scene.shapes});
            page.store.write(scene, true);
            page.store.leave(scene);
            EXPECT_FALSE(answered);
            EXPECT_EQ(host.puts, 0) << "nothing written over a drawing not yet known";
        }
        host.deferOpen = false;
        host.last = {};
        Page next(host, local);
        std::optional<DrawingRecord> got = next.read();
        ASSERT_TRUE(got);
        EXPECT_EQ(idsOf(got->shapes), earlierJournal ? (std::vector<std::string>{"a", "c", "d"})
                                                     : (std::vector<std::string>{"a", "d"}));
    }
}

}  // namespace
}  // namespace korvel
