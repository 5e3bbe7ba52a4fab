#include "ui/toolbar.h"

#include <gtest/gtest.h>

#include "ui/chrome_fixture.h"
#include "ui/icons.h"

namespace korvel {
namespace {

using testing::ChromeTest;
using testing::fake;
using testing::FakeElement;

using ToolbarTest = ChromeTest;

TEST_F(ToolbarTest, BuildsTheChromeInOrderWithDrawerToolsByName) {
    build();
    FakeElement& r = root();
    ASSERT_TRUE(r.hasClass("krv-ui"));
    // Bar, the three popovers (hidden), the parameter strip, the mic indicator last.
    ASSERT_EQ(r.children.size(), 6u);
    EXPECT_TRUE(r.child(0).hasClass("krv-toolbar"));
    EXPECT_TRUE(r.child(1).hasClass("krv-menu"));
    EXPECT_TRUE(r.child(2).hasClass("krv-export-menu"));
    EXPECT_TRUE(r.child(3).hasClass("krv-more-menu"));
    for (size_t i = 1; i <= 3; ++i) EXPECT_TRUE(r.child(i).hidden());
    EXPECT_TRUE(r.child(4).hasClass("krv-params"));
    EXPECT_TRUE(r.child(5).hasClass("krv-mic"));
    EXPECT_EQ(r.child(5).textContent(), "mic live");

    FakeElement& bar = r.child(0);
    EXPECT_EQ(bar.attr("role"), "toolbar");
    EXPECT_EQ(bar.attr("aria-label"), "Korvel tools");
    // What a tool does is its button's accessible description and, with its key, its tooltip.
    for (const char* name : {"Web", "X", "Median"}) {
        FakeElement& b = button(name);
        EXPECT_FALSE(b.attr("aria-description").empty()) << name;
        EXPECT_EQ(b.all("krv-tip").size(), 1u) << name;
    }
    EXPECT_TRUE(bar.child(0).hasClass("krv-brand"));
    EXPECT_EQ(bar.child(0).attr("title"), "About Korvel");
    EXPECT_TRUE(bar.child(1).hasClass("krv-ink"));
    EXPECT_TRUE(bar.child(2).hasClass("krv-sep"));
    auto groups = bar.all("krv-group");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(labels(*groups[0]),
              (std::vector<std::string>{"Shapes", "Speed", "Pressure", "Type", "Ribbon", "Stamp", "Trace",
                                        "Web", "Scrawl", "Splatter", "Evolve"}));
    EXPECT_EQ(labels(*groups[1]), (std::vector<std::string>{"Mirror", "Repeat", "Smooth", "Random", "Color",
                                                            "Gradient", "Displace", "Limit", "More tools"}));
    EXPECT_EQ(labels(*groups[2]), (std::vector<std::string>{"Undo", "Redo", "Re-roll the last stroke (R)",
                                                            "Clear", "Download…", "Fullscreen"}));
    // The brand menu lists the keys, redo beside undo, written as on Linux and Windows.
    EXPECT_EQ(
        one("krv-menu-keys").textContent(),
        "Ctrl+Z UndoCtrl+Shift+Z RedoCtrl+Shift+P PNGCtrl+Shift+S SVGCtrl+O OpenCtrl+Shift+O Sketchbook");
    EXPECT_EQ(button("Undo").attr("title"), "Undo (Ctrl+Z)");
    EXPECT_EQ(button("Redo").attr("title"), "Redo (Ctrl+Shift+Z)");

    auto rows = one("krv-more-menu").all("krv-more-row");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(labels(*rows[0]),
              (std::vector<std::string>{"Mic", "Pitch", "X", "Inverse", "Median", "Detach"}));
    EXPECT_EQ(labels(*rows[1]), (std::vector<std::string>{"Blind", "Swap", "Expand"}));
    // Drawer entries show their name; a module without an icon shows the filled dot.
    FakeElement& mic = *rows[0]->labelled("Mic");
    EXPECT_TRUE(mic.hasClass("krv-more-btn"));
    EXPECT_EQ(mic.child(1).text, "Mic");
    EXPECT_EQ(mic.child(0).markup, icons::dot);
    EXPECT_EQ(one("krv-more-menu").all("krv-more-label").front()->text, "Draw — pick one");

    FakeElement& hint = *dom.fakeBody().all("krv-blind-hint").front();
    EXPECT_TRUE(hint.hidden());
    EXPECT_EQ(hint.textContent(), "Blind — your marks stay hidden until you lift the pen");
}

TEST_F(ToolbarTest, HighlightsFollowTheEngineAndTheDrawerToolsShowThroughMoreTools) {
    build();
    // This reference is used through the whole test, so it depends on highlights being updated in
    // place and not by rebuilding the bar.
    FakeElement& more = button("More tools");
    EXPECT_TRUE(button("Shapes").hasClass("active"));
    EXPECT_FALSE(more.hasClass("active"));

    // Chosen inside the open drawer: the drawer stays open, the tool and More tools light up.
    dom.click(more);
    ASSERT_TRUE(toolbar->isOpen(Toolbar::Popover::More));
    dom.click(button("Inverse"));
    EXPECT_TRUE(toolbar->isOpen(Toolbar::Popover::More));
    EXPECT_TRUE(button("Inverse").hasClass("active"));
    EXPECT_FALSE(button("Shapes").hasClass("active"));
    EXPECT_TRUE(more.hasClass("active"));

    // Speed is in the bar. Choosing it leaves nothing active in the drawer, so More tools goes
    // dark.
    dom.click(button("Speed"));
    EXPECT_FALSE(more.hasClass("active"));
    EXPECT_TRUE(button("Speed").hasClass("active"));
    // Assistive technology hears the same: pressed tools and affects, and only those.
    EXPECT_EQ(button("Speed").attr("aria-pressed"), "true");
    EXPECT_EQ(button("Shapes").attr("aria-pressed"), "false");
    EXPECT_EQ(button("Inverse").attr("aria-pressed"), "false");

    // A drawer affect keeps More tools lit until it is switched off; Blind also shows its pill.
    FakeElement& hint = *dom.fakeBody().all("krv-blind-hint").front();
    dom.click(button("Blind"));
    EXPECT_TRUE(more.hasClass("active"));
    EXPECT_FALSE(hint.hidden());
    // Mirror is a bar affect. It goes on while Blind is active, so that the checks after Blind
    // goes off show that an active affect outside the drawer does not keep More tools lit.
    dom.click(button("Mirror"));
    EXPECT_TRUE(button("Mirror").hasClass("active"));
    EXPECT_EQ(button("Mirror").attr("aria-pressed"), "true");
    EXPECT_EQ(button("Repeat").attr("aria-pressed"), "false");
    dom.click(button("Blind"));
    EXPECT_FALSE(more.hasClass("active"));
    EXPECT_TRUE(hint.hidden());
    EXPECT_TRUE(button("Mirror").hasClass("active"));
}

TEST_F(ToolbarTest, AtMostOnePopoverIsOpenAndOutsidePressesCloseIt) {
    build();
    const auto brand = Toolbar::Popover::Brand;
    const auto download = Toolbar::Popover::Download;
    dom.click(button("About Korvel"));
    EXPECT_TRUE(toolbar->isOpen(brand));
    dom.click(button("Download…"));
    EXPECT_FALSE(toolbar->isOpen(brand));
    EXPECT_TRUE(toolbar->isOpen(download));
    EXPECT_FALSE(root().child(2).hidden());
    EXPECT_EQ(button("Download…").attr("aria-expanded"), "true");
    // Its own opener toggles it shut (the press on the opener is not taken as an outside press).
    dom.click(button("Download…"));
    EXPECT_FALSE(toolbar->isOpen(download));
    EXPECT_TRUE(root().child(2).hidden());

    // A press inside the popover keeps it; a press on the canvas closes it and is left to the canvas.
    dom.click(button("Download…"));
    dom.dispatch(*root().child(2).all("krv-menu-title").front(), "pointerdown");
    EXPECT_TRUE(toolbar->isOpen(download));
    auto canvas = dom.create("canvas");
    dom.fakeBody().append(canvas);
    bool canvasGotIt = false;
    canvas->listen("pointerdown", [&](DomEvent&) { canvasGotIt = true; });
    auto press = dom.dispatch(fake(canvas), "pointerdown");
    EXPECT_FALSE(toolbar->isOpen(download));
    EXPECT_TRUE(canvasGotIt);
    EXPECT_FALSE(press.prevented);
    EXPECT_FALSE(press.stopped);
    // Escape closes whichever popover is open; other keys leave it.
    for (auto [opener, which] : {std::pair{"About Korvel", brand}, std::pair{"Download…", download},
                                 std::pair{"More tools", Toolbar::Popover::More}}) {
        dom.click(button(opener));
        dom.keyDown(dom.fakeBody(), "a");
        EXPECT_TRUE(toolbar->isOpen(which)) << opener;
        dom.keyDown(dom.fakeBody(), "Escape");
        EXPECT_FALSE(toolbar->isOpen(which)) << opener;
        EXPECT_EQ(button(opener).attr("aria-expanded"), "false") << opener;
    }
}

TEST_F(ToolbarTest, UndoIsDisabledWhenThereIsNothingToUndo) {
    build();
    FakeElement& undo = button("Undo");
    EXPECT_TRUE(undo.disabled);
    stroke();
    EXPECT_FALSE(undo.disabled);
    dom.click(undo);
    EXPECT_TRUE(engine->scene().shapes.empty());
    EXPECT_TRUE(undo.disabled);
    stroke();
    dom.click(button("Clear"));
    EXPECT_TRUE(engine->scene().shapes.empty());
    EXPECT_FALSE(undo.disabled) << "clearing is undoable";
}

// Redo sits beside Undo for touch, where no key reaches it, and is offered while there is a step to redo.
TEST_F(ToolbarTest, RedoBringsBackWhatUndoTookUntilANewStepIsMade) {
    build();
    FakeElement& redo = button("Redo");
    EXPECT_TRUE(redo.disabled);
    stroke();
    const std::vector<Shape> drawn = engine->scene().shapes;
    EXPECT_TRUE(redo.disabled);
    dom.click(button("Undo"));
    EXPECT_FALSE(redo.disabled);
    dom.click(redo);
    EXPECT_EQ(engine->scene().shapes, drawn);
    EXPECT_TRUE(redo.disabled);
    dom.click(button("Undo"));
    stroke(400);
    EXPECT_TRUE(redo.disabled) << "a new stroke ends what can be redone";
}

// Re-roll sits by Undo and is offered only when it can change something: a last stroke whose stack draws
// by chance, still the last thing drawn.
TEST_F(ToolbarTest, RerollIsOfferedOnlyForALastStrokeDrawnByChance) {
    build();
    FakeElement& reroll = button("Re-roll the last stroke (R)");
    EXPECT_EQ(reroll.attr("title"), "Re-roll the last stroke (R)");
    EXPECT_TRUE(reroll.disabled) << "nothing drawn";
    stroke();
    EXPECT_TRUE(reroll.disabled) << "Shapes alone draws nothing by chance";
    dom.click(button("Random"));
    EXPECT_TRUE(reroll.disabled) << "choosing an affect afterwards changes nothing of the last stroke";
    stroke();
    EXPECT_FALSE(reroll.disabled);
    const std::vector<Shape> first = engine->scene().shapes;
    dom.click(reroll);
    ASSERT_EQ(engine->scene().shapes.size(), first.size());
    EXPECT_NE(engine->scene().shapes.back().path, first.back().path);
    EXPECT_EQ(engine->scene().shapes.front(), first.front()) << "the earlier stroke stays";
    dom.click(button("Undo"));
    EXPECT_EQ(engine->scene().shapes, first);
    EXPECT_FALSE(reroll.disabled);
    dom.click(button("Undo"));
    EXPECT_TRUE(reroll.disabled) << "the stroke is gone";
}

TEST_F(ToolbarTest, NewSketchOnAnEmptyDrawingChangesAndRecordsNothing) {
    build();
    dom.click(button("About Korvel"));
    // A baseline, so that only writes after this point count.
    const int writes = host.store.writes;
    dom.click(*root().withText("button", "New sketch"));
    EXPECT_FALSE(toolbar->isOpen(Toolbar::Popover::Brand));
    EXPECT_FALSE(engine->canUndo());
    host.scheduler.advance(1000);  // past the autosave's debounce
    EXPECT_EQ(host.store.writes, writes);

    // The same command with one stroke on the page: the scene is emptied, and the step can be
    // undone.
    stroke();
    dom.click(button("About Korvel"));
    dom.click(*root().withText("button", "New sketch"));
    EXPECT_TRUE(engine->scene().shapes.empty());
    EXPECT_TRUE(engine->canUndo());
}

TEST_F(ToolbarTest, MenuActionsCallTheirCallbacksWhenGivenAndAlwaysClose) {
    for (bool withCallbacks : {false, true}) {
        SCOPED_TRACE(withCallbacks);
        // The old toolbar goes before the next is built. Destroying one removes its page listeners
        // and empties engine->onChange, which could cut off a successor that was already
        // connected.
        toolbar.reset();
        build(withCallbacks);
        for (const char* label : {"Shape sets", "Trace image"}) {
            dom.click(button("About Korvel"));
            dom.click(*root().withText("button", label));
            EXPECT_FALSE(toolbar->isOpen(Toolbar::Popover::Brand)) << label;
        }
        // The counters run on across both passes: the first, without callbacks, leaves them at 0,
        // and the second brings each to 1.
        EXPECT_EQ(libraryOpened, withCallbacks ? 1 : 0);
        EXPECT_EQ(traceOpened, withCallbacks ? 1 : 0);
    }
    // The project page opens in a new window; the menu stays open.
    dom.click(button("About Korvel"));
    FakeElement& link = *root().all("krv-menu-link").front();
    EXPECT_EQ(link.text, "Project page ↗");
    EXPECT_EQ(link.attr("rel"), "noopener noreferrer");
    // The link's own navigation is cancelled and the address goes through the page's open call
    // instead, so it is recorded exactly once.
    EXPECT_TRUE(dom.click(link).prevented);
    EXPECT_EQ(dom.opened, (std::vector<std::string>{"https://korvel.app/"}));
    EXPECT_TRUE(toolbar->isOpen(Toolbar::Popover::Brand));

    dom.click(button("Fullscreen"));
    EXPECT_EQ(dom.fullscreenToggles, 1);
}

TEST_F(ToolbarTest, TraceOpensTheChooserOnlyWhileNoImageIsLoaded) {
    build(true);
    // With no image loaded, choosing the tool opens the chooser by itself. The row's button below
    // opens it a second time, which makes the count 2.
    dom.click(button("Trace"));
    EXPECT_EQ(traceOpened, 1);
    // The row's image button stands between the name and the tool's own controls.
    FakeElement& row = *root().all("krv-param-row").front();
    ASSERT_EQ(row.children.size(), 3u);
    EXPECT_EQ(row.child(0).text, "Trace");
    EXPECT_EQ(row.child(1).text, "Choose image");
    EXPECT_TRUE(row.child(2).hasClass("krv-param"));
    dom.click(row.child(1));
    EXPECT_EQ(traceOpened, 2);

    engine->setTraceImage("data:image/png;base64,AAAA");
    EXPECT_EQ(root().all("krv-param-row").front()->child(1).text, "Replace image");
    // Leaving for Shapes makes the next press a fresh choice of Trace. The count stays at 2
    // because the engine now has an image.
    dom.click(button("Shapes"));
    dom.click(button("Trace"));
    EXPECT_EQ(traceOpened, 2);
}

TEST_F(ToolbarTest, DownloadsTheDrawingAsSvgAndClosesThePopover) {
    build();
    stroke();
    dom.click(button("Download…"));
    dom.click(*root().withText("button", "SVG — vector"));
    ASSERT_EQ(files.saved.size(), 1u);
    // The name contains a time stamp, so it can be compared exactly only under a fixed clock.
    EXPECT_EQ(files.saved[0].name, "korvel-20260314-090503.svg");
    // Looks for a path element and not for exact bytes, which leaves the rest of the SVG free to
    // change.
    EXPECT_NE(files.saved[0].bytes.find("<path"), std::string::npos);
    EXPECT_FALSE(toolbar->isOpen(Toolbar::Popover::Download));
}

// The parameter says whether the microphone is granted. Both outcomes run through the same steps,
// and only the expected visibility differs.
class MicIndicatorTest : public ChromeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MicIndicatorTest, ShowsOnlyWhileTheMicrophoneRuns) {
    const bool granted = GetParam();
    host.audio.grant = granted;
    build();
    dom.click(button("Mic"));
    EXPECT_TRUE(root().child(5).hidden());
    host.audio.completeStarts();
    EXPECT_EQ(root().child(5).hidden(), !granted);
    dom.click(button("Shapes"));
    EXPECT_TRUE(root().child(5).hidden()) << "no tool listens: the capture ends, and the mark with it";
    EXPECT_FALSE(host.audio.running);
    dom.click(button("Mic"));
    host.audio.completeStarts();
    EXPECT_EQ(root().child(5).hidden(), !granted) << "chosen again: listening again";
}

INSTANTIATE_TEST_SUITE_P(GrantedOrRefused, MicIndicatorTest, ::testing::Bool());

class AutoHideTest : public ChromeTest {
  protected:
    bool idle() { return root().hasClass("idle"); }
};

TEST_F(AutoHideTest, FadesAfterTheLastPointerActivityButNeverWhileHovered) {
    build();
    // Before the user's first press the bar stays, whatever the pointer passes over.
    host.scheduler.advance(60'000);
    dom.dispatch(dom.fakeBody(), "pointermove");
    host.scheduler.advance(60'000);
    EXPECT_FALSE(idle());
    EXPECT_EQ(host.scheduler.pendingTimers(), 0u);

    dom.dispatch(dom.fakeBody(), "pointerdown");
    host.scheduler.advance(AutoHide::kDelayMs - 1);
    EXPECT_FALSE(idle());
    host.scheduler.advance(1);
    EXPECT_TRUE(idle());

    // Any movement brings it back at once and restarts the countdown.
    dom.dispatch(dom.fakeBody(), "pointermove");
    EXPECT_FALSE(idle());
    host.scheduler.advance(2000);
    dom.dispatch(dom.fakeBody(), "pointerdown");
    host.scheduler.advance(2000);
    EXPECT_FALSE(idle());
    host.scheduler.advance(1200);
    EXPECT_TRUE(idle());

    // Resting over the bar holds it; leaving lets it fade 3.2 s later.
    FakeElement& bar = root().child(0);
    dom.dispatch(bar, "pointerenter");
    host.scheduler.advance(60'000);
    EXPECT_FALSE(idle());
    dom.dispatch(bar, "pointerleave");
    host.scheduler.advance(AutoHide::kDelayMs - 1);
    EXPECT_FALSE(idle());
    host.scheduler.advance(1);
    EXPECT_TRUE(idle());
    EXPECT_EQ(host.scheduler.pendingTimers(), 0u);

    // The keyboard too: focus moving into the faded chrome (a Tab) brings it back.
    dom.dispatch(bar.child(0), "focusin");
    EXPECT_FALSE(idle());
    host.scheduler.advance(AutoHide::kDelayMs);
    EXPECT_TRUE(idle());
}

// The pointer listeners, and the one that closes a popover on Escape.
TEST_F(AutoHideTest, ThePageListenersOnlyObserveAndGoWithTheToolbar) {
    build();
    EXPECT_EQ(dom.window.size(), 2u);
    EXPECT_EQ(dom.document.size(), 2u);
    for (auto* list : {&dom.window, &dom.document}) {
        for (const auto& [id, l] : *list) {
            EXPECT_TRUE(l.options.passive) << l.type;
            EXPECT_TRUE(l.options.capture) << l.type;
        }
    }
    toolbar.reset();
    EXPECT_TRUE(dom.window.empty());
    EXPECT_TRUE(dom.document.empty());
    EXPECT_FALSE(engine->onChange);
}

}  // namespace
}  // namespace korvel
