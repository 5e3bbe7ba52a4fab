/*
 * Turns a pen event's axes into a script call for the page, and reads recorded axes from text.
 * tabletSample() brings the axes into range and scales tilt to degrees; tabletSampleScript() then
 * prints that sample as plain decimal arguments. parseRecordedAxes() stands apart from this path:
 * it returns the numbers as written, without clamping them. No state is kept between calls.
 */
#include "tablet_sample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace korvel::shell {

namespace {

// GDK's value of an axis within [low, high]; a missing or non-finite one is 0.
double axis(const std::optional<double>& value, double low, double high) {
    return value && std::isfinite(*value) ? std::clamp(*value, low, high) : 0.0;
}

std::string fixed(double value, int decimals) {
    char buf[48];
    // The position does not pass through axis(), so a non-finite x or y is caught only here;
    // printed as nan or inf it would not be a number in the script.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::isfinite(value) ? value : 0.0);
    return buf;
}

}  // namespace

TabletSample tabletSample(const TabletAxes& axes) {
    TabletSample s;
    s.x = axes.x;
    s.y = axes.y;
    s.pressure = axis(axes.pressure, 0, 1);
    // A tilt of 0.5 becomes 45 degrees; -1.2 is first clamped to -1 and becomes -90.
    s.tiltX = axis(axes.xTilt, -1, 1) * 90;
    s.tiltY = axis(axes.yTilt, -1, 1) * 90;
    s.eraser = axes.eraser;
    s.time = axes.time;
    return s;
}

std::string tabletSampleScript(const TabletSample& s) {
    return "window.korvelShell && window.korvelShell.tabletSample(" + fixed(s.x, 3) + "," + fixed(s.y, 3) +
           "," + fixed(s.pressure, 5) + "," + fixed(s.tiltX, 3) + "," + fixed(s.tiltY, 3) + "," +
           (s.eraser ? "true" : "false") + "," + fixed(s.time, 0) + ");";
}

std::vector<RecordedAxes> parseRecordedAxes(std::string_view text) {
    std::vector<RecordedAxes> out;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // A last line without a newline has end equal to the size, so end + 1 must be capped. At
        // least one character goes each round, which ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        double values[3];
        int count = 0;
        bool bad = false;
        while (!line.empty() && !bad) {
            const size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            if (count == 0 && line.front() == '#') break;
            double v = 0;
            const auto [next, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
            // from_chars stops at the first character it cannot use, so "0.5,0.1" stops at the
            // comma and is refused. The end is tested first because nothing may be read there.
            const bool separated =
                next == line.data() + line.size() || *next == ' ' || *next == '\t' || *next == '\r';
            // Testing count == 3 before the store keeps a fourth number from being written past
            // values.
            if (ec != std::errc() || !separated || !std::isfinite(v) || count == 3) {
                bad = true;
                break;
            }
            values[count++] = v;
            line.remove_prefix(static_cast<size_t>(next - line.data()));
        }
        if (count == 0 && !bad) continue;
        if (bad || count != 3) {
            throw std::invalid_argument("line " + std::to_string(lineNumber) +
                                        ": expected pressure, x tilt and y tilt as three numbers");
        }
        out.push_back({values[0], values[1], values[2]});
    }
    return out;
}

}  // namespace korvel::shell
