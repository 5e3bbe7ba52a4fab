#pragma once
// The sketchbook panel: a modal card over the drawing with the user's sketches, newest first, each with its
// thumbnail, name and time of last change, the open one marked; a "New sketch" button; a collapsed
// "Recently deleted" section whose sketches can be restored or deleted for good. Short messages, and the
// Undo of a delete, show in a toast line at the bottom of the card.
//
// The keyboard: the panel takes the focus when it opens and gives it back where it was when it closes;
// arrows, Home and End move between the sketches in the grid's order, Tab reaches the focused sketch's
// buttons, Enter or Space opens it, F2 renames it, Delete (or Backspace) moves it to "Recently deleted",
// Escape closes (or, while a name is being edited, cancels the edit).
//
// The list comes first; thumbnails are then asked for in the order shown, a few at a time, and shown as
// they arrive over a neutral placeholder.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dom.h"
#include "platform/scheduler.h"
#include "ui/sketchbook_model.h"

namespace korvel {

inline constexpr std::string_view SKETCHBOOK_TITLE = "Sketchbook";
inline constexpr std::string_view NEW_SKETCH_LABEL = "New sketch";
inline constexpr std::string_view OPEN_BADGE_TEXT = "Open";
inline constexpr std::string_view RECENTLY_DELETED_TITLE = "Recently deleted";
inline constexpr std::string_view LOADING_SKETCHES_MESSAGE = "Loading sketches\u2026";
inline constexpr std::string_view NO_SKETCHES_MESSAGE = "No sketches yet \u2014 start one with New sketch";
inline constexpr std::string_view LIST_FAILED_MESSAGE = "The sketchbook could not be read";
inline constexpr std::string_view TRY_AGAIN_LABEL = "Try again";
inline constexpr std::string_view EMPTY_NAME_MESSAGE = "A sketch needs a name";
inline constexpr std::string_view SKETCH_DELETED_MESSAGE = "Sketch deleted";
inline constexpr std::string_view UNDO_LABEL = "Undo";
inline constexpr std::string_view SKETCH_DUPLICATED_MESSAGE = "Sketch duplicated";
inline constexpr std::string_view SKETCH_PURGED_MESSAGE = "Sketch deleted for good";
inline constexpr std::string_view RENAME_FAILED_MESSAGE = "The sketch could not be renamed";
inline constexpr std::string_view DUPLICATE_FAILED_MESSAGE = "The sketch could not be duplicated";
inline constexpr std::string_view DELETE_FAILED_MESSAGE = "The sketch could not be deleted";
inline constexpr std::string_view RESTORE_FAILED_MESSAGE = "The sketch could not be restored";
inline constexpr std::string_view PURGE_FAILED_MESSAGE = "The sketch could not be deleted for good";

inline constexpr double SKETCHBOOK_TOAST_MS = 2600;
// Long enough to read the line and reach Undo.
inline constexpr double SKETCHBOOK_UNDO_MS = 6000;
// Thumbnails asked of the model at once: the first screenful arrives quickly without a flood of reads.
inline constexpr int THUMBNAILS_AT_ONCE = 16;
// Tiles built in one task: the first screens of a long sketchbook show at once, the rest follow.
inline constexpr std::size_t TILES_AT_ONCE = 64;
// The narrowest a sketch's tile may be; the grid has as many columns as fit at this width.
inline constexpr double SKETCH_TILE_MIN_PX = 180;
inline constexpr std::size_t SKETCH_NAME_MAX = 200;
inline constexpr double DAY_MS = 24.0 * 60 * 60 * 1000;

// The sketches as the panel lists them.
struct SketchbookListing {
    std::vector<SketchSummary> kept;     // newest change first
    std::vector<SketchSummary> deleted;  // latest deleted first; none deleted more than the kept days ago
};
SketchbookListing arrangeSketches(std::vector<SketchSummary> all, double nowMs);

// How many columns of tiles the grid has in a window this many CSS pixels wide (at least one). The style
// sheet's card width and padding (page/style.css, .krv-sb-card) are the same numbers.
int sketchColumns(double windowWidth);

// Whether the model's thumbnail address may be shown: a blob or a data image, never one that reaches out.
bool isShowableThumbnail(std::string_view url);

struct SketchbookPanelHost {
    Dom& dom;
    Scheduler& scheduler;
    // The window's width in CSS pixels, read each time the list is laid out; none lays out two columns.
    std::function<double()> windowWidth;
};

class SketchbookPanel {
  public:
    // Builds the panel, hidden, with a document-wide Escape handler; chains itself after the model's
    // onChange handler already set (which keeps running, so the page sets its own first) and hands it back
    // when destroyed. The caller appends el() to the application container.
    SketchbookPanel(const SketchbookPanelHost& host, SketchbookModel& model);
    ~SketchbookPanel();
    SketchbookPanel(const SketchbookPanel&) = delete;
    SketchbookPanel& operator=(const SketchbookPanel&) = delete;

