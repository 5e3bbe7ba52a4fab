/*
 * Drives PointerInput with hand-made pointer events and checks both of its results: the
 * PointerOutcome returned to the caller and the samples passed on to a PointerSink. The
 * PointerSample tests call the conversion functions directly, with an explicit previous position
 * and time where speed matters. The stroke tests go through handle() on one PointerInput, whose
 * state carries over from event to event: the active pointer, the last sample and the time of the
 * latest pen event. Order and time stamps are therefore part of each scenario. Times come from the
 * readings and not from a clock, so the speeds and time limits are exact.
 */
#include "input/pointer_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

enum class Call { Down, Move, Hover, Up };

struct RecordedCall {
    Call call;
    InputSample sample;
};

// Keeps a copy of every sample in arrival order in one shared list, so a test can check the order
// across the four kinds of call as well as each sample's values.
class RecordingSink : public PointerSink {
  public:
    std::vector<RecordedCall> calls;

    void pointerDown(const InputSample& s) override { calls.push_back({Call::Down, s}); }
    void pointerMove(const InputSample& s) override { calls.push_back({Call::Move, s}); }
    void pointerHover(const InputSample& s) override { calls.push_back({Call::Hover, s}); }
    void pointerUp(const InputSample& s) override { calls.push_back({Call::Up, s}); }
};

// The defaults describe a pressed pointer at middling pressure. A reading for a lift or a hover
// has to pass buttons as 0 itself, since the choice between drawing and hovering and the handling
// of zero pressure both depend on it.
PointerReading reading(double x, double y, double t, int buttons = 1, double pressure = 0.5) {
    PointerReading r;
    r.x = x;
    r.y = y;
    r.timeStamp = t;
    r.buttons = buttons;
    r.pressure = pressure;
    return r;
}

PointerEventRecord event(PointerEventType type, PointerType pointerType, int id, PointerReading r) {
    PointerEventRecord e;
    // Assigns only the PointerReading part of the record; the type, pointer type and id are filled
    // in below, and the coalesced list keeps its default.
    static_cast<PointerReading&>(e) = r;
    e.type = type;
    e.pointerType = pointerType;
    e.pointerId = id;
    return e;
}

// The four answers the tests expect. Fields not named keep their defaults, so comparing with one
// of these also checks that nothing else was asked for: kSuppress, for example, fails if a capture
// is requested too.
constexpr PointerOutcome kNothing{};
constexpr PointerOutcome kSuppress{.preventDefault = true};
constexpr PointerOutcome kStart{.preventDefault = true, .capture = true, .focus = true};
constexpr PointerOutcome kFinish{.preventDefault = true, .release = true};

// The engine side of a few strokes: events go in, the recording sink shows what reached the engine.
class PointerInputTest : public ::testing::Test {
  protected:
    // Declared before the input that is built on it, because members are constructed in
    // declaration order. GoogleTest makes a new fixture for each test, so every test begins idle
    // with an empty list.
    RecordingSink sink;
    PointerInput input{sink};

    PointerOutcome down(PointerType type, int id, PointerReading r) {
        return input.handle(event(PointerEventType::Down, type, id, r));
    }
    // With no coalesced readings the event's own reading is the sample; with some, they are sent
    // in its place.
    PointerOutcome move(PointerType type, int id, PointerReading r,
                        std::vector<PointerReading> coalesced = {}) {
        PointerEventRecord e = event(PointerEventType::Move, type, id, r);
        e.coalesced = std::move(coalesced);
        return input.handle(e);
    }
    PointerOutcome up(PointerType type, int id, PointerReading r) {
        return input.handle(event(PointerEventType::Up, type, id, r));
    }
    PointerOutcome cancel(PointerType type, int id, PointerReading r) {
        return input.handle(event(PointerEventType::Cancel, type, id, r));
    }

    // Reduces the recording to its kinds of call, so one comparison checks both the number and the
    // order. Tests assert on this before indexing into the calls, which keeps a missing call from
    // becoming a read past the end.
    std::vector<Call> callKinds() const {
        std::vector<Call> kinds;
        for (const RecordedCall& c : sink.calls) kinds.push_back(c.call);
        return kinds;
    }
};

// ---- making a sample ----

