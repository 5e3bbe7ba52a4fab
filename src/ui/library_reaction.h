#pragma once
// What every change of the shape library sets off in the rest of the program: the Stamp tool's set
// choices follow the library, a Stamp set that is gone (deleted, or never loaded) gives way to the first
// set, and the chrome re-renders with the new choices.

#include <functional>

#include "core/engine.h"
#include "core/module.h"
#include "library/shape_library.h"

namespace korvel {

// `stamp` may be null (no Stamp tool); `refreshPanel`, if given, rebuilds the library panel's list.
void reactToLibraryChange(Engine& engine, CreateModule* stamp, const ShapeLibrary& library,
                          const std::function<void()>& refreshPanel = {});

}  // namespace korvel
