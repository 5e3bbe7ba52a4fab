/*
 * Drives the sketchbook controller together with the engine, store and book over in-memory fakes,
 * and checks which sketch is shown and what is kept as sketches are drawn, switched, deleted,
 * copied and reloaded. The database, local storage and lock broker belong to the fixture, while a
 * page only refers to them, so a restart replaces the page and finds the same data. Time and locks
 * move only when a test moves them: an action is followed by settle() before its result is read.
 */
#include "ui/sketchbook_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/drawing_record.h"
#include "support/engine_fixture.h"
#include "support/fake_editor_lock.h"
#include "support/fakes.h"
#include "util/base64.h"

namespace korvel {
namespace {

using testing::LockBroker;
using testing::MemoryDatabase;
using testing::MemorySynchronousStore;

// A page of the program over a database and local storage that outlive it: its engine saves through the
// open sketch's store, with the sketchbook around it.
struct Page {
    // Members are initialised in the order they are declared, and later ones take references to
    // earlier ones, so the order matters. Destruction runs in reverse: the controller goes before
    // the editor, engine and stores it uses.
    MemoryDatabase& host;
    MemorySynchronousStore& local;
    // One clock serves the store, book, engine, editor and controller, so a single advance moves
    // all their timers together.
    testing::ManualScheduler clock;
    testing::UniqueRandomness ids;
    KorvelDb db{host};
    OpenSketchStore store{db, clock, ids, &local};
    Sketchbook book{db, &local, clock, ids};
    testing::RecordingRenderer renderer;
    testing::CountingRandomness random;
    testing::ScriptedImageDecoder images;
    testing::ScriptedAudioInput audio;
    testing::MemoryFiles files;
    testing::ProbeCreate probe;
    Engine engine{{renderer, clock, random, images, store, audio}, *probe.module, 800, 600, 1};
    // Has to stay above the lock, whose initialiser uses this reference.
    LockBroker& locks;
    testing::FakeEditorLock lock{locks};
    SingleEditor editor{lock, clock, engine};
    SketchbookController sketches{{engine, book, store, editor, renderer, files, clock}};
    std::vector<std::string> messages;

    // Both callbacks are attached before start, so changes and messages that arise while starting
    // are caught too. They capture this, so a page must not be moved; the fixture holds it by
    // pointer.
    Page(MemoryDatabase& h, MemorySynchronousStore& l, LockBroker& b) : host(h), local(l), locks(b) {
        engine.onChange = [this] { sketches.engineChanged(); };
        sketches.onMessage = [this](std::string_view m) { messages.emplace_back(m); };
        // The callback writes to this local by reference, so it has to run before the constructor
        // returns; settle() gives it the chance and the check below confirms it.
        bool started = false;
        sketches.start([&] { started = true; });
        settle();
        EXPECT_TRUE(started);
    }
    // Work finished in one round may ask for a lock or start a timer that only a later round can
    // serve, hence the repetition. Each round advances by both delays together, enough for a
    // thumbnail or save timer started in the round before. A longer chain of steps would need more
    // rounds.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            locks.run();
            clock.advance(THUMBNAIL_DELAY_MS + SAVE_DELAY_MS);
        }
    }
    // Draws a horizontal line from x 100 to x 300. Its height serves as the stroke's identity,
    // which strokeHeights() reads back. It settles at the end, so a test that needs an unsaved
    // stroke must send the pointer events itself.
    void stroke(double y) {
        InputSample s;
        s.x = 100;
        s.y = y;
        engine.pointerDown(s);
        s.x = 300;
        engine.pointerMove(s);
        engine.pointerUp(s);
        settle();
    }
    // Returns deleted sketches as well as kept ones. Sorting by creation time makes index 0 the
    // oldest sketch whatever order the book answers in. A list that fails leaves the result empty,
    // which the size checks of the callers catch.
    std::vector<SketchSummary> listed() {
        std::vector<SketchSummary> out;
        sketches.list([&](std::optional<std::vector<SketchSummary>> all) { out = all.value_or(out); });
        settle();
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.created < b.created; });
        return out;
    }
    std::vector<double> strokeHeights() const {
        std::vector<double> ys;
        // Reads the first point of each path, so every shape must have at least one segment.
        for (const Shape& s : engine.scene().shapes) ys.push_back(s.path.segments[0].p.y);
        return ys;
    }
};

