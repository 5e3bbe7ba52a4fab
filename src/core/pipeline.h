#pragma once
// Folds the active create module's live shapes through the active affects, in stack order.

#include <functional>
#include <string>
#include <vector>

#include "core/module.h"

namespace korvel {

// Makes a new context for the module with the given id. The context refers to state owned by the maker,
// so it is only used for the call it was made for.
using ContextMaker = std::function<ModuleContext(const std::string& moduleId)>;

// Frame run (commit false): onFrame hooks run, then getLiveShapes and each affect's `affect`.
// Commit run: no onFrame; an affect's onCommit, when it has one, replaces its `affect`.
// Errors raised by hooks propagate to the caller.
Shapes runPipeline(CreateModule& create, const std::vector<AffectModule*>& affects,
                   const ContextMaker& ctxFor, bool commit);

}  // namespace korvel
