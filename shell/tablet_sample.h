#pragma once
// The tablet's samples as the shell hands them to the page. The web view reports a pen as a mouse with a
// fixed pressure, so the shell reads each press, motion and release of a pen (or of its eraser end) from
// GDK itself and sends the page a sample ahead of the view's own pointer event for the same input; the page
// pairs the two by position (src/input/tablet_pairing.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

// What GDK says about one event of a pen: the position in the view's coordinates and the axes it has, as
// GDK scales them (pressure 0..1, tilt -1..1 across the device's range). A device lacks an axis it does not
// sense.
struct TabletAxes {
    double x = 0;
    double y = 0;
    std::optional<double> pressure;
    std::optional<double> xTilt;
    std::optional<double> yTilt;
    bool eraser = false;
    std::uint32_t time = 0;  // ms, GDK's event time
};

// A sample as pointer events would carry it: pressure 0..1 (0 without the axis; the page takes a pressed
// pen without pressure for one at 0.5), tilt in degrees -90..90 (0 without the axis). GDK's -1..1 spans
// the device's own range, which the shell takes for the full ±90°.
struct TabletSample {
    double x = 0;
    double y = 0;
    double pressure = 0;
    double tiltX = 0;
    double tiltY = 0;
    bool eraser = false;
    double time = 0;

    bool operator==(const TabletSample&) const = default;
};

TabletSample tabletSample(const TabletAxes& axes);

// The script that hands the sample to the page's bridge (app_config.h).
std::string tabletSampleScript(const TabletSample& sample);

// A pen's axes recorded as text, one event a line: pressure, x tilt and y tilt as GDK gives them, separated
// by spaces; blank lines and lines starting with '#' are skipped. The smoke test plays such a recording
// through a mouse (KORVEL_FAKE_PEN, shell_app.cpp), the machines it runs on having no tablet. Throws
// std::invalid_argument naming the first line that is not three numbers.
struct RecordedAxes {
    double pressure = 0;
    double xTilt = 0;
    double yTilt = 0;
};
std::vector<RecordedAxes> parseRecordedAxes(std::string_view text);

}  // namespace korvel::shell
