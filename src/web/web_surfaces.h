#pragma once
// Canvases for the page: every surface records into one command buffer, which `flush` hands to the
// binding's replay loop in a single crossing.

#include <memory>

#include "render/command_buffer.h"

namespace korvel::web {

class WebSurfaces : public CommandBuffer {
public:
    // An offscreen canvas; its context() is null when the browser gives the canvas no 2D context.
    std::unique_ptr<Surface> makeSurface() override;
    // The on-screen view, appended to the container with the given style class; null context likewise.
    std::unique_ptr<Surface> makeView(const char* containerId, const char* className);
    // Replays everything recorded since the last flush onto the real canvases.
    void flush();
};

}  // namespace korvel::web
