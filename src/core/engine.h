#pragma once
// The engine: owns the scene, the active create module and the affect stack, every module's parameters,
// the palette, ink and background; runs the dirty-flag frame loop and turns finished strokes into frozen
// shapes with undo, redo, clear and autosave.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "audio/audio_engine.h"
#include "core/module.h"
#include "core/paint_in.h"
#include "core/pointer_sink.h"
#include "core/scene.h"
#include "core/session.h"
#include "core/stroke_recording.h"

namespace korvel {

class AudioInput;
class Image;
class ImageDecoder;
class Randomness;
class Scheduler;
class SceneRenderer;

// How many path segments the committed layer is baked by at a time: a drawing up to this size appears at
// once, a larger one a slice a frame (about 30 ms of painting each in a software-rastered browser, and as
// much again for the browser to raster it).
inline constexpr std::size_t BAKE_SLICE_SEGMENTS = 16000;

// A stored drawing's page is taken up to this size (a damaged record may claim any), so that its exports
// stay within what a canvas can hold at twice the size.
inline constexpr double MAX_PAGE_SIDE = 8192;

// What the engine needs from its host, handed in at construction and used for the engine's lifetime.
struct EngineHost {
    SceneRenderer& renderer;
    Scheduler& scheduler;
    Randomness& randomness;
    ImageDecoder& images;
    DrawingStore& store;
    AudioInput& audio;
};

class Engine final : public PointerSink, private ModuleHost {
  public:
    Engine(const EngineHost& host, CreateModule& create, double width, double height, double dpr);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Scene& scene() const { return scene_; }
    // Called after changes the user interface must reflect.
    std::function<void()> onChange;
    // Told when choosing a tool or affect that draws with sound found no microphone to listen to: why,
    // and the name of what was chosen (it draws as in silence).
    std::function<void(AudioStart, const std::string& moduleName)> onMicrophoneMissing;

    // ---- parameters ----
    void ensureConfig(const ModuleManifest& manifest);
    void setParam(const std::string& moduleId, const std::string& key, JSONValue value);
    const Config& getConfig(const std::string& moduleId) const;

    // ---- palette, ink, background ----
    const std::vector<RGBA>& getPalette() const { return scene_.palette; }
    RGBA getActiveInk() const;
    int getActiveInkIndex() const;
    RGBA getBackground() const { return scene_.background; }
    // Adding, editing and removing a swatch and setting the background are steps of the history; choosing
    // the active ink is not (it picks what the next stroke is drawn with, as choosing a tool does). A
    // `continues` change belongs to the step before it (one colour picker dragged through many colours):
    // it joins that step when nothing else has happened to the history since.
    void setActiveInk(double i);
    void addSwatch(const RGBA& color);
    void editSwatch(double i, const RGBA& color, bool continues = false);
    void removeSwatch(double i);
    void setBackground(const RGBA& color, bool continues = false);

    // ---- trace image (a data URL, or empty for none) ----
    // Decoded at `width` × `height` (its own size when 0), away from the UI thread where the host can.
    void setTraceImage(std::optional<std::string> url, int width = 0, int height = 0);
    // The same, with the image already decoded from that URL (a file the user gave, decoded once).
    void setTraceImage(std::string url, std::shared_ptr<const Image> image);
    const std::optional<std::string>& getTraceImage() const { return traceImage_; }
    // The last image given by URL could not be decoded (and is shown no more): so the one who gave it knows
    // that the image went for that reason, not because the user cleared it.
    bool traceUndecodable() const { return traceUndecodable_; }

    // ---- modules ----
    CreateModule& activeCreate() const { return *create_; }
    const std::vector<AffectModule*>& activeAffects() const { return affects_; }
    bool isAffectActive(const AffectModule& module) const;
    void setCreate(CreateModule& module);
    bool toggleAffect(AffectModule& module);
    bool isAudioEnabled() const { return audio_.enabled(); }

    // ---- pointer flow ----
    void pointerDown(const InputSample& sample) override;
    void pointerMove(const InputSample& sample) override;
    void pointerHover(const InputSample& sample) override;
    void pointerUp(const InputSample& sample) override;
    bool isDrawing() const { return drawing_; }

