#pragma once
// A draw context that records every call as a line of text, and a renderer that records what the engine
// asked of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/scene.h"
#include "core/scene_renderer.h"
#include "platform/draw_context.h"

namespace korvel::testing {

class RecordingContext : public DrawContext {
  public:
    std::vector<std::string> calls;

    void save() override;
    void restore() override;
    void setTransform(double a, double b, double c, double d, double e, double f) override;
    void translate(double x, double y) override;
    void scale(double x, double y) override;
    void setGlobalAlpha(double alpha) override;
    void beginPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void quadraticCurveTo(double cx, double cy, double x, double y) override;
    void bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
    void closePath() override;
    void setFillStyle(std::string_view color) override;
    void setStrokeStyle(std::string_view color) override;
    void setFillGradient(const CanvasGradient& gradient) override;
    void setStrokeGradient(const CanvasGradient& gradient) override;
    void setLineWidth(double width) override;
    void setLineJoin(LineJoin join) override;
    void setLineCap(LineCap cap) override;
    void stroke() override;
    void fill(FillRule rule) override;
    void clip() override;
    void clearRect(double x, double y, double w, double h) override;
    void fillRect(double x, double y, double w, double h) override;
    void drawImage(const Image& image, double x, double y, double w, double h) override;
    void drawSurface(const Surface& surface, double x, double y) override;
};

// Records the engine's requests. `frames` keeps the live shapes and guides of every rendered frame.
class RecordingRenderer : public SceneRenderer {
  public:
    struct Frame {
        std::vector<Shape> live;
        std::vector<Shape> guides;
        bool blank = false;
    };
    int resizes = 0;
    int bakes = 0;           // full repaints
    int appendedBakes = 0;   // bakes of appended shapes
    size_t bakedShapes = 0;  // shape count at the latest bake of either kind
    RGBA bakedBackground;
    std::shared_ptr<const Image> traceImage;
    int traceImageSets = 0;
    std::vector<Frame> frames;
    double width = 0, height = 0, dpr = 0;
    // Painting more committed shapes than this runs out of memory (throws std::bad_alloc).
    size_t memoryForShapes = SIZE_MAX;
    // When set, bakeSome bakes at most this many shapes at a time (a slice), as a renderer of a large
    // drawing does; `layerIds` are the shapes the layer holds, `slices` counts the slices painted.
    size_t sliceShapes = 0;
    std::vector<std::string> layerIds;
    int slices = 0;

    void resize(double w, double h, double d) override;
    void bakeCommitted(const std::vector<Shape>& shapes, const RGBA& background) override;
    void bakeAppended(const std::vector<Shape>& shapes, std::size_t firstNew,
                      const RGBA& background) override;
    std::size_t bakeSome(const std::vector<Shape>& shapes, const RGBA& background,
                         std::size_t budget) override;
    void setTraceImage(std::shared_ptr<const Image> image) override;
    void renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) override;
    void renderBlank(const RGBA& background) override;
    std::unique_ptr<Surface> renderSceneToCanvas(const Scene& scene, double scale) override;

  private:
    void holdAll(const std::vector<Shape>& shapes);
};

// Renders frames by replaying every live shape's path into a draw context, as a real renderer would,
// without keeping them: the cost of a frame without a pixel target.
class ReplayingRenderer : public SceneRenderer {
  public:
    explicit ReplayingRenderer(DrawContext& ctx) : ctx_(ctx) {}
    void resize(double, double, double) override {}
    void bakeCommitted(const std::vector<Shape>&, const RGBA&) override {}
    std::size_t bakeSome(const std::vector<Shape>& shapes, const RGBA&, std::size_t) override {
        return shapes.size();
    }
    void setTraceImage(std::shared_ptr<const Image>) override {}
    void renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) override;
    void renderBlank(const RGBA&) override {}
    std::unique_ptr<Surface> renderSceneToCanvas(const Scene&, double) override { return nullptr; }

  private:
    DrawContext& ctx_;
};

// A draw context that ignores every call (for measuring the caller alone).
class NullContext : public DrawContext {
  public:
    size_t pathCalls = 0;
    void save() override {}
    void restore() override {}
    void setTransform(double, double, double, double, double, double) override {}
    void translate(double, double) override {}
    void scale(double, double) override {}
    void setGlobalAlpha(double) override {}
    void beginPath() override {}
    void moveTo(double, double) override { ++pathCalls; }
    void lineTo(double, double) override { ++pathCalls; }
    void quadraticCurveTo(double, double, double, double) override { ++pathCalls; }
    void bezierCurveTo(double, double, double, double, double, double) override { ++pathCalls; }
    void closePath() override {}
    void setFillStyle(std::string_view) override {}
    void setStrokeStyle(std::string_view) override {}
    void setFillGradient(const CanvasGradient&) override {}
    void setStrokeGradient(const CanvasGradient&) override {}
    void setLineWidth(double) override {}
    void setLineJoin(LineJoin) override {}
    void setLineCap(LineCap) override {}
    void stroke() override {}
    void fill(FillRule) override {}
    void clip() override {}
    void clearRect(double, double, double, double) override {}
    void fillRect(double, double, double, double) override {}
    void drawImage(const Image&, double, double, double, double) override {}
    void drawSurface(const Surface&, double, double) override {}
};

}  // namespace korvel::testing
