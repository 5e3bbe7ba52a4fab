#pragma once
// The reference image the Trace tool draws over: the hidden chooser that loads it (and switches to Trace so
// the user can start at once), the floating "Clear trace image" button, and the window-wide file drop whose
// first raster image becomes the trace image. The engine holds the image; the renderer shows it faintly
// beneath the drawing and no export ever contains it.
//
// A file is looked at before it is decoded: its size, then its first bytes (util/image_header.h), so that a
// file which is no image, is cut short or claims more pixels than could be held is refused with a message
// at once. The rest is decoded by the host at a size that fits the view, away from the UI thread, while a
// progress line shows; a file that does not decode is told too. Until a new image has decoded, the one
// shown before stays, and so does the tool.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/engine.h"
#include "platform/dom.h"
#include "platform/image.h"

namespace korvel {

inline constexpr std::string_view CLEAR_TRACE_LABEL = "Clear trace image";
inline constexpr std::string_view COULD_NOT_OPEN_IMAGE = "Could not open that image";
inline constexpr std::string_view OPENING_IMAGE_PREFIX = "Opening ";

// Files larger than this are refused unread.
inline constexpr double MAX_TRACE_FILE_BYTES = 512.0 * 1024 * 1024;
// Images of more pixels are refused before decoding: 128 megapixels, 512 MB once decoded.
inline constexpr double MAX_TRACE_PIXELS = 128.0 * 1024 * 1024;
// The longest side a trace image is decoded at: sharp behind strokes in a large window, small enough that
// repainting it stays cheap.
inline constexpr int TRACE_DECODE_SIDE = 2560;
// A file larger than this is kept as its decoded picture encoded anew, not as its own bytes.
inline constexpr double TRACE_KEEP_FILE_BYTES = 16.0 * 1024 * 1024;
// How much of a file is read first to find its size, and how far the search may go (JPEG and AVIF sizes
// follow metadata).
inline constexpr double TRACE_HEADER_BYTES = 64 * 1024;
inline constexpr double MAX_TRACE_HEADER_BYTES = 4.0 * 1024 * 1024;

// A raster image by media type (image/…, never image/svg+xml), or by its name's extension when the
// platform gives no media type (scan.JPG).
bool isRasterImageFile(std::string_view name, std::string_view type);

// The size an image of `width` × `height` pixels is decoded at: within TRACE_DECODE_SIDE on each side,
// in proportion, never enlarged.
struct TraceDecodeSize {
    int width = 0;
    int height = 0;
    bool scaled = false;
};
TraceDecodeSize traceDecodeSize(std::uint32_t width, std::uint32_t height);

// The size a kept trace image (a data URL) is decoded at: as a file of it would be (traceDecodeSize), or
// 0 × 0, its own size, when that fits or its header cannot be read. Kept images from before large files
// were decoded small may hold tens of megapixels.
TraceDecodeSize keptTraceDecodeSize(std::string_view url);

// "Could not open that image: <name> <why>".
std::string couldNotOpenImageText(std::string_view name, std::string_view why);

class TraceImageChooser {
  public:
    // Appends the hidden chooser and the progress line to `container`. `trace` (may be null) is the tool
    // chosen once an image has decoded; `say` shows the user a message.
    TraceImageChooser(Dom& dom, Element& container, Engine& engine, ImageDecoder& decoder,
                      CreateModule* trace, std::function<void(std::string_view)> say);
    ~TraceImageChooser();
    TraceImageChooser(const TraceImageChooser&) = delete;
    TraceImageChooser& operator=(const TraceImageChooser&) = delete;

    // Makes the file the trace image once it has decoded, or says why it could not. A newer load takes
    // the place of one still under way.
    void load(const UserFilePtr& file);
    // Opens the chooser's dialog (the toolbar's trace callback).
    void open();
    // Whether an image is being read or decoded (the progress line shows meanwhile).
    bool loading() const { return loading_; }

  private:
    void readHeader(const UserFilePtr& file, std::uint64_t load, double bytes);
    void decode(const UserFilePtr& file, std::uint64_t load, std::uint32_t width, std::uint32_t height);
    void fail(std::uint64_t load, std::string_view name, std::string_view why);
    bool current(std::uint64_t load) const { return load == load_; }
    void setLoading(std::string_view name);

    ElementPtr input_;
    ElementPtr progress_;
    Engine& engine_;
    ImageDecoder& decoder_;
    CreateModule* trace_;
    std::function<void(std::string_view)> say_;
    std::uint64_t load_ = 0;  // the latest load; answers to earlier ones are dropped
    bool loading_ = false;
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
// then the whole drop is offered to `offerDrop` (drawings and SVG imports), so one drop can do both. The
// files neither takes (other images, files of other kinds) are named to `say` as skipped.
void acceptFileDrops(Element& container, TraceImageChooser& chooser,
                     std::function<void(const UserFiles&)> offerDrop,
                     std::function<void(std::string_view)> say);

}  // namespace korvel
