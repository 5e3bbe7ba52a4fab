/*
 * Builds a whole page from in-memory fakes and checks what its notices tell the user when a save
 * fails, another window is editing, or a stored drawing cannot be opened whole. The tests set up
 * the fake database or the lock, let the page run, and then read the notices back from the fake
 * document. Time and lock messages move by hand: `locks.run()` delivers lock grants, and
 * `clock.advance()` lets delayed saves and read retries happen, so the order of these calls is
 * part of each scenario. Tests that span several starts copy the database from one page object to
 * the next, which is how stored data outlives a page.
 */
#include "ui/page_notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "storage/drawing_record.h"
#include "storage/indexed_drawing_store.h"
#include "storage/kept_copies.h"
#include "storage/korvel_db.h"
#include "support/engine_fixture.h"
#include "support/fake_dom.h"
#include "support/fake_editor_lock.h"
#include "support/page_stores.h"

namespace korvel {
namespace {

using testing::fake;
using testing::FakeDom;
using testing::FakeEditorLock;
using testing::FakeElement;
using testing::MemoryDatabase;

// A page whose engine saves through the database, with the notices over a fake document.
struct NoticedPage {
    // Members are initialised in the order they are declared, and later ones are built from
    // earlier ones: the database before the store, the store before the engine, and the engine
    // before the editor and the notices. Moving a line up past something it uses would hand over
    // an object that is not constructed yet.
    testing::ManualScheduler clock;
    MemoryDatabase database;
    testing::MemorySynchronousStore local;
    KorvelDb db{database};
    testing::UniqueRandomness ids;
    // The store gets two places to write: the database, and the synchronous local store in which
    // the tests look for `JOURNAL_KEY`.
    IndexedDrawingStore store{db, clock, ids, &local};
    testing::RecordingRenderer renderer;
    testing::CountingRandomness random;
    testing::ScriptedImageDecoder images;
    testing::ScriptedAudioInput audio;
    testing::ProbeCreate probe;
    Engine engine{{renderer, clock, random, images, store, audio}, *probe.module, 800, 600, 1};
    testing::LockBroker locks;
    FakeEditorLock lock{locks};
    SingleEditor editor{lock, clock, engine};
    FakeDom dom;
    ElementPtr app = dom.create("div");
    ElementPtr chrome = dom.create("div");
    testing::MemoryFiles files;
    KeptCopies keptCopies{db, files, clock};
    // Declared last, so the notices are destroyed first, while the document, editor and store they
    // were given still exist.
    PageNotices notices{dom, *app, *chrome, editor, store, keptCopies};

