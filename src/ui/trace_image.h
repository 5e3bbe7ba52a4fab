#pragma once
// The reference image the Trace tool draws over: the hidden chooser that loads it (and switches to Trace so
// the user can start at once), the floating "Clear trace image" button, and the window-wide file drop whose
// first raster image becomes the trace image. The engine holds the image; the renderer shows it faintly
// beneath the drawing and no export ever contains it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/engine.h"
#include "platform/dom.h"

namespace korvel {

inline constexpr std::string_view TRACE_READ_FAILED_WARNING = "Korvel: could not read the trace image file";
inline constexpr std::string_view CLEAR_TRACE_LABEL = "Clear trace image";

// A raster image by media type (image/…, never image/svg+xml), or by its name's extension when the
// platform gives no media type (scan.JPG).
bool isRasterImageFile(std::string_view name, std::string_view type);

class TraceImageChooser {
  public:
    // Appends the hidden chooser to `container`. `trace` (may be null) is the tool chosen once an image is
    // read; `warn` writes to the developer console.
    TraceImageChooser(Dom& dom, Element& container, Engine& engine, CreateModule* trace,
                      std::function<void(std::string_view)> warn);
    ~TraceImageChooser();
    TraceImageChooser(const TraceImageChooser&) = delete;
    TraceImageChooser& operator=(const TraceImageChooser&) = delete;

    // Reads the file as a data URL and makes it the trace image; an unreadable file changes nothing.
    void load(const UserFilePtr& file);
    // Opens the chooser's dialog (the toolbar's trace callback).
    void open();

  private:
    ElementPtr input_;
    Engine& engine_;
    CreateModule* trace_;
    std::function<void(std::string_view)> warn_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // reads may answer after this is gone
};

// The floating button that removes the trace image, shown exactly while there is one.
class ClearTraceButton {
  public:
    ClearTraceButton(Dom& dom, Element& container, Engine& engine);
    // Shows or hides the button after the engine's trace image.
    void refresh();
    const ElementPtr& element() const { return button_; }

  private:
    ElementPtr button_;
    Engine& engine_;
};

// Lets files be dropped anywhere on `container`: the first raster image among them becomes the trace image,
// then the whole drop is offered to `offerDrop` (the library panel's SVG import), so one drop can do both.
void acceptFileDrops(Element& container, TraceImageChooser& chooser,
                     std::function<void(const UserFiles&)> offerDrop);

}  // namespace korvel