// The page comes last because it refers to the three members above it, and so it is also destroyed
// before them.
struct SketchbookControllerTest : ::testing::Test {
    MemoryDatabase host;
    MemorySynchronousStore local;
    LockBroker locks;
    std::unique_ptr<Page> page = std::make_unique<Page>(host, local, locks);

    void restart() {
        // Assigning alone would build the new page before destroying the old one, and both would
        // then compete for the same lock and storage.
        page.reset();
        page = std::make_unique<Page>(host, local, locks);
    }
};

TEST_F(SketchbookControllerTest, NewSketchKeepsTheOldOneAndEveryStartOpensTheOneShownLast) {
    page->stroke(100);
    const std::string first = page->sketches.openId();
    const std::vector<RGBA> palette = page->engine.getPalette();
    page->sketches.create();
    page->settle();
    EXPECT_NE(page->sketches.openId(), first);
    EXPECT_TRUE(page->engine.scene().shapes.empty());
    EXPECT_FALSE(page->engine.canUndo()) << "another sketch has its own history";
    EXPECT_EQ(page->engine.getPalette(), palette) << "a new sketch keeps the palette";
    page->stroke(200);
    const std::string second = page->sketches.openId();
    ASSERT_EQ(page->listed().size(), 2u);

    restart();
    EXPECT_EQ(page->sketches.openId(), second);
    EXPECT_EQ(page->strokeHeights(), std::vector<double>{200});
    page->sketches.open(first);
    page->settle();
    EXPECT_EQ(page->strokeHeights(), std::vector<double>{100});
    // The older sketch is the one shown now, so a start that merely picked the newest would fail
    // here.
    restart();
    EXPECT_EQ(page->sketches.openId(), first);
}

TEST_F(SketchbookControllerTest, AnEmptySketchThatIsLeftIsNotKept) {
    page->stroke(100);
    page->sketches.create();
    page->settle();
    const std::string empty = page->sketches.openId();
    page->sketches.create();
    page->settle();
    page->stroke(300);
    std::vector<std::string> ids;
    for (const SketchSummary& s : page->listed()) ids.push_back(s.id);
    // The strokes at 100 and 300 account for two sketches; the one between them was never drawn
    // on.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), empty), 0);

    // A sketch cleared to nothing is empty too.
    page->engine.clear();
    page->settle();
    const std::string cleared = page->sketches.openId();
    page->sketches.create();
    page->settle();
    // The list is reused; without clearing it the ids would add up to four.
    ids.clear();
    for (const SketchSummary& s : page->listed()) ids.push_back(s.id);
    // The new sketch is empty as well but still listed, since it is the one shown. Leaving an
    // empty sketch is what drops it.
    EXPECT_EQ(ids.size(), 2u) << "the first sketch and the new one shown";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), cleared), 0);
}

TEST_F(SketchbookControllerTest, ASketchKeepsItsTraceImage) {
    page->stroke(100);
    const std::string traced = page->sketches.openId();
    page->engine.setTraceImage("data:image/png;base64,AAAA");
    page->settle();
    page->sketches.create();
    page->settle();
    EXPECT_FALSE(page->engine.getTraceImage()) << "the new sketch has none";
    page->stroke(200);
    page->sketches.open(traced);
    page->settle();
    // No decode is answered in this test, so the address has to be available before the picture
    // is.
    EXPECT_EQ(page->engine.getTraceImage(), "data:image/png;base64,AAAA");
    restart();
    EXPECT_EQ(page->engine.getTraceImage(), "data:image/png;base64,AAAA") << "and after a restart";
}