    // Starts the page as the program does: the drawing restored, then earlier copies listed.
    void start() {
        // The callbacks are nested so that the restore begins only once the editor has started,
        // and earlier copies are listed only once the restore has settled. Nothing here waits for
        // retries: a test with failing reads must advance the clock itself.
        editor.start([&] { engine.restore([&] { notices.keptAside().remind(); }); });
        locks.run();
    }
    // Returns the visible notice, or null when all are hidden. If several were visible, the last
    // one in the document would win, because the loop keeps overwriting its result.
    FakeElement* shownNotice() {
        FakeElement* shown = nullptr;
        for (FakeElement* n : dom.fakeBody().all("krv-notice")) {
            if (!n->hidden()) shown = n;
        }
        return shown;
    }
    // Finds a notice by its exact current text, hidden or not. Notices whose text is filled in at
    // run time are therefore easier to reach through `shownNotice()`. A missing text throws, so a
    // test stops there rather than going on without an element.
    FakeElement& notice(std::string_view text) {
        for (FakeElement* n : dom.fakeBody().all("krv-notice")) {
            if (n->all("krv-notice-text").front()->textContent() == text) return *n;
        }
        throw std::runtime_error("no notice " + std::string(text));
    }
    // Draws a horizontal line from x 100 to x 300 at the given height, then moves the clock by the
    // save delay so that the save falls due before the call returns. The result says whether the
    // scene gained a shape; it says nothing about whether the save succeeded.
    bool stroke(double y) {
        const size_t before = engine.scene().shapes.size();
        InputSample s;
        s.x = 100;
        s.y = y;
        engine.pointerDown(s);
        s.x = 300;
        engine.pointerMove(s);
        engine.pointerUp(s);
        clock.advance(SAVE_DELAY_MS);
        return engine.scene().shapes.size() > before;
    }
};

// Goes through three ways a save can fail. In each, the notice must appear after the first failed
// save and stay through the second. Where the database can come back, the next good save must hide
// it again.
TEST(PageNotices, SavesThatFailAreToldUntilTheNextGoodOne) {
    struct Case {
        const char* name;
        void (*fail)(MemoryDatabase&);
        bool recovers;
    } cases[] = {
        {"the transaction fails", [](MemoryDatabase& d) { d.holdPuts = true; }, true},
        {"the database cannot be opened", [](MemoryDatabase& d) { d.mode = MemoryDatabase::Mode::Fail; },
         true},
        {"there is no database", [](MemoryDatabase& d) { d.mode = MemoryDatabase::Mode::Unavailable; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticedPage page;
        // An empty callback means that no restore is run; this test needs only the right to edit
        // and save.
        page.editor.start({});
        page.locks.run();
        FakeElement& notSaved = page.notice(NOT_SAVED_TEXT);
        EXPECT_TRUE(notSaved.hidden());
        EXPECT_TRUE(notSaved.within(page.dom.fakeBody()));
        EXPECT_TRUE(notSaved.hasClass("warn"));
        EXPECT_TRUE(notSaved.all("krv-notice-btn").empty());

        c.fail(page.database);
        EXPECT_TRUE(page.stroke(100));
        // With `holdPuts` set, the write is still pending after the stroke, so its failure reaches
        // the store only here.
        page.database.finishPuts(false);
        EXPECT_FALSE(notSaved.hidden());
        EXPECT_TRUE(page.stroke(200)) << "drawing goes on";
        page.database.finishPuts(false);
        EXPECT_FALSE(notSaved.hidden());
        if (!c.recovers) continue;
        // A fresh database clears the failure mode and the held writes together, and also sets the
        // count of puts back to zero. The count of 1 expected below therefore belongs to the third
        // stroke alone.
        page.database = MemoryDatabase{};
        page.stroke(300);
        EXPECT_TRUE(notSaved.hidden());
        EXPECT_EQ(page.database.puts, 1);
    }
}

// The other window must hold the lock before this page starts, so its request is granted by a
// separate `locks.run()` first. The page then finds the lock taken and shows the notice instead of
// becoming the editor.
TEST(PageNotices, AnotherWindowEditingIsToldAndContinuingHereTakesOver) {
    NoticedPage page;
    FakeEditorLock other(page.locks);  // another window, which hands over when asked
    other.listen({.asked = [&] { other.release(); }});
    other.request(EditorLock::Request::IfAvailable);
    page.locks.run();
    page.editor.start({});
    page.locks.run();

    FakeElement& elsewhere = page.notice(EDITED_ELSEWHERE_TEXT);
    FakeElement& button = *elsewhere.all("krv-notice-btn").front();
    EXPECT_FALSE(elsewhere.hidden());
    EXPECT_EQ(button.textContent(), CONTINUE_HERE_LABEL);
    EXPECT_FALSE(button.disabled);
    EXPECT_TRUE(fake(page.app).hasClass("krv-elsewhere"));
    // The `inert` attribute keeps the browser from giving focus or clicks to the controls while
    // another window edits.
    EXPECT_TRUE(fake(page.chrome).attributes.contains("inert"));
    EXPECT_TRUE(page.notice(NOT_SAVED_TEXT).hidden());

    page.dom.click(button);
    // The click only sends the claim. The other window is asked, and releases the lock, during the
    // next `locks.run()`, so the state in between can be checked: the notice still stands, but its
    // button is disabled.
    EXPECT_EQ(page.editor.role(), SingleEditor::Role::Claiming);
    EXPECT_TRUE(button.disabled) << "one click continues";
    EXPECT_FALSE(elsewhere.hidden());
    page.locks.run();
    EXPECT_EQ(page.editor.role(), SingleEditor::Role::Editor);
    EXPECT_TRUE(elsewhere.hidden());
    EXPECT_FALSE(fake(page.app).hasClass("krv-elsewhere"));
    EXPECT_FALSE(fake(page.chrome).attributes.contains("inert"));
    EXPECT_TRUE(page.stroke(100));
}

// A stored drawing that cannot be read, however often it is tried, is told with a choice, and left as it
// is meanwhile: the page works on, nothing it saves replaces the drawing, and what it draws is kept. Trying
// again opens it once it can be read, with what was drawn meanwhile on top; starting over keeps it aside
// (offered as a copy, as any drawing kept aside) and saves what was drawn in its place.
TEST(PageNotices, AStoredDrawingThatCannotBeReadWaitsForTheUsersChoice) {
    struct Case {
        const char* name;
        std::string_view choice;
        // Trying again gives 4, the three stored shapes plus the stroke drawn meanwhile. Starting
        // over gives 1, the stroke alone.
        std::size_t shapes;  // in the drawing afterwards, and in its saved record
        bool keptAside;
    } cases[] = {
        {"try again", READ_AGAIN_LABEL, 4, false},
        {"start over", START_OVER_LABEL, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticedPage page;
        const Scene stored = testing::sceneWithShapes({"a", "b", "c"});
        const std::string record = encodeDrawing(stored, "s1");
        page.database.stores["sessions"]["current"] = record;
        // More failures than the retries use up, so the reads are still failing when the notice
        // appears.
        page.database.failingGets = 100;
        page.notices.readAgain = [&] { page.engine.restore(); };
        page.start();
        FakeElement& unreadable = page.notice(UNREADABLE_TEXT);
        // Still hidden after the start, because a first failed read is retried before the user is
        // told.
        EXPECT_TRUE(unreadable.hidden());
        page.clock.advance(5000);  // every retry of the read fails
        EXPECT_FALSE(unreadable.hidden());
        EXPECT_TRUE(page.notice(KEPT_ASIDE_TEXT).hidden()) << "nothing is copied unasked";
        EXPECT_TRUE(page.stroke(100)) << "drawing goes on";
        page.clock.advance(2000);
        // Compared as a string, so even a rewrite of the same shapes would be noticed. The size
        // check below shows that no second record was added beside it.
        EXPECT_EQ(page.database.stores["sessions"]["current"], record);
        EXPECT_EQ(page.database.stores["sessions"].size(), 1u);
        EXPECT_TRUE(page.notice(NOT_SAVED_TEXT).hidden()) << "the notice already says so";
        EXPECT_TRUE(page.local.values.contains(JOURNAL_KEY)) << "the stroke is kept";

        // Only the choice to read again needs the database to recover. For starting over, the test
        // leaves the failure setting as it is.
        if (c.choice == READ_AGAIN_LABEL) page.database.failingGets = 0;
        FakeElement* choice = unreadable.withText("button", std::string(c.choice));
        ASSERT_TRUE(choice);
        page.dom.click(*choice);
        // Gives the chosen action and the save that follows it time to finish before the results
        // are read.
        page.clock.advance(2000);
        EXPECT_TRUE(unreadable.hidden());
        ASSERT_EQ(page.engine.scene().shapes.size(), c.shapes);
        EXPECT_NE(page.engine.scene().shapes.back().id, "c") << "the stroke drawn meanwhile is on top";
        EXPECT_EQ(page.notice(KEPT_ASIDE_TEXT).hidden(), !c.keptAside);
        // Counts the records under the kept-aside prefix and compares each with the original.
        // Starting over must leave exactly one, and trying again none.
        std::size_t copies = 0;
        for (const auto& [key, value] : page.database.stores["sessions"]) {
            if (!key.starts_with(KEPT_ASIDE_PREFIX)) continue;
            ++copies;
            EXPECT_EQ(value, record);
        }
        EXPECT_EQ(copies, c.keptAside ? 1u : 0u);
        const DecodedDrawing saved = decodeDrawing(page.database.stores["sessions"]["current"]);
        ASSERT_TRUE(saved.record);
        EXPECT_EQ(saved.record->shapes.size(), c.shapes) << "what the page shows is saved";
        EXPECT_TRUE(page.notice(NOT_SAVED_TEXT).hidden());
    }
}

// A stored drawing too large to open (its bytes do not fit in memory, or opening them runs out) is told,
// and left exactly as it is: the page works on, but nothing it saves or leaves behind replaces it. A start
// with enough memory opens it.
TEST(PageNotices, AStoredDrawingTooLargeToOpenIsToldAndLeftAsItIs) {
    struct Case {
        const char* name;
        void (*limit)(NoticedPage&);
    } cases[] = {
        {"the stored bytes do not fit", [](NoticedPage& p) { p.database.memoryForValues = 10; }},
        {"opening the drawing runs out of memory", [](NoticedPage& p) { p.renderer.memoryForShapes = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives outside the inner block so that the stored data outlasts the first page and can be
        // given to the second.
        MemoryDatabase database;
        testing::MemorySynchronousStore local;
        const Scene stored = testing::sceneWithShapes({"a", "b", "c"});
        const std::string record = encodeDrawing(stored, "s1");
        database.stores["sessions"]["current"] = record;
        {
            NoticedPage page;
            page.database = database;
            // Must follow the assignment above: the first case sets a limit inside
            // `page.database`, which copying the database afterwards would overwrite.
            c.limit(page);
            bool restored = false;
            page.editor.start([&] { page.engine.restore([&] { restored = true; }); });
            page.locks.run();
            EXPECT_TRUE(restored) << "the restore settles, so the page starts";
            FakeElement& tooLarge = page.notice(TOO_LARGE_TEXT);
            EXPECT_FALSE(tooLarge.hidden());
            EXPECT_TRUE(page.stroke(100)) << "drawing goes on";
            page.engine.flushSave();  // the page goes away
            EXPECT_EQ(page.database.stores["sessions"]["current"], record);
            EXPECT_TRUE(page.notice(NOT_SAVED_TEXT).hidden()) << "the notice already says so";
            // Unlike a drawing that cannot be read for now, this one leaves no journal behind, so
            // a later start finds no stroke to put on top of the stored drawing.
            EXPECT_FALSE(page.local.values.contains(JOURNAL_KEY));
            page.dom.click(*tooLarge.all("krv-notice-btn").front());
            EXPECT_TRUE(tooLarge.hidden());
            database = page.database;
            // The copied database carries the limit of 10 from the first case, so it is lifted
            // here. The limit in the second case belongs to the renderer and ends with its page.
            database.memoryForValues = SIZE_MAX;
        }
        NoticedPage next;
        next.database = database;
        next.editor.start([&] { next.engine.restore(); });
        next.locks.run();
        // Exactly the three stored shapes; the stroke drawn on the first page is not among them.
        EXPECT_EQ(next.engine.scene().shapes.size(), 3u);
        EXPECT_TRUE(next.notice(TOO_LARGE_TEXT).hidden());
    }
}

// A stored drawing that could be read only in part is kept aside, and the notice says how much was lost.
TEST(PageNotices, ADamagedDrawingIsToldWithWhatCouldNotBeRead) {
    // One complete shape. The tables below repeat it, so the number of shapes shown equals the
    // number of good copies that survived.
    const std::string good =
        R"({"id":"g","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}})";
    // Valid JSON but not a valid shape: its segment has an unknown type, and it has no style. The
    // damage is therefore confined to one shape and the list around it can still be read.
    const std::string bad = R"({"id":"b","path":{"segments":[{"t":"?"}]}})";
    // Two of the cases cut this text. Dropping half a shape's length plus one takes the two
    // closing brackets and most of the last shape's second half, leaving two whole shapes.
    // Dropping one character takes only the final brace, so all three can still be read.
    const std::string three = R"({"version":1,"shapes":[)" + good + "," + good + "," + good + "]}";
    struct Case {
        const char* name;
        std::string stored;
        std::string text;
        size_t shown;
    } cases[] = {
        {"cut short", three.substr(0, three.size() - 1 - good.size() / 2), std::string(CUT_SHORT_TEXT), 2},
        {"one shape damaged", R"({"version":1,"shapes":[)" + good + "," + bad + "," + good + "]}",
         "1 shape of the drawing saved earlier could not be read. The record as it was has been kept aside.",
         2},
        {"two shapes damaged", R"({"version":1,"shapes":[)" + bad + "," + good + "," + bad + "]}",
         "2 shapes of the drawing saved earlier could not be read. The record as it was has been kept aside.",
         1},
        {"no list of shapes", R"({"version":1,"palette":[]})", std::string(KEPT_ASIDE_TEXT), 0},
        {"only the closing bracket lost", three.substr(0, three.size() - 1), std::string(MENDED_TEXT), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticedPage page;
        page.database.stores["sessions"]["current"] = c.stored;
        page.start();
        EXPECT_EQ(page.engine.scene().shapes.size(), c.shown);
        FakeElement* shown = page.shownNotice();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->all("krv-notice-text").front()->textContent(), c.text);
    }
}

// The copy a start keeps aside comes back as a file, byte for byte; copies kept by earlier starts are
// listed with it, newest first, each to be saved or removed, and listed again at later starts until removed.
TEST(PageNotices, KeptCopiesAreDownloadedAndRemovedFromTheNotice) {
    const std::string good =
        R"({"id":"g","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}})";
    const std::string bad = R"({"id":"b","path":{"segments":[{"t":"?"}]}})";
    const std::string damaged = R"({"version":1,"shapes":[)" + good + "," + bad + "]}";
    // The explicit length of 8 keeps the three zero bytes, where building the string from the
    // literal alone would stop at the first one. The copy thus shows whether binary data comes
    // through a download unchanged.
    const std::string olderBinary = std::string("KRVB\x01\0\0\0", 8) + "rest";
    MemoryDatabase database;
    database.stores["sessions"]["current"] = damaged;
    // The number ending the key is the time of keeping, in milliseconds since 1970. This one is
    // 2020-09-13 12:26:40 UTC, which the list shows as "2020-09-13 12:26".
    database.stores["sessions"]["current-unreadable-1600000000000"] = "oldest";
    database.stores["sessions"]["current-unreadable-1650000000000"] = olderBinary;
    // Reads the row labels afresh on each call, top to bottom, so that a list rebuilt after a
    // click is seen as it now stands.
    auto rows = [](FakeElement& notice) {
        std::vector<std::string> labels;
        for (FakeElement* row : notice.all("krv-kept-copy"))
            labels.push_back(row->all("krv-kept-time").front()->textContent());
        return labels;
    };
    {
        NoticedPage page;
        page.database = database;
        page.start();
        FakeElement* notice = page.shownNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->all("krv-notice-text").front()->textContent(),
                  "1 shape of the drawing saved earlier could not be read. The record as it was has been "
                  "kept aside.");
        page.dom.click(*notice->withText("button", std::string(DOWNLOAD_COPY_LABEL)));
        ASSERT_EQ(page.files.saved.size(), 1u);
        EXPECT_EQ(page.files.saved[0].bytes, damaged);
        // The name comes from the fake clock's 1700000000000 ms, which is 2023-11-14 22:13:20 UTC.
        // The damaged record is JSON text and gets `.json`, while the binary copy below gets
        // `.krvb`.
        EXPECT_EQ(page.files.saved[0].name, "korvel-kept-20231114-221320.json");
        EXPECT_EQ(page.files.saved[0].mimeType, "application/json");

