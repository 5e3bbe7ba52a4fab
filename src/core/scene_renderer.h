#pragma once
// The painting operations the engine relies on. The committed shapes live in a baked layer; a frame shows
// that layer with the live shapes and then the guides over it.

#include <cstddef>
#include <memory>
#include <vector>

#include "core/scene.h"
#include "platform/surface.h"

namespace korvel {

class Image;

class SceneRenderer {
  public:
    virtual ~SceneRenderer() = default;
    virtual void resize(double width, double height, double dpr) = 0;
    // Repaints the committed layer completely: background, trace image, shapes in order.
    virtual void bakeCommitted(const std::vector<Shape>& shapes, const RGBA& background) = 0;
    // The same picture as bakeCommitted after shapes from index `firstNew` on were appended to a list that
    // was baked before. A renderer may paint just the new shapes over its layer.
    virtual void bakeAppended(const std::vector<Shape>& shapes, std::size_t firstNew,
                              const RGBA& background) {
        (void)firstNew;
        bakeCommitted(shapes, background);
    }
    // Bakes the layer towards the picture of `shapes` a part at a time, so that a large drawing need not be
    // painted in one go: when the layer holds the beginning of this list over the same background, paints on
    // from there, otherwise starts afresh. Paints shapes until about `budget` path segments are painted (at
    // least one shape) and returns how many shapes of the list the layer holds now; the list is baked when
    // that is its size.
    virtual std::size_t bakeSome(const std::vector<Shape>& shapes, const RGBA& background,
                                 std::size_t budget) = 0;
    // Stores the image (or none) for later bakes; paints nothing.
    virtual void setTraceImage(std::shared_ptr<const Image> image) = 0;
    virtual void renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) = 0;
    virtual void renderBlank(const RGBA& background) = 0;
    // A new buffer of the scene at `scale`: background and every shape, no trace image, live shapes or
    // guides.
    virtual std::unique_ptr<Surface> renderSceneToCanvas(const Scene& scene, double scale) = 0;
    // The same picture a part at a time, so that a large drawing need not be painted in one go: a new buffer
    // of the scene at `scale` to which paintSceneSome adds shapes[from, end) until about `budget` path
    // segments are painted (at least one shape), returning the index after the last one painted. A
    // renderer that cannot paint in parts paints the whole scene at the start.
    virtual std::unique_ptr<Surface> beginSceneCanvas(const Scene& scene, double scale) {
        return renderSceneToCanvas(scene, scale);
    }
    virtual std::size_t paintSceneSome(Surface& out, const std::vector<Shape>& shapes, std::size_t from,
                                       std::size_t end, std::size_t budget) {
        (void)out;
        (void)shapes;
        (void)from;
        (void)budget;
        return end;
    }
    // Gives back the pixels of a buffer of the scene at once rather than whenever the host collects it.
    virtual void endSceneCanvas(std::unique_ptr<Surface> out) { out.reset(); }
    // A new buffer holding the committed layer as it is now, scaled down to fit within the size (logical
    // pixels): what the drawing looks like, made without painting its shapes again. Null when none can be
    // made.
    virtual std::unique_ptr<Surface> renderThumbnail(double maxWidth, double maxHeight) {
        (void)maxWidth;
        (void)maxHeight;
        return nullptr;
    }
};

}  // namespace korvel
