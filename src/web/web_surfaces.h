#pragma once
// Canvases for the page: every surface records into one command buffer, which `flush` hands to the
// binding's replay loop in a single crossing.

#include <memory>
#include <vector>

#include "platform/dom.h"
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

// Canvases of the chrome (the library's glyph previews) drawn through the same command buffer. Their
// surfaces stay alive until show() has replayed what was drawn on them.
class WebElementSurfaces final : public ElementSurfaces {
  public:
    explicit WebElementSurfaces(WebSurfaces& surfaces) : surfaces_(surfaces) {}
    Made make(int pixelWidth, int pixelHeight) override;
    void show() override;

  private:
    WebSurfaces& surfaces_;
    std::vector<std::unique_ptr<Surface>> drawn_;
};

}  // namespace korvel::web
