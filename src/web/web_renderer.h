#pragma once
// The renderer as the page uses it: every operation's drawing reaches the real canvases in one replay.

#include <memory>

#include "render/canvas2d_renderer.h"
#include "web/js_api.h"
#include "web/web_surfaces.h"

namespace korvel::web {

class WebRenderer final : public SceneRenderer {
  public:
    WebRenderer(WebSurfaces& surfaces, Surface& view) : surfaces_(surfaces), inner_(view, surfaces) {}

    void resize(double width, double height, double dpr) override {
        inner_.resize(width, height, dpr);
        surfaces_.flush();
    }
    void bakeCommitted(const std::vector<Shape>& shapes, const RGBA& background) override {
        inner_.bakeCommitted(shapes, background);
        surfaces_.flush();
    }
    void bakeAppended(const std::vector<Shape>& shapes, std::size_t firstNew,
                      const RGBA& background) override {
        inner_.bakeAppended(shapes, firstNew, background);
        surfaces_.flush();
    }
    std::size_t bakeSome(const std::vector<Shape>& shapes, const RGBA& background,
                         std::size_t budget) override {
        const std::size_t baked = inner_.bakeSome(shapes, background, budget);
        surfaces_.flush();
        // Rastered now, in the slice's own task, rather than in the frame that next shows the layer.
        if (const int handle = inner_.layer().hostBuffer().handle; handle >= 0) korvel_canvas_settle(handle);
        return baked;
    }
    void setTraceImage(std::shared_ptr<const Image> image) override {
        inner_.setTraceImage(std::move(image));
    }
    void renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) override {
        inner_.renderFrame(live, guides);
        surfaces_.flush();
    }
    void renderBlank(const RGBA& background) override {
        inner_.renderBlank(background);
        surfaces_.flush();
    }
    std::unique_ptr<Surface> renderSceneToCanvas(const Scene& scene, double scale) override {
        auto out = inner_.renderSceneToCanvas(scene, scale);
        surfaces_.flush();
        return out;
    }

    std::unique_ptr<Surface> beginSceneCanvas(const Scene& scene, double scale) override {
        auto out = inner_.beginSceneCanvas(scene, scale);
        surfaces_.flush();
        return out;
    }
    std::size_t paintSceneSome(Surface& out, const std::vector<Shape>& shapes, std::size_t from,
                               std::size_t end, std::size_t budget) override {
        const std::size_t painted = inner_.paintSceneSome(out, shapes, from, end, budget);
        surfaces_.flush();
        // Drawn now, a part at a time, rather than all at once when the export reads the picture.
        if (const int handle = out.hostBuffer().handle; handle >= 0) korvel_canvas_settle(handle);
        return painted;
    }
    void endSceneCanvas(std::unique_ptr<Surface> out) override {
        inner_.endSceneCanvas(std::move(out));
        surfaces_.flush();
    }

    std::unique_ptr<Surface> renderThumbnail(double maxWidth, double maxHeight) override {
        auto out = inner_.renderThumbnail(maxWidth, maxHeight);
        surfaces_.flush();
        return out;
    }

    // The renderer it wraps, for measuring the parts of a frame.
    Canvas2DRenderer& inner() { return inner_; }

  private:
    WebSurfaces& surfaces_;
    // Drawing done on it directly through inner() stays in the buffer until something calls
    // flush().
    Canvas2DRenderer inner_;
};

}  // namespace korvel::web
