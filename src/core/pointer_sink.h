#pragma once
// Where pointer input sends its samples: the engine's pointer flow.

#include "core/module.h"

namespace korvel {

class PointerSink {
  public:
    virtual ~PointerSink() = default;
    virtual void pointerDown(const InputSample& sample) = 0;
    virtual void pointerMove(const InputSample& sample) = 0;
    virtual void pointerHover(const InputSample& sample) = 0;
    virtual void pointerUp(const InputSample& sample) = 0;
};

}  // namespace korvel
