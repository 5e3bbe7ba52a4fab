#pragma once
// Factories of the drawing tools. Each call builds a new, independent module.

#include <memory>

#include "core/module.h"

namespace korvel {

std::unique_ptr<CreateModule> createShapes();
std::unique_ptr<CreateModule> createSpeed();
std::unique_ptr<CreateModule> createPressure();
std::unique_ptr<CreateModule> createRibbon();

}  // namespace korvel
