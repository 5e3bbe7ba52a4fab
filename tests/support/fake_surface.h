#pragma once
// Surfaces whose contexts record their calls as text, and a factory that keeps every surface it made so a
// test can look at offscreen buffers after the fact; and the 2D renderer set up on both.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "render/canvas2d_renderer.h"
#include "support/pixel_model.h"
#include "support/recording_context.h"

namespace korvel::testing {

// Also keeps which surface each drawSurface call copied and, for a fake surface, what it showed then.
// Every call also reaches a model of the buffer's pixels (see PixelModel).
class SurfaceRecordingContext : public RecordingContext {
  public:
    std::vector<const Surface*> drawnSurfaces;
    PixelModel model;
    void drawSurface(const Surface& surface, double x, double y) override;

    void save() override { RecordingContext::save(), model.save(); }
    void restore() override { RecordingContext::restore(), model.restore(); }
    void setTransform(double a, double b, double c, double d, double e, double f) override {
        RecordingContext::setTransform(a, b, c, d, e, f);
        model.setTransform(a, d, e, f);
    }
    void translate(double x, double y) override { RecordingContext::translate(x, y), model.translate(x, y); }
    void scale(double x, double y) override { RecordingContext::scale(x, y), model.scale(x, y); }
    void setGlobalAlpha(double a) override { RecordingContext::setGlobalAlpha(a), model.alpha(a); }
    void beginPath() override { RecordingContext::beginPath(), model.beginPath(); }
    void moveTo(double x, double y) override { RecordingContext::moveTo(x, y), model.point(x, y); }
    void lineTo(double x, double y) override { RecordingContext::lineTo(x, y), model.point(x, y); }
    void quadraticCurveTo(double cx, double cy, double x, double y) override {
        RecordingContext::quadraticCurveTo(cx, cy, x, y);
        model.point(cx, cy);
        model.point(x, y);
    }
    void bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override {
        RecordingContext::bezierCurveTo(c1x, c1y, c2x, c2y, x, y);
        model.point(c1x, c1y);
        model.point(c2x, c2y);
        model.point(x, y);
    }
    void setFillStyle(std::string_view c) override { RecordingContext::setFillStyle(c), model.fillStyle(c); }
    void setStrokeStyle(std::string_view c) override {
        RecordingContext::setStrokeStyle(c), model.strokeStyle(c);
    }
    void setFillGradient(const CanvasGradient& g) override {
        RecordingContext::setFillGradient(g);
        model.fillStyle(gradientText(g));
    }
    void setStrokeGradient(const CanvasGradient& g) override {
        RecordingContext::setStrokeGradient(g);
        model.strokeStyle(gradientText(g));
    }
    void setLineWidth(double w) override { RecordingContext::setLineWidth(w), model.lineWidth(w); }
    void setLineJoin(LineJoin j) override { RecordingContext::setLineJoin(j), model.join(j); }
    void setLineCap(LineCap c) override { RecordingContext::setLineCap(c), model.cap(c); }
    void stroke() override { RecordingContext::stroke(), model.stroke(); }
    void fill(FillRule r) override { RecordingContext::fill(r), model.fill(r); }
    void clip() override { RecordingContext::clip(), model.clip(); }
    void clearRect(double x, double y, double w, double h) override {
        RecordingContext::clearRect(x, y, w, h);
        model.clearRect(x, y, w, h);
    }
    void fillRect(double x, double y, double w, double h) override {
        RecordingContext::fillRect(x, y, w, h);
        model.fillRect(x, y, w, h);
    }
    void drawImage(const Image& image, double x, double y, double w, double h) override {
        RecordingContext::drawImage(image, x, y, w, h);
        model.image(x, y, w, h);
    }

    // What the buffer shows: its calls from the latest clear on, without the state wrappers every paint uses.
    // A copy of another fake surface onto the cleared buffer stands for that surface's picture at the time
    // of the copy, so a buffer painted as a copy of another plus more compares equal to one painted afresh.
    std::vector<std::string> picture() const {
        std::size_t from = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind("clearRect(", 0) == 0) from = i;
        }
        std::vector<std::string> out;
        for (std::size_t i = from; i < calls.size(); ++i) {
            const std::string& c = calls[i];
            if (c == "save()" || c == "restore()" || c.rfind("setTransform(", 0) == 0) continue;
            const auto copy = copied_.find(i);
            if (copy != copied_.end() && out.size() == 1) {
                out = copy->second;
                continue;
            }
            out.push_back(c);
        }
        return out;
    }

  private:
    static std::string gradientText(const CanvasGradient& g) {
        std::string t = "gradient " + std::to_string(g.x0) + " " + std::to_string(g.y0) + " " +
                        std::to_string(g.x1) + " " + std::to_string(g.y1);
        for (const auto& [offset, color] : g.stops) t += " " + std::to_string(offset) + " " + color;
        return t;
    }
    std::map<std::size_t, std::vector<std::string>> copied_;  // by the index of the drawSurface call
};

class FakeSurface : public Surface {
  public:
    explicit FakeSurface(bool hasContext = true) : hasContext_(hasContext) { ctx.model.reset(width, height); }

    int width = 300, height = 150;
    double displayWidth = -1, displayHeight = -1;  // -1 until set
    int resizes = 0;
    SurfaceRecordingContext ctx;

    void setSize(int w, int h) override {
        width = w;
        height = h;
        ++resizes;
        ctx.model.reset(w, h);
    }
    int pixelWidth() const override { return width; }
    int pixelHeight() const override { return height; }
    DrawContext* context() override { return hasContext_ ? &ctx : nullptr; }
    void setDisplaySize(double w, double h) override {
        displayWidth = w;
        displayHeight = h;
    }
    const std::vector<std::string>& calls() const { return ctx.calls; }
    std::vector<std::string> picture() const { return ctx.picture(); }
    // What its pixels show, by the model.
    const std::vector<PixelModel::Pixel>& pixels() const { return ctx.model.pixels(); }

  private:
    bool hasContext_;
};

inline void SurfaceRecordingContext::drawSurface(const Surface& surface, double x, double y) {
    if (const auto* fake = dynamic_cast<const FakeSurface*>(&surface); fake && x == 0 && y == 0) {
        copied_[calls.size()] = fake->picture();
    }
    RecordingContext::drawSurface(surface, x, y);
    if (const auto* fake = dynamic_cast<const FakeSurface*>(&surface)) model.copy(fake->ctx.model, x, y);
    drawnSurfaces.push_back(&surface);
}

// The surfaces it makes stay alive while their owner keeps them; `made` lists them in order.
class FakeSurfaceFactory : public SurfaceFactory {
  public:
    bool giveContexts = true;
    std::vector<FakeSurface*> made;

    std::unique_ptr<Surface> makeSurface() override {
        auto s = std::make_unique<FakeSurface>(giveContexts);
        made.push_back(s.get());
        return s;
    }
};

// A 2D renderer on a fake view, with the factory that made its layer and makes its export surfaces.
struct Canvas2DRig {
    FakeSurface view;
    FakeSurfaceFactory factory;
    Canvas2DRenderer renderer{view, factory};

    // The committed layer as the renderer holds it now (a bake may move it to another of its buffers).
    FakeSurface& layer() {
        return const_cast<FakeSurface&>(static_cast<const FakeSurface&>(renderer.layer()));
    }
};

}  // namespace korvel::testing
