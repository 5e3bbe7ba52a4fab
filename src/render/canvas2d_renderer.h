#pragma once
// The layered renderer on the 2D draw-context model. Committed shapes live in an offscreen layer that is
// repainted only on bakes; a frame copies that layer onto the view 1:1 and paints the live shapes and then
// the guides over it. While a stroke goes on, the parts of its live shapes that have stopped changing are
// painted once onto a live layer (a copy of the committed layer), and frames copy that one instead and
// paint only the rest (see LiveSettling). Everything is painted in logical pixels under a scale-by-dpr
// transform, except the layer copy, which is done in device pixels because the layer already holds them.
//
// Nothing under src/render may include an Emscripten header: this code compiles natively and with em++.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/scene.h"
#include "core/scene_renderer.h"
#include "render/layer_index.h"
#include "render/live_settling.h"

namespace korvel {

class DrawContext;
class Image;
class Surface;
class SurfaceFactory;

// Replays the shape's path as a fresh path and fills or strokes it with its colour, or with its gradient
// when that has at least one stop (offsets clamped into 0..1). Sets nothing else: no alpha, no compositing.
void paintShape(const Shape& shape, DrawContext& ctx);

class Canvas2DRenderer : public SceneRenderer {
  public:
    // Throws std::runtime_error("2D context unavailable") when the view has no context and
    // "2D buffer context unavailable" when the layer made by `factory` has none. Both references must
    // outlive the renderer.
    Canvas2DRenderer(Surface& view, SurfaceFactory& factory);
    ~Canvas2DRenderer() override;

    void resize(double width, double height, double dpr) override;
    void bakeCommitted(const std::vector<Shape>& shapes, const RGBA& background) override;
    // Paints only shapes[firstNew..] over the layer when it is known to hold exactly shapes[0..firstNew)
    // over the same background, trace image and size; otherwise repaints it completely. When the new
    // shapes are what the latest frame showed live, the view already shows the new layer: the next frame
    // without live shapes and with the same guides paints nothing. When that frame showed the live layer,
    // the rest of what it painted is painted onto the live layer, which becomes the committed layer:
    // lifting the pen paints only what had not settled.
    void bakeAppended(const std::vector<Shape>& shapes, std::size_t firstNew,
                      const RGBA& background) override;
    std::size_t bakeSome(const std::vector<Shape>& shapes, const RGBA& background,
                         std::size_t budget) override;
    void setTraceImage(std::shared_ptr<const Image> image) override;
    void renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) override;
    void renderBlank(const RGBA& background) override;

    // A new buffer of the scene's size times `scale` (at least 1 × 1 pixels) holding the background and
    // every scene shape; no trace image, live shapes or guides. Throws std::runtime_error("export context
    // unavailable") when the buffer has no context.
    std::unique_ptr<Surface> renderSceneToCanvas(const Scene& scene, double scale) override;
    // The background alone, then the shapes a part at a time: the same calls as renderSceneToCanvas.
    std::unique_ptr<Surface> beginSceneCanvas(const Scene& scene, double scale) override;
    std::size_t paintSceneSome(Surface& out, const std::vector<Shape>& shapes, std::size_t from,
                               std::size_t end, std::size_t budget) override;
    // Shrinks the buffer to one pixel before dropping it.
    void endSceneCanvas(std::unique_ptr<Surface> out) override;
    std::unique_ptr<Surface> renderThumbnail(double maxWidth, double maxHeight) override;

    double width() const { return width_; }
    double height() const { return height_; }
    double dpr() const { return dpr_; }
    const Surface& layer() const { return *layer_; }

  private:
    // Colour texts of recently painted colours: drawings mostly use a few colours over and over, and
    // building the text is most of the cost of baking a short shape. Direct-mapped, so a miss is cheap.
    class ColorText {
      public:
        const std::string& of(const RGBA& c);

      private:
        struct Entry {
            RGBA color;
            std::string text;
            bool set = false;
        };
        std::array<Entry, 64> entries_;
    };

