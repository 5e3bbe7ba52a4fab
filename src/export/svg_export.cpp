/*
 * Turns a scene into SVG text. writeSvg gathers elements in one reused buffer and empties it into
 * the caller's sink, in document order: opening tag, drawing record, gradient definitions,
 * background, then the shapes from first to last, so later ones paint over earlier ones. exportSvg
 * runs the same writer with a sink that joins the pieces into one string.
 */
#include "export/svg_export.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "geometry/path_text.h"
#include "storage/drawing_file.h"
#include "util/number_text.h"
#include "util/text_buffer.h"

namespace korvel {

namespace {

// The value is written as it stands, with no escaping, so it must hold no quotes or markup
// characters.
void attr(TextBuffer& out, const char* name, std::string_view value) {
    out.push(' ');
    out.append(name);
    out.append("=\"");
    out.append(value);
    out.push('"');
}

void numAttr(TextBuffer& out, const char* name, double value) {
    attr(out, name, numberText(value));
}

// Decides both whether a definition is written and whether a shape refers to one, so the two
// agree. A gradient without stops falls back to the shape's plain colour.
bool paintsWithGradient(const Shape& shape) {
    return shape.gradient && !shape.gradient->stops.empty();
}

std::string gradientId(size_t index) {
    return "krv-grad-" + std::to_string(index);
}

void writeGradient(TextBuffer& out, const GradientSpec& g, size_t index) {
    out.append("<linearGradient");
    attr(out, "id", gradientId(index));
    attr(out, "gradientUnits", "userSpaceOnUse");
    numAttr(out, "x1", g.from.x);
    numAttr(out, "y1", g.from.y);
    numAttr(out, "x2", g.to.x);
    numAttr(out, "y2", g.to.y);
    out.push('>');
    for (const GradientStop& stop : g.stops) {
        out.append("<stop");
        // An offset of 1.2 is written as 1.
        numAttr(out, "offset", std::clamp(stop.offset, 0.0, 1.0));
        attr(out, "stop-color", cssColor(stop.color));
        out.append("/>");
    }
    out.append("</linearGradient>");
}

}  // namespace

void writeSvg(const Scene& scene, const std::function<void(std::string_view)>& sink) {
    bool anyGradient = false;
    for (const Shape& s : scene.shapes) anyGradient = anyGradient || paintsWithGradient(s);
    TextBuffer out;
    // Less than one piece is left over when the next element is added, so elements up to about a
    // piece long fit without the buffer growing.
    out.reserve(2 * kSvgPiece);
    // Hands on what is written once it passes the size of a piece, and starts the next in the same room.
    auto flush = [&](std::size_t from) {
        if (out.size() < from) return;
        sink(out.view());
        // The view just handed over is overwritten from here on, so a sink must use or copy the
        // text before it returns.
        out.truncate(0);
    };

    out.append("<svg");
    attr(out, "xmlns", "http://www.w3.org/2000/svg");
    numAttr(out, "width", scene.width);
    numAttr(out, "height", scene.height);
    attr(out, "viewBox", "0 0 " + numberText(scene.width) + " " + numberText(scene.height));
    out.append(">\n");

    // The record first: a file cut short on its way still holds the whole drawing when only paths are lost.
    flush(0);
    // The record goes straight to the sink, past the buffer. The opening tag had to be flushed
    // beforehand, or it would come out after the record.
    writeSvgRecord(scene, sink);

    // Gradient ids follow the shapes' positions, so gaps show where shapes have none.
    if (anyGradient) {
        out.append("\n<defs>");
        for (size_t i = 0; i < scene.shapes.size(); ++i) {
            if (paintsWithGradient(scene.shapes[i])) writeGradient(out, *scene.shapes[i].gradient, i);
            flush(kSvgPiece);
        }
        out.append("</defs>");
    }

    out.append("\n<rect");
    attr(out, "width", "100%");
    attr(out, "height", "100%");
    attr(out, "fill", cssColor(scene.background));
    out.append("/>");

    for (size_t i = 0; i < scene.shapes.size(); ++i) {
        const Shape& shape = scene.shapes[i];
        const std::string paint =
            paintsWithGradient(shape) ? "url(#" + gradientId(i) + ")" : cssColor(shape.style.color);
        out.append("\n<path d=\"");
        writeSvgD(out, shape.path);
        out.push('"');
        if (shape.style.mode == ShapeMode::Fill) {
            attr(out, "fill", paint);
            if (shape.style.fillRule == FillRule::EvenOdd) attr(out, "fill-rule", "evenodd");
        } else {
            attr(out, "fill", "none");
            attr(out, "stroke", paint);
            numAttr(out, "stroke-width", shape.style.lineWidth);
            attr(out, "stroke-linejoin", joinName(shape.style.join));
            attr(out, "stroke-linecap", capName(shape.style.cap));
        }
        out.append("/>");
        flush(kSvgPiece);
    }
    out.append("\n</svg>");
    // Hands on the remainder, however short.
    flush(0);
}

std::string exportSvg(const Scene& scene) {
    size_t segments = 0;
    for (const Shape& s : scene.shapes) segments += s.path.segments.size();
    std::string text;
    // Path text and the record's base64 (its numbers and each shape's fields).
    text.reserve(1024 + scene.shapes.size() * 700 + segments * 45);
    writeSvg(scene, [&text](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace korvel
