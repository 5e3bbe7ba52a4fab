#pragma once
// Time on the host: animation frames, one-shot timers and the wall clock.

#include <cstdint>
#include <functional>

namespace korvel {

using TimerId = std::uint64_t;

// A moment in the user's local time zone.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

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
    virtual LocalTime localNow() = 0;
    // The moment `msSinceEpoch` (as now() counts) in the user's local time zone.
    virtual LocalTime localTime(double msSinceEpoch) = 0;
};

}  // namespace korvel
