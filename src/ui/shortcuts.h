#pragma once
// The keyboard shortcuts of the drawing, taken anywhere in the window: which key press does what. The
// platform feeds each key press in; a press that runs an action is the program's, and the platform then
// keeps the browser's own action for it from happening.
//
//   Control or Command with Z                           undo the last step
//   Control or Command with Shift and Z, or with Y      redo the step undone last
//   Control or Command with Shift and P                 export a PNG at twice the view's size
//   Control or Command with Shift and S                 export the drawing as SVG
//   Control or Command with O                           open a file as a new sketch
//   Control or Command with Shift and O                 show the sketchbook
//   R alone (with or without Shift)                     re-roll the last stroke
//
// Letters count without case; Alt changes nothing. Every other press, and these keys without Control or
// Command (or P and S without Shift, which stay the browser's print and save, and Y with Shift), is left
// to the browser. A press whose focus is in a text field is the field's, whatever the key: Control+Z there
// undoes the typing, not a stroke. R is a plain letter: held down (its repeats), or pressed while a
// drop-down list has the focus (which picks its entries by letter), it re-rolls nothing.

#include <functional>
#include <string>
#include <string_view>

namespace korvel {

enum class Shortcut { None, Undo, Redo, ExportPng, ExportSvg, Open, Sketchbook, Reroll };

struct KeyPress {
    std::string_view key;  // the key's value as the platform names it ("z", "Z", "Enter")
    bool ctrl = false;
    bool meta = false;
    bool shift = false;
    bool alt = false;
    bool inTextField = false;   // the press goes to a field that takes typed text
    bool repeat = false;        // a repeat of a key held down
    bool inChoiceList = false;  // the press goes to a drop-down list, which takes plain letters
};

// Whether the press is a letter (or other printable key) alone, free for the program: no Control, Command
// or Alt, not a repeat, and not going to a field or list that takes typed keys. Shift may be held.
bool plainKeyForProgram(const KeyPress& press);

// How the platform writes its shortcuts: Control spelled out on Linux and Windows, the symbols on macOS.
enum class KeyGlyphs { Control, Command };

// A key with its modifiers as the user reads them: "Ctrl+Shift+Z" and "Shift+M", or "⌘⇧Z" and "⇧M".
// `command` is Control, or Command on macOS; the key is written in capitals.
std::string keyLabel(std::string_view key, bool command, bool shift, KeyGlyphs glyphs);

// The label of an action's first key ("Ctrl+Z" for Undo); empty for None.
std::string shortcutLabel(Shortcut shortcut, KeyGlyphs glyphs);

// The PNG export's scale over the view's size.
inline constexpr double kShortcutPngScale = 2;

Shortcut shortcutFor(const KeyPress& press);

struct ShortcutActions {
    std::function<void()> undo;
    std::function<void()> redo;
    std::function<void()> exportPng;
    std::function<void()> exportSvg;
    std::function<void()> open;
    std::function<void()> sketchbook;
    std::function<void()> reroll;
};

// Runs the press's action, if it has one; answers whether it did.
bool dispatchShortcut(const KeyPress& press, const ShortcutActions& actions);

}  // namespace korvel
