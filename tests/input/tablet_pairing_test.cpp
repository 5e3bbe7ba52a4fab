/*
 * Queues tablet samples in a TabletPairing, sends mouse events through pair() and checks which
 * come back as pen events with the tablet's pressure and tilt. Tests add the samples first and
 * then pass events in stroke order, because a pairing carries state from call to call: the samples
 * still queued, counted by waiting(), and whether a pen stroke is under way. Small helpers build
 * the samples, readings and mouse events. The last test hands the paired events to a PointerInput
 * and looks at what its sink receives.
 */
#include "input/tablet_pairing.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel {
namespace {

TabletSample sample(double x, double y, double pressure, double time, double tiltX = 0, double tiltY = 0) {
    TabletSample s;
    s.x = x;
    s.y = y;
    s.pressure = pressure;
    s.tiltX = tiltX;
    s.tiltY = tiltY;
    s.time = time;
    return s;
}

PointerReading at(double x, double y, double t) {
    PointerReading r;
    r.x = x;
    r.y = y;
    r.timeStamp = t;
    r.pressure = 0.5;  // what the host reports for any pressed mouse
    // The primary button is held, which suits a Down or a Move; mouse() clears it for an Up.
    r.buttons = 1;
    return r;
}

PointerEventRecord mouse(PointerEventType type, PointerReading r,
                         std::vector<PointerReading> coalesced = {}) {
    PointerEventRecord e;
    // Copies the reading part into the record. It has to come before the Up case below, because
    // the reading brings buttons = 1 and would overwrite the zero.
    static_cast<PointerReading&>(e) = r;
    e.type = type;
    e.pointerId = 1;
    e.pointerType = PointerType::Mouse;
    e.coalesced = std::move(coalesced);
    if (type == PointerEventType::Up) e.buttons = 0;
    return e;
}

TEST(TabletPairing, EachEventTakesTheSampleAtItsPositionAndBecomesAPen) {
    TabletPairing pairing;
    // Samples run from 100 to 116 and events from 5 to 21, two clocks 95 apart, so matching by
    // equal times would fail here.
    pairing.add(sample(10.4, 20.7, 0.2, 100, 30, -15));
    pairing.add(sample(30.2, 20.0, 0.6, 108, 31, -14));
    pairing.add(sample(50.0, 20.0, 0.05, 116));

    // The view's positions may be rounded: within a pixel on each axis is the same input.
    const auto down = pairing.pair(mouse(PointerEventType::Down, at(10, 21, 5)));
    EXPECT_EQ(down.pointerType, PointerType::Pen);
    EXPECT_DOUBLE_EQ(down.pressure, 0.2);
    EXPECT_DOUBLE_EQ(down.tiltX, 30);
    EXPECT_DOUBLE_EQ(down.tiltY, -15);
    EXPECT_EQ(down.x, 10) << "the page keeps its own position and time";
    EXPECT_EQ(down.timeStamp, 5);

    // The sample lies at x 30.2 and the event at 31. That is 0.8 apart, more than rounding to the
    // nearest pixel gives, and still a match.
    const auto move = pairing.pair(mouse(PointerEventType::Move, at(31, 20, 13)));
    EXPECT_EQ(move.pointerType, PointerType::Pen);
    EXPECT_DOUBLE_EQ(move.pressure, 0.6);
    EXPECT_DOUBLE_EQ(move.tiltX, 31);

    const auto up = pairing.pair(mouse(PointerEventType::Up, at(50, 20, 21)));
    EXPECT_EQ(up.pointerType, PointerType::Pen);
    EXPECT_DOUBLE_EQ(up.pressure, 0.05);
    EXPECT_EQ(pairing.waiting(), 0u);
}

TEST(TabletPairing, ABurstOfCoalescedSamplesIsPairedInOrder) {
    TabletPairing pairing;
    pairing.add(sample(100, 100, 0.9, 0));
    pairing.pair(mouse(PointerEventType::Down, at(100, 100, 0)));
    // Two samples at one pixel: each reading takes its own, in order.
    const std::vector<double> xs{101, 101, 102, 103, 104, 105, 106, 107};
    std::vector<PointerReading> batch;
    // Sample i has pressure 0.1 × (i + 1), so a skipped or swapped sample shows in the number.
    // Order matters for position too: the reading at 102 is within a pixel of 101.3 as well as of
    // 102.3.
    for (std::size_t i = 0; i < xs.size(); ++i) {
        pairing.add(sample(xs[i] + 0.3, 100, 0.1 * static_cast<double>(i + 1), 2.0 * static_cast<double>(i)));
        batch.push_back(at(xs[i], 100, static_cast<double>(i)));
    }
    // The event repeats the last reading of its batch, so it has to share that reading's sample
    // instead of looking for a ninth.
    const auto move = pairing.pair(mouse(PointerEventType::Move, batch.back(), batch));
    EXPECT_EQ(move.pointerType, PointerType::Pen);
    ASSERT_EQ(move.coalesced.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(move.coalesced[i].pressure, 0.1 * static_cast<double>(i + 1), 1e-12) << "reading " << i;
    }
    EXPECT_NEAR(move.pressure, 0.8, 1e-12) << "the event is its last sample";
    EXPECT_EQ(pairing.waiting(), 0u);
}

TEST(TabletPairing, SamplesWhoseEventNeverCameAreDropped) {
    TabletPairing pairing;
    pairing.add(sample(10, 10, 0.3, 0));
    pairing.add(sample(20, 10, 0.4, 8));  // the view never reported this one
    pairing.add(sample(30, 10, 0.5, 16));
    pairing.pair(mouse(PointerEventType::Down, at(10, 10, 0)));
    // Matching the third sample also removes the second, queued before it. Left there, it could
    // give a later event near (20, 10) an outdated pressure of 0.4.
    const auto move = pairing.pair(mouse(PointerEventType::Move, at(30, 10, 16)));
    EXPECT_DOUBLE_EQ(move.pressure, 0.5);
    EXPECT_EQ(pairing.waiting(), 0u) << "the sample left behind is gone";

    // A reading the tablet lost inside a pen stroke keeps the stroke a pen, at the latest pressure.
    const auto lost = pairing.pair(mouse(PointerEventType::Move, at(40, 10, 24)));
    EXPECT_EQ(lost.pointerType, PointerType::Pen);
    EXPECT_DOUBLE_EQ(lost.pressure, 0.5);
    // No sample waits for this Up either, yet it ends the pen stroke, as the next Move shows.
    pairing.pair(mouse(PointerEventType::Up, at(40, 10, 30)));

    // After the release the lost sample is no reason to pair anything.
    EXPECT_EQ(pairing.pair(mouse(PointerEventType::Move, at(50, 10, 40))).pointerType, PointerType::Mouse);

    // A sample that waits far longer than any event takes is aged out by the next ones.
    pairing.add(sample(60, 10, 0.7, 100));
    // The two sample times lie one past the stale limit apart, so adding the second removes the
    // first without any event in between.
    pairing.add(sample(70, 10, 0.8, 100 + TABLET_STALE_MS + 1));
    EXPECT_EQ(pairing.waiting(), 1u);
    EXPECT_EQ(pairing.pair(mouse(PointerEventType::Move, at(60, 10, 50))).pointerType, PointerType::Mouse);
}

TEST(TabletPairing, AMouseWithoutTabletSamplesStaysAMouse) {
    TabletPairing pairing;
    const PointerEventRecord events[] = {
        mouse(PointerEventType::Down, at(5, 5, 0)),
        mouse(PointerEventType::Move, at(9, 5, 8), {at(7, 5, 4), at(9, 5, 8)}),
        mouse(PointerEventType::Up, at(9, 5, 12)),
    };
    for (const auto& e : events) {
        const auto out = pairing.pair(e);
        EXPECT_EQ(out.pointerType, PointerType::Mouse);
        EXPECT_EQ(out.pressure, 0.5);
        ASSERT_EQ(out.coalesced.size(), e.coalesced.size());
    }
    // Samples that wait elsewhere on the view do not make a mouse moving here a pen, and stay queued.
    pairing.add(sample(400, 300, 0.9, 0));
    // Two pixels from the sample at x 400, so outside the one-pixel match.
    EXPECT_EQ(pairing.pair(mouse(PointerEventType::Move, at(402, 300, 20))).pointerType, PointerType::Mouse);
    EXPECT_EQ(pairing.waiting(), 1u);
}

TEST(TabletPairing, PenThenMouseThenPen) {
    TabletPairing pairing;
    auto penStroke = [&](double y, double pressure, double time) {
        // All three samples are queued before the first event, so each event has to find its own.
        for (int i = 0; i < 3; ++i) pairing.add(sample(10.0 * (i + 1), y, pressure, time + i));
        const PointerEventRecord events[] = {mouse(PointerEventType::Down, at(10, y, time)),
                                             mouse(PointerEventType::Move, at(20, y, time + 1)),
                                             mouse(PointerEventType::Up, at(30, y, time + 2))};
        for (const auto& e : events) {
            const auto out = pairing.pair(e);
            EXPECT_EQ(out.pointerType, PointerType::Pen) << "pen at y " << y;
            EXPECT_DOUBLE_EQ(out.pressure, pressure);
        }
    };
    penStroke(10, 0.25, 0);
    // The pen passed through (20, 10), but its samples are used up and its Up closed the stroke,
    // so nothing is left to turn these events into a pen.
    for (const auto type : {PointerEventType::Down, PointerEventType::Move, PointerEventType::Up}) {
        EXPECT_EQ(pairing.pair(mouse(type, at(20, 10, 50))).pointerType, PointerType::Mouse)
            << "the mouse where the pen just was";
    }
    penStroke(40, 0.75, 100);
}

TEST(TabletPairing, EventsThatCarryTheirOwnAxesAreLeftAlone) {
    TabletPairing pairing;
    // The sample sits exactly where the events below happen, so a mouse event there would take it.
    // It has to be still waiting at the end.
    pairing.add(sample(10, 10, 0.9, 0));
    for (const auto type : {PointerType::Pen, PointerType::Touch}) {
        auto e = mouse(PointerEventType::Down, at(10, 10, 0));
        e.pointerType = type;
        e.pressure = 0.3;
        const auto out = pairing.pair(e);
        EXPECT_EQ(out.pointerType, type);
        EXPECT_EQ(out.pressure, 0.3);
    }
    EXPECT_EQ(pairing.waiting(), 1u);
}

// The paired events drive a stroke whose samples carry the tablet's pressure, where a mouse's would come
// from its speed.
TEST(TabletPairing, APairedStrokeReachesTheEngineWithThePensPressure) {
    // Down, move and up go into one list in order of arrival. Hovers are not recorded, so a stroke
    // event taken for a hover leaves fewer than four samples.
    struct Sink : PointerSink {
        std::vector<InputSample> samples;
        void pointerDown(const InputSample& s) override { samples.push_back(s); }
        void pointerMove(const InputSample& s) override { samples.push_back(s); }
        void pointerHover(const InputSample&) override {}
        void pointerUp(const InputSample& s) override { samples.push_back(s); }
    } sink;
    PointerInput input{sink};
    TabletPairing pairing;
    const double pressures[] = {0.1, 0.4, 0.8, 0.3};
    // The events move at a steady 40 per 8 of time, so speed gives no reason for the pressure to
    // go from 0.1 up to 0.8 and back to 0.3.
    for (int i = 0; i < 4; ++i) pairing.add(sample(100 + 40 * i, 50, pressures[i], 8.0 * i));
    input.handle(pairing.pair(mouse(PointerEventType::Down, at(100, 50, 0))));
    input.handle(pairing.pair(mouse(PointerEventType::Move, at(140, 50, 8))));
    input.handle(pairing.pair(mouse(PointerEventType::Move, at(180, 50, 16))));
    input.handle(pairing.pair(mouse(PointerEventType::Up, at(220, 50, 24))));
    ASSERT_EQ(sink.samples.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sink.samples[i].pointerType, PointerType::Pen);
        EXPECT_DOUBLE_EQ(sink.samples[i].pressure, pressures[i]);
    }
}

}  // namespace
}  // namespace korvel
