/*
 * Drives the ink strip through a fake DOM and checks the engine's palette, active ink, background
 * and undo history after each gesture. Colours reach the engine by one path: a click, double-click
 * or long press opens a shared colour input, and what opened it decides whether the reported
 * colours recolour the background, add a swatch or edit one. Time comes from a manual scheduler,
 * so long presses are tested to the millisecond. A change of palette or active ink rebuilds the
 * swatch row, so the tests look swatches up again after such a step.
 */
#include "ui/ink_strip.h"

#include <gtest/gtest.h>

#include "ui/chrome_fixture.h"

namespace korvel {
namespace {

using testing::ChromeTest;
using testing::fake;
using testing::FakeElement;

class InkStripTest : public ChromeTest {
  protected:
    void SetUp() override { build(); }
    FakeElement& strip() { return one("krv-ink"); }
    std::vector<FakeElement*> swatches() { return strip().all("krv-swatch"); }
    FakeElement& input() { return one("krv-color-input"); }
    // The picker reporting a colour, as it does while the user moves through colours.
    void pick(const std::string& hex) { dom.type(input(), hex); }
    size_t paletteSize() { return engine->getPalette().size(); }
};

TEST_F(InkStripTest, ShowsTheBackgroundAndOneSwatchPerColourWithTheActiveOneMarked) {
    FakeElement& s = strip();
    // The order of these five children matters beyond this test: others reach the background well
    // as child(0) and the add button as child(3), so a part inserted before them breaks those
    // tests too.
    ASSERT_EQ(s.children.size(), 5u);
    EXPECT_TRUE(s.child(0).hasClass("krv-bg-well"));
    EXPECT_EQ(s.child(0).attr("aria-label"), "Canvas background");
    EXPECT_EQ(s.child(0).style.at("background-color"), "rgba(255, 255, 255, 1)");
    EXPECT_TRUE(s.child(1).hasClass("krv-sep"));
    EXPECT_TRUE(s.child(2).hasClass("krv-swatch-row"));
    EXPECT_EQ(s.child(3).text, "+");
    EXPECT_EQ(s.child(3).attr("title"), "Add a colour");
    EXPECT_EQ(s.child(4).attr("type"), "color");

    auto sw = swatches();
    ASSERT_EQ(sw.size(), 5u);
    EXPECT_EQ(sw[1]->attr("aria-label"), "Ink 2");
    EXPECT_EQ(sw[1]->attr("title"), "Click to use · double-click to edit");
    EXPECT_EQ(sw[1]->style.at("background-color"), "rgba(214, 40, 120, 1)");
    EXPECT_TRUE(sw[0]->hasClass("active"));
    dom.click(*sw[3]);
    EXPECT_EQ(engine->getActiveInkIndex(), 3);
    // The click changed the active ink and so rebuilt the row. `sw` still holds the elements from
    // before, hence the new lookup.
    EXPECT_TRUE(swatches()[3]->hasClass("active"));
    EXPECT_FALSE(swatches()[0]->hasClass("active"));
}

TEST_F(InkStripTest, AddingWaitsForAColourAndThenEditsTheNewSwatch) {
    FakeElement& add = strip().child(3);
    dom.click(add);
    EXPECT_EQ(input().pickerOpened, 1);
    EXPECT_EQ(input().val, "#5a78ff");
    EXPECT_EQ(paletteSize(), 5u) << "nothing is added before the picker reports a colour";

    // The first report appends a swatch and the next two recolour that same one, so three reports
    // take the palette from 5 to 6 and the last colour, #708090, is what stays at index 5.
    pick("#102030");
    pick("#405060");
    dom.type(input(), "#708090", "change");
    ASSERT_EQ(paletteSize(), 6u);
    EXPECT_EQ(engine->getActiveInkIndex(), 5);
    EXPECT_EQ(engine->getPalette()[5], (RGBA{0x70, 0x80, 0x90, 1}));

    // A new opening adds again.
    dom.click(strip().child(3));
    pick("#000001");
    EXPECT_EQ(paletteSize(), 7u);
}

TEST_F(InkStripTest, TheModeDecidesWhatAPickedColourChanges) {
    // No mode yet: ignored.
    pick("#123456");
    EXPECT_EQ(paletteSize(), 5u);
    EXPECT_EQ(engine->getBackground(), WHITE);

    // Opening from the well sets the mode to background and loads the current colour into the
    // input, so white shows as #ffffff.
    dom.click(strip().child(0));
    EXPECT_EQ(input().val, "#ffffff");
    pick("#0000ff");
    EXPECT_EQ(engine->getBackground(), (RGBA{0, 0, 255, 1}));

    // Editing a semi-transparent swatch makes it opaque; unreadable hex digits read as 0.
    engine->editSwatch(2, {0, 180, 200, 0.4});
    dom.click(*swatches()[2]);
    EXPECT_EQ(input().pickerOpened, 1) << "a single click only picks the ink";
    // The second argument is the click count. The count of 2 expected below is the background
    // opening plus this one.
    dom.click(*swatches()[2], 2);
    EXPECT_EQ(input().pickerOpened, 2);
    // The input holds no alpha: {0, 180, 200, 0.4} becomes #00b4c8 (0xb4 = 180, 0xc8 = 200).
    // Reporting that same value still changes the swatch, because its alpha goes from 0.4 to 1.
    EXPECT_EQ(input().val, "#00b4c8");
    pick("#00b4c8");
    EXPECT_EQ(engine->getPalette()[2], (RGBA{0, 180, 200, 1}));
    // Each pair is read by itself: zz gives 0, 00 gives 0 and 10 gives 16.
    pick("#zz0010");
    EXPECT_EQ(engine->getPalette()[2], (RGBA{0, 0, 16, 1}));

    // The swatch being edited was removed meanwhile: nothing changes.
    dom.click(*swatches()[4], 2);
    // The edit is aimed at index 4, and with four swatches left the highest index is 3. The
    // palette is copied after the removal, so the comparison sees just the effect of the late
    // report.
    engine->removeSwatch(4);
    const auto palette = engine->getPalette();
    pick("#ff00ff");
    EXPECT_EQ(engine->getPalette(), palette);
}

// However many colours the picker reports while it is open, the opening is one step to undo and redo.
TEST_F(InkStripTest, EachOpeningOfThePickerIsOneStep) {
    // Three openings follow, with seven reports between them: three edit swatch 1, two go to the
    // added swatch and two to the background. The history must hold three steps, each ending in
    // the last colour of its opening.
    const std::vector<RGBA> start = engine->getPalette();
    dom.click(*swatches()[1], 2);
    pick("#010101");
    pick("#020202");
    dom.type(input(), "#030303", "change");
    dom.click(strip().child(3));  // a swatch added, dragged through colours
    pick("#040404");
    pick("#050505");
    dom.click(strip().child(0));  // the background, likewise
    pick("#060606");
    pick("#070707");
    // The states expected between the steps: `edited` after the first opening, `added` after the
    // second. The third changes the background alone, so it needs no palette of its own.
    std::vector<RGBA> edited = start;
    edited[1] = {3, 3, 3, 1};
    std::vector<RGBA> added = edited;
    added.push_back({5, 5, 5, 1});

    engine->undo();
    EXPECT_EQ(engine->getBackground(), WHITE);
    EXPECT_EQ(engine->getPalette(), added);
    engine->undo();
    EXPECT_EQ(engine->getPalette(), edited);
    // The double-click made swatch 1 the ink and the add moved it to 5. Undoing the add must
    // restore the index with the palette, or it would point past the five swatches left.
    EXPECT_EQ(engine->getActiveInkIndex(), 1) << "the ink the add found";
    EXPECT_EQ(swatches().size(), 5u) << "the strip shows it";
    engine->undo();
    EXPECT_EQ(engine->getPalette(), start);
    // Three undos have used up the history. A step recorded per report would leave some here.
    EXPECT_FALSE(engine->canUndo());

    engine->redo();
    engine->redo();
    EXPECT_EQ(engine->getPalette(), added);
    EXPECT_EQ(engine->getActiveInkIndex(), 5) << "the added swatch is the ink again";
    engine->redo();
    EXPECT_EQ(engine->getBackground(), (RGBA{7, 7, 7, 1}));
    EXPECT_FALSE(engine->canRedo());
}

TEST_F(InkStripTest, RemoveMarksRemoveWithoutActivatingAndVanishAtOneColour) {
    auto sw = swatches();
    // The mark is a child of its swatch, so a click on it also travels up to the swatch. Without a
    // guard that click would first make swatch 2 the active ink.
    FakeElement& mark = *sw[2]->all("krv-swatch-x").front();
    EXPECT_EQ(mark.text, "×");
    EXPECT_EQ(mark.attr("title"), "Remove this colour");
    dom.click(mark);
    EXPECT_EQ(paletteSize(), 4u);
    EXPECT_EQ(engine->getActiveInkIndex(), 0) << "the removed swatch was not made the active ink first";

    // A finger held on the mark edits its swatch, and lifting it removes nothing.
    FakeElement& held = *swatches()[1]->all("krv-swatch-x").front();
    // The wait runs out while the finger is down and opens the editor. Lifting it still produces a
    // click on the mark, and that click must be swallowed or the swatch just opened for editing
    // would be removed.
    dom.dispatch(held, "pointerdown", PointerType::Touch);
    host.scheduler.advance(LongPress::kDelayMs);
    dom.dispatch(held, "pointerup", PointerType::Touch);
    dom.dispatch(held, "click", PointerType::Touch, 1);
    EXPECT_EQ(input().pickerOpened, 1);
    EXPECT_EQ(paletteSize(), 4u);

    // From the keyboard: Delete or Backspace on the focused swatch; other keys do nothing.
    EXPECT_FALSE(dom.keyDown(*swatches()[1], "a").prevented);
    EXPECT_EQ(paletteSize(), 4u);
    EXPECT_EQ(swatches()[1]->attr("aria-keyshortcuts"), "Delete");
    EXPECT_TRUE(dom.keyDown(*swatches()[1], "Delete").prevented);
    EXPECT_EQ(paletteSize(), 3u);
    dom.keyDown(*swatches()[0], "Backspace");
    EXPECT_EQ(paletteSize(), 2u);

    while (paletteSize() > 1) dom.click(*swatches().back()->all("krv-swatch-x").front());
    ASSERT_EQ(swatches().size(), 1u);
    // With one colour left the mark and the announced shortcut both go, and the Delete key is
    // refused as well, so no way of removing can empty the palette.
    EXPECT_TRUE(strip().all("krv-swatch-x").empty());
    dom.keyDown(*swatches()[0], "Delete");
    EXPECT_EQ(paletteSize(), 1u) << "the last colour stays";
    EXPECT_EQ(swatches()[0]->attr("aria-keyshortcuts"), "");
}

// One press on a swatch: which pointer, how long the clock runs before it ends, and whether the
// editor should have opened by then.
struct PressCase {
    PointerType pointer;
    double heldMs;
    const char* end;  // how the press ends: "pointerup", "pointerleave", "pointercancel", or "" (still held)
    bool opens;
};

class LongPressTest : public InkStripTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(LongPressTest, OpensTheEditorAfter450MsOfTouchOrPen) {
    const PressCase c = GetParam();
    FakeElement& swatch = *swatches()[1];
    dom.dispatch(swatch, "pointerdown", c.pointer);
    host.scheduler.advance(c.heldMs);
    if (*c.end) dom.dispatch(swatch, c.end, c.pointer);
    // Runs well past the delay after the press has ended. A wait that was not cancelled would show
    // here: in the 449 ms case it would fire 1 ms later.
    host.scheduler.advance(1000);
    EXPECT_EQ(input().pickerOpened, c.opens ? 1 : 0);
    if (c.opens) {
        // The input starts from the held swatch's own colour, rgb(214, 40, 120): 0xd6 = 214, 0x28
        // = 40, 0x78 = 120.
        EXPECT_EQ(input().val, "#d62878");
        ASSERT_TRUE(strip().all("krv-swatch").size() == 5u);
    }
}

// The 450 and 449 ms touch cases pin the limit from both sides. Up, leave and cancel each end a
// wait, and a mouse starts none however long it is held.
INSTANTIATE_TEST_SUITE_P(Presses, LongPressTest,
                         ::testing::Values(PressCase{PointerType::Touch, 450, "", true},
                                           PressCase{PointerType::Pen, 450, "", true},
                                           PressCase{PointerType::Touch, 449, "pointerup", false},
                                           PressCase{PointerType::Pen, 300, "pointerleave", false},
                                           PressCase{PointerType::Touch, 300, "pointercancel", false},
                                           PressCase{PointerType::Mouse, 2000, "", false}));

TEST_F(InkStripTest, ARebuiltSwatchDropsItsPendingLongPress) {
    // The wait belongs to the element that was pressed. If it outlived the rebuild, it would open
    // the editor for a swatch no longer in the row.
    dom.dispatch(*swatches()[1], "pointerdown", PointerType::Touch);
    engine->setActiveInk(3);  // rebuilds the row
    host.scheduler.advance(1000);
    EXPECT_EQ(input().pickerOpened, 0);
}

TEST_F(InkStripTest, ALongPressSurvivesAStrokeCommittedMeanwhile) {
    dom.dispatch(*swatches()[1], "pointerdown", PointerType::Touch);
    // The counterpart of the test above: a notification that leaves the palette as it was must not
    // rebuild the row, or the pending press would be lost with its element.
    stroke();  // notifies, but the palette is unchanged
    host.scheduler.advance(450);
    EXPECT_EQ(input().pickerOpened, 1);
}

TEST(LongPress, ASecondPressRestartsTheWait) {
    testing::ManualScheduler clock;
    int runs = 0;
    LongPress gesture(clock, [&] { ++runs; });
    gesture.press(PointerType::Pen);
    clock.advance(300);
    // The second press comes at 300 ms, which moves the end of the wait from 450 to 750. At 600
    // nothing has run, and the last 150 ms reach 750. A count of 1 also shows that the first wait
    // was dropped.
    gesture.press(PointerType::Pen);
    clock.advance(300);
    EXPECT_EQ(runs, 0);
    clock.advance(150);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(gesture.pending());
}

}  // namespace
}  // namespace korvel
