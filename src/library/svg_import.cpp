/*
 * Turns SVG text into outlines in the coordinates of the root element. The text must first pass
 * the entity check, then the parser; GlyphReader then walks the resulting element list from
 * element 0, using child indexes to go down and parent indexes to look up inherited paint and
 * transforms. A drawable element passes from its own geometry to a paint check and then through
 * its composed matrix. Errors leave as SvgImportError and give up the whole import, except for a
 * shape that fails once the glyph list is full, while the walk's limits keep what was gathered and
 * set a flag.
 */
#include "library/svg_import.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "library/xml_entity_bound.h"

namespace korvel {

namespace {

// Distance of a cubic's control point from its anchor, as a fraction of the radius, at which four
// cubics closely follow a circle: 4/3 · (√2 − 1).
constexpr double KAPPA = 0.5522847498307936;
constexpr double DEG = std::numbers::pi / 180;

// [a, b, c, d, e, f] maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
using Matrix = std::array<double, 6>;
constexpr Matrix IDENTITY{1, 0, 0, 1, 0, 0};

// The matrix that applies n first, then m.
Matrix multiply(const Matrix& m, const Matrix& n) {
    // Order matters: with m = translate(10, 0) and n = scale(2) the result is [2, 0, 0, 2, 10, 0],
    // so x = 1 goes to 12. Swapped, it would go to 22.
    return {m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1],        m[0] * n[2] + m[2] * n[3],
            m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

constexpr bool isSpace(char c) {
    // A fixed ASCII list, so the result depends neither on the locale nor on whether char is
    // signed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters and leaves all other bytes alone, so UTF-8 text in a tag or value stays
// intact.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    }
    return out;
}

// Missing arguments take defaults and surplus ones are ignored: translate(5) moves by (5, 0), and
// scale(3) scales both axes by 3. A matrix with fewer than six numbers has no usable default and
// counts as no transform.
Matrix functionMatrix(std::string_view name, const std::vector<double>& a) {
    auto arg = [&](size_t i, double fallback) { return i < a.size() ? a[i] : fallback; };
    if (name == "matrix") {
        if (a.size() < 6) return IDENTITY;
        return {a[0], a[1], a[2], a[3], a[4], a[5]};
    }
    if (name == "translate") return {1, 0, 0, 1, arg(0, 0), arg(1, 0)};
    if (name == "scale") {
        const double sx = arg(0, 1);
        return {sx, 0, 0, a.size() >= 2 ? a[1] : sx, 0, 0};
    }
    if (name == "rotate") {
        const double angle = arg(0, 0) * DEG;
        const Matrix r{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
        if (a.size() < 3) return r;
        // Moves the given centre to the origin, turns, and moves it back. For rotate(90 10 0) the
        // point (20, 0) becomes (10, 0), then (0, 10), then (10, 10). With fewer than three
        // arguments the turn is about the origin.
        return multiply(multiply({1, 0, 0, 1, a[1], a[2]}, r), {1, 0, 0, 1, -a[1], -a[2]});
    }
    if (name == "skewX") return {1, 0, std::tan(arg(0, 0) * DEG), 1, 0, 0};
    // Reached for whatever name is left, so a function added to the table in parseTransformAttr
    // needs its own branch above or it would act as a skewY.
    return {1, std::tan(arg(0, 0) * DEG), 0, 1, 0, 0};  // skewY
}

// One element's transform attribute: every call of a known function, composed left to right.
Matrix parseTransformAttr(const std::string* attr) {
    Matrix m = IDENTITY;
    if (!attr) return m;
    const std::string_view t = *attr;
    static constexpr std::string_view names[] = {"matrix", "translate", "scale", "rotate", "skewX", "skewY"};
    size_t i = 0;
    while (i < t.size()) {
        std::string_view found;
        // Names are matched with exact letter case at the current position. No name in the table
        // is a prefix of another, so their order does not affect the match.
        for (std::string_view n : names) {
            if (t.substr(i).starts_with(n)) {
                found = n;
                break;
            }
        }
        if (found.empty()) {
            ++i;
            continue;
        }
        size_t j = i + found.size();
        while (j < t.size() && isSpace(t[j])) ++j;
        // A name counts as a call when "(" follows, with optional space between, and a ")" comes
        // later. Otherwise the scan moves on by one character, so it still ends on malformed text.
        const size_t close = j < t.size() && t[j] == '(' ? t.find(')', j + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            ++i;
            continue;
        }
        std::vector<double> args;
        NumberReader r(t.substr(j + 1, close - j - 1));
        while (r.hasMore()) args.push_back(r.readNumber());
        // The later call goes on the right and so acts first on a point: "translate(10,0)
        // scale(2)" takes x = 1 to 2 and then to 12.
        m = multiply(m, functionMatrix(found, args));
        i = close + 1;
    }
    return m;
}

// An attribute's number: its longest leading decimal number (so 10px reads 10), or the fallback when it
// is absent, blank, has no leading number or is not finite.
double num(const std::string* attr, double fallback = 0) {
    if (!attr) return fallback;
    const std::string_view s = *attr;
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    // The converter reads the longest leading number (an exponent without digits stays unread), as an
    // attribute's number is read; it takes no leading plus.
    const char* first = s.data() + i;
    const char* const end = s.data() + s.size();
    // The plus is stepped over by hand, so a second sign must be refused here: "+-5" would
    // otherwise read as -5.
    if (first < end && *first == '+') {
        ++first;
        if (first < end && (*first == '+' || *first == '-')) return fallback;
    }
    double value = 0;
    const auto result = fast_float::from_chars(first, end, value);
    // An unmoved pointer means no number was found. The finite check also turns away "inf", "nan"
    // and overflowing text such as 1e999, which the converter does consume.
    if (result.ptr == first || !std::isfinite(value)) return fallback;
    return value;
}

// Walks one parsed tree and builds its glyphs. It holds the tree by reference, so the tree must
// outlive the reader; the glyphs returned own their data.
class GlyphReader {
  public:
    explicit GlyphReader(const XmlTree& tree) : tree_(tree) {}

    SvgGlyphs read() {
        SvgGlyphs result;
        std::vector<GlyphSource>& glyphs = result.glyphs;
        // The walk starts at element 0, which an empty tree does not have.
        if (tree_.elements.empty()) return result;
        // Depth first in document order, as a recursive walk would go, without recursing.
        std::vector<std::pair<std::int32_t, size_t>> pending{{0, 0}};
        size_t visited = 0;
        while (!pending.empty()) {
            const auto [index, depth] = pending.back();
            pending.pop_back();
            // The root has depth 0, so depth 800 is still read. A branch that is too deep is
            // dropped while its shallower neighbours are still visited, hence continue and not
            // break. Once the visit count is past its limit, the rest of the stack drains without
            // adding children.
            if (depth > MAX_DEPTH || visited > MAX_NODES) {
                result.walkLimitReached = true;
                continue;
            }
            ++visited;
            const XmlElement& e = tree_.elements[static_cast<size_t>(index)];
            const std::string tag = lower(e.tag);
            if (tag == "g" || tag == "svg" || tag == "a") {
                // The stack hands back the last entry first, so children go on in reverse to come
                // off in document order. Glyph order, and which glyphs are kept at the limit,
                // depend on this.
                for (auto child = e.children.rbegin(); child != e.children.rend(); ++child) {
                    pending.emplace_back(*child, depth + 1);
                }
                continue;
            }
            std::optional<PathData> outline;
            try {
                outline = shapeToPath(tag, e);
            } catch (const SvgImportError&) {
                // Past the last glyph kept, a shape that would fail the file only shows there is more.
                if (glyphs.size() < MAX_GLYPHS) throw;
                result.glyphLimitReached = true;
                break;
            }
            // Drops elements that are not shapes, shapes without size, and paths that are a lone
            // move. This comes before the limit check, so such elements do not count as further
            // glyphs.
            if (!outline || outline->segments.size() < 2) continue;
            // Painted neither filled nor stroked, it shows nothing in its file (the invisible boxes some
            // icon sets carry); imported, it would cover every other glyph of the set.
            const std::optional<std::string> fill = resolveProp(index, "fill");
            const std::optional<std::string> stroke = resolveProp(index, "stroke");
            const bool noFill = fill && lower(*fill) == "none";
            const bool noStroke = stroke && lower(*stroke) == "none";
            if (noFill && noStroke) continue;
            // Checked when one more visible shape turns up, not when the list fills, so a file
            // with exactly 400 glyphs does not report the limit.
            if (glyphs.size() == MAX_GLYPHS) {
                result.glyphLimitReached = true;
                break;
            }
            GlyphSource g;
            g.path = applyMatrix(*outline, composeMatrix(index));
            const std::optional<std::string> rule = resolveProp(index, "fill-rule");
            g.fillRule = rule && *rule == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
            // Needs a fill of "none" together with a stroke that is set and not "none". A shape
            // that is both filled and stroked is kept as a filled one.
            g.strokeOnly = noFill && stroke && !noStroke;
            glyphs.push_back(std::move(g));
        }
        return result;
    }

  private:
    // Builds the outline in the element's own coordinates, before any transform. Expects a
    // lower-case tag. None means the element is no known shape, an empty path means a shape that
    // draws nothing; read() skips both.
    std::optional<PathData> shapeToPath(const std::string& tag, const XmlElement& e) const {
        auto a = [&](std::string_view name) { return num(e.attribute(name)); };
        if (tag == "path") {
            const std::string* d = e.attribute("d");
            return parsePathD(d ? std::string_view(*d) : std::string_view());
        }
        if (tag == "rect") {
            const std::string* rxAttr = e.attribute("rx");
            const std::string* ryAttr = e.attribute("ry");
            double rx = num(rxAttr), ry = num(ryAttr);
            // A single given radius serves for both axes: rx="4" alone gives 4 by 4 corners. The
            // test is whether the attribute is present, not its value, so an explicit 0 is not
            // replaced.
            if (!rxAttr && ryAttr) rx = ry;
            if (rxAttr && !ryAttr) ry = rx;
            return rectPath(a("x"), a("y"), a("width"), a("height"), rx, ry);
        }
        if (tag == "circle") {
            const double r = a("r");
            if (r <= 0) return PathData{};
            return ellipseSegments(a("cx"), a("cy"), r, r);
        }
        if (tag == "ellipse") {
            const double rx = a("rx"), ry = a("ry");
            if (rx <= 0 || ry <= 0) return PathData{};
            return ellipseSegments(a("cx"), a("cy"), rx, ry);
        }
        if (tag == "line") {
            return PathData{{PathSegment::M({a("x1"), a("y1")}), PathSegment::L({a("x2"), a("y2")})}};
        }
        if (tag == "polyline" || tag == "polygon") {
            const std::string* attr = e.attribute("points");
            const std::vector<Point> points =
                parsePointList(attr ? std::string_view(*attr) : std::string_view());
            PathData p;
            if (points.empty()) return p;
            // Bounded as path data is, and for the same reason: every corner is kept and stamped.
            if (points.size() + (tag == "polygon" ? 1 : 0) > MAX_SEGMENTS)
                throw SvgImportError(TOO_COMPLEX_MESSAGE);
            p.segments.reserve(points.size() + 1);
            p.segments.push_back(PathSegment::M(points.front()));
            for (size_t i = 1; i < points.size(); ++i) p.segments.push_back(PathSegment::L(points[i]));
            if (tag == "polygon") p.segments.push_back(PathSegment::Z());
            return p;
        }
        return std::nullopt;  // anything else is skipped with its subtree
    }

    static PathData rectPath(double x, double y, double w, double h, double rx, double ry) {
        PathData p;
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // sizes.
        if (!(w > 0) || !(h > 0)) return p;
        if (!(rx >= 0) || !std::isfinite(rx)) rx = 0;
        if (!(ry >= 0) || !std::isfinite(ry)) ry = 0;
        // Two corners share each side, so a radius may take at most half of it: a width of 10 cuts
        // rx = 8 down to 5.
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        auto& s = p.segments;
        if (rx <= 0 || ry <= 0) {
            s = {PathSegment::M({x, y}), PathSegment::L({x + w, y}), PathSegment::L({x + w, y + h}),
                 PathSegment::L({x, y + h}), PathSegment::Z()};
            return p;
        }
        // Starts just after the top left corner and goes round through the top right. For a 10 by
        // 6 box at the origin with radii of 2: (2, 0), (8, 0), arc to (10, 2), (10, 4), arc to (8,
        // 6), (2, 6), arc to (0, 4), (0, 2), arc back to (2, 0).
        Point at{x + rx, y};
        s.push_back(PathSegment::M(at));
        auto line = [&](Point to) {
            s.push_back(PathSegment::L(to));
            at = to;
        };
        // The arc begins where the last piece ended, so `at` may move on only after the cubics
        // have been made.
        auto corner = [&](Point to) {
            for (const PathSegment& c :
                 ellipticalArcToCubics(at.x, at.y, rx, ry, 0, false, true, to.x, to.y)) {
                s.push_back(c);
            }
            at = to;
        };
        line({x + w - rx, y});
        corner({x + w, y + ry});
        line({x + w, y + h - ry});
        corner({x + w - rx, y + h});
        line({x + rx, y + h});
        corner({x, y + h - ry});
        line({x, y + ry});
        corner({x + rx, y});
        s.push_back(PathSegment::Z());
        return p;
    }

    // Four quarter cubics from the rightmost point, passing (cx, cy + ry) first. With rx = 100 the
    // horizontal control offset is about 55.23. Callers have already turned away radii that are
    // not positive.
    static PathData ellipseSegments(double cx, double cy, double rx, double ry) {
        const double kx = KAPPA * rx, ky = KAPPA * ry;
        return PathData{{
            PathSegment::M({cx + rx, cy}),
            PathSegment::C({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}),
            PathSegment::C({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}),
            PathSegment::C({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}),
            PathSegment::C({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}),
            PathSegment::Z(),
        }};
    }

    // The value of the property in the element's own style attribute: the first declaration of that name.
    static std::optional<std::string_view> styleProp(const XmlElement& e, std::string_view name) {
        const std::string* style = e.attribute("style");
        if (!style) return std::nullopt;
        std::string_view rest = *style;
        while (true) {
            const size_t semi = rest.find(';');
            const std::string_view piece = rest.substr(0, semi);
            // Splits at the first colon, so a value that contains colons stays whole. The returned
            // view points into the element's attribute text and is valid no longer than the tree.
            const size_t colon = piece.find(':');
            if (colon != std::string_view::npos && trim(piece.substr(0, colon)) == name) {
                return trim(piece.substr(colon + 1));
            }
            if (semi == std::string_view::npos) return std::nullopt;
            rest.remove_prefix(semi + 1);
        }
    }

    // The property as the element and its ancestors set it: an inline style before the same element's
    // attribute, and the element's own setting before any ancestor's.
    std::optional<std::string> resolveProp(std::int32_t index, std::string_view name) const {
        // Climbs by parent index until it turns negative, which ends the search above the root. An
        // empty value counts as unset, so the search goes on from there. The answer is a copy,
        // independent of the tree.
        for (std::int32_t i = index; i >= 0; i = tree_.elements[static_cast<size_t>(i)].parent) {
            const XmlElement& e = tree_.elements[static_cast<size_t>(i)];
            if (const auto inline_ = styleProp(e, name); inline_ && !inline_->empty())
                return std::string(*inline_);
            if (const std::string* attr = e.attribute(name)) {
                const std::string_view value = trim(*attr);
                if (!value.empty()) return std::string(value);
            }
        }
        return std::nullopt;
    }

    // Every transform from the element up to the root, the element's own acting first.
    Matrix composeMatrix(std::int32_t index) const {
        Matrix m = IDENTITY;
        for (std::int32_t i = index; i >= 0; i = tree_.elements[static_cast<size_t>(i)].parent) {
            // Each ancestor goes on the left, so it acts after what lies inside it: a path with
            // scale(2) in a group with translate(10, 0) takes x = 1 to 2, then to 12.
            m = multiply(parseTransformAttr(tree_.elements[static_cast<size_t>(i)].attribute("transform")),
                         m);
        }
        return m;
    }

    static PathData applyMatrix(const PathData& path, const Matrix& m) {
        PathData out = mapPath(path, [&](const Point& p) {
            return Point{m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
        });
        // Finite numbers under a large transform can leave the range of numbers altogether.
        for (const PathSegment& s : out.segments) {
            // One point out of range gives up the whole import, not just this glyph, since read()
            // does not catch errors raised here.
            for (const Point* q : {&s.p, &s.c1, &s.c2}) {
                if (!std::isfinite(q->x) || !std::isfinite(q->y))
                    throw SvgImportError(INVALID_NUMBER_MESSAGE);
            }
        }
        return out;
    }

    const XmlTree& tree_;
};

}  // namespace

SvgGlyphs readSvgGlyphs(std::string_view svgText, XmlParser& xml) {
    // Has to come before the parse, because expanding the entities is itself what could exhaust
    // memory.
    if (!entityExpansionWithinBound(svgText)) throw SvgImportError(INVALID_SVG_MESSAGE);
    std::optional<XmlTree> tree = xml.parse(svgText);
    if (!tree) throw SvgImportError(INVALID_SVG_MESSAGE);
    for (const XmlElement& e : tree->elements) {
        // Some parsers report malformed text as an element of this name inside an otherwise normal
        // tree, so a returned tree alone does not prove success. The whole list is searched, as
        // the element need not be the root.
        if (e.tag == "parsererror") throw SvgImportError(INVALID_SVG_MESSAGE);
    }
    return GlyphReader(*tree).read();
}

// Drops both limit flags, so a caller that must tell the user about a partial import needs
// readSvgGlyphs instead.
std::vector<GlyphSource> parseSvgToGlyphs(std::string_view svgText, XmlParser& xml) {
    return readSvgGlyphs(svgText, xml).glyphs;
}

}  // namespace korvel
