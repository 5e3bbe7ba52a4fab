/*
 * Checks tablet input in three stages: raw axes scaled and clamped into a sample, a sample printed
 * as a script call for the page, and recorded text parsed into axes. The tests call plain
 * functions and share only the NaN constant, so they can run in any order.
 */
#include "tablet_sample.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace korvel::shell {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(TabletSample, GdksAxesBecomeThePointerEventsUnits) {
    struct Case {
        const char* what;
        TabletAxes axes;
        TabletSample sample;
    };
    // Fields a row leaves out keep their defaults on both sides. A tilt of 1 stands for 90
    // degrees, so 0.5 becomes 45. The NaN row expects a default sample, because NaN does not even
    // equal itself.
    const Case cases[] = {
        {"a pen pressing and tilted",
         {.x = 320.25, .y = 200.5, .pressure = 0.42, .xTilt = 0.5, .yTilt = -0.25, .time = 123456},
         {.x = 320.25, .y = 200.5, .pressure = 0.42, .tiltX = 45, .tiltY = -22.5, .time = 123456}},
        {"the ends of the ranges",
         {.pressure = 1, .xTilt = -1, .yTilt = 1},
         {.pressure = 1, .tiltX = -90, .tiltY = 90}},
        {"values past the ranges are held to them",
         {.pressure = 1.7, .xTilt = 3, .yTilt = -2},
         {.pressure = 1, .tiltX = 90, .tiltY = -90}},
        {"below zero pressure", {.pressure = -0.1}, {.pressure = 0}},
        {"a device without these axes", {.x = 5, .y = 6}, {.x = 5, .y = 6}},
        {"values that are no numbers", {.pressure = NaN, .xTilt = NaN, .yTilt = NaN}, {}},
        {"the eraser end", {.pressure = 0.3, .eraser = true}, {.pressure = 0.3, .eraser = true}},
    };
    for (const Case& c : cases) EXPECT_EQ(tabletSample(c.axes), c.sample) << c.what;
}

TEST(TabletSample, TheScriptHandsEveryValueToTheBridge) {
    EXPECT_EQ(tabletSampleScript({.x = 320.25,
                                  .y = 200.5,
                                  .pressure = 0.421875,
                                  .tiltX = 45,
                                  .tiltY = -22.5,
                                  .eraser = false,
                                  .time = 4294967295.0}),
              "window.korvelShell && window.korvelShell.tabletSample(320.250,200.500,0.42188,45.000,"
              "-22.500,false,4294967295);");
    // NaN has to come out as 0: printed as nan, it would be an unknown name in the script.
    EXPECT_EQ(
        tabletSampleScript({.x = NaN, .eraser = true}),
        "window.korvelShell && window.korvelShell.tabletSample(0.000,0.000,0.00000,0.000,0.000,true,0);");
}

TEST(TabletSample, ARecordingIsReadLineByLineAndABadLineIsNamed) {
    // The comment and the blank line yield no entry, while leading spaces, a tab, a CRLF ending
    // and a last line without a newline are accepted.
    const auto axes = parseRecordedAxes("# pressure xtilt ytilt\n0.1 0 0\n\n  0.55\t-0.5 0.25\r\n1 1 -1");
    ASSERT_EQ(axes.size(), 3u);
    EXPECT_EQ(axes[1].pressure, 0.55);
    EXPECT_EQ(axes[1].xTilt, -0.5);
    EXPECT_EQ(axes[1].yTilt, 0.25);
    EXPECT_EQ(axes[2].yTilt, -1);
    EXPECT_TRUE(parseRecordedAxes("").empty());

    const std::pair<const char*, const char*> bad[] = {
        {"0.1 0 0\n0.2 0\n", "line 2: "}, {"0.1 0 0 0\n", "line 1: "}, {"0.1 x 0\n", "line 1: "},
        {"\n\n0.1 0 0.5e\n", "line 3: "}, {"0.1,0,0\n", "line 1: "},   {"nan 0 0\n", "line 1: "},
        {"0.1 0 0 # note\n", "line 1: "},
    };
    for (const auto& [text, start] : bad) {
        try {
            parseRecordedAxes(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& e) {
            // Searching back from position 0 makes this a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace korvel::shell
