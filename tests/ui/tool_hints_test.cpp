/*
 * Checks when a module's hint pill appears and goes, by choosing modules and drawing marks.
 * Toolbar clicks and direct engine calls reach the hints through engine->onChange, which the
 * fixture wraps so that a notification updates the toolbar first and the hints second. Results are
 * read from the pill's element and from hints->showing(), which gives a module's id or an empty
 * string.
 */
#include "ui/tool_hints.h"

#include <gtest/gtest.h>

#include "ui/chrome_fixture.h"

namespace korvel {
namespace {

using testing::ChromeTest;
using testing::fake;
using testing::FakeElement;

class ToolHintsTest : public ChromeTest {
  protected:
    ToolHintsTest() {
        build();
        std::vector<const ModuleManifest*> modules;
        for (auto& m : creates) modules.push_back(&m->manifest);
        for (auto& m : affects) modules.push_back(&m->manifest);
        hints = std::make_unique<ToolHints>(dom, *engine, modules);
        // The capture copies the toolbar's handler before the assignment replaces it, so build()
        // has to run first. Without the call to that copy the toolbar would stop following the
        // engine.
        engine->onChange = [this, toolbarUpdate = engine->onChange] {
            toolbarUpdate();
            hints->refresh();
        };
    }
    FakeElement& pill() { return fake(hints->element()); }
    std::string shown() { return pill().hidden() ? "" : pill().textContent(); }
    // Inverse's mark: the hover draws it, the click sets it.
    void hoverAndClick() {
        InputSample s;
        for (double x : {100.0, 200.0, 300.0}) {
            s.x = x;
            s.y = 200;
            engine->pointerHover(s);
        }
        engine->pointerDown(s);
        engine->pointerUp(s);
    }

    std::unique_ptr<ToolHints> hints;
};

TEST_F(ToolHintsTest, AToolThatAsksForMoreThanADragSaysSoUntilItsFirstMark) {
    EXPECT_TRUE(pill().hidden());
    EXPECT_EQ(pill().parent, &dom.fakeBody()) << "on the page, not in the fading chrome";
    EXPECT_EQ(pill().attr("role"), "status");
    dom.click(button("Inverse"));
    EXPECT_EQ(shown(), createById("inverse").manifest.hint);
    EXPECT_NE(shown().find("click"), std::string::npos);
    // A drag draws nothing with Inverse, and the hint stays.
    stroke();
    EXPECT_TRUE(engine->scene().shapes.empty());
    EXPECT_EQ(hints->showing(), "inverse");
    hoverAndClick();
    ASSERT_FALSE(engine->scene().shapes.empty());
    EXPECT_TRUE(pill().hidden()) << "the mark is made";

    // Leaving the tool takes its hint away; tools drawn with a drag have none.
    dom.click(button("Speed"));
    // Chosen a second time, Inverse shows its hint again although its mark was made: one mark
    // doesn't use up the showings.
    dom.click(button("Inverse"));
    EXPECT_EQ(hints->showing(), "inverse");
    dom.click(button("Speed"));
    EXPECT_TRUE(pill().hidden());
    EXPECT_EQ(hints->showing(), "");
}

TEST_F(ToolHintsTest, TheHintComesTheFirstTimesOnly) {
    // A round switches Swap on and off again, so it spends one showing and leaves Swap off for the
    // next click.
    for (int i = 0; i < ToolHints::kShowings; ++i) {
        dom.click(button("Swap"));
        EXPECT_EQ(hints->showing(), "shapeswap") << i;
        dom.click(button("Swap"));
        EXPECT_EQ(hints->showing(), "") << i;
    }
    dom.click(button("Swap"));
    EXPECT_EQ(hints->showing(), "") << "the user has been told";
    // Another module's count is its own; switching an affect on shows its hint over a tool's.
    dom.click(button("Swap"));
    dom.click(button("Inverse"));
    EXPECT_EQ(hints->showing(), "inverse");
    dom.click(button("Swap"));
    EXPECT_EQ(hints->showing(), "inverse") << "Swap's turns are used up";
}

TEST_F(ToolHintsTest, AModuleActiveAtTheStartIsNotChosenAgainByEveryNotification) {
    engine->setCreate(createById("inverse"));
    EXPECT_EQ(hints->showing(), "inverse");
    // The ink alternates 0, 1, 0, 1, 0 while the tool stays the same; a refresh that took this for
    // a new choice would spend showings.
    for (int i = 0; i < 5; ++i) engine->setActiveInk(i % 2);
    EXPECT_EQ(hints->showing(), "inverse");
    hoverAndClick();
    // After the mark, such a refresh could also bring the hint back.
    for (int i = 0; i < 5; ++i) engine->setActiveInk(i % 2);
    EXPECT_EQ(hints->showing(), "");
}

}  // namespace
}  // namespace korvel
