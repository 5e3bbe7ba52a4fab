/*
 * Builds the two tool lists by calling each factory once and handing the caller sole ownership of
 * the results. The order of the pushes is the order of the lists, so moving a line changes what
 * callers see, and a new tool appears only once its factory is pushed here.
 */
#include "modules/registry.h"

#include "modules/affect/affect_modules.h"
#include "modules/create/create_modules.h"

namespace korvel {

std::vector<std::unique_ptr<CreateModule>> createModules(ShapeLibrary* lib) {
    std::vector<std::unique_ptr<CreateModule>> out;
    out.push_back(createShapes());
    out.push_back(createSpeed());
    out.push_back(createPressure());
    out.push_back(createMic());
    out.push_back(createPitch());
    out.push_back(createType());
    out.push_back(createRibbon());
    // The stamp module keeps this pointer for its whole life. With null it is still listed, but
    // offers no sets and draws nothing.
    out.push_back(createStamp(lib));
    out.push_back(createTrace());
    out.push_back(createPull());
    out.push_back(createScrawl());
    out.push_back(createSplatter());
    out.push_back(createXShapes());
    out.push_back(createEvolveShapes());
    out.push_back(createInverseShapes());
    out.push_back(createMedianShapes());
    out.push_back(createDetachShapes());
    return out;
}

std::vector<std::unique_ptr<AffectModule>> affectModules() {
    std::vector<std::unique_ptr<AffectModule>> out;
    out.push_back(createMirror());
    out.push_back(createRepeat());
    out.push_back(createSmooth());
    out.push_back(createRandom());
    out.push_back(createColorSwitcher());
    out.push_back(createGradient());
    out.push_back(createDisplace());
    out.push_back(createLimit());
    out.push_back(createBlindness());
    out.push_back(createShapeSwap());
    out.push_back(createMicExpand());
    return out;
}

}  // namespace korvel
