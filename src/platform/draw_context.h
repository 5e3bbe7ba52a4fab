#pragma once
// A 2D drawing context in the model of the Canvas 2D standard: the operations the program calls on the
// view, on offscreen layers and on export buffers.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/path_data.h"
#include "geometry/path_style.h"

namespace korvel {

class Image;
class Surface;

// A linear gradient in user space with colour stops given as colour text.
struct CanvasGradient {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<std::pair<double, std::string>> stops;
    void addColorStop(double offset, std::string color) { stops.emplace_back(offset, std::move(color)); }
};

class DrawContext {
  public:
    virtual ~DrawContext() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    // Replaces the current matrix.
    virtual void setTransform(double a, double b, double c, double d, double e, double f) = 0;
    virtual void translate(double x, double y) = 0;
    virtual void scale(double x, double y) = 0;
    virtual void setGlobalAlpha(double alpha) = 0;

    virtual void beginPath() = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void quadraticCurveTo(double cx, double cy, double x, double y) = 0;
    virtual void bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
    virtual void closePath() = 0;
    // The segments' drawing calls in order (moveTo, lineTo, quadraticCurveTo, bezierCurveTo, closePath).
    // A context may take the whole run at once.
    virtual void addPath(const SegmentList& segments) {
        const Point* p = segments.points().data();
        for (const SegmentType t : segments.tags()) {
            switch (t) {
                case SegmentType::M:
                    moveTo(p[0].x, p[0].y);
                    break;
                case SegmentType::L:
                    lineTo(p[0].x, p[0].y);
                    break;
                case SegmentType::Q:
                    quadraticCurveTo(p[0].x, p[0].y, p[1].x, p[1].y);
                    break;
                case SegmentType::C:
                    bezierCurveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                    break;
                case SegmentType::Z:
                    closePath();
                    break;
            }
            p += pointsOf(t);
        }
    }

    // The segments of a path that will only be filled: as addPath, except that a context may leave out a
    // close that ends its subpath (the next segment is a move, or there is none), as filling closes every
    // subpath anyway. A canvas's closePath costs grow with the path, so a path of many closed dots is
    // handed over without them.
    virtual void addFilledPath(const SegmentList& segments) { addPath(segments); }

    // Colour text as cssColor writes it or any CSS colour; out-of-range channels are clamped.
    virtual void setFillStyle(std::string_view color) = 0;
    virtual void setStrokeStyle(std::string_view color) = 0;
    virtual void setFillGradient(const CanvasGradient& gradient) = 0;
    virtual void setStrokeGradient(const CanvasGradient& gradient) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void stroke() = 0;
    virtual void fill(FillRule rule) = 0;
    // Narrows the clip region to the current path (nonzero rule) until the matching restore().
    virtual void clip() = 0;

    virtual void clearRect(double x, double y, double w, double h) = 0;
    virtual void fillRect(double x, double y, double w, double h) = 0;
    virtual void drawImage(const Image& image, double x, double y, double w, double h) = 0;
    // Copies a whole buffer 1:1 at (x, y) in the current transform.
    virtual void drawSurface(const Surface& surface, double x, double y) = 0;
};

}  // namespace korvel