    const ElementPtr& el() const { return overlay_; }
    bool isOpen() const { return open_; }

    // Shows the panel, takes the focus and asks for the list.
    void open();
    // Hides the panel and gives the focus back to where it was when the panel opened.
    void close();
    // Asks for the list again while the panel is open (what onChange does); an edit of a name in progress
    // holds the new list back until it ends.
    void refresh();

    // A short message in the card's toast line.
    void toast(std::string_view message);

  private:
    struct Tile {
        SketchSummary sketch;
        std::string when;  // the time of the last change, as shown
        ElementPtr el;
        ElementPtr thumb;
        ElementPtr nameBox;
        ElementPtr name;
        ElementPtr actions;
        std::vector<ElementPtr> buttons;  // rename, duplicate, delete
    };
    struct Rename {
        std::string id;
        ElementPtr field;
    };
    struct Toast {
        std::string label;
        std::function<void()> run;
    };

    void requestList();
    void refreshSoon();
    void show(std::optional<std::vector<SketchSummary>> sketches);
    void showStatus(std::string_view message, bool failed);
    ElementPtr buildTile(const SketchSummary& sketch, bool isOpen);
    ElementPtr buildDeletedRow(const SketchSummary& sketch, std::size_t index);
    void buildDeleted(const std::vector<SketchSummary>& deleted);
    void labelTile(Tile& tile);
    void setExpanded(bool expanded);
    Tile* tile(const std::string& id);
    void setTabStop(Tile& tile, bool on);
    void setCurrent(const std::string& id);
    void onTileKey(const std::string& id, DomEvent& e);

    void openSketch(const std::string& id);
    void startRename(const std::string& id);
    void commitRename(bool fromKey);
    void endRename(bool refocus);
    void duplicate(const std::string& id);
    void remove(const std::string& id);
    void restore(const std::string& id);
    void purge(const std::string& id);

    void pumpThumbnails();
    void showThumbnail(Tile& tile, const std::string& url);

    void showToast(std::string_view message, std::optional<Toast> action, double ms);
    void expireToast();
    void hideToast();
    Element* lastFocusable();

    std::string when(double ms);
    // Runs `fn` with the outcome unless the panel is gone by then.
    std::function<void(bool)> guarded(std::function<void(bool)> fn);

    Dom& dom_;
    Scheduler& scheduler_;
    std::function<double()> windowWidth_;
    SketchbookModel& model_;
    std::function<void()> chainedChange_;

    ElementPtr overlay_;
    ElementPtr card_;
    ElementPtr newButton_;
    ElementPtr closeButton_;
    ElementPtr status_;
    ElementPtr statusText_;
    ElementPtr retry_;
    ElementPtr grid_;
    ElementPtr deleted_;
    ElementPtr deletedToggle_;
    ElementPtr deletedList_;
    ElementPtr toast_;
    ElementPtr toastText_;
    ElementPtr toastButton_;
    ListenerHandle escape_;

    bool open_ = false;
    ElementPtr returnFocus_;
    // Set when the panel opens with the focus on the card itself; the first list then focuses a tile.
    bool focusOnArrival_ = false;
    bool focusInGrid_ = false;
    bool focusInDeleted_ = false;
    bool focusInToast_ = false;
    std::size_t deletedFocus_ = 0;  // the row of "Recently deleted" that last had the focus
    bool deletedExpanded_ = false;
    bool listFailed_ = false;
    int columns_ = 2;
    std::vector<Tile> tiles_;  // in the order shown
    std::map<std::string, std::size_t> tileIndex_;
    std::vector<ElementPtr> deletedButtons_;  // restore and delete now, row by row
    std::set<std::string> removing_;          // asked to be deleted since the list was shown
    std::optional<std::string> current_;      // the tile that holds the grid's tab stop
    std::optional<Rename> rename_;
    bool refreshHeld_ = false;
    std::optional<TimerId> refreshTimer_;
    std::optional<TimerId> toastTimer_;
    std::optional<Toast> toastAction_;

    // Every list request and every close starts a new generation; answers of an older one are dropped.
    unsigned generation_ = 0;
    std::vector<std::string> thumbQueue_;
    // The sketches of the list whose tiles are still to be built, in order.
    std::vector<SketchSummary> laterTiles_;
    void queueThumbnails(std::size_t fromTile);
    void buildLaterTiles(unsigned generation);
    std::size_t thumbNext_ = 0;
    int thumbsInFlight_ = 0;
    bool pumping_ = false;
    // Thumbnails received while the panel is open, by sketch, with the change time they belong to.
    std::map<std::string, std::pair<double, std::string>> thumbCache_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // the model may answer after this is gone
};

}  // namespace korvel
