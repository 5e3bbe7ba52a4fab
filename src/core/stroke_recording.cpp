/*
 * Records a stroke as separate lists of samples, frames and changes of surroundings, and replays
 * it through the same modules with a seed given by the caller. The lists are tied together by
 * counts: a frame stores how many samples came before it, and a change stores how many samples and
 * frames did. Replay merges them back into one sequence, calls the hooks in that order, then runs
 * the pipeline once to get the shapes. The tool is shared with live drawing, so its state is taken
 * before the replay and put back after it, also when a hook throws.
 */
#include "core/stroke_recording.h"

#include <cstddef>

#include "core/pipeline.h"

namespace korvel {

namespace {

bool sameAudio(const std::optional<AudioSnapshot>& a, const std::optional<AudioSnapshot>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Both are present or both absent here, so testing a is enough before reading either.
    return !a || (a->volume == b->volume && a->pitch == b->pitch);
}

bool same(const StrokeSurroundings& a, const StrokeSurroundings& b) {
    return sameAudio(a.audio, b.audio) && a.viewport.width == b.viewport.width &&
           a.viewport.height == b.viewport.height && a.viewport.dpr == b.viewport.dpr;
}

// The replay's contexts make shapes as the engine does; guides and blind frames are for the screen, and a
// replay shows nothing.
class ReplayHost final : public ModuleHost {
  public:
    // Only a reference to the function is kept, so the host must not outlive it; replay keeps both
    // within one call.
    explicit ReplayHost(const std::function<Shape(ShapeInit)>& make) : make_(make) {}
    Shape newShape(ShapeInit init) override { return make_(std::move(init)); }
    void drawGuide(Shape) override {}
    void requestBlind() override {}

