#pragma once
// The last stroke exactly as it came in, kept so that it can be drawn again with another seed: every
// pointer sample, the frames between them, what the contexts heard and saw beside the sample (the
// microphone's snapshot, the view), and the tool, affects, parameters, palette and ink in force when it
// began. A change of tool, parameter or palette afterwards changes nothing of what is kept.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_snapshot.h"
#include "core/module.h"
#include "core/scene.h"

namespace korvel {

// What a context of the stroke reads besides the sample, the config and the palette.
struct StrokeSurroundings {
    std::optional<AudioSnapshot> audio;
    Viewport viewport;
};

class StrokeRecording {
  public:
    // Starts a recording at the pointer-down sample with the modules and their configs as they are now.
    // `configs` is each module's config, in the order create, then the affects.
    StrokeRecording(CreateModule& create, std::vector<AffectModule*> affects, std::vector<Config> configs,
                    std::vector<RGBA> palette, RGBA ink, double seed);

    // ---- while the stroke is drawn, in the order the engine hands them to the modules ----
    // `around` is what the contexts of this step read; kept only where it changed.
    void down(const InputSample& sample, const StrokeSurroundings& around);
    void move(const InputSample& sample, const StrokeSurroundings& around);
    void up(const InputSample& sample, const StrokeSurroundings& around);
    void frame(double time, const StrokeSurroundings& around);
    // The tool's state as the stroke began (see CreateModule::keepState).
    void keepStartState(PlainHook putBack) { startState_ = std::move(putBack); }
    // Something the stroke depends on changed while it was drawn (tool, affects, parameters, palette): it
    // cannot be drawn again as it was.
    void spoil() { spoiled_ = true; }

    bool spoiled() const { return spoiled_; }
    bool ended() const { return ended_; }
    // Whether anything in the stack draws by chance with the configs kept.
    bool drawsByChance() const;
    double seed() const { return seed_; }
    const CreateModule& create() const { return *create_; }
    const std::vector<InputSample>& samples() const { return samples_; }
    std::size_t frameCount() const { return frames_.size(); }
    // Bytes held by the recording (its lists as allocated), the tool's kept state aside.
    std::size_t memoryBytes() const;

    // The ids the stroke's shapes have in the scene now (each re-roll gives new ones).
    std::vector<std::string> ids;

    // Draws the stroke again through the same modules with `seed`, as the engine drew it, and gives the
    // shapes its commit run made (not frozen). `scene` is the drawing as it was before the stroke;
    // `newShape` makes a shape for a module as the engine does. The tool's state is left as it was
    // found. Errors raised by hooks propagate.
    Shapes replay(const Scene& scene, double seed, const std::function<Shape(ShapeInit)>& newShape) const;

  private:
    struct Frame {
        std::size_t afterSamples;  // samples handed in before this frame
        double time;
    };
    struct Change {
        std::size_t step;  // samples and frames before it
        StrokeSurroundings around;
    };
    void note(const StrokeSurroundings& around);

    CreateModule* create_;
    std::vector<AffectModule*> affects_;
    std::vector<Config> configs_;
    std::vector<RGBA> palette_;
    RGBA ink_;
    double seed_;
    PlainHook startState_;
    std::vector<InputSample> samples_;
    std::vector<Frame> frames_;
    std::vector<Change> changes_;
    bool ended_ = false;
    bool spoiled_ = false;
};

}  // namespace korvel