    // ---- history ----
    void undo();
    // Makes the newest undone step again; a new step made after undos drops the undone ones.
    void redo();
    void clear();
    // Puts `shapes` in place of the shapes with these ids (one run of the list, as a commit's shapes are:
    // the new ones go where the first of the old ones was, at the end when none of them is there), as one
    // step: its undo brings the old shapes back in their place, its redo the new ones. The new shapes
    // carry ids found nowhere in the drawing. The last commit's shapes, replaced, are the new ones.
    void replaceShapes(std::span<const std::string> ids, std::vector<Shape> shapes);
    bool canUndo() const { return session_.canUndo(); }
    bool canRedo() const { return session_.canRedo(); }
    std::vector<Shape> getLastCommitShapes() const;

    // ---- re-roll: the last stroke drawn again with a new seed ----
    // Whether a re-roll can act now: the page edits, no stroke is under way, the last stroke's shapes are
    // the last of the drawing, and something in its stack draws by chance.
    bool canReroll() const;
    // Draws the last stroke again from its recorded input with the next seed and puts the result in place
    // of its shapes, as one step (undo brings the roll before back, redo this one). False when it cannot act,
    // or when the new roll has no shapes (the stroke then stays as it is).
    bool reroll();
    // The last stroke as recorded, while it is kept (for tests and measurements).
    const StrokeRecording* lastStroke() const { return lastStroke_ ? &*lastStroke_ : nullptr; }
    // The shapes the last stroke's commit makes when drawn again with `seed` (not frozen), the drawing
    // left as it is; none when the stroke's shapes are not the last of the drawing.
    std::optional<Shapes> replayLastStroke(double seed);
    // Writes a pending autosave at once; `leaving`: the page is going away.
    void flushSave(bool leaving = true) { session_.flush(leaving); }
    // Runs `done` once every autosave write started so far has completed or failed.
    void whenSaved(std::function<void()> done) { session_.whenWritten(std::move(done)); }

    // ---- editing ----
    // Whether this page changes the drawing. A page that does not (another page edits the drawing) shows
    // it and refuses everything that would change it: pointer input, undo, clear, palette, ink and
    // background; it saves nothing. Turning editing off in the middle of a stroke commits the stroke as
    // if the pen had lifted, so nothing shown is lost.
    void setEditable(bool editable);
    // Replaces the drawing with the stored one (shapes, palette, ink and background) and empties the undo
    // history; with nothing stored, or nothing readable, the drawing stays as it is. `done` runs once the
    // read has settled. Nothing is saved.
    void reloadDrawing(std::function<void()> done);
    // Replaces the drawing with the one the store holds now (the store has turned to another drawing) and
    // empties the undo history; with nothing stored there, the drawing starts empty with the palette, ink
    // and background it has. A stroke under way is committed first. `done` runs once the read has settled.
    void openDrawing(std::function<void()> done);

    // ---- lifecycle ----
    void resize(double width, double height, double dpr);
    // Brings back the stored drawing; strokes committed while it was being read join it, above it, and the
    // whole drawing is saved. `done` runs when the restore has settled, whatever its outcome.
    void restore(std::function<void()> done = {});
    void markDirty() { dirty_ = true; }
    // Whether the committed layer is still being brought to the drawing, a slice a frame (for tests and
    // measurements).
    bool layerBehind() const { return baking_ || bakeDue_; }
    void start();
    void stop() { running_ = false; }
    bool isRunning() const { return running_; }
    // One animation frame. Errors raised by module hooks propagate after the next frame was requested.
    void frameStep();

    // A new context for the module with this id; valid while the engine lives and the scene is unchanged.
    ModuleContext makeCtx(const std::string& moduleId);

  private:
    Shape newShape(ShapeInit init) override;
    void drawGuide(Shape shape) override { guides_.push_back(std::move(shape)); }
    void requestBlind() override { blindRequested_ = true; }

