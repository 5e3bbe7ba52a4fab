#include "modules/registry.h"

#include "modules/create/create_modules.h"

namespace korvel {

std::vector<std::unique_ptr<CreateModule>> createModules(ShapeLibrary* /*lib*/) {
    std::vector<std::unique_ptr<CreateModule>> out;
    out.push_back(createShapes());
    out.push_back(createSpeed());
    out.push_back(createPressure());
    out.push_back(createRibbon());
    return out;
}

std::vector<std::unique_ptr<AffectModule>> affectModules() { return {}; }

}  // namespace korvel
