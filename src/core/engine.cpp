#include "core/engine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "core/pipeline.h"
#include "core/scene_renderer.h"
#include "core/uid.h"
#include "platform/image.h"
#include "platform/randomness.h"
#include "platform/scheduler.h"

namespace korvel {

namespace {
// Handed out by reference for module ids without parameters, so it needs to live as long as the
// program.
const Config kEmptyConfig;
}

// The parameters are filled in before `setup` runs, because its context refers to the module's
// entry in `configs_` and would otherwise get the shared empty one.
Engine::Engine(const EngineHost& host, CreateModule& create, double width, double height, double dpr)
    : renderer_(host.renderer),
      scheduler_(host.scheduler),
      randomness_(host.randomness),
      images_(host.images),
      scene_(makeScene(width, height)),
      session_(host.scheduler, host.store),
      audio_(host.audio),
      create_(&create),
      viewport_{width, height, dpr} {
    ensureConfig(create.manifest);
    renderer_.resize(width, height, dpr);
    bake();
    if (create.setup) {
        ModuleContext ctx = makeCtx(create.manifest.id);
        create.setup(ctx);
    }
}

Engine::~Engine() {
    *alive_ = false;
}

// ---- parameters ----

void Engine::ensureConfig(const ModuleManifest& manifest) {
    // An existing entry is kept, so a module that is switched off and on again finds the values
    // the user set, not its defaults.
    if (!configs_.contains(manifest.id)) configs_.emplace(manifest.id, paramDefaults(manifest));
}

void Engine::setParam(const std::string& moduleId, const std::string& key, JSONValue value) {
    auto it = configs_.find(moduleId);
    if (it == configs_.end()) return;
    it->second[key] = std::move(value);
    if (drawing_) spoilStroke();
    markDirty();
}

// The reference stays valid while other modules are added: an unordered_map keeps its elements in
// place when it grows, and no entry is erased here.
const Config& Engine::getConfig(const std::string& moduleId) const {
    auto it = configs_.find(moduleId);
    return it == configs_.end() ? kEmptyConfig : it->second;
}

// ---- palette, ink, background ----

int Engine::clampInk(double i) const {
    // With three swatches the last index is 2, so 7 gives 2, -4 gives 0 and 1.9 gives 1; NaN gives
    // 0. An empty palette also gives 0, which is no valid index, so callers that read a swatch
    // check for emptiness first.
    const double last = static_cast<double>(scene_.palette.size()) - 1;
    const double v = std::max(0.0, std::min(i, last));
    return std::isnan(v) ? 0 : static_cast<int>(v);
}

RGBA Engine::getActiveInk() const {
    if (scene_.palette.empty()) return BLACK;
    return scene_.palette[static_cast<size_t>(clampInk(scene_.activeInk))];
}

int Engine::getActiveInkIndex() const {
    return clampInk(scene_.activeInk);
}

void Engine::afterPaletteChange(const StyleState& before, bool continues) {
    const StyleState after = styleNow();
    if (after != before && !(continues && session_.amendStyle(after))) session_.pushStyle(before, after);
    paletteTouched_ = true;
    if (drawing_) spoilStroke();
    session_.changed(scene_, {DrawingChange::Type::Style});
    if (after.background != before.background) bake();
    save();
    markDirty();
    notify();
}

void Engine::setActiveInk(double i) {
    if (!editable_) return;
    scene_.activeInk = clampInk(i);
    // Not a step: the palette step's own `before` and `after` stay as they were.
    paletteTouched_ = true;
    if (drawing_) spoilStroke();
    session_.changed(scene_, {DrawingChange::Type::Style});
    save();
    markDirty();
    notify();
}

void Engine::addSwatch(const RGBA& color) {
    if (!editable_) return;
    const StyleState before = styleNow();
    scene_.palette.push_back(color);
    scene_.activeInk = static_cast<int>(scene_.palette.size()) - 1;
    afterPaletteChange(before);
}

void Engine::editSwatch(double i, const RGBA& color, bool continues) {
    if (!editable_) return;
    if (!(i >= 0) || i >= static_cast<double>(scene_.palette.size()) || i != std::floor(i)) return;
    const StyleState before = styleNow();
    scene_.palette[static_cast<size_t>(i)] = color;
    afterPaletteChange(before, continues);
}

void Engine::removeSwatch(double i) {
    if (!editable_) return;
    if (scene_.palette.size() <= 1) return;
    if (!(i >= 0) || i >= static_cast<double>(scene_.palette.size()) || i != std::floor(i)) return;
    const StyleState before = styleNow();
    scene_.palette.erase(scene_.palette.begin() + static_cast<std::ptrdiff_t>(i));
    scene_.activeInk = clampInk(scene_.activeInk);
    afterPaletteChange(before);
}

void Engine::setBackground(const RGBA& color, bool continues) {
    if (!editable_) return;
    const StyleState before = styleNow();
    scene_.background = color;
    afterPaletteChange(before, continues);
}

namespace {

// Where swatch `i` of `from` is in `to`, which has the same swatches but for one edited, added or removed;
// `gone` when it is the one removed. (Of equal neighbours, the first difference tells one place, which
// shows the same colour as the other.)
int inkAcross(const std::vector<RGBA>& from, const std::vector<RGBA>& to, int i, int gone) {
    if (to.size() == from.size()) return i;
    const std::size_t common = std::min(from.size(), to.size());
    std::size_t at = 0;
    while (at < common && from[at] == to[at]) ++at;
    const int a = static_cast<int>(at);
    if (to.size() > from.size()) return i >= a ? i + 1 : i;
    if (i == a) return a > 0 && from[at - 1] == from[at] ? a - 1 : gone;
    return i > a ? i - 1 : i;
}

}  // namespace

void Engine::crossStyle(const StyleState& from, const StyleState& to) {
    // The ink the step left goes back to the one it found; an ink chosen since stays on its swatch.
    const int active = getActiveInkIndex();
    scene_.palette = to.palette;
    scene_.background = to.background;
    scene_.activeInk =
        active == from.activeInk ? to.activeInk : inkAcross(from.palette, to.palette, active, to.activeInk);
    scene_.activeInk = clampInk(scene_.activeInk);
    paletteTouched_ = true;
    session_.changed(scene_, {DrawingChange::Type::Style});
}

// ---- trace image ----

void Engine::setTraceImage(std::optional<std::string> url, int width, int height) {
    if (url && url->empty()) url.reset();
    traceImage_ = url;
    traceUndecodable_ = false;
    const std::uint64_t token = ++traceSeq_;
    if (!url) {
        renderer_.setTraceImage(nullptr);
        bake();
        markDirty();
        notify();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    images_.decode(
        *url, width, height,
        [this, alive, token](std::shared_ptr<const Image> image) {
            if (alive.expired() || traceSeq_ != token) return;
            renderer_.setTraceImage(std::move(image));
            bake();
            markDirty();
        },
        [this, alive, token] {
            if (alive.expired() || traceSeq_ != token) return;
            traceImage_.reset();
            traceUndecodable_ = true;
            renderer_.setTraceImage(nullptr);
            bake();
            markDirty();
            notify();
        });
    notify();
}

void Engine::setTraceImage(std::string url, std::shared_ptr<const Image> image) {
    if (url.empty() || !image) return setTraceImage(std::nullopt);
    traceImage_ = std::move(url);
    traceUndecodable_ = false;
    ++traceSeq_;  // a decode still under way is no longer the one shown
    renderer_.setTraceImage(std::move(image));
    bake();
    markDirty();
    notify();
}

// ---- modules ----

bool Engine::isAffectActive(const AffectModule& module) const {
    return std::find(affects_.begin(), affects_.end(), &module) != affects_.end();
}

void Engine::setCreate(CreateModule& module) {
    if (&module == create_) {
        // Choosing the sound tool in use again is how the user asks for the microphone again.
        if (!audio_.enabled()) followAudioNeed(&module.manifest);
        return;
    }
    if (drawing_) spoilStroke();
    if (create_->onDeselect) create_->onDeselect();
    create_ = &module;
    ensureConfig(module.manifest);
    if (module.setup) {
        ModuleContext ctx = makeCtx(module.manifest.id);
        module.setup(ctx);
    }
    if (module.onReselect) module.onReselect();
    followAudioNeed(&module.manifest);
    markDirty();
    notify();
}

bool Engine::toggleAffect(AffectModule& module) {
    if (drawing_) spoilStroke();
    auto it = std::find(affects_.begin(), affects_.end(), &module);
    if (it != affects_.end()) {
        affects_.erase(it);
        if (module.onDeselect) module.onDeselect();
        followAudioNeed(nullptr);
        markDirty();
        notify();
        return false;
    }
    ensureConfig(module.manifest);
    if (module.setup) {
        ModuleContext ctx = makeCtx(module.manifest.id);
        module.setup(ctx);
    }
    affects_.push_back(&module);
    followAudioNeed(&module.manifest);
    markDirty();
    notify();
    return true;
}

void Engine::followAudioNeed(const ModuleManifest* chosen) {
    const bool needed = create_->manifest.has(Capability::Audio) ||
                        std::any_of(affects_.begin(), affects_.end(),
                                    [](const AffectModule* a) { return a->manifest.has(Capability::Audio); });
    if (!needed) {
        audio_.disable();
        return;
    }
    if (!chosen || !chosen->has(Capability::Audio)) return;
    std::weak_ptr<bool> alive = alive_;
    audio_.enable(
        [this, alive](bool) {
            if (!alive.expired()) notify();
        },
        [this, alive, name = chosen->name](AudioStart why) {
            if (!alive.expired() && onMicrophoneMissing) onMicrophoneMissing(why, name);
        });
}

// ---- contexts ----

ModuleContext Engine::makeCtx(const std::string& moduleId) {
    std::optional<AudioSnapshot> audio;
    if (audio_.enabled()) audio = audio_.snapshot();
    auto config = configs_.find(moduleId);
    // The random generator starts from `commitSeed_` in each context, so the frames of a stroke
    // and its commit start from the same seed. During a stroke the ink is the one held at pointer
    // down, whatever is selected meanwhile.
    return ModuleContext{
        scene_,
        input_,
        audio,
        viewport_,
        makeRng(commitSeed_),
        drawing_ && strokeInk_ ? *strokeInk_ : getActiveInk(),
        PaletteAccess(scene_.palette),
        config == configs_.end() ? kEmptyConfig : config->second,
        *this,
    };
}

std::string Engine::newId() {
    return uid(randomness_, scheduler_.now());
}

Shape Engine::newShape(ShapeInit init) {
    return shapeFor(std::move(init), create_->manifest.id);
}

Shape Engine::shapeFor(ShapeInit init, const std::string& module) {
    Shape s;
    s.id = init.id ? std::move(*init.id) : newId();
    if (init.path) s.path = std::move(*init.path);
    s.style = init.style ? std::move(*init.style) : defaultStyle();
    s.variableWidth = std::move(init.variableWidth);
    s.gradient = std::move(init.gradient);
    s.meta = init.meta ? std::move(*init.meta) : ShapeMeta{module, -1, scheduler_.now()};
    return s;
}

// ---- pointer flow ----

void Engine::pointerDown(const InputSample& sample) {
    if (!editable_) return;
    input_ = sample;
    drawing_ = true;
    strokeInk_ = getActiveInk();
    std::vector<Config> configs{getConfig(create_->manifest.id)};
    for (const AffectModule* affect : affects_) configs.push_back(getConfig(affect->manifest.id));
    strokeRec_.emplace(*create_, affects_, std::move(configs), scene_.palette, *strokeInk_, commitSeed_);
    if (create_->keepState) strokeRec_->keepStartState(create_->keepState());
    strokeRec_->down(sample, surroundings());
    if (create_->onPointerDown) {
        ModuleContext ctx = makeCtx(create_->manifest.id);
        create_->onPointerDown(sample, ctx);
    }
    markDirty();
}

void Engine::pointerMove(const InputSample& sample) {
    if (!editable_) return;
    input_ = sample;
    if (drawing_ && strokeRec_) strokeRec_->move(sample, surroundings());
    if (create_->onPointerMove) {
        ModuleContext ctx = makeCtx(create_->manifest.id);
        create_->onPointerMove(sample, ctx);
    }
    markDirty();
}

void Engine::pointerHover(const InputSample& sample) {
    if (!editable_ || !create_->onHover) return;
    input_ = sample;
    ModuleContext ctx = makeCtx(create_->manifest.id);
    create_->onHover(sample, ctx);
    markDirty();
}

void Engine::pointerUp(const InputSample& sample) {
    if (!editable_) return;
    input_ = sample;
    if (drawing_ && strokeRec_) strokeRec_->up(sample, surroundings());
    if (create_->onPointerUp) {
        ModuleContext ctx = makeCtx(create_->manifest.id);
        create_->onPointerUp(sample, ctx);
    }
    commit();
}

Shape Engine::freeze(Shape shape, const std::string& module) {
    shape.id = newId();
    std::string from = shape.meta.module.empty() ? module : std::move(shape.meta.module);
    shape.meta = ShapeMeta{std::move(from), seq_, scheduler_.now()};
    seq_ += 1;
    return shape;
}

StrokeSurroundings Engine::surroundings() const {
    std::optional<AudioSnapshot> audio;
    if (audio_.enabled()) audio = audio_.snapshot();
    return {audio, viewport_};
}

void Engine::commit() {
    Shapes result = runPipeline(
        *create_, affects_, [this](const std::string& id) { return makeCtx(id); }, true);
    std::vector<Shape> frozen;
    frozen.reserve(result.size());
    for (Shape& s : result) frozen.push_back(freeze(std::move(s), create_->manifest.id));
    if (create_->onCommit) {
        ModuleContext ctx = makeCtx(create_->manifest.id);
        create_->onCommit(ctx);
    }
    if (create_->onClear) create_->onClear();
    strokeInk_.reset();
    drawing_ = false;
    // A stroke that made nothing leaves the last one kept: its shapes are still the last of the drawing.
    std::optional<StrokeRecording> recorded = std::move(strokeRec_);
    strokeRec_.reset();
    if (frozen.empty()) {
        markDirty();
        return;
    }
    const size_t firstNew = scene_.shapes.size();
    std::vector<std::string> ids;
    ids.reserve(frozen.size());
    for (Shape& s : frozen) {
        ids.push_back(s.id);
        scene_.shapes.push_back(std::move(s));
    }
    lastCommitIds_ = ids;
    lastStroke_.reset();
    if (recorded && recorded->ended() && !recorded->spoiled()) {
        recorded->ids = ids;
        lastStroke_ = std::move(recorded);
    }
    session_.pushCommit(std::move(ids));
    session_.changed(scene_,
                     {DrawingChange::Type::Commit, std::span<const Shape>(scene_.shapes).subspan(firstNew)});
    commitSeed_ += 1;
    // While a bake is under way it reaches the new shapes in turn; until then they show over the layer.
    if (bakeDue_) bake();
    if (!baking_) renderer_.bakeAppended(scene_.shapes, firstNew, scene_.background);
    save();
    markDirty();
    notify();
}

// ---- history ----

void Engine::undo() {
    if (!editable_) return;
    UndoOp* op = session_.undo();
    if (!op) return;
    switch (op->type) {
        case UndoOp::Type::Commit: {
            // The commit's shapes are kept with the step for its redo.
            const std::unordered_set<std::string> ids(op->ids.begin(), op->ids.end());
            op->shapes.clear();
            std::vector<Shape> kept;
            kept.reserve(scene_.shapes.size());
            for (Shape& s : scene_.shapes) (ids.contains(s.id) ? op->shapes : kept).push_back(std::move(s));
            scene_.shapes = std::move(kept);
            session_.changed(scene_, {DrawingChange::Type::UndoCommit, {}, op->ids});
            break;
        }
        case UndoOp::Type::Clear:
            scene_.shapes = std::move(op->shapes);
            op->shapes.clear();
            session_.changed(scene_, {DrawingChange::Type::UndoClear, scene_.shapes});
            break;
        case UndoOp::Type::Replace:
            swapShapes(*op);
            break;
        case UndoOp::Type::Style:
            crossStyle(op->after, op->before);
            break;
    }
    afterHistoryStep();
}

void Engine::redo() {
    if (!editable_) return;
    UndoOp* op = session_.redo();
    if (!op) return;
    switch (op->type) {
        case UndoOp::Type::Commit: {
            const size_t firstNew = scene_.shapes.size();
            scene_.shapes.insert(scene_.shapes.end(), std::make_move_iterator(op->shapes.begin()),
                                 std::make_move_iterator(op->shapes.end()));
            op->shapes.clear();
            session_.changed(scene_, {DrawingChange::Type::Commit,
                                      std::span<const Shape>(scene_.shapes).subspan(firstNew)});
            break;
        }
        case UndoOp::Type::Clear:
            // The shapes are kept with the step again (taken, not copied) for its next undo.
            op->shapes = std::move(scene_.shapes);
            scene_.shapes.clear();
            session_.changed(scene_, {DrawingChange::Type::Clear});
            if (create_->onClear) create_->onClear();
            break;
        case UndoOp::Type::Replace:
            swapShapes(*op);
            break;
        case UndoOp::Type::Style:
            crossStyle(op->before, op->after);
            break;
    }
    afterHistoryStep();
}

void Engine::afterHistoryStep() {
    // The layer is brought up to date by the next frame (or the next commit, whichever comes first), so
    // that pressing Undo or Re-roll returns at once and a run of presses between two frames paints once.
    bakeDue_ = true;
    save();
    markDirty();
    notify();
}

void Engine::swapShapes(UndoOp& op) {
    const std::unordered_set<std::string> out(op.ids.begin(), op.ids.end());
    std::vector<Shape> taken;
    std::vector<Shape> kept;
    kept.reserve(scene_.shapes.size() + op.shapes.size());
    for (Shape& s : scene_.shapes) (out.contains(s.id) ? taken : kept).push_back(std::move(s));
    const size_t first = std::min(op.at, kept.size());
    std::vector<std::string> putIds;
    putIds.reserve(op.shapes.size());
    for (const Shape& s : op.shapes) putIds.push_back(s.id);
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(op.shapes.begin()),
                std::make_move_iterator(op.shapes.end()));
    scene_.shapes = std::move(kept);
    std::vector<std::string> takenIds = std::move(op.ids);
    // The last commit and stroke follow their shapes; a swap that takes none (shapes put at the end) is
    // neither's, even once their own shapes are gone.
    if (!takenIds.empty() && lastCommitIds_ == takenIds) lastCommitIds_ = putIds;
    if (!takenIds.empty() && lastStroke_ && lastStroke_->ids == takenIds) lastStroke_->ids = putIds;
    op.ids = std::move(putIds);
    op.shapes = std::move(taken);
    op.at = first;
    session_.changed(scene_,
                     {DrawingChange::Type::Replace,
                      std::span<const Shape>(scene_.shapes).subspan(first, op.ids.size()), takenIds, first});
}

void Engine::replaceShapes(std::span<const std::string> ids, std::vector<Shape> shapes) {
    if (!editable_ || (ids.empty() && shapes.empty())) return;
    const std::unordered_set<std::string> old(ids.begin(), ids.end());
    const auto first = std::find_if(scene_.shapes.begin(), scene_.shapes.end(),
                                    [&](const Shape& s) { return old.contains(s.id); });
    UndoOp op{UndoOp::Type::Replace,
              std::vector<std::string>(ids.begin(), ids.end()),
              std::move(shapes),
              {},
              {},
              static_cast<size_t>(first - scene_.shapes.begin())};
    swapShapes(op);
    session_.pushReplace(std::move(op.shapes), std::move(op.ids), op.at);
    afterHistoryStep();
}

void Engine::clear() {
    if (!editable_ || scene_.shapes.empty()) return;
    // Taken, not copied: the step holds the drawing until it is undone.
    session_.pushClear(std::move(scene_.shapes));
    scene_.shapes.clear();
    session_.changed(scene_, {DrawingChange::Type::Clear});
    if (create_->onClear) create_->onClear();
    bake();
    save();
    markDirty();
    notify();
}

// ---- re-roll ----

bool Engine::lastStrokeInPlace() const {
    if (!lastStroke_) return false;
    const std::vector<std::string>& ids = lastStroke_->ids;
    const std::size_t n = ids.size();
    if (n == 0 || n > scene_.shapes.size()) return false;
    const std::size_t first = scene_.shapes.size() - n;
    for (std::size_t i = 0; i < n; ++i) {
        if (scene_.shapes[first + i].id != ids[i]) return false;
    }
    return true;
}

bool Engine::canReroll() const {
    return editable_ && !drawing_ && lastStrokeInPlace() && lastStroke_->drawsByChance();
}

std::vector<Shape> Engine::takeShapes(const std::vector<std::string>& ids) {
    std::vector<Shape>& shapes = scene_.shapes;
    const std::size_t n = ids.size();
    bool last = n <= shapes.size();
    for (std::size_t i = 0; last && i < n; ++i) last = shapes[shapes.size() - n + i].id == ids[i];
    auto first = shapes.end() - static_cast<std::ptrdiff_t>(n);
    if (!last) {
        // Not the last shapes (which a re-roll and its undo keep them): gathered from wherever they are.
        const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
        first = std::stable_partition(shapes.begin(), shapes.end(),
                                      [&](const Shape& s) { return !wanted.contains(s.id); });
    }
    std::vector<Shape> taken(std::make_move_iterator(first), std::make_move_iterator(shapes.end()));
    shapes.erase(first, shapes.end());
    return taken;
}

std::optional<Shapes> Engine::replayLastStroke(double seed) {
    if (!lastStrokeInPlace()) return std::nullopt;
    // The stroke is drawn against the drawing as it was before it.
    std::vector<Shape> stroke = takeShapes(lastStroke_->ids);
    const std::string& module = lastStroke_->create().manifest.id;
    Shapes out;
    try {
        out = lastStroke_->replay(
            scene_, seed, [this, &module](ShapeInit init) { return shapeFor(std::move(init), module); });
    } catch (...) {
        std::move(stroke.begin(), stroke.end(), std::back_inserter(scene_.shapes));
        throw;
    }
    std::move(stroke.begin(), stroke.end(), std::back_inserter(scene_.shapes));
    return out;
}

// A re-roll is one Replace step of the history (replaceShapes): undone and redone by swapping the rolls,
// told to the store as the old roll replaced by the new one in its place.
bool Engine::reroll() {
    if (!canReroll()) return false;
    const double seed = commitSeed_;
    commitSeed_ += 1;  // each press rolls with a seed of its own
    std::optional<Shapes> result = replayLastStroke(seed);
    if (!result || result->empty()) return false;
    const std::string module = lastStroke_->create().manifest.id;
    std::vector<Shape> rolled;
    rolled.reserve(result->size());
    for (Shape& s : *result) rolled.push_back(freeze(std::move(s), module));
    // One Replace step: its undo brings the roll before back, its redo this one; the last stroke follows.
    const std::vector<std::string> previous = lastStroke_->ids;
    replaceShapes(previous, std::move(rolled));
    return true;
}

// Looks the ids up in the scene, so shapes undone since are absent and the result may be empty;
// the order is that of the scene.
std::vector<Shape> Engine::getLastCommitShapes() const {
    std::unordered_set<std::string> ids(lastCommitIds_.begin(), lastCommitIds_.end());
    std::vector<Shape> out;
    for (const Shape& s : scene_.shapes) {
        if (ids.contains(s.id)) out.push_back(s);
    }
    return out;
}

// ---- lifecycle ----

void Engine::bake() {
    bakeDue_ = false;
    overlayFrom_ = baking_ ? std::min(overlayFrom_, scene_.shapes.size()) : scene_.shapes.size();
    continueBake(BAKE_SLICE_SEGMENTS);
}

void Engine::continueBake(std::size_t budget) {
    baked_ = renderer_.bakeSome(scene_.shapes, scene_.background, budget);
    baking_ = baked_ < scene_.shapes.size();
    if (baking_) markDirty();
}

void Engine::paintInAfterFrame() {
    if (!baking_ || drawing_ || paintInTask_ || !paintIn_.another(scheduler_.now())) return;
    paintInTask_ = true;
    std::weak_ptr<bool> alive = alive_;
    scheduler_.setTimeout(0, [this, alive] {
        if (alive.expired()) return;
        paintInTask_ = false;
        // A change since waits for the frame, which bakes it; a pen put down meanwhile has the frames.
        if (!baking_ || drawing_ || bakeDue_) return;
        continueBake();
        paintInAfterFrame();
    });
}

void Engine::resize(double width, double height, double dpr) {
    viewport_ = {width, height, dpr};
    // The drawing's page grows with the view and never shrinks: what was drawn near the edge of a larger
    // view stays on the page when the window is made smaller.
    scene_.width = std::max(scene_.width, width);
    scene_.height = std::max(scene_.height, height);
    renderer_.resize(width, height, dpr);
    bake();
    markDirty();
}

void Engine::takePalette(const DrawingRecord& record) {
    // The palette comes first because `clampInk` measures against it: a stored ink of 9 with four
    // swatches becomes 3. A missing or empty palette, or an ink that is not a whole number, leaves
    // the current value.
    if (record.palette && !record.palette->empty()) scene_.palette = *record.palette;
    if (record.activeInk && std::isfinite(*record.activeInk) &&
        *record.activeInk == std::floor(*record.activeInk)) {
        scene_.activeInk = clampInk(*record.activeInk);
    }
    if (record.background) scene_.background = *record.background;
}

void Engine::restore(std::function<void()> done) {
    loadStored(Load::Restore, std::move(done));
}

void Engine::reloadDrawing(std::function<void()> done) {
    loadStored(Load::Reload, std::move(done));
}

void Engine::openDrawing(std::function<void()> done) {
    if (drawing_) pointerUp(input_);
    loadStored(Load::Open, std::move(done));
}

void Engine::loadStored(Load load, std::function<void()> done) {
    std::weak_ptr<bool> alive = alive_;
    session_.load([this, alive, load, done = std::move(done)](std::optional<DrawingRecord> record) {
        if (alive.expired()) return;
        try {
            takeStored(std::move(record), load);
        } catch (const std::bad_alloc&) {
            // Too large to open here: the drawing stays as it was (with what was drawn meanwhile), the
            // restore settles, and the store learns why.
            if (done) done();
            throw;
        }
        if (done) done();
    });
}

void Engine::takeStored(std::optional<DrawingRecord> record, Load load) {
    const bool replace = load != Load::Restore;
    const size_t drawn = replace ? 0 : scene_.shapes.size();  // committed while the read was under way
    if (load == Load::Open) {
        // The page is the largest view the drawing was drawn in; another drawing starts from this view.
        scene_.width = viewport_.width;
        scene_.height = viewport_.height;
        if (!record) {
            scene_.shapes.clear();
            lastCommitIds_.clear();
            lastStroke_.reset();
            session_.clearHistory();
            seq_ = 0;
            if (create_->onClear) create_->onClear();
            bake();
            markDirty();
            notify();
            return;
        }
    }
    if (record) {
        if (record->width && record->height) {
            scene_.width = std::clamp(*record->width, scene_.width, std::max(scene_.width, MAX_PAGE_SIDE));
            scene_.height =
                std::clamp(*record->height, scene_.height, std::max(scene_.height, MAX_PAGE_SIDE));
        }
        // Taken, not copied: a large drawing would need twice its memory while opening.
        std::vector<Shape> shapes = std::move(record->shapes);
        const size_t stored = shapes.size();
        if (replace) {
            scene_.shapes = std::move(shapes);
            lastCommitIds_.clear();
            lastStroke_.reset();
            session_.clearHistory();
        } else {
            // Strokes committed while the stored drawing was being read join it, above it, in the order
            // they were drawn. Dropping the stored shapes instead would let the next autosave replace the
            // user's drawing with these few strokes. (Room first: nothing is moved unless all of it fits.)
            shapes.reserve(shapes.size() + drawn);
            for (Shape& s : scene_.shapes) {
                s.meta.seq = static_cast<double>(shapes.size());
                shapes.push_back(std::move(s));
            }
            scene_.shapes = std::move(shapes);
        }
        seq_ = static_cast<double>(scene_.shapes.size());
        if (replace || !paletteTouched_) takePalette(*record);
        bake();
        overlayFrom_ = std::min(overlayFrom_, stored);  // strokes drawn during the read stay in sight
        markDirty();
        notify();
    }
    if (!replace) {
        // The store keeps its journal against the drawing it handed over: what was drawn meanwhile is one
        // change on top of it.
        if (drawn > 0)
            session_.changed(
                scene_, {DrawingChange::Type::Commit, std::span<const Shape>(scene_.shapes).last(drawn)});
        if (paletteTouched_) session_.changed(scene_, {DrawingChange::Type::Style});
        // An autosave of the strokes alone may have been written meanwhile: the whole drawing replaces the
        // stored one.
        if (record && drawn > 0) save();
    }
    // However the drawing is opened, one the store does not hold as shown (changes replayed from a
    // journal, what could be read of a damaged record) is saved, and a save that fails is told: left
    // unsaved, it would be shown as if it were stored.
    if (record && record->unsaved) save();
}

void Engine::setEditable(bool editable) {
    if (editable == editable_) return;
    // The last sample received serves as the lift. This has to precede the assignment, as
    // `pointerUp` and `save` do nothing once editing is off.
    if (!editable && drawing_) pointerUp(input_);  // still editable here: the stroke is committed and saved
    editable_ = editable;
}

void Engine::start() {
    if (running_) return;
    running_ = true;
    if (frameRequested_) return;  // a frame requested before a stop() still runs and carries on the loop
    frameRequested_ = true;
    std::weak_ptr<bool> alive = alive_;
    scheduler_.requestAnimationFrame([this, alive] {
        if (!alive.expired()) frameStep();
    });
}

void Engine::frameStep() {
    frameRequested_ = false;
    if (running_) {
        frameRequested_ = true;
        std::weak_ptr<bool> alive = alive_;
        scheduler_.requestAnimationFrame([this, alive] {
            if (!alive.expired()) frameStep();
        });
    }
    if (audio_.enabled()) audio_.update();
    if (!dirty_ && !audio_.enabled()) return;
    dirty_ = false;
    // A large drawing painting in waits while a stroke is drawn: the stroke's frames come first, and the
    // shapes not painted yet show over the layer meanwhile.
    paintIn_.frameBegan(scheduler_.now());
    if (bakeDue_) {
        bake();
    } else if (baking_ && !drawing_) {
        continueBake();
    }
    paintInAfterFrame();
    guides_.clear();
    blindRequested_ = false;
    if (drawing_ && strokeRec_) strokeRec_->frame(scheduler_.now(), surroundings());
    Shapes live = runPipeline(
        *create_, affects_, [this](const std::string& id) { return makeCtx(id); }, false);
    if (baking_ && std::max(overlayFrom_, baked_) < scene_.shapes.size()) {
        const auto committed =
            scene_.shapes.begin() + static_cast<std::ptrdiff_t>(std::max(overlayFrom_, baked_));
        live.insert(live.begin(), committed, scene_.shapes.end());
    }
    for (AffectModule* affect : affects_) {
        if (!affect->drawGuides) continue;
        ModuleContext ctx = makeCtx(affect->manifest.id);
        affect->drawGuides(ctx);
    }
    if (blindRequested_ && drawing_) {
        renderer_.renderBlank(scene_.background);
    } else {
        renderer_.renderFrame(live, guides_);
    }
}

}  // namespace korvel
