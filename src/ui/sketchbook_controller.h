#pragma once
// The sketch this page shows, and the sketchbook around it: which sketch a start opens, turning to
// another sketch (the one left is written first, and not kept when it is empty), new sketches, sketches
// opened from files, and what a sketch keeps besides its drawing: its description (name, times), its
// thumbnail and its trace image.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/scene_renderer.h"
#include "platform/files.h"
#include "platform/scheduler.h"
#include "storage/drawing_record.h"
#include "storage/open_sketch_store.h"
#include "storage/single_editor.h"
#include "storage/sketchbook.h"
#include "ui/sketchbook_model.h"

namespace korvel {

// A thumbnail is made this long after the latest save (and not while a stroke goes on), this large at most
// (logical pixels), as a JPEG of the first of these qualities that keeps it within THUMBNAIL_MAX_BYTES (a
// dense drawing takes more bytes), or else at half the size.
inline constexpr double THUMBNAIL_DELAY_MS = 1500;
inline constexpr double THUMBNAIL_WIDTH = 320;
inline constexpr double THUMBNAIL_HEIGHT = 200;
inline constexpr double THUMBNAIL_QUALITIES[] = {0.8, 0.6, 0.4, 0.25};
inline constexpr std::size_t THUMBNAIL_MAX_BYTES = 30 * 1024;
// Turning to another sketch waits this long at most for the one left to be written; a write still under
// way then completes on its own (its journal keeps what it holds until then).
inline constexpr double LEAVE_WAIT_MS = 3000;

struct SketchbookHost {
    Engine& engine;
    Sketchbook& book;
    OpenSketchStore& store;
    SingleEditor& editor;
    SceneRenderer& renderer;
    FileSaver& files;
    Scheduler& scheduler;
};

class SketchbookController final : public SketchbookModel {
  public:
    explicit SketchbookController(const SketchbookHost& host);
    ~SketchbookController() override;
    SketchbookController(const SketchbookController&) = delete;
    SketchbookController& operator=(const SketchbookController&) = delete;

    // Opens the sketch shown last here (at a first start, the first sketch, into which the drawing kept
    // before the sketchbook is moved before it is read): asks for its lock and restores it. `restored` runs
    // once it is shown.
    void start(std::function<void()> restored);
    // The page is going away: a sketch drawn in but not listed yet is listed within this call.
    void leaving();

    void list(std::function<void(std::optional<std::vector<SketchSummary>>)> done) override;
    void thumbnail(const std::string& id, std::function<void(std::optional<std::string>)> done) override;
    std::string openId() const override { return open_.id; }
    void open(const std::string& id) override;
    void create() override;
    void rename(const std::string& id, const std::string& name, std::function<void(bool)> done) override;
    void duplicate(const std::string& id, std::function<void(bool)> done) override;
    void remove(const std::string& id, std::function<void(bool)> done) override;
    void restore(const std::string& id, std::function<void(bool)> done) override;
    void purge(const std::string& id, std::function<void(bool)> done) override;

    // Opens a drawing read from a file as a new sketch named `name`; the sketch shown is kept. A record
    // that could not be read in full opens with what could be read, and the message says what was lost.
    void openDrawing(std::string name, const DecodedDrawing& decoded);

    // The engine changed (its trace image among other things): call on every change notification.
    void engineChanged();
    const SketchInfo& openSketch() const { return open_; }
    // Whether the page is turning to another sketch now.
    bool turning() const { return turning_; }

    // Messages for the user (a failure, what opening a file lost).
    std::function<void(std::string_view)> onMessage;
    // The page shows another sketch now (called before its drawing is read).
    std::function<void()> onTurned;

  private:
    // Turns the page to the sketch `info` (`kept`: it is in the store already), writing the one it shows
    // first; `then` runs once it is shown.
    void turnTo(SketchInfo info, bool kept, std::function<void()> then = {});
    // The sketch left is written (or the wait is over): the store, lock and drawing turn to `info`.
    void turnNow(SketchInfo info, bool kept, std::function<void()> then);
    void showTrace(const std::string& id);
    void stored();
    void scheduleThumbnail();
    void makeThumbnail();
    // The view's committed layer as a thumbnail's data URL; empty when none can be made small enough.
    std::string pictureOfView();
    void changedBook();
    void say(std::string_view text);
    // The newest kept sketch other than `except`, or a new one, is opened.
    void openNewestExcept(const std::string& except);

    Engine& engine_;
    Sketchbook& book_;
    OpenSketchStore& store_;
    SingleEditor& editor_;
    SceneRenderer& renderer_;
    FileSaver& files_;
    Scheduler& scheduler_;

    SketchInfo open_;
    bool kept_ = false;       // the open sketch's description is in the store (or on its way)
    bool described_ = false;  // the stored description of the open sketch, if any, has been read
    void keepIfDrawn();
    bool earlier_ = false;  // the open drawing is still the one kept before the sketchbook
    bool turning_ = false;
    // Turns asked for while one is under way, taken in order once it is done.
    std::vector<std::function<void()>> queued_;
    void turned();
    std::optional<std::string> trace_;  // the trace image the store holds for the open sketch
    TimerId thumbnailTimer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel
