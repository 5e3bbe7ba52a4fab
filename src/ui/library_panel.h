#pragma once
// The shape sets panel: a modal card over the drawing where the user imports SVG files (by the drop zone or
// its chooser), sees each set with previews of its first glyphs and its size, renames and deletes their
// own sets, makes a set the Stamp tool's, and captures the shapes of the latest stroke into a set. Short
// messages show in a toast line at the bottom of the card, among them every error the library reports.
// A deleted set can be brought back: "Set deleted" with Undo shows for a few seconds, and Undo puts the
// latest deleted set back where it was (again the Stamp tool's when it was before).

#include <memory>
#include <string>
#include <string_view>

#include "core/engine.h"
#include "library/shape_library.h"
#include "platform/dom.h"
#include "platform/scheduler.h"

namespace korvel {

// Files above this many bytes are refused before they are read.
inline constexpr double MAX_SVG_BYTES = 2'000'000;
inline constexpr double LIBRARY_TOAST_MS = 2600;
// How long "Set deleted" and its Undo stay after a set is deleted.
inline constexpr double LIBRARY_UNDO_MS = 8000;
inline constexpr int PREVIEWS_PER_SET = 6;
inline constexpr int PREVIEW_PIXELS = 30;

inline constexpr std::string_view TOO_LARGE_SUFFIX = " is too large";
inline constexpr std::string_view IMPORTED_PREFIX = "Imported ";
inline constexpr std::string_view NOTHING_TO_CAPTURE_MESSAGE = "Draw a mark first, then capture it";
inline constexpr std::string_view CAPTURED_MESSAGE = "Captured your last stroke into a set";
inline constexpr std::string_view LIBRARY_TITLE = "Shape sets";
inline constexpr std::string_view DROP_ZONE_TEXT = "Import SVG — drop files here or click";
inline constexpr std::string_view CAPTURE_LABEL = "Capture last stroke → set";
inline constexpr std::string_view SET_DELETED_TEXT = "Set deleted";
inline constexpr std::string_view UNDO_DELETE_LABEL = "Undo";

// An SVG file by name (.svg in any letter case) or media type.
bool isSvgFile(const UserFile& file);
// A gzip-compressed SVG by its name (.svgz, any letter case): read unpacked.
bool isCompressedSvgFile(const UserFile& file);
// "1 shape", "5 shapes", "0 shapes".
std::string shapeCountText(std::size_t count);
// The toast after "Use": the set's name between typographic quotes.
std::string stampingWithText(std::string_view setName);

struct LibraryPanelHost {
    Dom& dom;
    Scheduler& scheduler;
    ElementSurfaces& surfaces;  // the glyph previews
};

class LibraryPanel {
  public:
    // Builds the panel, hidden; installs its toast as the library's onError and a document-wide Escape
    // handler. The caller appends el() to the application container.
    LibraryPanel(const LibraryPanelHost& host, ShapeLibrary& library, Engine& engine);
    ~LibraryPanel();
    LibraryPanel(const LibraryPanel&) = delete;
    LibraryPanel& operator=(const LibraryPanel&) = delete;

    const ElementPtr& el() const { return overlay_; }
    bool isOpen() const { return open_; }

    // Shows the panel with its list rebuilt.
    void open();
    void close();
    // Rebuilds the set list from the library, shown or not.
    void refresh();
    // Imports the SVG files among `files`, one after another in order; the others are skipped.
    void importFiles(const UserFiles& files);
    // The window-wide drop's share: when the drop holds an SVG file, opens the panel and imports.
    void offerDrop(const UserFiles& files);

    // The toast line's current text (what the user last saw there).
    void toast(std::string_view message);

  private:
    struct Import;
    void importNext(const std::shared_ptr<Import>& run);
    ElementPtr buildRow(const ShapeSet& set);
    ElementPtr buildPreview(const ShapeItem& item);
    void capture();
    void useSet(const std::string& id);
    void deleteSet(const std::string& id);
    void undoDelete();
    void showUndo(bool shown);

    // Sets deleted while the Undo shows, the latest last, each with whether the Stamp tool used it.
    struct Deleted {
        DeletedSet deleted;
        bool wasStamps = false;
    };
    std::vector<Deleted> deleted_;

    Dom& dom_;
    Scheduler& scheduler_;
    ElementSurfaces& surfaces_;
    ShapeLibrary& library_;
    Engine& engine_;

    ElementPtr overlay_;
    ElementPtr card_;
    ElementPtr drop_;
    ElementPtr chooser_;
    ElementPtr sets_;
    ElementPtr toast_;
    ElementPtr undo_;
    ListenerHandle escape_;
    std::optional<TimerId> toastTimer_;
    std::optional<TimerId> undoTimer_;
    bool open_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // file reads may answer after this is gone
};

// The panel as start-up builds it; see LibraryPanel.
std::unique_ptr<LibraryPanel> buildLibraryPanel(const LibraryPanelHost& host, ShapeLibrary& library,
                                                Engine& engine);

}  // namespace korvel
