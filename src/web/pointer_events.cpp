#include "web/pointer_events.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <utility>

#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

PointerEvents* listening = nullptr;

void read(const double* r, PointerReading& out) {
    out.x = r[0];
    out.y = r[1];
    out.timeStamp = r[2];
    out.pressure = r[3];
    out.tiltX = r[4];
    out.tiltY = r[5];
    out.twist = r[6];
    out.buttons = static_cast<int>(r[7]);
}

}  // namespace

PointerEventRecord readPointerEvent(const double* d) {
    PointerEventRecord ev;
    ev.type = static_cast<PointerEventType>(static_cast<int>(d[0]));
    ev.pointerId = static_cast<int>(d[1]);
    ev.pointerType = pointerTypeFromCode(static_cast<int>(d[2]));
    read(d + 3, ev);
    const int n = static_cast<int>(d[11]);
    ev.coalesced.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        read(d + kPointerEventHeader + kPointerReading * i, ev.coalesced[static_cast<size_t>(i)]);
    }
    return ev;
}

int pointerOutcomeBits(const PointerOutcome& out) {
    return (out.preventDefault ? 1 : 0) | (out.capture ? 2 : 0) | (out.release ? 4 : 0) | (out.focus ? 8 : 0);
}

PointerEvents::PointerEvents(int canvasHandle, PointerInput& input) : input_(input) {
    listening = this;
    korvel_pointer_listen(canvasHandle, scratch_.data(), kPointerScratch);
}

PointerEvents::~PointerEvents() {
    if (listening == this) listening = nullptr;
}

int PointerEvents::handle(const double* scratch) {
    PointerEventRecord ev = readPointerEvent(scratch);
    PointerOutcome out;
    reportErrors([&] { out = input_.handle(pairing_.pair(std::move(ev))); });
    return pointerOutcomeBits(out);
}

void PointerEvents::tabletSample(const TabletSample& sample) {
    pairing_.add(sample);
}

}  // namespace korvel::web

// One pointer event from the binding, laid out as pointer_events.h says; returns what to do with the real
// event.
extern "C" EMSCRIPTEN_KEEPALIVE int korvel_pointer_event(const double* d) {
    using namespace korvel::web;
    return listening ? listening->handle(d) : 0;
}

// One sample of the tablet from the desktop shell's bridge: position relative to the canvas, pressure 0..1,
// tilt in degrees, the eraser end or the tip, and the tablet's time in ms. A sample with no place or time
// could never be paired and is not kept.
extern "C" EMSCRIPTEN_KEEPALIVE void korvel_tablet_sample(double x, double y, double pressure, double tiltX,
                                                          double tiltY, int eraser, double time) {
    using namespace korvel::web;
    if (!listening || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(time)) return;
    listening->tabletSample(korvel::TabletSample{.x = x,
                                                 .y = y,
                                                 .pressure = pressure,
                                                 .tiltX = tiltX,
                                                 .tiltY = tiltY,
                                                 .eraser = eraser != 0,
                                                 .time = time});
}
