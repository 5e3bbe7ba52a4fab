/*
 * Checks the tooltips inside the toolbar's module buttons: their text, the matching accessibility
 * attributes, how a click puts them away, and how keys are written for each KeyGlyphs value. Each
 * test first calls buildWith() to make the toolbar, then finds buttons by label and reads the fake
 * elements. Expected texts come from the manifests and key helpers, with literals to pin the exact
 * form.
 */
#include "ui/tool_tip.h"

#include <gtest/gtest.h>

#include "ui/chrome_fixture.h"
#include "ui/module_keys.h"

namespace korvel {
namespace {

using testing::ChromeTest;
using testing::fake;
using testing::FakeElement;

class ToolTipTest : public ChromeTest {
  protected:
    // Makes the toolbar directly so that a test can pick the glyphs. The lists hold plain
    // pointers; creates and affects keep owning the modules.
    void buildWith(KeyGlyphs glyphs) {
        std::vector<CreateModule*> c;
        for (auto& m : creates) c.push_back(m.get());
        std::vector<AffectModule*> a;
        for (auto& m : affects) a.push_back(m.get());
        toolbar = buildToolbar({dom, host.scheduler, files, png, glyphs}, *engine, c, a);
    }
    std::vector<const ModuleManifest*> manifests() {
        std::vector<const ModuleManifest*> out;
        for (auto& m : creates) out.push_back(&m->manifest);
        for (auto& m : affects) out.push_back(&m->manifest);
        return out;
    }
};

// Every button of the bar and the drawer carries its module's name, key and own description, and gives
// no platform tooltip that would cover it.
TEST_F(ToolTipTest, EveryToolAndAffectSaysItsNameKeyAndWhatItDoes) {
    buildWith(KeyGlyphs::Control);
    for (const ModuleManifest* m : manifests()) {
        FakeElement& b = button(m->name);
        auto tips = b.all("krv-tip");
        ASSERT_EQ(tips.size(), 1u) << m->name;
        FakeElement& tip = *tips.front();
        EXPECT_EQ(tip.all("krv-tip-name").front()->text, m->name);
        const ModuleKey* key = keyOfModule(m->id);
        // Checked before the dereferences below; a module without a key ends the test here.
        ASSERT_NE(key, nullptr) << m->name;
        EXPECT_EQ(tip.all("krv-tip-key").front()->text, moduleKeyLabel(*key, KeyGlyphs::Control));
        // An empty description would equal an empty tooltip text, and the comparisons below would
        // pass with nothing shown.
        ASSERT_FALSE(m->description.empty()) << m->name;
        EXPECT_EQ(tip.all("krv-tip-text").front()->text, m->description);
        EXPECT_EQ(b.attr("aria-description"), m->description);
        EXPECT_EQ(b.attr("aria-keyshortcuts"), moduleKeyShortcut(*key));
        EXPECT_FALSE(b.attributes.contains("title")) << m->name;
        EXPECT_EQ(b.attr("aria-label"), m->name);
    }
    // The loop takes its expected labels from the key helpers, so a mistake in those would go
    // unnoticed there; these literals fix the form with and without Shift.
    EXPECT_EQ(button("Web").all("krv-tip-key").front()->text, "W");
    EXPECT_EQ(button("Mirror").all("krv-tip-key").front()->text, "Shift+M");
    EXPECT_EQ(button("Mirror").attr("aria-keyshortcuts"), "Shift+M");
}

// A used button's tooltip stays away from the parameter strip the choice brings, until the pointer or the
// focus leaves it.
TEST_F(ToolTipTest, UsingTheButtonPutsItsTooltipAwayUntilThePointerLeaves) {
    buildWith(KeyGlyphs::Control);
    FakeElement& mirror = button("Mirror");
    EXPECT_FALSE(mirror.hasClass("krv-tip-used"));
    dom.click(mirror);
    EXPECT_TRUE(mirror.hasClass("krv-tip-used"));
    EXPECT_TRUE(engine->isAffectActive(affectById("mirror"))) << "the button still does its work";
    dom.dispatch(mirror, "pointerleave");
    EXPECT_FALSE(mirror.hasClass("krv-tip-used"));
    // The pointerleave has already cleared the class, so focusout needs a fresh click to have
    // something to clear. This click switches Mirror off again.
    dom.click(mirror);
    dom.dispatch(mirror, "focusout");
    EXPECT_FALSE(mirror.hasClass("krv-tip-used"));
}

TEST_F(ToolTipTest, OnMacOsTheKeysAreWrittenWithTheSymbols) {
    buildWith(KeyGlyphs::Command);
    EXPECT_EQ(button("Mirror").all("krv-tip-key").front()->text, "⇧M");
    EXPECT_EQ(button("Mirror").attr("aria-keyshortcuts"), "Shift+M") << "assistive technology's own form";
    EXPECT_EQ(button("Undo").attr("title"), "Undo (⌘Z)");
    EXPECT_EQ(button("Redo").attr("title"), "Redo (⌘⇧Z)");
    // textContent joins the entries without a separator, so "Undo" runs straight into the "⌘⇧Z" of
    // the next one.
    EXPECT_EQ(one("krv-menu-keys").textContent(), "⌘Z Undo⌘⇧Z Redo⌘⇧P PNG⌘⇧S SVG⌘O Open⌘⇧O Sketchbook");
}

}  // namespace
}  // namespace korvel
