#pragma once
// The two module lists in the order the toolbar shows them. The first create module is the tool that is
// active at start-up.

#include <memory>
#include <vector>

#include "core/module.h"

namespace korvel {

class ShapeLibrary;

// `lib` is the user's shape library, which only the stamp tool receives; it may be null until the
// library exists.
std::vector<std::unique_ptr<CreateModule>> createModules(ShapeLibrary* lib = nullptr);
std::vector<std::unique_ptr<AffectModule>> affectModules();

}  // namespace korvel
