/*
 * Runs one create module, then hands its shapes from affect to affect by move, each seeing the
 * previous one's result.
 */
#include "core/pipeline.h"

namespace korvel {

Shapes runPipeline(CreateModule& create, const std::vector<AffectModule*>& affects,
                   const ContextMaker& ctxFor, bool commit) {
    Shapes shapes;
    {
        // Scoped so that this context is gone before the first affect's is made.
        ModuleContext cctx = ctxFor(create.manifest.id);
        if (!commit && create.onFrame) create.onFrame(cctx);
        shapes = create.getLiveShapes(cctx);
    }
    for (AffectModule* affect : affects) {
        ModuleContext actx = ctxFor(affect->manifest.id);
        if (!commit && affect->onFrame) affect->onFrame(actx);
        // On commit, an affect without onCommit still transforms the shapes through affect.
        if (commit && affect->onCommit) {
            shapes = affect->onCommit(std::move(shapes), actx);
        } else {
            shapes = affect->affect(std::move(shapes), actx);
        }
    }
    return shapes;
}

}  // namespace korvel
