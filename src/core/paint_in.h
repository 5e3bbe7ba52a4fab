#pragma once
// How a large drawing paints in around the pen. The committed layer is baked in short slices: one in each
// frame and more in tasks of their own after it while the frame's interval lasts, so that a pen put down
// meanwhile waits for one short slice at most and its stroke shows in the next animation frame.

#include <cstddef>

namespace korvel {

// Path segments in a slice after the first: a few milliseconds of painting and rastering in a
// software-rastered browser (the first slice, painted at once, is larger: see BAKE_SLICE_SEGMENTS).
inline constexpr std::size_t PAINT_IN_SLICE_SEGMENTS = 2000;
// How long after a frame began another slice may start, and how many may follow the frame's own: the rest
// of the interval is the browser's. Browsers hold back a chain of more than five zero-delay timers.
inline constexpr double PAINT_IN_FRAME_MS = 12;
inline constexpr int PAINT_IN_SLICES_AFTER_FRAME = 5;

// Decides, frame by frame, whether one more slice may start.
class PaintInPacer {
  public:
    void frameBegan(double now) {
        frameAt_ = now;
        slices_ = 0;
    }
    // Whether a slice may start at `now`; counts it when it may.
    bool another(double now) {
        if (slices_ >= PAINT_IN_SLICES_AFTER_FRAME || now - frameAt_ >= PAINT_IN_FRAME_MS) return false;
        ++slices_;
        return true;
    }

  private:
    double frameAt_ = 0;
    int slices_ = PAINT_IN_SLICES_AFTER_FRAME;
};

}  // namespace korvel
