#pragma once
// Pointer input: turns pointer events on the drawing view into InputSamples and drives the engine's pointer
// flow. Mouse, pen and touch are unified; one pointer owns a stroke from its down to its up or cancel, and
// touches near pen use are rejected as a resting palm.
//
// This is pure logic fed with plain records. The browser binding fills a PointerEventRecord from a
// PointerEvent (and its coalesced events), calls handle(), and carries out the returned PointerOutcome on the
// real event.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/module.h"
#include "core/pointer_sink.h"

namespace korvel {

// A touch that lands this soon after the latest pen event is taken for the palm resting beside the pen.
inline constexpr double PALM_REJECTION_MS = 700;

enum class PointerEventType : uint8_t { Down, Move, Up, Cancel };

// One reading of the pointer: the event itself, or one of the samples the platform batched into it.
// Fields hold the platform's raw values; cleaning them up is the job of makeInputSample.
struct PointerReading {
    // Logical pixels relative to the view's top-left corner: clientX/clientY minus the view's bounding
    // rectangle, read when the event is handled (also for the coalesced samples of that event).
    double x = 0;
    double y = 0;
    double timeStamp = 0;  // ms, the platform's monotonic event clock
    double pressure = 0;   // 0..1 as reported (NaN counts as 0, the rest is clamped); unused for a mouse
    // Degrees; NaN stands for "not reported" and, like 0 and other non-finite values, becomes 0.
    double tiltX = 0;
    double tiltY = 0;
    double twist = 0;
    int buttons = 0;  // bit mask of pressed buttons, 0 when none
};

// A pointer event. The reading fields (x, y, timeStamp, ...) are the event's own values; `coalesced` holds
// the samples batched into a move, in order, sharing the event's pointer id and type. Leave it empty when the
// platform offers none: the event alone is used then. Coalesced samples are read only for moves.
struct PointerEventRecord : PointerReading {
    PointerEventType type = PointerEventType::Move;
    int pointerId = 0;
    PointerType pointerType = PointerType::Mouse;
    std::vector<PointerReading> coalesced;
};

// What the binding must do with the real event. Capture and release apply to the event's pointer id; a
// failure of either is ignored.
struct PointerOutcome {
    bool preventDefault = false;
    bool capture = false;
    bool release = false;
    // The view takes the keyboard focus: a key pressed after drawing must not act on the last control
    // clicked (the default action the prevented press would have taken).
    bool focus = false;

    bool operator==(const PointerOutcome&) const = default;
};

// Position and time of the previous sample of a stroke, the base of the next sample's speed.
struct SampleOrigin {
    double x = 0;
    double y = 0;
    double timeStamp = 0;
};

// Mouse pressure from speed (px/ms): 1 at rest, falling linearly to the floor 0.15 (reached at 3.4 px/ms).
double mousePressure(double speed);

// The sample for one reading. Speed is measured from `previous` (0 without one); time steps under 1 ms,
// zero and negative ones included, count as 1 ms so bursts with equal time stamps stay finite. A mouse gets
// its pressure from speed; a pen or touch keeps its own, except that 0 while a button is pressed (a device
// without pressure sensing) becomes 0.5.
InputSample makeInputSample(const PointerReading& reading, PointerType type,
                            const std::optional<SampleOrigin>& previous);

class PointerInput {
  public:
    explicit PointerInput(PointerSink& sink) : sink_(sink) {}

    // Handles one event completely (including every coalesced sample of a move) before returning.
    // Up and Cancel are the same: a cancelled stroke is committed, never discarded.
    PointerOutcome handle(const PointerEventRecord& event);

    bool drawing() const { return activeId_.has_value(); }
    std::optional<int> activePointer() const { return activeId_; }

  private:
    PointerOutcome down(const PointerEventRecord& event);
    PointerOutcome move(const PointerEventRecord& event);
    PointerOutcome end(const PointerEventRecord& event);
    InputSample sampleAndAdvance(const PointerReading& reading, PointerType type);

    PointerSink& sink_;
    std::optional<int> activeId_;       // the pointer that owns the stroke in progress
    std::optional<SampleOrigin> last_;  // previous sample of that stroke
    bool penActive_ = false;            // a pen is touching
    double lastPenTime_ = -1e9;         // latest pen event of any kind; far in the past until the first
};

}  // namespace korvel
