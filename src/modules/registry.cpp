/*
 * Builds the two module lists, one for drawing and one for affecting, by calling each factory once
 * and handing ownership to the caller. Nothing is cached, so a second call runs the factories
 * again and returns separate module objects. The lists keep the order of the calls.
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
    // The stamp module keeps this raw pointer for drawing, so the library must outlive the
    // returned list. Null is accepted: stamping then yields no shapes.
    out.push_back(createStamp(lib));
    out.push_back(createTrace());
    out.push_back(createWeb());
    out.push_back(createScrawl());
    out.push_back(createSplatter());
    out.push_back(createX());
    out.push_back(createEvolve());
    out.push_back(createInverse());
    out.push_back(createMedian());
    out.push_back(createDetach());
    return out;
}

std::vector<std::unique_ptr<AffectModule>> affectModules() {
    std::vector<std::unique_ptr<AffectModule>> out;
    out.push_back(createMirror());
    out.push_back(createRepeat());
    out.push_back(createSmooth());
    out.push_back(createRandom());
    out.push_back(createColor());
    out.push_back(createGradient());
    out.push_back(createDisplace());
    out.push_back(createLimit());
    out.push_back(createBlind());
    out.push_back(createSwap());
    out.push_back(createExpand());
    return out;
}

}  // namespace korvel
