#include "web/web_surfaces.h"

#include "web/js_api.h"
#include "web/web_dom.h"

extern "C" void korvel_replay(const double* ops, int count, const char* text, int textLength);

namespace korvel::web {

namespace {

// A canvas that came without a 2D context: it exists, but nothing can draw on it.
class ContextlessSurface final : public Surface {
  public:
    explicit ContextlessSurface(std::unique_ptr<Surface> inner) : inner_(std::move(inner)) {}
    void setSize(int w, int h) override { inner_->setSize(w, h); }
    int pixelWidth() const override { return inner_->pixelWidth(); }
    int pixelHeight() const override { return inner_->pixelHeight(); }
    DrawContext* context() override { return nullptr; }

  private:
    std::unique_ptr<Surface> inner_;
};

}  // namespace

std::unique_ptr<Surface> WebSurfaces::makeSurface() {
    std::unique_ptr<RecordingSurface> surface = createSurface();
    if (!korvel_canvas_create(surface->handle()))
        return std::make_unique<ContextlessSurface>(std::move(surface));
    return surface;
}

std::unique_ptr<Surface> WebSurfaces::makeView(const char* containerId, const char* className) {
    std::unique_ptr<RecordingSurface> view = adoptHostSurface(300, 150);
    const bool hasContext = korvel_canvas_create(view->handle()) != 0;
    korvel_canvas_attach(view->handle(), containerId, className);
    if (!hasContext) return std::make_unique<ContextlessSurface>(std::move(view));
    return view;
}

void WebSurfaces::flush() {
    if (empty()) return;
    korvel_replay(data(), static_cast<int>(size()), textData(), static_cast<int>(textSize()));
    clear();
}

ElementSurfaces::Made WebElementSurfaces::make(int pixelWidth, int pixelHeight) {
    std::unique_ptr<RecordingSurface> surface = surfaces_.createSurface();
    const bool hasContext = korvel_canvas_create(surface->handle()) != 0;
    auto element = std::make_shared<WebElement>(korvel_canvas_element(surface->handle()));
    surface->setSize(pixelWidth, pixelHeight);
    RecordingSurface* raw = surface.get();
    drawn_.push_back(std::move(surface));
    if (!hasContext) return {element, nullptr};
    // The surface itself stays here until show(); the caller draws through a view of it.
    return {element, std::make_unique<SurfaceView>(*raw)};
}

void WebElementSurfaces::show() {
    surfaces_.flush();  // the drawing, onto the canvases
    drawn_.clear();     // records each surface's release; its canvas stays in the document
    surfaces_.flush();
}

}  // namespace korvel::web