// A kept image this browser cannot decode is not shown, but it is not taken for the user clearing it:
// the stored copy stays for a browser or build that can read it, and the user is told.
TEST_F(SketchbookControllerTest, AKeptTraceImageThatDoesNotDecodeStaysStored) {
    const std::string url = "data:image/png;base64,AAAA";
    page->stroke(100);
    const std::string traced = page->sketches.openId();
    page->engine.setTraceImage(url);
    // The latest request is the one for the image just set. The index relies on there being one:
    // on an empty list the subtraction would wrap round.
    page->images.succeed(page->images.pending.size() - 1);
    page->settle();
    page->sketches.create();
    page->settle();
    // The first pass reopens the sketch in the same page, the second in a fresh one. The second
    // also shows that neither the failed decode nor the stroke saved after it removed the stored
    // image.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "opened again" : "after a restart");
        page->messages.clear();
        // Drops earlier requests, so the one inspected below can only come from opening the
        // sketch.
        page->images.pending.clear();
        page->sketches.open(traced);
        page->settle();
        ASSERT_FALSE(page->images.pending.empty());
        EXPECT_EQ(page->images.pending.back().url, url) << "the stored copy is still there";
        page->images.fail(page->images.pending.size() - 1);
        page->settle();
        EXPECT_FALSE(page->engine.getTraceImage());
        EXPECT_EQ(page->messages,
                  std::vector<std::string>{"Could not show the trace image kept with this sketch"});
        page->stroke(300);  // a change to the sketch keeps the image with it too
        page->settle();
        // Leaves another sketch as the one shown last, so that the next pass really has to open
        // the traced one.
        page->sketches.create();
        page->settle();
        restart();
    }
}

// A PNG data URL of a picture of `w` × `h` pixels (its header, then filler: never decoded here).
std::string pngUrl(std::uint32_t w, std::uint32_t h) {
    // PNG stores numbers with the highest byte first. Each cast keeps the low eight bits of the
    // shifted value, so 12000 becomes 00 00 2E E0.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The explicit lengths matter: the five bytes after the height contain zeros, at which a plain
    // literal would end. The 13 counts the header data, four bytes each for width and height plus
    // those five. The width therefore starts at byte 16 and the height at byte 20.
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
                              std::string("\x08\x02\0\0\0", 5) + std::string(64, 'p');
    return "data:image/png;base64," + encodeBase64(bytes);
}

TEST_F(SketchbookControllerTest, AKeptTraceImageIsDecodedAtTheSizeAFileOfItWouldBe) {
    // The large picture keeps its proportions: 9000 × 2560 / 12000 = 1920. The request carries 0
    // by 0 when the picture is small enough or its size cannot be read.
    const struct {
        const char* name;
        std::string url;
        int width;
        int height;
    } cases[] = {
        {"12,000 x 9,000, kept whole by an earlier version", pngUrl(12000, 9000), 2560, 1920},
        {"small enough", pngUrl(1200, 900), 0, 0},
        {"no header to read", "data:image/png;base64,AAAA", 0, 0},
    };
    // From the second pass on, the sketch shown is the one the previous pass reopened, so the same
    // sketch receives each address in turn.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->stroke(100);
        const std::string traced = page->sketches.openId();
        page->engine.setTraceImage(c.url);
        page->settle();
        page->sketches.create();
        page->settle();
        // Setting the image may have asked for a decode already; only the request made on
        // reopening is of interest.
        page->images.pending.clear();
        page->sketches.open(traced);
        page->settle();
        ASSERT_FALSE(page->images.pending.empty());
        EXPECT_EQ(page->images.pending.back().url, c.url);
        EXPECT_EQ(page->images.pending.back().width, c.width);
        EXPECT_EQ(page->images.pending.back().height, c.height);
    }
}