TEST(PointerSample, MousePressureFallsWithSpeed) {
    struct Case {
        double speed;
        double pressure;
    };
    // The values fit 1 - speed / 4 with a floor of 0.15: speed 2 gives 0.5, and 3.4 gives 1 - 0.85
    // = 0.15, just where the floor takes over. Speed 10 would be negative without it.
    const Case cases[] = {{0, 1}, {2, 0.5}, {3.4, 0.15}, {10, 0.15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // Moved `speed` px along x in 1 ms; the mouse's own pressure reading is ignored.
        const InputSample s =
            makeInputSample(reading(c.speed, 0, 101, 1, 0.5), PointerType::Mouse, SampleOrigin{0, 0, 100});
        EXPECT_DOUBLE_EQ(s.speed, c.speed);
        EXPECT_NEAR(s.pressure, c.pressure, 1e-12);
    }
}

TEST(PointerSample, SpeedCountsShortTimeStepsAsOneMillisecond) {
    struct Case {
        const char* name;
        PointerReading at;
        std::optional<SampleOrigin> previous;
        double speed;
    };
    // Speed is distance over elapsed time, with the time raised to at least 1 ms. The ordinary
    // step is 50 px in 10 ms, so 5. Half a millisecond over 5 px also gives 5, not 10, and equal
    // or backward time stamps cause neither a division by zero nor a negative speed.
    const Case cases[] = {
        {"no previous sample", reading(50, 50, 10), std::nullopt, 0},
        {"same time stamp", reading(6, 0, 100), SampleOrigin{0, 0, 100}, 6},
        {"time going backwards", reading(3, 4, 90), SampleOrigin{0, 0, 100}, 5},
        {"half a millisecond", reading(3, 4, 100.5), SampleOrigin{0, 0, 100}, 5},
        {"ordinary step", reading(30, 40, 110), SampleOrigin{0, 0, 100}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(makeInputSample(c.at, PointerType::Pen, c.previous).speed, c.speed);
    }
}

TEST(PointerSample, PenAndTouchKeepTheirPressureExceptZeroWhilePressed) {
    struct Case {
        PointerType type;
        double reported;
        int buttons;
        double pressure;
    };
    // A pressed pen or touch that reports 0 or NaN gets 0.5, while 0 with no button down stays 0.
    // Other values are limited to the range 0 to 1, so 1.7 becomes 1 and -0.2 becomes 0.
    const Case cases[] = {
        {PointerType::Pen, 0.3, 1, 0.3}, {PointerType::Pen, 0, 1, 0.5},     {PointerType::Pen, 0, 0, 0},
        {PointerType::Touch, 0, 1, 0.5}, {PointerType::Touch, 0.8, 1, 0.8}, {PointerType::Pen, NaN, 1, 0.5},
        {PointerType::Pen, 1.7, 1, 1},   {PointerType::Pen, -0.2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reported " << c.reported << ", buttons " << c.buttons);
        const InputSample s = makeInputSample(reading(0, 0, 0, c.buttons, c.reported), c.type, std::nullopt);
        EXPECT_DOUBLE_EQ(s.pressure, c.pressure);
    }
}

TEST(PointerSample, CopiesTheReadingAndZeroesMissingAngles) {
    PointerReading r = reading(12.5, 7.25, 1234.5, 3, 0.7);
    // One finite angle beside a NaN and an infinite one: the finite one must come through with its
    // sign, and the other two must become 0 instead of reaching the sample.
    r.tiltX = -30;
    r.tiltY = NaN;
    r.twist = std::numeric_limits<double>::infinity();
    const InputSample s = makeInputSample(r, PointerType::Pen, std::nullopt);
    EXPECT_EQ(s.x, 12.5);
    EXPECT_EQ(s.y, 7.25);
    EXPECT_EQ(s.timeStamp, 1234.5);
    EXPECT_EQ(s.buttons, 3);
    EXPECT_EQ(s.pointerType, PointerType::Pen);
    EXPECT_EQ(s.tiltX, -30);
    EXPECT_EQ(s.tiltY, 0);
    EXPECT_EQ(s.twist, 0);
}

// The binding's number for a pointer's type; a number it does not write is a mouse, which keeps such a
// device drawing with speed-derived pressure.
TEST(PointerSample, PointerTypeCodes) {
    EXPECT_EQ(pointerTypeFromCode(0), PointerType::Mouse);
    EXPECT_EQ(pointerTypeFromCode(1), PointerType::Pen);
    EXPECT_EQ(pointerTypeFromCode(2), PointerType::Touch);
    // Codes just past either end of the known range, 3 and -1, both fall back to the mouse.
    EXPECT_EQ(pointerTypeFromCode(3), PointerType::Mouse);
    EXPECT_EQ(pointerTypeFromCode(-1), PointerType::Mouse);
}

// ---- strokes ----

TEST_F(PointerInputTest, MouseStrokeMeasuresSpeedFromTheLastMove) {
    EXPECT_EQ(down(PointerType::Mouse, 1, reading(10, 10, 1000)), kStart);
    EXPECT_TRUE(input.drawing());
    EXPECT_EQ(move(PointerType::Mouse, 1, reading(13, 14, 1005)), kSuppress);
    EXPECT_EQ(up(PointerType::Mouse, 1, reading(13, 24, 1010, 0)), kFinish);
    EXPECT_FALSE(input.drawing());

    ASSERT_EQ(callKinds(), (std::vector<Call>{Call::Down, Call::Move, Call::Up}));
    EXPECT_EQ(sink.calls[0].sample.speed, 0);
    EXPECT_EQ(sink.calls[0].sample.pressure, 1);
    EXPECT_DOUBLE_EQ(sink.calls[1].sample.speed, 1);  // 5 px in 5 ms
    EXPECT_DOUBLE_EQ(sink.calls[2].sample.speed, 2);  // 10 px in 5 ms since the move
    EXPECT_DOUBLE_EQ(sink.calls[2].sample.pressure, 0.5);
}

TEST_F(PointerInputTest, EveryStrokeStartsAtSpeedZero) {
    down(PointerType::Mouse, 1, reading(0, 0, 0));
    move(PointerType::Mouse, 1, reading(100, 0, 10));
    up(PointerType::Mouse, 1, reading(100, 0, 20, 0));
    // Had the last position survived the lift, this press would be about 640 px away after 1 ms
    // and begin with a huge speed.
    down(PointerType::Mouse, 1, reading(500, 500, 21));  // far away, 1 ms later
    ASSERT_EQ(sink.calls.size(), 4u);
    EXPECT_EQ(sink.calls[3].call, Call::Down);
    EXPECT_EQ(sink.calls[3].sample.speed, 0);
}

TEST_F(PointerInputTest, AnyButtonStartsAStroke) {
    // The button value is passed on unchanged, so the engine side can still tell which button
    // began the stroke.
    EXPECT_EQ(down(PointerType::Mouse, 1, reading(5, 5, 0, /*buttons=*/2)), kStart);
    ASSERT_EQ(callKinds(), (std::vector<Call>{Call::Down}));
    EXPECT_EQ(sink.calls[0].sample.buttons, 2);
}

TEST_F(PointerInputTest, PenPressureZeroWhilePressedBecomesHalfButTheUpKeepsZero) {
    down(PointerType::Pen, 7, reading(0, 0, 0, 1, 0));
    move(PointerType::Pen, 7, reading(1, 0, 5, 1, 0));
    // Buttons are 0 on the lift, so the reported zero is taken as real and not replaced by 0.5.
    up(PointerType::Pen, 7, reading(1, 0, 8, 0, 0));
    ASSERT_EQ(callKinds(), (std::vector<Call>{Call::Down, Call::Move, Call::Up}));
    EXPECT_EQ(sink.calls[0].sample.pressure, 0.5);
    EXPECT_EQ(sink.calls[1].sample.pressure, 0.5);
    EXPECT_EQ(sink.calls[2].sample.pressure, 0);
}

TEST_F(PointerInputTest, CoalescedSamplesGoOneByOneWithTheirOwnSpeed) {
    down(PointerType::Pen, 2, reading(0, 0, 100, 1, 0.4));
    const PointerOutcome out =
        move(PointerType::Pen, 2, reading(9, 9, 110, 1, 0.9),
             {reading(3, 4, 102, 1, 0.5), reading(6, 8, 102, 1, 0.6), reading(6, 20, 106, 1, 0.7)});
    EXPECT_EQ(out, kSuppress);
    up(PointerType::Pen, 2, reading(6, 26, 109, 0, 0));

    // The event's own reading (9, 9) stands for the batch and is not sent.
    ASSERT_EQ(callKinds(), (std::vector<Call>{Call::Down, Call::Move, Call::Move, Call::Move, Call::Up}));
    const double xs[] = {0, 3, 6, 6, 6};
    const double ys[] = {0, 4, 8, 20, 26};
    // Each speed is measured from the sample before it: 5 px in 2 ms is 2.5, then 5 px with no
    // time elapsed counts as 1 ms and gives 5, then 12 px in 4 ms is 3. The lift is 6 px and 3 ms
    // after the last coalesced sample, giving 2, which shows that the unsent (9, 9) did not become
    // the starting point either.
    const double speeds[] = {0, 2.5, 5, 3, 2};
    const double pressures[] = {0.4, 0.5, 0.6, 0.7, 0};
    for (size_t i = 0; i < sink.calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.calls[i].sample.x, xs[i]);
        EXPECT_EQ(sink.calls[i].sample.y, ys[i]);
        EXPECT_DOUBLE_EQ(sink.calls[i].sample.speed, speeds[i]);
        EXPECT_DOUBLE_EQ(sink.calls[i].sample.pressure, pressures[i]);
        EXPECT_EQ(sink.calls[i].sample.pointerType, PointerType::Pen);
    }
}

TEST_F(PointerInputTest, CancelCommitsTheStroke) {
    down(PointerType::Touch, 4, reading(0, 0, 0));
    move(PointerType::Touch, 4, reading(10, 0, 10));
    // A cancel reaches the sink as an ordinary pointerUp and releases the capture, so what was
    // drawn so far is ended like any other stroke.
    EXPECT_EQ(cancel(PointerType::Touch, 4, reading(10, 0, 12, 0)), kFinish);
    EXPECT_FALSE(input.drawing());
    ASSERT_EQ(callKinds(), (std::vector<Call>{Call::Down, Call::Move, Call::Up}));
    EXPECT_EQ(sink.calls[2].sample.x, 10);

    // Idle again: the next touch draws.
    EXPECT_EQ(down(PointerType::Touch, 5, reading(1, 1, 20)), kStart);
}

TEST_F(PointerInputTest, SecondFingerIsIgnoredUpToItsUp) {
    down(PointerType::Touch, 1, reading(0, 0, 0));
    // The answer is kNothing and not kSuppress: with no pen involved, the extra finger is simply
    // not part of the stroke, and its events change neither the active pointer nor the last
    // sample.
    EXPECT_EQ(down(PointerType::Touch, 2, reading(50, 50, 5)), kNothing);
    EXPECT_EQ(move(PointerType::Touch, 2, reading(60, 50, 10)), kNothing);
    EXPECT_EQ(up(PointerType::Touch, 2, reading(60, 50, 15, 0)), kNothing);
    EXPECT_TRUE(input.drawing());
    EXPECT_EQ(input.activePointer(), 1);

    move(PointerType::Touch, 1, reading(3, 4, 20));
    up(PointerType::Touch, 1, reading(3, 4, 25, 0));
    ASSERT_EQ(callKinds(), (std::vector<Call>{Call::Down, Call::Move, Call::Up}));
    EXPECT_DOUBLE_EQ(sink.calls[1].sample.speed, 0.25);  // measured from the first finger's down only
}

TEST_F(PointerInputTest, EventsWithoutAStrokeAreLeftAlone) {
    EXPECT_EQ(up(PointerType::Mouse, 1, reading(0, 0, 0, 0)), kNothing);
    EXPECT_EQ(cancel(PointerType::Touch, 3, reading(0, 0, 0, 0)), kNothing);
    EXPECT_EQ(move(PointerType::Touch, 3, reading(0, 0, 0)), kNothing);
    EXPECT_TRUE(sink.calls.empty());
}

// ---- palm rejection ----

TEST(PointerPalmRejection, TouchSoonAfterThePenLiftsIsThePalm) {
    struct Case {
        double gap;
        bool draws;
    };
    // The limit is 700 ms after the pen's last event and is exclusive: 699.9 is still rejected and
    // 700 draws. A rejected touch is answered with kSuppress, so its default action is prevented
    // although nothing is drawn.
    const Case cases[] = {{0, false}, {699, false}, {699.9, false}, {700, true}, {5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        RecordingSink fresh;
        PointerInput pi(fresh);
        pi.handle(event(PointerEventType::Down, PointerType::Pen, 1, reading(0, 0, 1000)));
        pi.handle(event(PointerEventType::Up, PointerType::Pen, 1, reading(0, 0, 2000, 0)));
        const PointerOutcome out =
            pi.handle(event(PointerEventType::Down, PointerType::Touch, 2, reading(5, 5, 2000 + c.gap)));
        EXPECT_EQ(out, c.draws ? kStart : kSuppress);
        EXPECT_EQ(pi.drawing(), c.draws);
        ASSERT_EQ(fresh.calls.size(), c.draws ? 3u : 2u);  // the pen's own stroke, then perhaps the touch
        if (c.draws) {
            EXPECT_EQ(fresh.calls[2].sample.pointerType, PointerType::Touch);
        }
    }
}

TEST_F(PointerInputTest, TouchIsRejectedWhileThePenIsDown) {
    down(PointerType::Pen, 1, reading(0, 0, 0));
    move(PointerType::Pen, 1, reading(1, 0, 100));
    // Long after the pen's latest event, but it is still touching.
    EXPECT_EQ(down(PointerType::Touch, 2, reading(5, 5, 5000)), kSuppress);
    EXPECT_EQ(input.activePointer(), 1);
    EXPECT_EQ(callKinds(), (std::vector<Call>{Call::Down, Call::Move}));
}

TEST_F(PointerInputTest, PenHoveringKeepsRejectingTouches) {
    // The hover returns nothing to the sink, yet its time is noted: a touch 500 ms later is
    // rejected and one 700 ms later draws. The rejected touch does not extend the wait.
    move(PointerType::Pen, 1, reading(0, 0, 3000, 0, 0));  // in the air, never drawn
    EXPECT_EQ(down(PointerType::Touch, 2, reading(5, 5, 3500)), kSuppress);
    EXPECT_EQ(down(PointerType::Touch, 2, reading(5, 5, 3700)), kStart);
    EXPECT_EQ(callKinds(), (std::vector<Call>{Call::Down}));
}

TEST_F(PointerInputTest, PenEventsOfAnotherPointerStillCountForPalmRejection) {
    // A pen pressed during a mouse stroke does not draw, but its lift still marks the pen as recent.
    down(PointerType::Mouse, 1, reading(0, 0, 0));
    EXPECT_EQ(down(PointerType::Pen, 2, reading(0, 0, 100)), kNothing);
    EXPECT_EQ(up(PointerType::Pen, 2, reading(0, 0, 1000, 0)), kNothing);
    up(PointerType::Mouse, 1, reading(0, 0, 1100, 0));
    // Counted from the pen's lift at 1000, this is 500 ms and rejected, and the next is 700 ms and
    // draws. Counting from the mouse's lift at 1100 would make the second only 600 ms and reject
    // it.
    EXPECT_EQ(down(PointerType::Touch, 3, reading(0, 0, 1500)), kSuppress);
    EXPECT_EQ(down(PointerType::Touch, 3, reading(0, 0, 1700)), kStart);
}

// ---- hover ----

TEST(PointerHover, OnlyAMouseWithNoButtonHovers) {
    struct Case {
        const char* name;
        PointerType type;
        int buttons;
        bool hovers;
    };
    const Case cases[] = {
        {"mouse, no button", PointerType::Mouse, 0, true},
        {"mouse drag from outside", PointerType::Mouse, 1, false},
        {"pen in the air", PointerType::Pen, 0, false},
        {"touch", PointerType::Touch, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink fresh;
        PointerInput pi(fresh);
        const PointerOutcome out =
            pi.handle(event(PointerEventType::Move, c.type, 1, reading(40, 30, 10'000, c.buttons, 0.5)));
        // The outcome is kNothing even when the hover is reported, so the browser's own handling
        // of the move is left in place.
        EXPECT_EQ(out, kNothing);
        ASSERT_EQ(fresh.calls.size(), c.hovers ? 1u : 0u);
        if (c.hovers) {
            EXPECT_EQ(fresh.calls[0].call, Call::Hover);
            EXPECT_EQ(fresh.calls[0].sample.x, 40);
            EXPECT_EQ(fresh.calls[0].sample.speed, 0);
            // The reading says 0.5, but a mouse's pressure comes from its speed, and speed 0 gives
            // 1.
            EXPECT_EQ(fresh.calls[0].sample.pressure, 1);
        }
    }
}

TEST_F(PointerInputTest, NoHoverWhileAnotherPointerDraws) {
    down(PointerType::Touch, 5, reading(0, 0, 0));
    EXPECT_EQ(move(PointerType::Mouse, 1, reading(40, 30, 10, 0)), kNothing);
    EXPECT_EQ(callKinds(), (std::vector<Call>{Call::Down}));
}

TEST_F(PointerInputTest, HoverAfterAStrokeHasSpeedZero) {
    down(PointerType::Mouse, 1, reading(0, 0, 0));
    up(PointerType::Mouse, 1, reading(0, 0, 10, 0));
    // Measured from the lift, this would be 300 px in 1 ms and the pressure would drop to its
    // floor of 0.15; a hover has no previous sample, so it gets speed 0 and pressure 1.
    move(PointerType::Mouse, 1, reading(300, 0, 11, 0));
    ASSERT_EQ(callKinds(), (std::vector<Call>{Call::Down, Call::Up, Call::Hover}));
    EXPECT_EQ(sink.calls[2].sample.speed, 0);
    EXPECT_EQ(sink.calls[2].sample.pressure, 1);
}

}  // namespace
}  // namespace korvel