    int clampInk(double i) const;
    // How the stored drawing is taken: joined by what was drawn while it was read (restore), in place of
    // the drawing (reloadDrawing), or in place of it with an empty drawing for none (openDrawing).
    enum class Load { Restore, Reload, Open };
    // The stored drawing, read through the session.
    void loadStored(Load load, std::function<void()> done);
    // Puts the stored drawing in the scene.
    void takeStored(std::optional<DrawingRecord> record, Load load);
    void takePalette(const DrawingRecord& record);
    StyleState styleNow() const { return {scene_.palette, getActiveInkIndex(), scene_.background}; }
    // Makes the change from `before` to the colours now a step of the history (or part of the open one),
    // then tells, saves and shows it.
    void afterPaletteChange(const StyleState& before, bool continues = false);
    // Takes the colours from one side of a palette step to the other (an undo or a redo).
    void crossStyle(const StyleState& from, const StyleState& to);
    // Takes the shapes with op.ids out and puts op.shapes in at op.at; the step then holds the other side
    // (a Replace step's undo and redo alike).
    void swapShapes(UndoOp& op);
    // The drawing changed by an undo or a redo.
    void afterHistoryStep();
    // Bakes the committed layer towards the scene's shapes: at once when the drawing is small, otherwise a
    // slice now and then short slices in and between frames (see continueBake and paint_in.h).
    void bake();
    void continueBake(std::size_t budget = PAINT_IN_SLICE_SEGMENTS);
    // Paints the next slice in a task of its own while the frame's interval lasts and no pen is down.
    void paintInAfterFrame();
    void save() {
        if (editable_) session_.save(scene_);
    }
    void notify() {
        if (onChange) onChange();
    }
    // The microphone runs while the chosen tool or an affect draws with sound: `chosen`, just chosen,
    // starts it when it needs it; it stops when nothing active needs it any more.
    void followAudioNeed(const ModuleManifest* chosen);
    void commit();
    Shape freeze(Shape shape, const std::string& module);
    Shape shapeFor(ShapeInit init, const std::string& module);
    StrokeSurroundings surroundings() const;
    // Marks the stroke under way as one that cannot be drawn again as it was.
    void spoilStroke() {
        if (strokeRec_) strokeRec_->spoil();
    }
    // Whether the last stroke's shapes are the last shapes of the drawing.
    bool lastStrokeInPlace() const;
    // Moves the shapes with these ids out of the drawing, in paint order.
    std::vector<Shape> takeShapes(const std::vector<std::string>& ids);
    std::string newId();

    SceneRenderer& renderer_;
    Scheduler& scheduler_;
    Randomness& randomness_;
    ImageDecoder& images_;
    Scene scene_;
    Session session_;
    AudioEngine audio_;
    CreateModule* create_;
    std::vector<AffectModule*> affects_;
    std::unordered_map<std::string, Config> configs_;
    Viewport viewport_;
    InputSample input_ = neutralInput;
    std::vector<Shape> guides_;
    bool dirty_ = true;
    bool running_ = false;
    bool frameRequested_ = false;
    double seq_ = 0;
    double commitSeed_ = 1;
    std::optional<RGBA> strokeInk_;
    std::vector<std::string> lastCommitIds_;
    std::optional<StrokeRecording> strokeRec_;   // the stroke under way
    std::optional<StrokeRecording> lastStroke_;  // the last stroke that committed shapes
    bool paletteTouched_ = false;
    bool drawing_ = false;
    bool editable_ = true;
    bool blindRequested_ = false;
    std::optional<std::string> traceImage_;
    bool traceUndecodable_ = false;
    // While the layer is being baked a slice a frame: shapes from `overlayFrom_` on were committed meanwhile
    // and show over the layer as the live shapes do, until the bake has reached them.
    bool baking_ = false;
    bool bakeDue_ = false;  // the layer is brought up to date at the next frame or commit
    std::size_t baked_ = 0;
    std::size_t overlayFrom_ = 0;
    PaintInPacer paintIn_;
    bool paintInTask_ = false;  // a slice's task is waiting
    std::uint64_t traceSeq_ = 0;
    // Cleared when the engine goes away, so late completions of asynchronous work do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel
