/*
 * Checks how key presses turn into editor shortcuts, how each shortcut is labelled and which
 * action a press runs. Tables of presses go through shortcutFor and dispatchShortcut, and small
 * builders supply the common modifier combinations. The label test closes the circle: it reads
 * each Control label back into a press and expects the shortcut it was printed for. The tests
 * share no state, so each can run alone and in any order.
 */
#include "ui/shortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

// The name only appears in failure messages. It is needed because the key alone does not identify
// a row: several rows press z and differ in their modifiers.
struct ShortcutCase {
    const char* name;
    KeyPress press;
    Shortcut expected;
};

// The flags are positional: after the key come Control, Command, Shift and Alt. Reordering the
// bool fields of KeyPress would still compile and silently change what these builders and the
// tables press.
KeyPress ctrl(std::string_view key) {
    return {key, true, false, false, false};
}
KeyPress meta(std::string_view key) {
    return {key, false, true, false, false};
}
// Shift and the case of the letter are set independently. That lets a row pass "z" with Shift
// held, as Caps Lock produces, and "Z" for the usual press.
KeyPress ctrlShift(std::string_view key) {
    return {key, true, false, true, false};
}
KeyPress metaShift(std::string_view key) {
    return {key, false, true, true, false};
}

TEST(Shortcuts, WhichKeyDoesWhat) {
    const ShortcutCase cases[] = {
        // Undo: Z with Control or Command, either case; redo with Shift, or Y.
        {"Control+Z", ctrl("z"), Shortcut::Undo},
        {"Command+Z", meta("z"), Shortcut::Undo},
        {"Control+Z with Caps Lock", ctrl("Z"), Shortcut::Undo},
        {"Control+Command+Z", {"z", true, true, false, false}, Shortcut::Undo},
        {"Control+Alt+Z", {"z", true, false, false, true}, Shortcut::Undo},
        {"Control+Shift+Z", ctrlShift("Z"), Shortcut::Redo},
        {"Command+Shift+Z", metaShift("Z"), Shortcut::Redo},
        {"Control+Shift+Z with Caps Lock", ctrlShift("z"), Shortcut::Redo},
        {"Control+Alt+Shift+Z", {"Z", true, false, true, true}, Shortcut::Redo},
        {"Control+Y", ctrl("y"), Shortcut::Redo},
        {"Command+Y", meta("y"), Shortcut::Redo},
        {"Control+Y with Caps Lock", ctrl("Y"), Shortcut::Redo},
        // The exports need Shift as well.
        {"Control+Shift+P", ctrlShift("P"), Shortcut::ExportPng},
        {"Command+Shift+P", metaShift("p"), Shortcut::ExportPng},
        {"Control+Shift+S", ctrlShift("S"), Shortcut::ExportSvg},
        {"Command+Shift+S", metaShift("s"), Shortcut::ExportSvg},
        {"Control+Alt+Shift+S", {"S", true, false, true, true}, Shortcut::ExportSvg},
        {"Control+O", ctrl("o"), Shortcut::Open},
        {"Command+O", meta("o"), Shortcut::Open},
        {"Control+Shift+O", ctrlShift("O"), Shortcut::Sketchbook},
        {"Command+Shift+O", metaShift("O"), Shortcut::Sketchbook},
        {"O alone", {"o", false, false, false, false}, Shortcut::None},
        // Re-roll: R as a plain letter, but never where text is typed, nor by a key held down, nor with
        // Control or Command (reload) or Alt.
        {"R alone", {"r", false, false, false, false}, Shortcut::Reroll},
        {"Shift+R", {"R", false, false, true, false}, Shortcut::Reroll},
        {"R typed into a text field", {"r", false, false, false, false, true}, Shortcut::None},
        {"R held down", {"r", false, false, false, false, false, true}, Shortcut::None},
        {"Control+R", ctrl("r"), Shortcut::None},
        {"Command+R", meta("r"), Shortcut::None},
        {"Alt+R", {"r", false, false, false, true}, Shortcut::None},
        // Left to the browser: print and save without Shift, keys without Control or Command, other keys.
        {"Control+P", ctrl("p"), Shortcut::None},
        {"Command+S", meta("s"), Shortcut::None},
        {"Z alone", {"z", false, false, false, false}, Shortcut::None},
        {"Shift+Z", {"Z", false, false, true, false}, Shortcut::None},
        {"Alt+Z", {"z", false, false, false, true}, Shortcut::None},
        {"Shift+P without Control", {"P", false, false, true, false}, Shortcut::None},
        {"Control+Shift+X", ctrlShift("X"), Shortcut::None},
        {"Y alone", {"y", false, false, false, false}, Shortcut::None},
        {"Control+Shift+Y", ctrlShift("Y"), Shortcut::None},
        {"Control+C", ctrl("c"), Shortcut::None},
        {"Control+Enter", ctrl("Enter"), Shortcut::None},
        {"Control+Shift+Space", ctrlShift(" "), Shortcut::None},
        {"a longer key name starting with Z", ctrl("ZoomIn"), Shortcut::None},
        {"Control alone", ctrl("Control"), Shortcut::None},
        {"no key name", ctrl(""), Shortcut::None},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every wrong row.
    for (const ShortcutCase& c : cases) EXPECT_EQ(shortcutFor(c.press), c.expected) << c.name;
}

// A press whose focus is in a text field is the field's, whatever the key: Control+Z there undoes the
// typing, not a stroke. A drop-down list takes only the plain letters, by which it picks its entries.
TEST(Shortcuts, KeysTypedIntoAFieldAreTheFieldsOwn) {
    // Eight of these carry Control or Command; the plain r is the one press that a drop-down list
    // should keep for itself.
    const KeyPress presses[] = {ctrl("z"), meta("z"),      ctrlShift("Z"),
                                ctrl("y"), ctrlShift("P"), metaShift("S"),
                                ctrl("o"), ctrlShift("O"), {"r", false, false, false, false}};
    // Taken by value because the body sets focus flags on the press, while the array is const.
    for (KeyPress press : presses) {
        const Shortcut outside = shortcutFor(press);
        // Without this check, a press that is no shortcut at all would pass the None test below
        // and prove nothing about fields.
        EXPECT_NE(outside, Shortcut::None) << press.key;
        press.inTextField = true;
        EXPECT_EQ(shortcutFor(press), Shortcut::None) << press.key << " typed into a field";
        // The text field flag has to go first, otherwise the list check would only see the field's
        // refusal again.
        press.inTextField = false;
        press.inChoiceList = true;
        // Control+Z gives plain false, so Undo is still expected in a list; r gives plain true, so
        // None is expected.
        const bool plain = !press.ctrl && !press.meta;
        EXPECT_EQ(shortcutFor(press), plain ? Shortcut::None : outside) << press.key << " in a list";
    }
    std::vector<std::string> ran;
    ShortcutActions actions;
    actions.undo = [&] { ran.push_back("undo"); };
    KeyPress typing = ctrl("z");
    typing.inTextField = true;
    // The press is Control+Z and undo is set, so only the focus in the field can explain a false
    // answer and an empty record.
    EXPECT_FALSE(dispatchShortcut(typing, actions)) << "left to the field";
    EXPECT_TRUE(ran.empty());
}

TEST(Shortcuts, LabelsFollowThePlatform) {
    const struct {
        Shortcut shortcut;
        const char* control;
        const char* command;
    } cases[] = {
        {Shortcut::Undo, "Ctrl+Z", "⌘Z"},
        {Shortcut::Redo, "Ctrl+Shift+Z", "⌘⇧Z"},
        {Shortcut::ExportPng, "Ctrl+Shift+P", "⌘⇧P"},
        {Shortcut::ExportSvg, "Ctrl+Shift+S", "⌘⇧S"},
        {Shortcut::Open, "Ctrl+O", "⌘O"},
        {Shortcut::Sketchbook, "Ctrl+Shift+O", "⌘⇧O"},
        {Shortcut::Reroll, "R", "R"},
        {Shortcut::None, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcutLabel(c.shortcut, KeyGlyphs::Control), c.control);
        EXPECT_EQ(shortcutLabel(c.shortcut, KeyGlyphs::Command), c.command);
    }
    // Each label is a press that runs its action.
    for (const auto& c : cases) {
        // None has an empty label, and calling back() on an empty string is undefined, so it must
        // be skipped before the label is parsed.
        if (c.shortcut == Shortcut::None) continue;
        const std::string label = c.control;
        const bool command = label.starts_with("Ctrl+");
        const bool shift = label.find("Shift+") != std::string::npos;
        // Takes one character, which suits labels ending in a letter; a key such as Enter would be
        // cut to its last letter.
        const std::string key(1, label.back());
        // "Ctrl+Shift+Z" becomes key Z with Control and Shift. "Ctrl+Z" becomes a capital Z
        // without Shift, which works because the mapping accepts either case.
        EXPECT_EQ(shortcutFor({key, command, false, shift, false}), c.shortcut) << label;
    }
}

TEST(Shortcuts, DispatchRunsExactlyTheActionOfThePressAndSaysWhetherItTookIt) {
    std::vector<std::string> ran;
    // The callbacks are matched to the members by position, so their order here must follow the
    // declaration of ShortcutActions. Each leaves its own tag, which exposes two swapped actions.
    const ShortcutActions actions{[&] { ran.push_back("undo"); },  [&] { ran.push_back("redo"); },
                                  [&] { ran.push_back("png"); },   [&] { ran.push_back("svg"); },
                                  [&] { ran.push_back("open"); },  [&] { ran.push_back("book"); },
                                  [&] { ran.push_back("reroll"); }};
    const struct {
        KeyPress press;
        bool taken;
        // Holds everything one press should run, so an action that runs twice fails just as a
        // wrong one does.
        std::vector<std::string> ran;
    } cases[] = {
        {ctrl("z"), true, {"undo"}},      {metaShift("Z"), true, {"redo"}},
        {ctrl("y"), true, {"redo"}},      {metaShift("P"), true, {"png"}},
        {ctrlShift("S"), true, {"svg"}},  {ctrl("O"), true, {"open"}},
        {ctrlShift("o"), true, {"book"}}, {{"r", false, false, false, false}, true, {"reroll"}},
        {ctrl("s"), false, {}},           {{"z", false, false, false, false}, false, {}},
    };
    for (const auto& c : cases) {
        // All rows append to the same record; without clearing it the second row would see undo
        // and redo.
        ran.clear();
        EXPECT_EQ(dispatchShortcut(c.press, actions), c.taken) << c.press.key;
        EXPECT_EQ(ran, c.ran) << c.press.key;
    }
}

}  // namespace
}  // namespace korvel
