#pragma once
// Time on the host: animation frames, one-shot timers and the wall clock.

#include <cstdint>
#include <functional>

namespace korvel {

using TimerId = std::uint64_t;

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Calls fn once before the next repaint.
    virtual void requestAnimationFrame(std::function<void()> fn) = 0;
    // Calls fn once after delayMs; the id cancels it. Ids are never 0.
    virtual TimerId setTimeout(double delayMs, std::function<void()> fn) = 0;
    virtual void clearTimeout(TimerId id) = 0;
    // Milliseconds since 1 January 1970 (UTC).
    virtual double now() = 0;
};

}  // namespace korvel
