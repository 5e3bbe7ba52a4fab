#include "ui/module_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "modules/registry.h"

namespace korvel {
namespace {

KeyPress letter(std::string_view key, bool shift = false) {
    return {key, false, false, shift, false};
}

// The table against the registry: every module has exactly one key, no two share one, and none takes a
// key of the page's other shortcuts.
TEST(ModuleKeys, EveryModuleHasItsOwnKeyAndNoneTakesAnotherShortcut) {
    std::set<std::string> ids;
    for (const auto& m : createModules()) ids.insert(m->manifest.id);
    for (const auto& m : affectModules()) ids.insert(m->manifest.id);
    std::set<std::string> tabled;
    std::set<std::pair<char, bool>> keys;
    for (const ModuleKey& k : kModuleKeys) {
        EXPECT_TRUE(ids.contains(std::string(k.moduleId))) << k.moduleId << " is no module";
        EXPECT_TRUE(tabled.insert(std::string(k.moduleId)).second) << k.moduleId << " has two keys";
        EXPECT_TRUE(keys.insert({k.letter, k.shift}).second) << k.moduleId << " shares its key";
        EXPECT_TRUE(k.letter >= 'a' && k.letter <= 'z') << k.moduleId;
        const std::string key(1, k.letter);
        EXPECT_EQ(shortcutFor(letter(key, k.shift)), Shortcut::None)
            << k.moduleId << " takes another shortcut";
        EXPECT_EQ(moduleForKey(letter(key, k.shift)), k.moduleId);
    }
    EXPECT_EQ(tabled, ids) << "a module without a key";
    // Drawing tools take a letter alone, affects Shift with one.
    for (const auto& m : createModules()) EXPECT_FALSE(keyOfModule(m->manifest.id)->shift) << m->manifest.id;
    for (const auto& m : affectModules()) EXPECT_TRUE(keyOfModule(m->manifest.id)->shift) << m->manifest.id;
}

TEST(ModuleKeys, WhichPressChoosesWhat) {
    const struct {
        const char* name;
        KeyPress press;
        std::string_view module;
    } cases[] = {
        {"W", letter("w"), "pull"},
        {"W with Caps Lock", letter("W"), "pull"},
        {"M", letter("m"), "mic"},
        {"Shift+M", letter("M", true), "mirror"},
        {"Shift+M with Caps Lock", letter("m", true), "mirror"},
        {"S", letter("s"), "shapes"},
        {"Shift+S", letter("S", true), "smooth"},
        // The letters are the field's while typing, the list's while one has the focus.
        {"W typed into a text field", {"w", false, false, false, false, true}, ""},
        {"Shift+M typed into a text field", {"M", false, false, true, false, true}, ""},
        {"W in a drop-down list", {"w", false, false, false, false, false, false, true}, ""},
        {"W held down", {"w", false, false, false, false, false, true}, ""},
        // With Control, Command or Alt a letter is another shortcut, or the browser's.
        {"Control+W", {"w", true, false, false, false}, ""},
        {"Command+M", {"m", false, true, false, false}, ""},
        {"Control+Shift+S", {"S", true, false, true, false}, ""},
        {"Alt+W", {"w", false, false, false, true}, ""},
        // R is the re-roll's, with or without Shift; keys without a module choose nothing.
        {"R", letter("r"), ""},
        {"Shift+R", letter("R", true), ""},
        {"Z", letter("z"), ""},
        {"Shift+Z", letter("Z", true), ""},
        {"Escape", letter("Escape"), ""},
        {"a digit", letter("1"), ""},
        {"a letter beyond ASCII", letter("é"), ""},
        {"no key name", letter(""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(moduleForKey(c.press), c.module) << c.name;
}

TEST(ModuleKeys, KeysReadAsThePlatformWritesThem) {
    const ModuleKey web{"pull", 'w', false};
    const ModuleKey mirror{"mirror", 'm', true};
    EXPECT_EQ(moduleKeyLabel(web, KeyGlyphs::Control), "W");
    EXPECT_EQ(moduleKeyLabel(web, KeyGlyphs::Command), "W");
    EXPECT_EQ(moduleKeyLabel(mirror, KeyGlyphs::Control), "Shift+M");
    EXPECT_EQ(moduleKeyLabel(mirror, KeyGlyphs::Command), "⇧M");
    EXPECT_EQ(moduleKeyShortcut(mirror), "Shift+M");
    EXPECT_EQ(keyOfModule("nothing"), nullptr);
}

}  // namespace
}  // namespace korvel
