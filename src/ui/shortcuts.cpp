/*
 * Decides what a key press means, runs the callback for it, and writes the labels that show the
 * shortcuts to the user. dispatchShortcut takes its answer from shortcutFor, which uses
 * plainKeyForProgram for the one action without a modifier, and shortcutLabel builds its text with
 * keyLabel. No state is kept between calls. The letters stand in both shortcutFor and
 * shortcutLabel, so a changed key has to be changed in both.
 */
#include "ui/shortcuts.h"

#include <string>

#include "util/ascii_case.h"

namespace korvel {

bool plainKeyForProgram(const KeyPress& press) {
    return !press.meta && !press.ctrl && !press.alt && !press.repeat && !press.inTextField &&
           !press.inChoiceList;
}

Shortcut shortcutFor(const KeyPress& press) {
    if (press.inTextField) return Shortcut::None;
    std::string key(press.key);
    // With Shift held the key can arrive as "Z", so it is lowered before the comparisons, which
    // are made with small letters.
    for (char& c : key) c = asciiLower(c);
    if (!press.meta && !press.ctrl)
        return plainKeyForProgram(press) && key == "r" ? Shortcut::Reroll : Shortcut::None;
    // From here on Control or Command is held. Repeats are not filtered, so holding Control+Z
    // keeps undoing.
    if (key == "z") return press.shift ? Shortcut::Redo : Shortcut::Undo;
    if (key == "y" && !press.shift) return Shortcut::Redo;
    if (press.shift && key == "p") return Shortcut::ExportPng;
    if (press.shift && key == "s") return Shortcut::ExportSvg;
    if (key == "o") return press.shift ? Shortcut::Sketchbook : Shortcut::Open;
    return Shortcut::None;
}

std::string keyLabel(std::string_view key, bool command, bool shift, KeyGlyphs glyphs) {
    std::string out;
    const bool symbols = glyphs == KeyGlyphs::Command;
    if (command) out += symbols ? "⌘" : "Ctrl+";
    if (shift) out += symbols ? "⇧" : "Shift+";
    // Only a to z are raised; digits and the bytes of other characters pass through.
    for (char c : key) out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

std::string shortcutLabel(Shortcut shortcut, KeyGlyphs glyphs) {
    switch (shortcut) {
        case Shortcut::None:
            return {};
        case Shortcut::Undo:
            return keyLabel("z", true, false, glyphs);
        case Shortcut::Redo:
            return keyLabel("z", true, true, glyphs);
        case Shortcut::ExportPng:
            return keyLabel("p", true, true, glyphs);
        case Shortcut::ExportSvg:
            return keyLabel("s", true, true, glyphs);
        case Shortcut::Open:
            return keyLabel("o", true, false, glyphs);
        case Shortcut::Sketchbook:
            return keyLabel("o", true, true, glyphs);
        case Shortcut::Reroll:
            return keyLabel("r", false, false, glyphs);
    }
    return {};
}

bool dispatchShortcut(const KeyPress& press, const ShortcutActions& actions) {
    const std::function<void()>* action = nullptr;
    switch (shortcutFor(press)) {
        case Shortcut::None:
            return false;
        case Shortcut::Undo:
            action = &actions.undo;
            break;
        case Shortcut::Redo:
            action = &actions.redo;
            break;
        case Shortcut::ExportPng:
            action = &actions.exportPng;
            break;
        case Shortcut::ExportSvg:
            action = &actions.exportSvg;
            break;
        case Shortcut::Open:
            action = &actions.open;
            break;
        case Shortcut::Sketchbook:
            action = &actions.sketchbook;
            break;
        case Shortcut::Reroll:
            action = &actions.reroll;
            break;
    }
    // An unset callback is skipped, yet the answer is still true: the press belongs to the program
    // even when nothing runs.
    if (action && *action) (*action)();
    return true;
}

}  // namespace korvel