  private:
    const std::function<Shape(ShapeInit)>& make_;
};

std::size_t stringBytes(const std::string& s) {
    // Short strings live inside the object.
    return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

// An estimate: heap memory is added for keys and string values only, and other kinds of value
// count just their place in the node.
std::size_t configBytes(const Config& config) {
    // A map node: the key and value, and the tree's links and colour.
    std::size_t bytes = 0;
    for (const auto& [key, value] : config) {
        bytes += sizeof(std::pair<const std::string, JSONValue>) + 4 * sizeof(void*) + stringBytes(key);
        if (value.isString()) bytes += stringBytes(value.asString());
    }
    return bytes;
}

}  // namespace

StrokeRecording::StrokeRecording(CreateModule& create, std::vector<AffectModule*> affects,
                                 std::vector<Config> configs, std::vector<RGBA> palette, RGBA ink,
                                 double seed)
    : create_(&create),
      affects_(std::move(affects)),
      configs_(std::move(configs)),
      palette_(std::move(palette)),
      ink_(ink),
      seed_(seed) {
    // Makes configs_[0] the tool's config and configs_[i + 1] that of affect i, which the other
    // methods index without checks. With 2 affects the list has 3 entries: missing ones are
    // default configs and extra ones are dropped.
    configs_.resize(affects_.size() + 1);
}

void StrokeRecording::note(const StrokeSurroundings& around) {
    if (!changes_.empty() && same(changes_.back().around, around)) return;
    // The count is taken before the caller adds its sample or frame, so it is that step's own
    // index: after two samples and one frame, a change belongs to step 3.
    changes_.push_back({samples_.size() + frames_.size(), around});
}

void StrokeRecording::down(const InputSample& sample, const StrokeSurroundings& around) {
    note(around);
    samples_.push_back(sample);
}

void StrokeRecording::move(const InputSample& sample, const StrokeSurroundings& around) {
    note(around);
    samples_.push_back(sample);
}

void StrokeRecording::up(const InputSample& sample, const StrokeSurroundings& around) {
    note(around);
    samples_.push_back(sample);
    ended_ = true;
    // Kept until the next stroke: without the room the lists grew into.
    samples_.shrink_to_fit();
    frames_.shrink_to_fit();
    changes_.shrink_to_fit();
}

void StrokeRecording::frame(double time, const StrokeSurroundings& around) {
    note(around);
    frames_.push_back({samples_.size(), time});
}

bool StrokeRecording::drawsByChance() const {
    if (create_->manifest.drawsByChance(configs_[0])) return true;
    for (std::size_t i = 0; i < affects_.size(); ++i) {
        if (affects_[i]->manifest.drawsByChance(configs_[i + 1])) return true;
    }
    return false;
}

std::size_t StrokeRecording::memoryBytes() const {
    std::size_t bytes = sizeof(*this);
    bytes += samples_.capacity() * sizeof(InputSample);
    bytes += frames_.capacity() * sizeof(Frame);
    bytes += changes_.capacity() * sizeof(Change);
    bytes += affects_.capacity() * sizeof(AffectModule*);
    bytes += palette_.capacity() * sizeof(RGBA);
    bytes += configs_.capacity() * sizeof(Config);
    for (const Config& c : configs_) bytes += configBytes(c);
    bytes += ids.capacity() * sizeof(std::string);
    for (const std::string& id : ids) bytes += stringBytes(id);
    return bytes;
}

Shapes StrokeRecording::replay(const Scene& scene, double seed,
                               const std::function<Shape(ShapeInit)>& newShape) const {
    CreateModule& create = *create_;
    // The tool may have moved on since (a hover trail, a ring evolved by the stroke): that is put back
    // afterwards, so a replay changes nothing of what the tool will draw next.
    const PlainHook found = create.keepState ? create.keepState() : PlainHook{};
    Shapes out;
    try {
        // Without a kept start state, clearing the tool is the nearest known starting point.
        if (startState_) {
            startState_();
        } else if (create.onClear) {
            create.onClear();
        }
        ReplayHost host(newShape);
        StrokeSurroundings around;
        InputSample input = samples_.empty() ? neutralInput : samples_.front();
        // Reads input and around at the time of the call, so a context must be made after both are
        // updated for its step. Each context gets its own generator made from the replay's seed,
        // not from seed_.
        auto ctxAt = [&](std::size_t module) {
            return ModuleContext{scene,
                                 input,
                                 around.audio,
                                 around.viewport,
                                 makeRng(seed),
                                 ink_,
                                 PaletteAccess(palette_),
                                 configs_[module],
                                 host};
        };
        // The frames run only their frame hooks: the live shapes of a frame are a view of the modules'
        // state and change nothing in it.
        std::size_t s = 0, f = 0, c = 0;
        const std::size_t steps = samples_.size() + frames_.size();
        // With 3 samples and a frame whose afterSamples is 2, the order is sample 0, sample 1, the
        // frame, sample 2. Changes are applied first, so the step they were noted for already sees
        // them.
        for (std::size_t step = 0; step < steps; ++step) {
            while (c < changes_.size() && changes_[c].step == step) around = changes_[c++].around;
            // A frame due at this count goes before the next sample, as it was recorded before
            // that sample arrived.
            if (f < frames_.size() && frames_[f].afterSamples == s) {
                ++f;
                if (create.onFrame) {
                    ModuleContext ctx = ctxAt(0);
                    create.onFrame(ctx);
                }
                for (std::size_t i = 0; i < affects_.size(); ++i) {
                    if (!affects_[i]->onFrame) continue;
                    ModuleContext ctx = ctxAt(i + 1);
                    affects_[i]->onFrame(ctx);
                }
                continue;
            }
            // s is in range here: no frame waits for more samples than there are, so once the
            // samples run out each remaining step is a frame.
            input = samples_[s];
            // In a recording not yet ended the newest sample is replayed as a move, not as the
            // pointer going up.
            const bool last = ended_ && s + 1 == samples_.size();
            const SampleHook& hook = s == 0 ? create.onPointerDown
                                     : last ? create.onPointerUp
                                            : create.onPointerMove;
            // Advanced before the hook is tested, so that a tool without this hook still moves on
            // to the next sample.
            ++s;
            if (!hook) continue;
            ModuleContext ctx = ctxAt(0);
            hook(input, ctx);
        }
        // The pipeline asks for contexts by module id; an id that matches no affect gets the
        // tool's config. These contexts see the last sample and the last surroundings.
        const ContextMaker maker = [&](const std::string& id) {
            for (std::size_t i = 0; i < affects_.size(); ++i) {
                if (affects_[i]->manifest.id == id) return ctxAt(i + 1);
            }
            return ctxAt(0);
        };
        out = runPipeline(create, affects_, maker, true);
        if (create.onCommit) {
            ModuleContext ctx = ctxAt(0);
            create.onCommit(ctx);
        }
        // Clears what the replayed stroke left in the tool; for a tool without keepState nothing
        // else resets it afterwards.
        if (create.onClear) create.onClear();
    } catch (...) {
        // The tool's state is put back before the error goes on to the caller.
        if (found) found();
        throw;
    }
    if (found) found();
    return out;
}

}  // namespace korvel