    void setScale(DrawContext& ctx) const;
    void paint(const Shape& shape, const PathData& path, DrawContext& ctx);
    void paintAll(const std::vector<Shape>& shapes, std::size_t from, DrawContext& ctx);
    void paintPieces(std::span<const Shape> shapes, const std::vector<LivePiece>& pieces, DrawContext& ctx);
    // The live layer, made on first use; false when the factory's surface has no context.
    bool makeLiveLayer();
    // Whether the spare buffer holds exactly the picture of `shapes` over `background`.
    bool keeps(const std::vector<Shape>& shapes, const RGBA& background) const;
    // Makes the layer show only the background and the trace image: painted on the spare buffer when there
    // is one, so that the picture it replaces stays kept. `count`: the shapes of the list to bake now, whose
    // picture becomes the base (shapes added while it is baked come after it).
    void beginBake(const RGBA& background, std::size_t count);
    // The spare buffer, made on first use; false when it has no context.
    bool makeBefore();
    // The spare buffer becomes the committed layer and the other way round.
    void swapLayers();
    // Copies the committed layer into the spare buffer and makes that copy the layer, so that the buffer
    // copied from keeps the picture as it was and is not painted on again (a browser copies a buffer once
    // more when it is painted on while a copy taken from it is pending); false (nothing done) without a spare
    // buffer.
    bool copyLayerToSpare();
    void drawTraceImage();
    // Brings the layer to the picture of `shapes` by repainting only the part of it that the shapes which
    // differ from the layer's (one run of the list: taken out, put in, or both) cover: clipped to that part,
    // the picture of the list's unchanged beginning kept in a buffer (or the background) is copied in and
    // the shapes after it that reach into the part are painted over it in order. The same picture as a
    // complete repaint. False (nothing done) when the layer's shapes are not known. Paints about `budget`
    // segments now; the rest is left to continueRepair, and until then the layer is the list's picture
    // except inside the part.
    bool repairLayer(const std::vector<Shape>& shapes, const RGBA& background, std::size_t budget);
    // Paints about `budget` more segments of the repair under way; true once it is complete.
    bool continueRepair(const std::vector<Shape>& shapes, std::size_t budget);
    // The layer's picture is no longer known (it is painted afresh or dropped while a repair is under way).
    void dropRepair();
    // After a complete repaint of a large list: the layer is copied to the base buffer.
    void keepBase();

    Surface& view_;
    SurfaceFactory& factory_;
    DrawContext* viewCtx_ = nullptr;
    std::unique_ptr<Surface> layer_;
    DrawContext* layerCtx_ = nullptr;
    double width_ = 0;
    double height_ = 0;
    double dpr_ = 1;
    std::shared_ptr<const Image> traceImage_;
    ColorText colorText_;
    std::unique_ptr<Surface> live_;
    DrawContext* liveCtx_ = nullptr;
    LiveSettling settling_;
    PathData piece_;  // the piece being painted, kept to reuse its storage
    // The view shows the committed layer with `shownGuides_` over it and nothing else: a frame that would
    // paint just that again is skipped. A commit of exactly what the last frame showed leaves the view so.
    bool viewShowsLayer_ = false;
    bool viewShowsFrame_ = false;  // the view's latest picture is a frame (not blank, not resized)
    std::vector<Shape> shownGuides_;

    // What a buffer of the committed layer shows: the background, the trace image and the first `count`
    // shapes of the list whose ids fold to `print`. Anything that changes it other than a bake (a resize, a
    // new trace image) makes it invalid.
    struct Picture {
        bool valid = false;
        std::size_t count = 0;
        std::uint64_t print = 0;
        RGBA background;
        std::string lastId;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    Picture layerPicture_;
    // The spare buffer: the committed layer as it was before its latest change, so that undoing that
    // change shows it at once; or the buffer the next complete bake paints.
    std::unique_ptr<Surface> before_;
    DrawContext* beforeCtx_ = nullptr;
    Picture beforePicture_;
    // Where the shapes of each buffer's picture paint (entries for its `count` shapes, in order).
    LayerIndex layerIndex_;
    LayerIndex beforeIndex_;
    // The base buffer: the picture of a list as a complete repaint left it (a drawing as it was opened).
    // Changes made later are at its end, so undoing one repaints its part from this picture and the few
    // shapes drawn since, not from the whole drawing.
    std::unique_ptr<Surface> base_;
    DrawContext* baseCtx_ = nullptr;
    Picture basePicture_;
    std::vector<std::uint64_t> baseKeys_;
    bool freshBake_ = false;           // the layer is being painted completely, from the background on
    std::size_t freshCount_ = 0;       // ... as far as this many shapes, then kept as the base
    std::vector<std::uint64_t> keys_;  // the ids of the list a repair brings the layer to
    // A repair painted a slice at a time: inside `part` (device pixels) the layer shows the picture kept
    // from before plus the shapes of `over` before `next`; outside it, the picture of the list of `keys`,
    // which the layer's picture and index already describe. A copy of the layer made meanwhile is not
    // that picture.
    struct Repair {
        bool active = false;
        Box part;
        std::vector<std::size_t> over;
        std::size_t next = 0;
        std::vector<std::uint64_t> keys;
    };
    Repair repair_;
    // The spare buffer holds what the layer holds: the next commit paints on the layer and keeps the spare.
    bool spareHoldsLayer() const { return layerPicture_.valid && beforePicture_ == layerPicture_; }
};

}  // namespace korvel
