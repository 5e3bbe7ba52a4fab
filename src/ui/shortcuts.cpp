#include "ui/shortcuts.h"

#include <string>

#include "util/ascii_case.h"

namespace korvel {

Shortcut shortcutFor(const KeyPress& press) {
    std::string key(press.key);
    for (char& c : key) c = asciiLower(c);
    if (!press.meta && !press.ctrl) {
        const bool plain = !press.alt && !press.inTextField && !press.repeat;
        return plain && key == "r" ? Shortcut::Reroll : Shortcut::None;
    }
    if (key == "z") return press.shift ? Shortcut::Redo : Shortcut::Undo;
    if (key == "y" && !press.shift) return Shortcut::Redo;
    if (press.shift && key == "p") return Shortcut::ExportPng;
    if (press.shift && key == "s") return Shortcut::ExportSvg;
    if (key == "o") return press.shift ? Shortcut::Sketchbook : Shortcut::Open;
    return Shortcut::None;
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
    if (action && *action) (*action)();
    return true;
}

}  // namespace korvel
