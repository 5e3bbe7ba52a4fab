#pragma once
// Files the user opens as sketches, by the brand menu's "Open…" and Ctrl+O (a file chooser) or by a drop on
// the window. Korvel's own files (an SVG carrying its drawing record, the copies of damaged drawings kept
// aside) each open as a new sketch, in order; the sketch shown is kept. An SVG without Korvel's record goes
// to the shape-set import, as before; images are the trace chooser's. Every file refused is told why.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dom.h"
#include "ui/sketchbook_controller.h"

namespace korvel {

// What the chooser offers.
inline constexpr std::string_view OPEN_ACCEPT = ".svg,.krvb,.json,image/svg+xml,application/json";

// Whether the opener reads the file (an SVG, or a record by its name).
bool isDrawingFileCandidate(const UserFile& file);
// The sketch's name for a file: its name without the extension.
std::string sketchNameOfFile(std::string_view fileName);

class DrawingOpener {
  public:
    // Appends the hidden chooser to `container`. `importSvgs` takes the plain SVG files; `say` shows a
    // message.
    DrawingOpener(Dom& dom, Element& container, SketchbookController& sketches,
                  std::function<void(const UserFiles&)> importSvgs,
                  std::function<void(std::string_view)> say);
    ~DrawingOpener();
    DrawingOpener(const DrawingOpener&) = delete;
    DrawingOpener& operator=(const DrawingOpener&) = delete;

    // Opens the chooser's dialog.
    void choose();
    // The files of a drop: Korvel's open as sketches, plain SVGs are imported, others are not this one's.
    void offer(const UserFiles& files);
    // Files the user chose to open: each is read, whatever its name says (plain SVGs are imported).
    void open(const UserFiles& files);

  private:
    struct Run;
    void next(const std::shared_ptr<Run>& run);

    ElementPtr input_;
    SketchbookController& sketches_;
    std::function<void(const UserFiles&)> importSvgs_;
    std::function<void(std::string_view)> say_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel
