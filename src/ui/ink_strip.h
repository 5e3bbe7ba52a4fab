#pragma once
// The ink strip at the left of the bar: the canvas-background well, the drawing's swatches with the
// active ink marked, and an add button. Every colour is picked through one hidden colour input, whose
// meaning for the next reported colour is the InkMode.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "platform/dom.h"
#include "platform/scheduler.h"

namespace korvel {

// What the next colour from the picker means: replace swatch `index`, set the background, or add a swatch.
struct InkMode {
    enum class Kind { Edit, Background, Add };
    Kind kind = Kind::Add;
    int index = 0;  // the swatch an Edit replaces

    friend bool operator==(const InkMode&, const InkMode&) = default;
};

// Applies one colour the picker reported (a hex string, read with alpha 1) and returns the mode in force
// afterwards. Adding turns into editing the new swatch, so one opening of the picker adds at most one
// swatch however many colours it reports. `continues`: an earlier colour of the same opening was applied,
// and this one joins its step of the history, so one opening is one step to undo. With no mode yet the
// colour is ignored.
std::optional<InkMode> applyPickedColor(Engine& engine, const std::optional<InkMode>& mode,
                                        std::string_view hex, bool continues = false);

// Touch or pen held on an element: `action` runs after kDelayMs unless the press ends, leaves or is
// cancelled first. Mouse presses never start one (a mouse double-clicks instead).
class LongPress {
  public:
    static constexpr double kDelayMs = 450;

    LongPress(Scheduler& scheduler, std::function<void()> action)
        : scheduler_(scheduler), action_(std::move(action)) {}
    ~LongPress() { cancel(); }
    LongPress(const LongPress&) = delete;
    LongPress& operator=(const LongPress&) = delete;

    void press(PointerType pointerType);
    void cancel();
    bool pending() const { return timer_ != 0; }
    // Whether the action ran during the latest press: the click its release brings is then no fresh choice.
    bool fired() const { return fired_; }

  private:
    Scheduler& scheduler_;
    std::function<void()> action_;
    TimerId timer_ = 0;
    bool fired_ = false;
};

// Attaches a long press to the element; it lives, with its pending timer, as long as the element does.
std::shared_ptr<const LongPress> addLongPress(Element& element, Scheduler& scheduler,
                                              std::function<void()> action);

class InkStrip {
  public:
    InkStrip(Dom& dom, Scheduler& scheduler, Engine& engine);

    // The strip (krv-ink): background well, separator, swatch row, add button, hidden colour input.
    const ElementPtr& element() const { return root_; }
    // Repaints the well and rebuilds the swatch row from the engine when the palette, the active ink or
    // the background has changed.
    void refresh();
    const std::optional<InkMode>& mode() const { return mode_; }

  private:
    void openPicker(InkMode mode, const RGBA& seed);
    void editSwatch(int index);
    void picked();

    Dom& dom_;
    Scheduler& scheduler_;
    Engine& engine_;
    std::optional<InkMode> mode_;
    bool pickedBefore_ = false;  // a colour of the picker's current opening was applied
    ElementPtr root_;
    ElementPtr well_;
    ElementPtr swatches_;
    ElementPtr input_;

    struct Shown {
        std::vector<RGBA> palette;
        int active = 0;
        RGBA background;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
};

}  // namespace korvel
