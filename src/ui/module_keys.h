#pragma once
// The keys that choose a drawing tool or switch an affect, as drawing programs have: a letter alone picks
// a tool, Shift with a letter switches an affect on or off. Each key is a letter of the module's name where
// one is free; R stays the re-roll (with or without Shift), and Control, Command or Alt with a letter are
// the page's other shortcuts or the browser's. Like every shortcut, none acts while the focus is in a text
// field (the letters are typed there), in a drop-down list (which picks its entries by letter), or while a
// key is held down.

#include <array>
#include <string>
#include <string_view>

#include "ui/shortcuts.h"

namespace korvel {

struct ModuleKey {
    std::string_view moduleId;
    char letter;  // lower case
    bool shift;   // affects take Shift
};

inline constexpr std::array<ModuleKey, 28> kModuleKeys{{
    // Drawing tools: a letter alone.
    {"shapes", 's', false},
    {"speed", 'd', false},
    {"pressure", 'p', false},
    {"mic", 'm', false},
    {"pitch", 'h', false},
    {"type", 't', false},
    {"ribbon", 'b', false},
    {"stamp", 'a', false},
    {"trace", 'c', false},
    {"pull", 'w', false},
    {"scrawl", 'l', false},
    {"splatter", 'e', false},
    {"xshapes", 'x', false},
    {"evolve", 'v', false},
    {"inverse", 'i', false},
    {"median", 'n', false},
    {"detach", 'j', false},
    // Affects: Shift and a letter.
    {"mirror", 'm', true},
    {"repeat", 'e', true},
    {"smooth", 's', true},
    {"random", 'n', true},
    {"colorswitcher", 'c', true},
    {"gradient", 'g', true},
    {"displace", 'd', true},
    {"limit", 'l', true},
    {"blindness", 'b', true},
    {"shapeswap", 'w', true},
    {"micexpand", 'x', true},
}};

// The module the press chooses, or empty when it chooses none.
std::string_view moduleForKey(const KeyPress& press);

// The key of a module, or null for a module without one.
const ModuleKey* keyOfModule(std::string_view moduleId);

// The key as the user reads it: "W", "Shift+M", or "⇧M" on macOS.
std::string moduleKeyLabel(const ModuleKey& key, KeyGlyphs glyphs);

// The key as assistive technology takes it (the aria-keyshortcuts form): "W", "Shift+M".
std::string moduleKeyShortcut(const ModuleKey& key);

}  // namespace korvel
