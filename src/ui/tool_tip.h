#pragma once
// The tooltip of a tool's or affect's button: its name, the key that chooses it and what it does (the
// module's own description), drawn by the page under the bar while the button is hovered or has the keyboard
// focus (until the button is used), so that it looks the same in every browser and in the desktop window. The
// button's accessible name stays the module's name; the description and the key are given to assistive
// technology as well.

#include <string_view>

#include "core/module.h"
#include "platform/dom.h"
#include "ui/shortcuts.h"

namespace korvel {

// Adds the tooltip (krv-tip) to the button of the module.
void addToolTip(Dom& dom, Element& button, const ModuleManifest& manifest, KeyGlyphs glyphs);

}  // namespace korvel
