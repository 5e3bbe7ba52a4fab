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
// to the browser. R is a plain letter: typed into a text field, or held down (its repeats), it stays the
// field's and re-rolls nothing.

#include <functional>
#include <string_view>

namespace korvel {

enum class Shortcut { None, Undo, Redo, ExportPng, ExportSvg, Open, Sketchbook, Reroll };

struct KeyPress {
    std::string_view key;  // the key's value as the platform names it ("z", "Z", "Enter")
    bool ctrl = false;
    bool meta = false;
    bool shift = false;
    bool alt = false;
    bool inTextField = false;  // the press goes to a field that takes typed text
    bool repeat = false;       // a repeat of a key held down
};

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
