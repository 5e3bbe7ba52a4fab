// The journal kept twice: in the synchronous store (local storage) and in the journal database, whose
// writes are on disk when they complete. A kill may take the last writes of either; a start takes the later.
#include "storage/journal_database.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "storage/indexed_drawing_store.h"
#include "storage/korvel_db.h"
#include "support/fakes.h"
#include "support/page_stores.h"
#include "support/random_scene.h"

namespace korvel {
namespace {

using testing::ManualScheduler;
using testing::MemoryDatabase;
using testing::MemorySynchronousStore;
using testing::UniqueRandomness;

// One page over a database, a local storage and a journal database that outlive it.
struct Page {
    KorvelDb db;
    ManualScheduler clock;
    UniqueRandomness ids;
    JournalDatabase journals;
    IndexedDrawingStore store;
    Page(MemoryDatabase& host, MemorySynchronousStore& local, MemoryDatabase& journalHost)
        : db(host), journals(journalHost), store(db, clock, ids, &local, DrawingKeys{}, &journals) {}

    // The stored drawing once the read answers, running the page's timers as they come due.
    std::optional<DrawingRecord> read(bool* answeredAtOnce = nullptr) {
        std::optional<DrawingRecord> got;
        bool answered = false;
        store.read([&](std::optional<DrawingRecord> r) {
            got = std::move(r);
            answered = true;
        });
        if (answeredAtOnce) *answeredAtOnce = answered;
        for (int i = 0; !answered && i < 100; ++i) {
            clock.advance(100);
        }
        EXPECT_TRUE(answered);
        return got;
    }
};

std::vector<std::string> idsOf(const std::optional<DrawingRecord>& r) {
    std::vector<std::string> out;
    if (r) {
        for (const Shape& s : r->shapes) out.push_back(s.id);
    }
    return out;
}

void commitLast(IndexedDrawingStore& store, const Scene& scene) {
    store.changed(scene, {DrawingChange::Type::Commit, std::span<const Shape>(scene.shapes).last(1)});
}

std::map<std::string, std::string>& kept(MemoryDatabase& journalHost) {
    return journalHost.stores[JOURNAL_STORE];
}

TEST(JournalDatabase, EachChangeKeepsTheJournalInBothPlacesAndACompletedSaveRemovesItFromBoth) {
    MemoryDatabase host, journalHost;
    MemorySynchronousStore local;
    Page page(host, local, journalHost);
    page.read();
    EXPECT_EQ(journalHost.created, std::vector<std::string>{JOURNAL_STORE}) << "a database of its own";
    EXPECT_TRUE(host.stores[SESSION_STORE].empty());

    Scene scene = testing::sceneWithShapes({"a"});
    commitLast(page.store, scene);
    EXPECT_TRUE(kept(journalHost).contains(JOURNAL_KEY)) << "asked for in the change's task";
    EXPECT_FALSE(local.values.contains(JOURNAL_KEY)) << "local storage's copy follows in a task of its own";
    page.clock.runDueTimers();
    ASSERT_TRUE(local.values.contains(JOURNAL_KEY));
    EXPECT_EQ(kept(journalHost)[JOURNAL_KEY], local.values[JOURNAL_KEY]);
    scene = testing::sceneWithShapes({"a", "b"});
    commitLast(page.store, scene);
    page.clock.runDueTimers();
    EXPECT_EQ(kept(journalHost)[JOURNAL_KEY], local.values[JOURNAL_KEY]) << "rewritten with each change";

    page.store.write(scene, false);
    EXPECT_FALSE(local.values.contains(JOURNAL_KEY));
    EXPECT_FALSE(kept(journalHost).contains(JOURNAL_KEY));
}

// A page draws a, then b, and is killed before any save; the kill takes the last writes of one copy.
TEST(JournalDatabase, AStartTakesTheLaterOfTheTwoCopies) {
    enum class Lost { Nothing, LocalsLastWrite, AllOfLocal, DurablesLastWrite, AllOfDurable, DurableDamaged };
    struct Case {
        Lost lost;
        bool durableAnswers;
    };
    const Case cases[] = {
        {Lost::Nothing, true},           {Lost::LocalsLastWrite, true},    {Lost::AllOfLocal, true},
        {Lost::DurablesLastWrite, true}, {Lost::AllOfDurable, true},       {Lost::DurableDamaged, true},
        {Lost::Nothing, false},          {Lost::DurablesLastWrite, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.lost) << " answers " << c.durableAnswers);
        MemoryDatabase host, journalHost;
        MemorySynchronousStore local;
        std::string afterA;
        {
            Page page(host, local, journalHost);
            page.read();
            commitLast(page.store, testing::sceneWithShapes({"a"}));
            page.clock.runDueTimers();
            afterA = local.values[JOURNAL_KEY];
            page.clock.advance(1);
            commitLast(page.store, testing::sceneWithShapes({"a", "b"}));
            page.clock.runDueTimers();
        }
        switch (c.lost) {
            case Lost::Nothing:
                break;
            case Lost::LocalsLastWrite:
                local.values[JOURNAL_KEY] = afterA;
                break;
            case Lost::AllOfLocal:
                local.values.erase(JOURNAL_KEY);
                break;
            case Lost::DurablesLastWrite:
                kept(journalHost)[JOURNAL_KEY] = afterA;
                break;
            case Lost::AllOfDurable:
                kept(journalHost).erase(JOURNAL_KEY);
                break;
            case Lost::DurableDamaged:
                kept(journalHost)[JOURNAL_KEY] = "{\"journal\":1,\"entr";
                break;
        }
        journalHost.deferOpen = !c.durableAnswers;  // an opening that hangs
        Page next(host, local, journalHost);
        bool atOnce = false;
        const std::optional<DrawingRecord> got = next.read(&atOnce);
        EXPECT_EQ(idsOf(got), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(atOnce, c.durableAnswers) << "a database that does not answer is waited for a while only";
        if (c.lost == Lost::DurableDamaged) {
            EXPECT_FALSE(kept(journalHost).contains(JOURNAL_KEY));
        }
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->unsaved);
    }
}

// The record is read while the journal database is asked: whichever answers last, the journal is replayed
// over the record, and what the page draws next is journaled as later than both copies.
TEST(JournalDatabase, TheRecordWaitsForTheJournalDatabasesAnswer) {
    MemoryDatabase host, journalHost;
    MemorySynchronousStore local;
    {
        Page page(host, local, journalHost);
        page.read();
        Scene scene = testing::sceneWithShapes({"a"});
        commitLast(page.store, scene);
        page.store.write(scene, false);  // a is stored
        scene = testing::sceneWithShapes({"a", "b"});
        commitLast(page.store, scene);
    }
    local.values.erase(JOURNAL_KEY);  // the kill took local storage's copy
    const std::uint64_t before = decodeJournal(kept(journalHost)[JOURNAL_KEY])->written;
    journalHost.holdGets = true;
    Page next(host, local, journalHost);
    bool answered = false;
    std::optional<DrawingRecord> got;
    next.store.read([&](std::optional<DrawingRecord> r) {
        got = std::move(r);
        answered = true;
    });
    EXPECT_FALSE(answered);
    journalHost.finishGets();
    ASSERT_TRUE(answered);
    EXPECT_EQ(idsOf(got), (std::vector<std::string>{"a", "b"}));

    next.clock.clock -= 60'000;  // the clock is set back: what follows is later all the same
    const Scene scene = testing::sceneWithShapes({"a", "b", "c"});
    commitLast(next.store, scene);
    next.clock.runDueTimers();
    EXPECT_EQ(kept(journalHost)[JOURNAL_KEY], local.values[JOURNAL_KEY]);
    const std::optional<StoredJournal> now = decodeJournal(local.values[JOURNAL_KEY]);
    ASSERT_TRUE(now);
    EXPECT_GT(now->written, before);
}

// Local storage's copy waits for a task of its own; whatever comes before that task, neither copy is ever
// older than the drawing the page showed: a page going away puts it at once, a save that holds everything
// takes it back with the database's, and a kill leaves the database's copy to bring the change back.
TEST(JournalDatabase, LocalStoragesCopyFollowsAndNothingOvertakesIt) {
    enum class Then { Leaves, Saves, IsKilled, ChangesAgain, NoRoom };
    for (Then then : {Then::Leaves, Then::Saves, Then::IsKilled, Then::ChangesAgain, Then::NoRoom}) {
        SCOPED_TRACE(static_cast<int>(then));
        MemoryDatabase host, journalHost;
        MemorySynchronousStore local;
        std::vector<std::string> shown{"a"};
        {
            Page page(host, local, journalHost);
            page.read();
            Scene scene = testing::sceneWithShapes({"a"});
            commitLast(page.store, scene);
            ASSERT_FALSE(local.values.contains(JOURNAL_KEY));
            switch (then) {
                case Then::Leaves:
                    EXPECT_TRUE(page.store.leave(scene));
                    EXPECT_EQ(local.values[JOURNAL_KEY], kept(journalHost)[JOURNAL_KEY]);
                    break;
                case Then::Saves:
                    page.store.write(scene, false);
                    EXPECT_FALSE(local.values.contains(JOURNAL_KEY));
                    EXPECT_FALSE(kept(journalHost).contains(JOURNAL_KEY));
                    break;
                case Then::IsKilled:
                    break;
                case Then::ChangesAgain:
                    scene = testing::sceneWithShapes({"a", "b"});
                    commitLast(page.store, scene);
                    shown = {"a", "b"};
                    EXPECT_EQ(page.clock.runDueTimers(), 1u) << "one put, of the newest form";
                    EXPECT_EQ(local.values[JOURNAL_KEY], kept(journalHost)[JOURNAL_KEY]);
                    break;
                case Then::NoRoom:
                    local.capacity = 8;
                    EXPECT_FALSE(page.store.leave(scene)) << "a journal local storage could not take is told";
                    break;
            }
            page.clock.runDueTimers();
            if (then == Then::Saves) {
                EXPECT_FALSE(local.values.contains(JOURNAL_KEY)) << "no older copy put after the save";
            }
        }
        local.capacity = 1 << 20;
        Page next(host, local, journalHost);
        EXPECT_EQ(idsOf(next.read()), shown);
    }
}

// A journal over LOCAL_JOURNAL_MOST_BYTES stays in the journal database alone while the page lives (no older
// copy is left in local storage to be taken for the drawing) and goes to local storage when the page leaves.
TEST(JournalDatabase, ALargeJournalIsPutInLocalStorageOnlyWhenThePageLeaves) {
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves);
        MemoryDatabase host, journalHost;
        MemorySynchronousStore local;
        local.capacity = 8 * LOCAL_JOURNAL_MOST_BYTES;
        {
            Page page(host, local, journalHost);
            page.read();
            Scene scene = testing::sceneWithShapes({"a"});
            commitLast(page.store, scene);
            page.clock.runDueTimers();
            ASSERT_TRUE(local.values.contains(JOURNAL_KEY));
            scene = testing::sceneWithShapes({"a", "b"});
            for (std::size_t i = 0; i < LOCAL_JOURNAL_MOST_BYTES / 16 + 1; ++i) {
                scene.shapes.back().path.segments.push_back(PathSegment::L({0.5 + i, 0.25 + i}));
            }
            commitLast(page.store, scene);
            page.clock.runDueTimers();
            EXPECT_FALSE(local.values.contains(JOURNAL_KEY)) << "the copy with a alone is gone";
            EXPECT_GT(kept(journalHost)[JOURNAL_KEY].size(), LOCAL_JOURNAL_MOST_BYTES);
            if (leaves) {
                EXPECT_TRUE(page.store.leave(scene));
                EXPECT_EQ(local.values[JOURNAL_KEY], kept(journalHost)[JOURNAL_KEY]);
            }
        }
        if (!leaves) kept(journalHost).erase(JOURNAL_KEY);  // and the kill took the database's last write
        Page next(host, local, journalHost);
        const std::optional<DrawingRecord> got = next.read();
        EXPECT_EQ(idsOf(got), leaves ? (std::vector<std::string>{"a", "b"}) : std::vector<std::string>{})
            << "the drawing as it was, or nothing: never a drawing it never was";
    }
}