        EXPECT_EQ(notice->all("krv-kept-title").front()->textContent(), EARLIER_COPIES_TEXT);
        // Only the two earlier copies have rows. The copy made by this start is offered through
        // the notice's own download button.
        EXPECT_EQ(rows(*notice), (std::vector<std::string>{"2022-04-15 05:20", "2020-09-13 12:26"}));
        FakeElement& newer = *notice->all("krv-kept-copy").front();
        page.dom.click(*newer.withText("button", std::string(DOWNLOAD_LABEL)));
        ASSERT_EQ(page.files.saved.size(), 2u);
        EXPECT_EQ(page.files.saved[1].bytes, olderBinary);
        EXPECT_EQ(page.files.saved[1].name, "korvel-kept-20220415-052000.krvb");
        EXPECT_EQ(page.files.saved[1].mimeType, "application/octet-stream");

        // A removal that fails must leave both the row and the record, with the reason added to
        // the row's label. The same button then works once removals succeed again.
        page.database.failRemovals = true;
        page.dom.click(*notice->all("krv-kept-copy").back()->withText("button", std::string(REMOVE_LABEL)));
        EXPECT_EQ(rows(*notice).back(), "2020-09-13 12:26 — " + std::string(NOT_REMOVED_TEXT));
        EXPECT_TRUE(page.database.stores["sessions"].contains("current-unreadable-1600000000000"));
        page.database.failRemovals = false;
        page.dom.click(*notice->all("krv-kept-copy").back()->withText("button", std::string(REMOVE_LABEL)));
        EXPECT_FALSE(page.database.stores["sessions"].contains("current-unreadable-1600000000000"));
        EXPECT_EQ(rows(*notice), (std::vector<std::string>{"2022-04-15 05:20"}));
        EXPECT_FALSE(notice->hidden());
        page.dom.click(*notice->withText("button", std::string(DISMISS_LABEL)));
        EXPECT_TRUE(notice->hidden());
        const auto& sessions = page.database.stores["sessions"];
        // Matches the start of the key, so anything that follows the time in it is accepted.
        const auto kept = std::find_if(sessions.begin(), sessions.end(), [](const auto& kv) {
            return kv.first.starts_with("current-unreadable-1700000000000");
        });
        ASSERT_NE(kept, sessions.end());
        EXPECT_EQ(kept->second, damaged) << "dismissing removes nothing";
        page.clock.advance(SAVE_DELAY_MS);
        EXPECT_EQ(page.database.stores["sessions"]["current"], damaged) << "kept until the drawing changes";
        EXPECT_TRUE(page.stroke(100));
        page.clock.advance(
            SAVE_DELAY_MS);  // what could be read, and the stroke, in the damaged record's place
        database = page.database;
    }
    // The next start opens the saved drawing whole, and lists both copies until they are removed.
    NoticedPage next;
    next.database = database;
    next.clock.clock += 60'000;
    next.start();
    // The one good shape of the damaged record plus the stroke.
    EXPECT_EQ(next.engine.scene().shapes.size(), 2u);
    FakeElement* notice = next.shownNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->all("krv-notice-text").front()->textContent(), keptEarlierText(2));
    // This start kept nothing aside itself, so there is no new copy for that button to save.
    EXPECT_TRUE(notice->withText("button", std::string(DOWNLOAD_COPY_LABEL))->hidden());
    EXPECT_EQ(rows(*notice), (std::vector<std::string>{"2023-11-14 22:13", "2022-04-15 05:20"}));
    next.database.stores["sessions"].erase("current-unreadable-1650000000000");  // gone meanwhile
    next.dom.click(*notice->all("krv-kept-copy").back()->withText("button", std::string(DOWNLOAD_LABEL)));
    EXPECT_TRUE(next.files.saved.empty());
    EXPECT_EQ(notice->all("krv-notice-text").front()->textContent(),
              keptEarlierText(2) + " " + std::string(COPY_UNREADABLE_TEXT));
    // Ends only if each click takes a row away. That includes the row whose record was erased
    // above: removing a copy that is already gone must count as done.
    while (!notice->all("krv-kept-copy").empty()) {
        next.dom.click(*notice->all("krv-kept-copy").front()->withText("button", std::string(REMOVE_LABEL)));
    }
    EXPECT_TRUE(notice->hidden()) << "nothing is left to tell";
    for (const auto& [key, value] : next.database.stores["sessions"])
        EXPECT_FALSE(key.starts_with("current-unreadable-")) << key;

    // With no copies kept, a start tells nothing.
    NoticedPage clean;
    clean.database = next.database;
    clean.start();
    EXPECT_FALSE(clean.shownNotice());
}

}  // namespace
}  // namespace korvel
