/*
 * Searches kModuleKeys in both directions, from a key press to a module id and from an id to its
 * key, and words a key for display or for assistive technology.
 */
#include "ui/module_keys.h"

#include "util/ascii_case.h"

namespace korvel {

std::string_view moduleForKey(const KeyPress& press) {
    // The size test drops named keys such as "Enter" and keeps front() off an empty string.
    // Shift+M may arrive as "M", so the letter is lowered and Shift compared apart.
    if (!plainKeyForProgram(press) || press.key.size() != 1) return {};
    const char letter = asciiLower(press.key.front());
    for (const ModuleKey& k : kModuleKeys) {
        if (k.letter == letter && k.shift == press.shift) return k.moduleId;
    }
    return {};
}

const ModuleKey* keyOfModule(std::string_view moduleId) {
    for (const ModuleKey& k : kModuleKeys) {
        if (k.moduleId == moduleId) return &k;
    }
    return nullptr;
}

std::string moduleKeyLabel(const ModuleKey& key, KeyGlyphs glyphs) {
    return keyLabel(std::string_view(&key.letter, 1), false, key.shift, glyphs);
}

std::string moduleKeyShortcut(const ModuleKey& key) {
    return keyLabel(std::string_view(&key.letter, 1), false, key.shift, KeyGlyphs::Control);
}

}  // namespace korvel
