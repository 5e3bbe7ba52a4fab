/*
 * Brings the Stamp tool's choices, its chosen set and then the interface into line with the
 * library, in that order, so the callbacks at the end run with the choice settled.
 */
#include "ui/library_reaction.h"

#include <string>

#include "modules/create/create_modules.h"

namespace korvel {

void reactToLibraryChange(Engine& engine, CreateModule* stamp, const ShapeLibrary& library,
                          const std::function<void()>& refreshPanel) {
    if (stamp) {
        syncStampSetOptions(stamp->manifest, library);
        const Config& config = engine.getConfig(stamp->manifest.id);
        const auto it = config.find("set");
        const std::string* chosen =
            it == config.end() ? nullptr : std::get_if<std::string>(&it->second.value);
        // A missing value, one that is not a string and an id the library lacks are treated alike.
        if (!chosen || !library.get(*chosen)) engine.setParam(stamp->manifest.id, "set", library.firstId());
    }
    if (refreshPanel) refreshPanel();
    if (engine.onChange) engine.onChange();
}

}  // namespace korvel
