#pragma once
// Factories of the drawing tools, in toolbar order. Each call builds a new, independent module.

#include <memory>

#include "core/module.h"

namespace korvel {

std::unique_ptr<CreateModule> createShapes();
std::unique_ptr<CreateModule> createSpeed();
std::unique_ptr<CreateModule> createPressure();
std::unique_ptr<CreateModule> createType();
std::unique_ptr<CreateModule> createRibbon();
std::unique_ptr<CreateModule> createPull();
std::unique_ptr<CreateModule> createScrawl();
std::unique_ptr<CreateModule> createSplatter();
std::unique_ptr<CreateModule> createXShapes();
std::unique_ptr<CreateModule> createEvolveShapes();
std::unique_ptr<CreateModule> createInverseShapes();
std::unique_ptr<CreateModule> createMedianShapes();
std::unique_ptr<CreateModule> createDetachShapes();

}  // namespace korvel
