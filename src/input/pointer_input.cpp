#include "input/pointer_input.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// Devices leave tilt and twist unset, at 0 or NaN when they have no such sensor; all of them mean "none".
double angleOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

double mousePressure(double speed) {
    return std::clamp(1.0 - speed / 4.0, 0.15, 1.0);
}

InputSample makeInputSample(const PointerReading& reading, PointerType type,
                            const std::optional<SampleOrigin>& previous) {
    InputSample s;
    s.x = reading.x;
    s.y = reading.y;
    s.timeStamp = reading.timeStamp;
    s.speed = 0;
    if (previous) {
        const double dt = std::max(1.0, reading.timeStamp - previous->timeStamp);
        s.speed = std::hypot(reading.x - previous->x, reading.y - previous->y) / dt;
    }
    s.pointerType = type;
    if (type == PointerType::Mouse) {
        // A mouse reports 0.5 while pressed; speed gives it a pressure that means something.
        s.pressure = mousePressure(s.speed);
    } else {
        const double raw = std::isfinite(reading.pressure) ? std::clamp(reading.pressure, 0.0, 1.0) : 0.0;
        s.pressure = raw == 0 && reading.buttons != 0 ? 0.5 : raw;
    }
    s.tiltX = angleOrZero(reading.tiltX);
    s.tiltY = angleOrZero(reading.tiltY);
    s.twist = angleOrZero(reading.twist);
    s.buttons = reading.buttons;
    return s;
}

PointerOutcome PointerInput::handle(const PointerEventRecord& event) {
    switch (event.type) {
        case PointerEventType::Down:
            return down(event);
        case PointerEventType::Move:
            return move(event);
        case PointerEventType::Up:
        case PointerEventType::Cancel:
            return end(event);
    }
    return {};
}

InputSample PointerInput::sampleAndAdvance(const PointerReading& reading, PointerType type) {
    const InputSample s = makeInputSample(reading, type, last_);
    last_ = SampleOrigin{s.x, s.y, s.timeStamp};
    return s;
}

PointerOutcome PointerInput::down(const PointerEventRecord& event) {
    if (event.pointerType == PointerType::Pen) {
        penActive_ = true;
        lastPenTime_ = event.timeStamp;
    } else if (event.pointerType == PointerType::Touch &&
               (penActive_ || event.timeStamp - lastPenTime_ < PALM_REJECTION_MS)) {
        // The palm resting beside the pen: swallow it so it neither draws nor scrolls.
        return {.preventDefault = true};
    }
    if (activeId_) return {};  // one pointer per stroke; the button pressed does not matter

    activeId_ = event.pointerId;
    last_.reset();
    const InputSample s = sampleAndAdvance(event, event.pointerType);
    sink_.pointerDown(s);
    // Capture keeps the stroke's moves and its up coming to the view after the pointer leaves it.
    return {.preventDefault = true, .capture = true, .focus = true};
}

PointerOutcome PointerInput::move(const PointerEventRecord& event) {
    if (event.pointerType == PointerType::Pen) lastPenTime_ = event.timeStamp;

    if (!activeId_ || *activeId_ != event.pointerId) {
        // Only a mouse hovers: an airborne pen or a touch must never draw, and a mouse with a button held
        // (a drag that began outside the view) is not hovering.
        if (!activeId_ && event.pointerType == PointerType::Mouse && event.buttons == 0) {
            sink_.pointerHover(makeInputSample(event, event.pointerType, std::nullopt));
        }
        return {};
    }

    if (event.coalesced.empty()) {
        sink_.pointerMove(sampleAndAdvance(event, event.pointerType));
    } else {
        // Every batched sample goes on by itself, so fast devices keep their full density in the stroke.
        for (const PointerReading& reading : event.coalesced) {
            sink_.pointerMove(sampleAndAdvance(reading, event.pointerType));
        }
    }
    return {.preventDefault = true};
}

PointerOutcome PointerInput::end(const PointerEventRecord& event) {
    if (event.pointerType == PointerType::Pen) {
        penActive_ = false;
        lastPenTime_ = event.timeStamp;
    }
    if (!activeId_ || *activeId_ != event.pointerId) return {};

    const InputSample s = makeInputSample(event, event.pointerType, last_);
    // Back to idle before the engine commits, so a throwing commit cannot leave a stroke open for good.
    activeId_.reset();
    last_.reset();
    sink_.pointerUp(s);
    return {.preventDefault = true, .release = true};
}

}  // namespace korvel