// A burst of changes: one write at a time, the newest last; a page going away starts the one waiting.
TEST(JournalDatabase, WritesOneAtATimeTheNewestLast) {
    MemoryDatabase journalHost;
    JournalDatabase journals(journalHost);
    journalHost.holdPuts = true;
    journals.keep("k", "1");
    journals.keep("k", "2");
    journals.keep("k", "3");
    journals.keep("other", "x");
    EXPECT_EQ(journalHost.heldValues, (std::vector<std::string>{"1", "x"}));
    journalHost.heldPuts[0](true);
    EXPECT_EQ(kept(journalHost)["k"], "1");
    EXPECT_EQ(journalHost.heldValues.back(), "3") << "the newest, in place of those before it";
    journalHost.finishPuts(false);  // a failed write lets the next one start all the same
    journals.keep("k", "4");
    journals.keep("k", "5");
    journals.leaving();
    EXPECT_EQ(journalHost.heldValues, (std::vector<std::string>{"4", "5"}));
    journalHost.finishPuts(true);
    EXPECT_EQ(kept(journalHost)["k"], "5");
    journalHost.holdPuts = false;
    journals.keep("k", std::nullopt);
    EXPECT_FALSE(kept(journalHost).contains("k"));

    std::optional<std::string> found = "unset";
    journals.find("other", [&](std::optional<std::string> v) { found = std::move(v); });
    EXPECT_EQ(found, std::nullopt) << "its write failed";
    journalHost.mode = MemoryDatabase::Mode::Fail;
    JournalDatabase unavailable(journalHost);
    found = "unset";
    unavailable.find("k", [&](std::optional<std::string> v) { found = std::move(v); });
    EXPECT_EQ(found, std::nullopt);
}

}  // namespace
}  // namespace korvel
