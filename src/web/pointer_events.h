#pragma once
// The pointer events of the view's canvas as the binding hands them over (korvel_pointer_listen in
// binding.js): one event is a run of doubles in a scratch area of the program's memory, which the exported
// korvel_pointer_event reads and passes to the pointer input; its answer goes back as bits.
//
// Layout of one event:
//   [0] type (PointerEventType: 0 down, 1 move, 2 up, 3 cancel)   [1] pointer id
//   [2] pointer type (platform/pointer_type.h)                     [3..10] the event's reading
//   [11] number of coalesced samples n                             [12 + 8 i ..] the readings of sample i
// A reading is 8 numbers: x, y (relative to the canvas), time stamp, pressure, tiltX, tiltY, twist, buttons.
// Answer bits: 1 suppress the default action, 2 capture the pointer, 4 release it, 8 focus the canvas.
//
// Inside the desktop shell the binding also hands over the tablet's samples (korvel_tablet_sample), which
// the events are paired with before the pointer input sees them (input/tablet_pairing.h). In a browser no
// sample ever comes and the events go on as they are.

#include <vector>

#include "input/pointer_input.h"
#include "input/tablet_pairing.h"

namespace korvel::web {

inline constexpr int kPointerEventHeader = 12;
inline constexpr int kPointerReading = 8;
inline constexpr int kMaxCoalesced = 256;
inline constexpr int kPointerScratch = kPointerEventHeader + kPointerReading * kMaxCoalesced;

// One event as laid out above.
PointerEventRecord readPointerEvent(const double* scratch);

// The answer bits of an outcome.
int pointerOutcomeBits(const PointerOutcome& outcome);

// Hands the pointer events of the canvas to `input` from now on. One per page: the binding's export reaches
// the latest one made.
class PointerEvents {
  public:
    PointerEvents(int canvasHandle, PointerInput& input);
    ~PointerEvents();
    PointerEvents(const PointerEvents&) = delete;
    PointerEvents& operator=(const PointerEvents&) = delete;

    int handle(const double* scratch);
    void tabletSample(const TabletSample& sample);

  private:
    PointerInput& input_;
    TabletPairing pairing_;
    std::vector<double> scratch_ = std::vector<double>(kPointerScratch);
};

}  // namespace korvel::web
