#pragma once
// Tablet pairing: gives the pointer events of a host that reports a pen as a mouse the pen's own pressure
// and tilt. The host reads the tablet itself and hands each sample over before the pointer event of the
// same input reaches the page; the pairing queues the samples and matches each reading of a mouse event
// (each coalesced sample of a move, or the event itself) with the queued sample at the same position, in
// order. A matched event becomes a pen event carrying the tablet's values; a mouse with no tablet sample
// waiting stays a mouse.

#include <cstddef>
#include <deque>
#include <optional>

#include "input/pointer_input.h"

namespace korvel {

// A reading and a sample this close on each axis (logical pixels) are the same input: the host and the
// pointer event may round positions differently.
inline constexpr double TABLET_MATCH_PX = 1.0;
// Samples this much older (the tablet's clock) than the newest one never got their pointer event.
inline constexpr double TABLET_STALE_MS = 1000;
// At most this many samples wait; the oldest go first.
inline constexpr std::size_t TABLET_QUEUE_LIMIT = 512;

// One reading of the tablet: where the pen is, in the same coordinates as PointerReading, and its axes.
struct TabletSample {
    double x = 0;
    double y = 0;
    double pressure = 0;  // 0..1
    double tiltX = 0;     // degrees, as pointer events give them
    double tiltY = 0;
    bool eraser = false;  // the pen's other end; it draws as the tip does
    double time = 0;      // ms, the tablet's own clock (only compared with other samples)
};

class TabletPairing {
  public:
    // Queues a sample for the pointer event still to come.
    void add(const TabletSample& sample);

    // The event with its readings paired. Only mouse events are paired; pen and touch events, which carry
    // their own axes, come back as they are.
    //
    // Each reading takes the first queued sample within TABLET_MATCH_PX of it; the samples queued before
    // that one are dropped (their events never came). A pen event's readings that find no sample (the
    // host lost one) take the latest sample's values, and so do the mouse events between a paired press
    // and its release: one stroke is never half pen, half mouse.
    PointerEventRecord pair(PointerEventRecord event);

    std::size_t waiting() const { return queue_.size(); }

  private:
    std::optional<TabletSample> take(const PointerReading& reading);

    std::deque<TabletSample> queue_;
    std::optional<TabletSample> contact_;  // the latest sample while a paired press lasts
};

}  // namespace korvel