TEST_F(SketchbookControllerTest, DeleteMovesToRecentlyDeletedAndRestoreBringsItBack) {
    page->stroke(100);
    const std::string first = page->sketches.openId();
    page->sketches.create();
    page->settle();
    page->stroke(200);
    // Starts without a value, so a callback that never came is told apart from one that reported
    // failure.
    std::optional<bool> removed;
    page->sketches.remove(first, [&](bool ok) { removed = ok; });
    page->settle();
    EXPECT_EQ(removed, true);
    std::vector<SketchSummary> listed = page->listed();
    ASSERT_EQ(listed.size(), 2u);
    // Index 0 is the first sketch, being the older of the two.
    EXPECT_TRUE(listed[0].deleted);
    page->sketches.restore(first, [](bool) {});
    page->settle();
    EXPECT_FALSE(page->listed()[0].deleted);

    // Deleting the sketch shown turns to the newest one kept; the deleted one keeps its drawing.
    const std::string second = page->sketches.openId();
    page->sketches.remove(second, [](bool) {});
    page->settle();
    EXPECT_EQ(page->sketches.openId(), first);
    EXPECT_EQ(page->strokeHeights(), std::vector<double>{100});
    page->sketches.restore(second, [](bool) {});
    page->settle();
    page->sketches.open(second);
    page->settle();
    EXPECT_EQ(page->strokeHeights(), std::vector<double>{200});
}

TEST_F(SketchbookControllerTest, RenameAndDuplicateKeepWhatWasDrawnLast) {
    page->stroke(100);
    const std::string first = page->sketches.openId();
    page->sketches.rename(first, "Harbour", [](bool) {});
    InputSample at;  // a stroke not yet saved when the copy is asked for
    at.x = 100;
    at.y = 150;
    // The events are sent directly because stroke() would settle, and so save, before the copy is
    // requested.
    page->engine.pointerDown(at);
    at.x = 300;
    page->engine.pointerMove(at);
    page->engine.pointerUp(at);
    std::optional<bool> copied;
    page->sketches.duplicate(first, [&](bool ok) { copied = ok; });
    page->settle();
    EXPECT_EQ(copied, true);
    const std::vector<SketchSummary> listed = page->listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Harbour");
    EXPECT_EQ(listed[1].name, "Harbour (copy)");
    page->sketches.open(listed[1].id);
    page->settle();
    // The 150 shows that the copy includes the stroke that was still unsaved.
    EXPECT_EQ(page->strokeHeights(), (std::vector<double>{100, 150}));
}

TEST_F(SketchbookControllerTest, ADrawingReadFromAFileOpensAsANewSketchAndTheOneShownIsKept) {
    page->stroke(100);
    const std::string shown = page->sketches.openId();
    Scene fromFile = makeScene(1600, 1000);
    fromFile.background = {10, 20, 30, 1};
    fromFile.palette = {{1, 2, 3, 1}, {4, 5, 6, 1}};
    fromFile.activeInk = 1;
    Shape s;
    s.id = "from-file";
    s.path.segments.push_back(PathSegment::M({5, 42}));
    s.path.segments.push_back(PathSegment::L({50, 42}));
    fromFile.shapes.push_back(s);
    // Encoding and decoding the scene sends it through the drawing format, as a real file would
    // be, instead of handing it over directly.
    page->sketches.openDrawing("harbour", decodeDrawing(encodeDrawing(fromFile)));
    page->settle();
    EXPECT_NE(page->sketches.openId(), shown);
    EXPECT_EQ(page->engine.scene().shapes, fromFile.shapes);
    EXPECT_EQ(page->engine.getBackground(), fromFile.background);
    EXPECT_EQ(page->engine.getPalette(), fromFile.palette);
    EXPECT_EQ(page->engine.getActiveInkIndex(), 1);
    EXPECT_EQ(page->engine.scene().width, 1600) << "the page of the drawing, larger than the view";
    EXPECT_TRUE(page->messages.empty());
    EXPECT_EQ(page->listed().size(), 2u);

    DecodedDrawing damaged = decodeDrawing(encodeDrawing(fromFile));
    // The count is set by hand, so the message can be tested without building a damaged file.
    damaged.skippedShapes = 2;
    page->sketches.openDrawing("damaged", damaged);
    page->settle();
    // No message had arrived before this drawing, so the single one must be about it.
    ASSERT_EQ(page->messages.size(), 1u);
    EXPECT_EQ(page->messages[0], "damaged: 2 shapes could not be read");
}

}  // namespace
}  // namespace korvel
