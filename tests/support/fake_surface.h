#pragma once
// Surfaces whose contexts record their calls as text, and a factory that keeps every surface it made so a
// test can look at offscreen buffers after the fact; and the 2D renderer set up on both.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "render/canvas2d_renderer.h"
#include "support/recording_context.h"

namespace korvel::testing {

// Also keeps which surface each drawSurface call copied and, for a fake surface, what it showed then.
class SurfaceRecordingContext : public RecordingContext {
  public:
    std::vector<const Surface*> drawnSurfaces;
    void drawSurface(const Surface& surface, double x, double y) override;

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
    std::map<std::size_t, std::vector<std::string>> copied_;  // by the index of the drawSurface call
};

class FakeSurface : public Surface {
  public:
    explicit FakeSurface(bool hasContext = true) : hasContext_(hasContext) {}

    int width = 300, height = 150;
    double displayWidth = -1, displayHeight = -1;  // -1 until set
    int resizes = 0;
    SurfaceRecordingContext ctx;

    void setSize(int w, int h) override {
        width = w;
        height = h;
        ++resizes;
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

  private:
    bool hasContext_;
};

inline void SurfaceRecordingContext::drawSurface(const Surface& surface, double x, double y) {
    if (const auto* fake = dynamic_cast<const FakeSurface*>(&surface); fake && x == 0 && y == 0) {
        copied_[calls.size()] = fake->picture();
    }
    RecordingContext::drawSurface(surface, x, y);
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
