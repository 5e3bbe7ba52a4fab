#include "storage/drawing_record.h"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>

#include "storage/record_checks.h"
#include "storage/record_json.h"
#include "util/crc32.h"
#include "util/json_document.h"
#include "util/text_buffer.h"

namespace korvel {

namespace {

// ---- the stored form ----
//
// "KRVB", a format number (uint32, little-endian), the count G of geometry numbers (uint32), the CRC-32 of
// those twelve bytes, the geometry: G float64 numbers, little-endian, then a JSON header to the end. The
// header is the whole record with every field under its name, except that long lists of numbers live in
// the geometry:
//   path.segments   {"tags": "MLQCZ…", "from": k}  — the points of the segments, in order (M, L: x y;
//                   Q: c.x c.y p.x p.y; C: c1, c2, p), are the numbers from index k on;
//   variableWidth   {"spine": {"from": k, "count": n}, "width": {"from": k, "count": n}} — n points
//                   (2n numbers) and n widths.
// Writing it is a copy of the numbers; writing every number as decimal text would cost far more.
//
// So that damage is found and costs only what it touches, the JSON text is laid out in entries that are
// each checked (record_checks): the drawing's fields (with `shapeCount`) on the first line, each shape on
// a line of its own, and the drawing's fields again at the end, under "header":
//   {"version":1,…,"shapeCount":N,"check":"T","shapes":[
//   {"id":…,"meta":{…},"check":"TTTTTTTTNNNNNNNN"},
//   {…}
//   ],"header":{"version":1,…,"shapeCount":N,"check":"T"}}
// where T is the CRC-32 of the entry's text before its check and N that of the numbers the shape names.
// A reader that finds an entry whose check fails skips it alone, and takes the drawing's fields from
// whichever copy is whole. The first format had neither the checks, the lines nor the copy (its fourth
// prelude word is zero); it is still read as it always was.

constexpr char kMagic[4] = {'K', 'R', 'V', 'B'};
constexpr std::uint32_t kFirstFormat = 1;
constexpr std::uint32_t kFormat = 2;
constexpr size_t kPrelude = 16;
static_assert(kPrelude == record_checks::PRELUDE_BYTES);
// Between the drawing's fields and the first shape, between two shapes, after the last one, before the
// copy of the fields.
constexpr std::string_view kListOpen = ",\"shapes\":[\n";
constexpr std::string_view kBetweenShapes = "},\n";
constexpr std::string_view kListClose = "}\n]";
constexpr std::string_view kCopyKey = "],\"header\":";

std::uint32_t getU32(std::string_view in, size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
             << (8 * i);
    return v;
}

// ---- writing ----

class JsonOut {
  public:
    explicit JsonOut(TextBuffer& out) : out_(out) {}

    void raw(std::string_view s) { out_.append(s); }
    void num(double v) {
        out_.write(record_json::kNumberRoom, [v](char* p) { return record_json::writeNumber(p, v); });
    }
    void str(std::string_view s) {
        out_.push('"');
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out_.push('\\');
                out_.push(ch);
            } else if (c < 0x20) {
                out_.write(6, [c](char* p) {
                    return fmt::format_to(p, FMT_COMPILE("\\u{:04x}"), static_cast<unsigned>(c));
                });
            } else {
                out_.push(ch);
            }
        }
        out_.push('"');
    }
    void point(const Point& p) {
        raw("{\"x\":");
        num(p.x);
        raw(",\"y\":");
        num(p.y);
        out_.push('}');
    }
    void color(const RGBA& c) {
        raw("{\"r\":");
        num(c.r);
        raw(",\"g\":");
        num(c.g);
        raw(",\"b\":");
        num(c.b);
        raw(",\"a\":");
        num(c.a);
        out_.push('}');
    }

  private:
    TextBuffer& out_;
};

// The stored bytes up to the header: the prelude and the geometry block, filled in order. The count in the
// prelude is written when the header is appended.
class GeometryOut {
  public:
    // `reserve`: the bytes the whole record is expected to take, so that appending rarely moves them.
    explicit GeometryOut(size_t reserve) {
        bytes_.reserve(std::max(reserve, kPrelude));
        bytes_.resize(kPrelude);
    }
    size_t size() const { return count_; }
    // The numbers added since the last hand-over, as bytes; afterwards only their count is kept.
    std::string_view handOver() {
        const std::string_view out(bytes_.data() + kPrelude, bytes_.size() - kPrelude);
        base_ = count_;
        return out;
    }
    void clearHandedOver() { bytes_.resize(kPrelude); }
    // The bytes of the numbers from index `from` on (none of them handed over yet).
    std::string_view since(size_t from) const {
        return {bytes_.data() + kPrelude + (from - base_) * 8, (count_ - from) * 8};
    }
    void add(double v) {
        char b[8];
        std::memcpy(b, &v, 8);  // both builds are little-endian, as the format says
        bytes_.append(b, 8);
        ++count_;
    }
    void add(const Point& p) {
        add(p.x);
        add(p.y);
    }
    // A list at once: one copy, not a growth check per number (most of the record is such lists).
    void add(std::span<const double> v) {
        bytes_.append(reinterpret_cast<const char*>(v.data()), 8 * v.size());
        count_ += v.size();
    }
    void add(std::span<const Point> v) {
        static_assert(sizeof(Point) == 2 * sizeof(double));
        add(std::span<const double>(reinterpret_cast<const double*>(v.data()), 2 * v.size()));
    }
    // Drops the numbers from index `numbers` on (of those handed over, only the count).
    void truncate(size_t numbers) {
        if (numbers >= count_) return;
        count_ = numbers;
        base_ = std::min(base_, numbers);
        bytes_.resize(kPrelude + (numbers - base_) * 8);
    }
    // The prelude alone, for the count of numbers now.
    std::string prelude() const {
        std::string out(kPrelude, '\0');
        writePrelude(out.data());
        return out;
    }
    // The prelude and geometry followed by the header, given in parts; the geometry is handed over, not
    // copied.
    std::string finish(std::initializer_list<std::string_view> header) {
        writePrelude(bytes_.data());
        std::string out = std::move(bytes_);
        size_t size = out.size();
        for (std::string_view part : header) size += part.size();
        out.reserve(size);
        for (std::string_view part : header) out.append(part);
        bytes_.clear();
        bytes_.resize(kPrelude);
        count_ = 0;
        return out;
    }

  private:
    void writePrelude(char* at) const {
        if (count_ > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("drawing too large to store");
        const auto prelude = record_checks::checkedPrelude(kFormat, static_cast<std::uint32_t>(count_));
        std::memcpy(at, prelude.data(), kPrelude);
    }

    size_t count_ = 0;
    size_t base_ = 0;  // numbers handed over: bytes_ holds those after them
    std::string bytes_;
};

size_t geometryNumbers(const Shape& s) {
    size_t n = 2 * s.path.segments.points().size();
    if (s.variableWidth) n += 2 * s.variableWidth->spine.size() + s.variableWidth->width.size();
    return n;
}

class RecordWriter {
  public:
    RecordWriter(TextBuffer& header, GeometryOut& geometry) : j_(header), geometry_(geometry) {}

    void shape(const Shape& s) {
        j_.raw("{\"id\":");
        j_.str(s.id);
        path(s.path);
        style(s.style);
        if (s.variableWidth) {
            const VariableWidth& vw = *s.variableWidth;
            j_.raw(",\"variableWidth\":{\"spine\":{\"from\":");
            j_.num(static_cast<double>(geometry_.size()));
            j_.raw(",\"count\":");
            j_.num(static_cast<double>(vw.spine.size()));
            geometry_.add(std::span<const Point>(vw.spine));
            j_.raw("},\"width\":{\"from\":");
            j_.num(static_cast<double>(geometry_.size()));
            j_.raw(",\"count\":");
            j_.num(static_cast<double>(vw.width.size()));
            geometry_.add(std::span<const double>(vw.width));
            j_.raw("}}");
        }
        if (s.gradient) {
            j_.raw(",\"gradient\":{\"from\":");
            j_.point(s.gradient->from);
            j_.raw(",\"to\":");
            j_.point(s.gradient->to);
            j_.raw(",\"stops\":[");
            for (size_t i = 0; i < s.gradient->stops.size(); ++i) {
                if (i) j_.raw(",");
                j_.raw("{\"offset\":");
                j_.num(s.gradient->stops[i].offset);
                j_.raw(",\"color\":");
                j_.color(s.gradient->stops[i].color);
                j_.raw("}");
            }
            j_.raw("]}");
        }
        j_.raw(",\"meta\":{\"module\":");
        j_.str(s.meta.module);
        j_.raw(",\"seq\":");
        j_.num(s.meta.seq);
        j_.raw(",\"t\":");
        j_.num(s.meta.t);
        j_.raw("}");
    }

    JsonOut& json() { return j_; }

  private:
    void path(const PathData& p) {
        const size_t from = geometry_.size();
        geometry_.add(p.segments.points());
        const std::span<const SegmentType> tags = p.segments.tags();
        j_.raw(",\"path\":{\"segments\":{\"tags\":");
        j_.str({reinterpret_cast<const char*>(tags.data()), tags.size()});
        j_.raw(",\"from\":");
        j_.num(static_cast<double>(from));
        j_.raw("}}");
    }

    void style(const ShapeStyle& st) {
        j_.raw(",\"style\":{\"mode\":");
        j_.str(modeName(st.mode));
        j_.raw(",\"color\":");
        j_.color(st.color);
        j_.raw(",\"lineWidth\":");
        j_.num(st.lineWidth);
        j_.raw(",\"join\":");
        j_.str(joinName(st.join));
        j_.raw(",\"cap\":");
        j_.str(capName(st.cap));
        if (st.fillRule) {
            j_.raw(",\"fillRule\":");
            j_.str(fillRuleName(*st.fillRule));
        }
        j_.raw("}");
    }

    JsonOut j_;
    GeometryOut& geometry_;
};

// ---- reading ----

using Value = JsonNode;
using HeaderStream = record_json::TextStream;
using record_json::Damaged;
using record_json::finite;
using record_json::member;
using record_json::number;
using record_json::readPoint;
using record_json::text;
using record_json::withoutHugeNumbers;

RGBA readColor(const Value* v) {
    if (!v || !v->IsObject()) throw Damaged{};
    const Value* a = member(*v, "a");
    return {number(member(*v, "r")), number(member(*v, "g")), number(member(*v, "b")), a ? number(a) : 1.0};
}

// A shape asks for numbers outside the window of them in memory: from `first`, `count` of them.
struct NumbersWanted {
    size_t first;
    size_t count;
};

// The numbers of the binary block, read in order from a position the header names: all of them, or a
// window of them (`base` on) when the block is read a window at a time.
class Geometry {
  public:
    explicit Geometry(std::string_view bytes) : total_(bytes.size() / 8), window_(bytes) {}
    // The block holds `total` numbers, of which none are in memory yet.
    static Geometry windowed(size_t total) {
        Geometry g({});
        g.total_ = total;
        g.windowed_ = true;
        return g;
    }

    size_t size() const { return total_; }
    void show(size_t base, std::string_view bytes) {
        base_ = base;
        window_ = bytes;
    }
    size_t base() const { return base_; }
    // A cursor at `from`, checked against the block's end for `count` numbers. When they lie outside the
    // window, NumbersWanted is thrown, for every number asked for since the last startShape.
    size_t start(const Value* from, size_t count) const {
        const double f = number(from);
        if (!(f >= 0) || f != std::floor(f) || f > static_cast<double>(size()) ||
            count > size() - static_cast<size_t>(f)) {
            throw Damaged{};
        }
        const size_t at = static_cast<size_t>(f);
        if (!windowed_) return at;
        lowest_ = std::min(lowest_, at);
        if (at < base_ || at + count > base_ + window_.size() / 8)
            throw NumbersWanted{lowest_, at + count - lowest_};
        return at;
    }
    void startShape() { lowest_ = total_; }
    // Folds the bytes of `count` numbers from `from` (inside the window) into a running CRC-32.
    std::uint32_t sum(size_t from, size_t count, std::uint32_t before) const {
        return crc32(window_.substr((from - base_) * 8, count * 8), before);
    }
    double at(size_t i) const {
        double v;
        std::memcpy(&v, window_.data() + (i - base_) * 8, 8);
        if (!std::isfinite(v)) throw Damaged{};
        return v;
    }
    Point point(size_t& i) const {
        const Point p{at(i), at(i + 1)};
        i += 2;
        return p;
    }

  private:
    size_t total_ = 0;
    bool windowed_ = false;
    size_t base_ = 0;
    std::string_view window_;
    mutable size_t lowest_ = 0;  // the first number the shape being read asked for
};

size_t count(const Value* v) {
    const double n = number(v);
    if (!(n >= 0) || n != std::floor(n) || n > 1e12) throw Damaged{};
    return static_cast<size_t>(n);
}

// A shape's numbers, as they are read, are summed into `sum` when it is given.
void readPath(const Value* segments, const Geometry* geometry, PathData& out, std::uint32_t* sum) {
    if (segments && segments->IsArray()) {
        record_json::readSegments(segments, out);
        return;
    }
    if (!geometry || !segments || !segments->IsObject()) throw Damaged{};
    const std::string_view tags = text(member(*segments, "tags"));
    std::span<Point> points;
    try {
        points = out.segments.appendRoom({reinterpret_cast<const SegmentType*>(tags.data()), tags.size()});
    } catch (const UnknownSegmentError&) {
        throw Damaged{};
    }
    size_t i = geometry->start(member(*segments, "from"), 2 * points.size());
    if (sum) *sum = geometry->sum(i, 2 * points.size(), *sum);
    for (Point& p : points) p = geometry->point(i);
}

template <typename T>
T keyword(const Value* v, std::optional<T> (*parse)(std::string_view), T fallback) {
    if (!v) return fallback;
    if (auto k = parse(text(v))) return *k;
    throw Damaged{};
}

VariableWidth readVariableWidth(const Value& vw, const Geometry* geometry, std::uint32_t* sum) {
    const Value* spine = member(vw, "spine");
    const Value* width = member(vw, "width");
    VariableWidth out;
    if (spine && spine->IsArray() && width && width->IsArray()) {
        out.spine.reserve(spine->Size());
        for (const Value& p : spine->GetArray()) out.spine.push_back(readPoint(&p));
        out.width.reserve(width->Size());
        for (const Value& w : width->GetArray()) out.width.push_back(number(&w));
        return out;
    }
    if (!geometry || !spine || !width) throw Damaged{};
    const size_t points = count(member(*spine, "count"));
    const size_t widths = count(member(*width, "count"));
    size_t i = geometry->start(member(*spine, "from"), 2 * points);
    if (sum) *sum = geometry->sum(i, 2 * points, *sum);
    out.spine.reserve(points);
    for (size_t k = 0; k < points; ++k) out.spine.push_back(geometry->point(i));
    size_t w = geometry->start(member(*width, "from"), widths);
    if (sum) *sum = geometry->sum(w, widths, *sum);
    out.width.reserve(widths);
    for (size_t k = 0; k < widths; ++k) out.width.push_back(geometry->at(w++));
    return out;
}

Shape readShape(const Value& v, const Geometry* geometry, std::uint32_t* sum = nullptr) {
    if (!v.IsObject()) throw Damaged{};
    Shape s;
    s.id = std::string(text(member(v, "id")));
    const Value* path = member(v, "path");
    readPath(path ? member(*path, "segments") : nullptr, geometry, s.path, sum);

    const Value* style = member(v, "style");
    if (!style || !style->IsObject()) throw Damaged{};
    s.style.mode = keyword(member(*style, "mode"), parseMode, ShapeMode::Stroke);
    s.style.color = readColor(member(*style, "color"));
    if (const Value* w = member(*style, "lineWidth")) s.style.lineWidth = number(w);
    s.style.join = keyword(member(*style, "join"), parseJoin, LineJoin::Round);
    s.style.cap = keyword(member(*style, "cap"), parseCap, LineCap::Round);
    if (const Value* rule = member(*style, "fillRule"); rule && !rule->IsNull()) {
        s.style.fillRule = keyword(rule, parseFillRule, FillRule::NonZero);
    }
    if (const Value* vw = member(v, "variableWidth"); vw && !vw->IsNull()) {
        s.variableWidth = readVariableWidth(*vw, geometry, sum);
    }
    if (const Value* g = member(v, "gradient"); g && !g->IsNull()) {
        GradientSpec out;
        out.from = readPoint(member(*g, "from"));
        out.to = readPoint(member(*g, "to"));
        const Value* stops = member(*g, "stops");
        if (!stops || !stops->IsArray()) throw Damaged{};
        for (const Value& stop : stops->GetArray()) {
            out.stops.push_back({number(member(stop, "offset")), readColor(member(stop, "color"))});
        }
        s.gradient = std::move(out);
    }
    if (const Value* meta = member(v, "meta"); meta && meta->IsObject()) {
        if (const Value* m = member(*meta, "module"); m && m->IsString())
            s.meta.module = std::string(text(m));
        if (const std::optional<double> seq = finite(member(*meta, "seq"))) s.meta.seq = *seq;
        if (const std::optional<double> t = finite(member(*meta, "t"))) s.meta.t = *t;
    }
    return s;
}

// Finds where damaged JSON text can be cut and closed again so that everything before reads: after a
// whole member of the record (closed by "}"), or after a whole shape of its list, or at its start (closed
// by "]}"). A record is written with its list of shapes last, so a record cut short keeps every shape
// before the cut. (The iterative parser reports a bracket before it takes it, and any other value after.)
template <class Stream>
struct CutFinder {
    Stream& in;
    size_t depth = 0;
    bool nextIsShapes = false;
    bool inShapes = false;
    bool shapesClosed = false;  // the whole list of shapes was read before the damage
    size_t cut = 0;
    const char* closer = nullptr;

    bool valueDone(size_t after) {
        if (depth == 1) {
            cut = after;
            closer = "}";
        } else if (depth == 2 && inShapes) {
            cut = after;
            closer = "]}";
        }
        return true;
    }
    bool scalar() { return valueDone(in.Tell()); }
    bool Null() { return scalar(); }
    bool Bool(bool) { return scalar(); }
    bool Int(int) { return scalar(); }
    bool Uint(unsigned) { return scalar(); }
    bool Int64(std::int64_t) { return scalar(); }
    bool Uint64(std::uint64_t) { return scalar(); }
    bool Double(double) { return scalar(); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar(); }
    bool String(const char*, rapidjson::SizeType, bool) { return scalar(); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (depth == 1) nextIsShapes = std::string_view(s, n) == "shapes";
        return true;
    }
    bool StartObject() {
        if (++depth == 1) {
            cut = in.Tell() + 1;
            closer = "}";
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        --depth;
        return valueDone(in.Tell() + 1);
    }
    bool StartArray() {
        if (depth == 1 && nextIsShapes) {
            inShapes = true;
            cut = in.Tell() + 1;
            closer = "]}";
        }
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (--depth == 1 && inShapes) {
            inShapes = false;
            shapesClosed = true;
        }
        return valueDone(in.Tell() + 1);
    }
};

// Parses the record's JSON text; when it is damaged, reads what can be read: numbers too large for a
// double become null (only the shape holding one is lost), and text cut short or damaged further on is
// cut after the last whole shape before the damage. `cut` tells whether anything that may have held
// shapes was cut away; `mended` whether the damage came after the whole list of shapes.
bool parseRecordText(std::string_view json, JsonDocument& doc, bool& cut, bool& mended) {
    cut = mended = false;
    if (record_json::parse(json, doc)) return true;
    const std::optional<std::string> scrubbed = withoutHugeNumbers(json);
    const std::string_view text = scrubbed ? std::string_view(*scrubbed) : json;
    if (scrubbed && record_json::parse(text, doc)) return true;
    rapidjson::MemoryStream bytes(text.data(), text.size());
    HeaderStream in(bytes);
    CutFinder<HeaderStream> finder{in};
    JsonReader reader;
    reader.Parse<record_json::kParseFlags>(in, finder);
    if (!finder.closer) return false;
    std::string closed(text.substr(0, finder.cut));
    closed += finder.closer;
    if (!record_json::parse(closed, doc)) return false;
    mended = finder.shapesClosed;
    cut = !mended;
    return true;
}

// The record's fields other than its shapes.
void readHeader(const Value& doc, DrawingRecord& record) {
    record.width = finite(member(doc, "width"));
    record.height = finite(member(doc, "height"));
    record.activeInk = finite(member(doc, "activeInk"));
    if (const Value* id = member(doc, "saveId"); id && id->IsString()) record.saveId = std::string(text(id));
    try {
        record.background = readColor(member(doc, "background"));
    } catch (const Damaged&) {
    }
    if (const Value* palette = member(doc, "palette"); palette && palette->IsArray()) {
        std::vector<RGBA> colors;
        try {
            for (const Value& c : palette->GetArray()) colors.push_back(readColor(&c));
            record.palette = std::move(colors);
        } catch (const Damaged&) {
        }
    }
}

DecodedDrawing decodeRecord(std::string_view json, const Geometry* geometry) {
    DecodedDrawing out;
    JsonDocument doc;
    if (!parseRecordText(json, doc, out.cut, out.mended) || !doc.IsObject()) return out;

    DrawingRecord record;
    readHeader(doc, record);
    out.version = finite(member(doc, "version"));
    if (const Value* shapes = member(doc, "shapes"); shapes && shapes->IsArray()) {
        out.shapesListed = true;
        record.shapes.reserve(shapes->Size());
        for (const Value& v : shapes->GetArray()) {
            try {
                record.shapes.push_back(readShape(v, geometry));
            } catch (const Damaged&) {
                ++out.skippedShapes;
            }
        }
    }
    out.record = std::move(record);
    return out;
}

constexpr size_t kNone = std::string_view::npos;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t skipSpace(std::string_view s, size_t i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

// From the start of a value inside an object or a list: where it ends (at the `,`, `}` or `]` after it on
// its own level), or kNone when the text ends first. Only the brackets outside strings are followed; the
// value itself is checked by its parse.
size_t valueEnd(std::string_view s, size_t i) {
    size_t depth = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
            case '"':
                for (++i; i < s.size() && s[i] != '"'; ++i) {
                    if (s[i] == '\\') ++i;
                }
                break;
            case '{':
            case '[':
                ++depth;
                break;
            case '}':
            case ']':
                if (depth == 0) return i;
                --depth;
                break;
            case ',':
                if (depth == 0) return i;
                break;
            default:
                break;
        }
    }
    return kNone;
}

// Where the list of the record's `shapes` member opens (the index of its `[`), found by stepping over the
// members before it; kNone when the text is not laid out plainly enough to tell (then the whole record is
// read at once).
size_t shapesListAt(std::string_view s) {
    size_t i = skipSpace(s, 0);
    if (i >= s.size() || s[i] != '{') return kNone;
    ++i;
    while (true) {
        i = skipSpace(s, i);
        if (i >= s.size() || s[i] != '"') return kNone;
        const size_t close = s.find('"', i + 1);
        if (close == kNone) return kNone;
        const std::string_view key = s.substr(i + 1, close - i - 1);
        if (key.find('\\') != kNone) return kNone;  // an escaped name: left to the full reader
        i = skipSpace(s, close + 1);
        if (i >= s.size() || s[i] != ':') return kNone;
        i = skipSpace(s, i + 1);
        if (key == "shapes") return i < s.size() && s[i] == '[' ? i : kNone;
        i = valueEnd(s, i);
        if (i == kNone || s[i] != ',') return kNone;
        ++i;
    }
}

// How a record's first bytes say it is laid out. `mended`: the prelude of the checked form was damaged
// and is read as it was written (one bit of it mended by its sum, or its numbers counted from where the
// JSON text is found).
struct Prelude {
    std::uint32_t format = 0;
    size_t numbers = 0;
    bool mended = false;
};

// The prelude of a record in the stored form, checked against the record's size; none when the bytes
// are not one this build reads (another format, a count past the end, damage it cannot mend).
std::optional<Prelude> readPrelude(std::string_view prelude, size_t size) {
    if (prelude.size() < kPrelude || size < kPrelude) return std::nullopt;
    auto fits = [size](const Prelude& p) { return p.numbers <= (size - kPrelude) / 8; };
    if (std::memcmp(prelude.data(), kMagic, 4) == 0 && getU32(prelude, 4) == kFirstFormat) {
        Prelude p{kFirstFormat, getU32(prelude, 8), false};
        return fits(p) ? std::optional(p) : std::nullopt;
    }
    std::string_view checked = prelude.substr(0, kPrelude);
    std::optional<std::array<char, kPrelude>> mended;
    if (!record_checks::preludeSumHolds(checked)) {
        mended = record_checks::mendedPrelude(checked);
        if (!mended) return std::nullopt;
        checked = {mended->data(), kPrelude};
    }
    if (std::memcmp(checked.data(), kMagic, 4) != 0 || getU32(checked, 4) != kFormat) return std::nullopt;
    Prelude p{kFormat, getU32(checked, 8), mended.has_value()};
    return fits(p) ? std::optional(p) : std::nullopt;
}

// A prelude of a later format than this build reads (asked once no single bit mends it into one of this
// build's: such a record is left to the build that wrote it).
bool laterPrelude(std::string_view bytes) {
    return bytes.size() >= kPrelude && std::memcmp(bytes.data(), kMagic, 4) == 0 &&
           getU32(bytes, 4) > kFormat;
}

// Whether the bytes begin as plain JSON text does (white space or a brace), which no prelude does, even
// with a damaged first byte.
bool plainText(std::string_view bytes) {
    const size_t i = skipSpace(bytes, 0);
    return i == bytes.size() || bytes[i] == '{' || bytes.size() < kPrelude;
}

// Of a record in the checked form whose prelude is damaged past mending: the count of numbers before the
// JSON text, found where its first entry starts; none when it is not there.
std::optional<size_t> numbersBeforeText(std::string_view bytes) {
    constexpr std::string_view kFirstField = "{\"version\":";
    for (size_t at = bytes.find(kFirstField, kPrelude); at != kNone; at = bytes.find(kFirstField, at + 1)) {
        if ((at - kPrelude) % 8 == 0) return (at - kPrelude) / 8;
    }
    return std::nullopt;
}

// A record's numbers (none in the plain form, the whole record as JSON text, which is also how a record
// kept as a structured value reads) and its JSON text; none when the prelude names another format or more
// numbers than there are.
struct RecordParts {
    std::optional<Geometry> geometry;
    std::string_view json;
    bool checked = false;        // in the checked form
    bool mendedPrelude = false;  // whose prelude was damaged
};

std::optional<RecordParts> recordParts(std::string_view bytes) {
    if (plainText(bytes)) return RecordParts{std::nullopt, bytes};
    std::optional<Prelude> p = readPrelude(bytes, bytes.size());
    if (!p) {
        // A later format, or the first one damaged: not read here.
        if (laterPrelude(bytes) ||
            (std::memcmp(bytes.data(), kMagic, 4) == 0 && getU32(bytes, 4) == kFirstFormat))
            return std::nullopt;
        const std::optional<size_t> numbers = numbersBeforeText(bytes);
        if (!numbers) {
            // Neither a prelude nor the checked form's text after one: read as text, which it may be.
            if (std::memcmp(bytes.data(), kMagic, 4) == 0) return std::nullopt;
            return RecordParts{std::nullopt, bytes};
        }
        // The text tells the form: the first has no checks.
        const bool checks = bytes.find(record_checks::CHECK_KEY, kPrelude + *numbers * 8) != kNone;
        p = Prelude{checks ? kFormat : kFirstFormat, *numbers, true};
    }
    return RecordParts{Geometry(bytes.substr(kPrelude, p->numbers * 8)),
                       bytes.substr(kPrelude + p->numbers * 8), p->format == kFormat, p->mended};
}

// The checked form's entry that ends at `check` and starts at one of `starts` (the first whose text the
// check holds for), or none.
std::optional<size_t> entryStart(std::string_view json, const record_checks::Check& check,
                                 std::initializer_list<size_t> starts) {
    for (size_t at : starts) {
        if (at != kNone && at < check.at && crc32(json.substr(at, check.at - at)) == check.text) return at;
    }
    return std::nullopt;
}

// Reads one field of the drawing from each of two damaged copies of the fields: kept when both hold it
// alike, so that a field damaged in either is lost rather than shown changed.
template <typename T>
std::optional<T> agreed(const std::optional<T>& a, const std::optional<T>& b) {
    return a && b && *a == *b ? a : std::nullopt;
}

// Reads a record in the checked form whole, entry by entry: each entry whose check holds is read, one
// whose check fails is skipped, and the drawing's fields come from whichever of their two entries is
// whole. How many shapes were lost is told by `shapeCount`.
DecodedDrawing decodeChecked(std::string_view json, const Geometry& geometry, bool mendedPrelude) {
    using record_checks::Check;
    DecodedDrawing out;
    bool damage = mendedPrelude;
    std::vector<Check> checks;
    for (std::optional<Check> c = record_checks::nextCheck(json, 0); c;
         c = record_checks::nextCheck(json, c->end)) {
        checks.push_back(*c);
    }
    // The drawing's fields: the first entry, and the copy after the list.
    std::optional<std::string_view> head, copy;
    size_t listFrom = 0;
    if (!checks.empty() && !checks.front().numbers) {
        if (entryStart(json, checks.front(), {0})) {
            head = json.substr(0, checks.front().at);
            listFrom = checks.front().end;
        }
    }
    const Check* copyCheck = nullptr;
    if (!checks.empty() && !checks.back().numbers && (checks.size() > 1 || !head)) {
        copyCheck = &checks.back();
        const size_t key = json.rfind(kCopyKey, copyCheck->at);
        const size_t at = key == kNone ? kNone : key + kCopyKey.size();
        if (entryStart(json, *copyCheck, {at})) copy = json.substr(at, copyCheck->at - at);
    }
    if (!head || !copy || *head != *copy) damage = true;

    DrawingRecord record;
    std::optional<double> shapeCount;
    auto readFields = [](std::string_view text, DrawingRecord& into, std::optional<double>& version,
                         std::optional<double>& count) {
        JsonDocument doc;
        if (!record_json::parse(std::string(text) + "}", doc) || !doc.IsObject()) return false;
        readHeader(doc, into);
        version = finite(member(doc, "version"));
        count = finite(member(doc, "shapeCount"));
        return true;
    };
    if (const std::optional<std::string_view> whole = head ? head : copy) {
        readFields(*whole, record, out.version, shapeCount);
    } else {
        // Both copies are damaged: only the fields they hold alike are taken.
        DrawingRecord a, b;
        std::optional<double> va, vb, ca, cb;
        const bool first = !checks.empty() && !checks.front().numbers &&
                           readFields(json.substr(0, checks.front().at), a, va, ca);
        const size_t key = copyCheck ? json.rfind(kCopyKey, copyCheck->at) : kNone;
        const bool second =
            key != kNone &&
            readFields(json.substr(key + kCopyKey.size(), copyCheck->at - key - kCopyKey.size()), b, vb, cb);
        if (first && second) {
            record.width = agreed(a.width, b.width);
            record.height = agreed(a.height, b.height);
            record.background = agreed(a.background, b.background);
            record.palette = agreed(a.palette, b.palette);
            record.activeInk = agreed(a.activeInk, b.activeInk);
            if (a.saveId == b.saveId) record.saveId = a.saveId;
            out.version = agreed(va, vb);
            shapeCount = agreed(ca, cb);
        }
    }
    out.shapesListed = head || copy;

    size_t prev = listFrom, read = 0, failed = 0;
    std::string text;
    JsonDocument doc;
    for (const Check& c : checks) {
        if (!c.numbers || c.at < listFrom) continue;
        out.shapesListed = true;
        const size_t line = json.rfind('\n', c.at);
        const size_t brace = json.find('{', prev);
        const std::optional<size_t> at =
            entryStart(json, c, {line == kNone || line < prev ? kNone : line + 1, brace});
        if (!at) {
            ++failed;
            damage = true;
            prev = c.end;
            continue;
        }
        const std::string_view gap = json.substr(prev, *at - prev);
        if (gap != (prev == listFrom ? kListOpen : kBetweenShapes)) damage = true;
        // The entry is parsed as it is stored, its check with it, when its closing brace is whole.
        std::string_view entry = json.substr(*at, c.end + 1 - *at);
        if (c.end >= json.size() || json[c.end] != '}') {
            text.assign(json.substr(*at, c.at - *at));
            text += '}';
            entry = text;
        }
        std::uint32_t sum = 0;
        try {
            if (!record_json::parseWhole(entry, doc)) throw Damaged{};
            Shape shape = readShape(doc, &geometry, &sum);
            if (sum != *c.numbers) throw Damaged{};
            record.shapes.push_back(std::move(shape));
            ++read;
        } catch (const Damaged&) {
            ++failed;
            damage = true;
        }
        prev = c.end;
    }
    const bool ended = copyCheck != nullptr;
    if (ended) {
        const size_t key = json.rfind(kCopyKey, copyCheck->at);
        const std::string_view gap =
            key == kNone || key < prev ? std::string_view() : json.substr(prev, key - prev);
        if (gap != (read + failed ? kListClose.substr(0, 2) : kListOpen)) damage = true;
        if (json.substr(copyCheck->end) != "}}") damage = true;
    } else {
        damage = true;
    }
    if (shapeCount && *shapeCount >= 0 && *shapeCount < 1e12) {
        const size_t expected = static_cast<size_t>(*shapeCount);
        out.skippedShapes = expected > read ? expected - read : 0;
    } else {
        out.skippedShapes = failed;
        out.cut = damage && !ended;
    }
    out.mended = damage && out.skippedShapes == 0 && !out.cut;
    if (out.shapesListed || head || copy || read) out.record = std::move(record);
    return out;
}

}  // namespace

DecodedDrawing decodeDrawingAtOnce(std::string_view bytes) {
    const std::optional<RecordParts> parts = recordParts(bytes);
    if (!parts) {
        DecodedDrawing out;
        out.laterFormat = laterPrelude(bytes);
        return out;
    }
    if (parts->checked) return decodeChecked(parts->json, *parts->geometry, parts->mendedPrelude);
    DecodedDrawing out = decodeRecord(parts->json, parts->geometry ? &*parts->geometry : nullptr);
    // The first form has no checks to vouch for numbers found past a damaged prelude: read, never whole.
    if (parts->mendedPrelude && out.record) out.mended = true;
    return out;
}

bool inStoredForm(std::string_view bytes) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0) return true;
    // A damaged first byte does not make the record text.
    return !plainText(bytes) && (readPrelude(bytes, bytes.size()) || numbersBeforeText(bytes));
}

std::optional<RecordLayout> recordLayout(std::string_view prelude, std::size_t size) {
    const std::optional<Prelude> p = readPrelude(prelude, size);
    if (!p) return std::nullopt;
    return RecordLayout{kPrelude, p->numbers, kPrelude + p->numbers * 8, p->format == kFormat, p->mended};
}

// Reads the shapes of a well-formed record one by one, each parsed on its own, and the record's other
// fields from the header with its list of shapes left empty. Anything that does not read plainly (damage,
// a layout it does not follow) sends the whole record to the full reader, which knows how to mend it.
struct DrawingDecoder::State {
    std::string_view bytes;
    std::string_view json;
    std::optional<Geometry> geometry;
    bool windowed = false;  // made with the JSON text alone: the numbers come a window at a time
    std::optional<Wanted> wanted;
    size_t listAt = kNone;  // the `[` of the shapes list
    size_t next = kNone;    // where the next shape starts
    DecodedDrawing out;
    DrawingRecord record;
    bool started = false;
    bool done = false;
    // The checked form: each entry's check is verified as it is read; the fields' entry with its check
    // ends at `fieldsEnd`.
    bool checked = false;
    bool mendedPrelude = false;
    size_t fieldsEnd = 0;
    size_t fieldsCheck = 0;
    std::string entry;  // the drawing's fields, closed after their check is taken away

    // The parse of one shape: in a buffer of its own, emptied for the next.
    static constexpr size_t kShapeBuffer = 32 * 1024;
    std::unique_ptr<char[]> shapeBuffer = std::make_unique<char[]>(kShapeBuffer);
    rapidjson::MemoryPoolAllocator<ThrowingJsonAllocator> shapePool{shapeBuffer.get(), kShapeBuffer};
    JsonDocument shapeDoc{&shapePool};

    void readAtOnce() {
        record = {};
        if (windowed) {
            out = {};
            wanted = Wanted{true, 0, 0};
            return;
        }
        out = decodeDrawingAtOnce(bytes);
        done = true;
    }

    void start() {
        started = true;
        if (!windowed) {
            std::optional<RecordParts> parts = recordParts(bytes);
            if (!parts) return readAtOnce();
            geometry = parts->geometry;
            json = parts->json;
            checked = parts->checked;
            mendedPrelude = parts->mendedPrelude;
        }
        if (checked) return startChecked();
        listAt = shapesListAt(json);
        if (listAt == kNone) return readAtOnce();
        next = listAt + 1;
    }

    // A record in the checked form, read plainly while every check holds and every entry is where it is
    // written; anything else is read whole, by the reader that skips what is damaged.
    void startChecked() {
        const std::optional<record_checks::Check> c = record_checks::nextCheck(json, 0);
        if (!c || c->numbers || crc32(json.substr(0, c->at)) != c->text ||
            json.compare(c->end, kListOpen.size(), kListOpen) != 0)
            return readAtOnce();
        fieldsCheck = c->at;
        fieldsEnd = c->end;
        next = c->end + kListOpen.size();
    }

    void finishChecked(size_t close) {
        entry.assign(json.substr(0, fieldsCheck));
        entry += '}';
        JsonDocument doc;
        if (!record_json::parse(entry, doc) || !doc.IsObject()) return readAtOnce();
        readHeader(doc, record);
        out.version = finite(member(doc, "version"));
        if (const std::optional<double> count = finite(member(doc, "shapeCount"))) {
            if (*count != static_cast<double>(record.shapes.size() + out.skippedShapes)) return readAtOnce();
        }
        // The copy of the fields after the list: damaged, it cost nothing, but the record is not as written.
        const std::string_view tail = json.substr(close);
        const std::string_view fields = json.substr(0, fieldsEnd);
        const bool copyWhole = tail.size() == kCopyKey.size() + fields.size() + 2 &&
                               tail.starts_with(kCopyKey) &&
                               tail.substr(kCopyKey.size(), fields.size()) == fields && tail.ends_with("}}");
        out.mended = (mendedPrelude || !copyWhole) && out.skippedShapes == 0;
        out.shapesListed = true;
        out.record = std::move(record);
        done = true;
    }

    // Reads the shape parsed into shapeDoc (`sum`, in the checked form: what its numbers must sum to) and
    // counts its bytes into `read`. False when the step stops at it: its numbers are not given yet, or the
    // record is to be read whole.
    bool takeShape(std::optional<std::uint32_t> sum, size_t& read) {
        try {
            if (geometry) geometry->startShape();
            std::uint32_t got = 0;
            Shape shape = readShape(shapeDoc, geometry ? &*geometry : nullptr, sum ? &got : nullptr);
            if (sum && got != *sum) throw Damaged{};
            read += shape.path.segments.size() * 16;
            record.shapes.push_back(std::move(shape));
        } catch (const Damaged&) {
            ++out.skippedShapes;
        } catch (const NumbersWanted& w) {
            // Numbers before the window were let go: a record whose shapes do not take their numbers in order
            // is read whole.
            if (w.first < geometry->base()) {
                readAtOnce();
            } else {
                wanted = Wanted{false, w.first, w.count};
            }
            return false;
        }
        return true;
    }

    void stepChecked(size_t budget) {
        size_t read = 0;
        while (!done && !wanted && read < budget) {
            if (next == fieldsEnd + kListOpen.size() && json.compare(next, kCopyKey.size(), kCopyKey) == 0)
                return finishChecked(next);
            const std::optional<record_checks::Check> c = record_checks::nextCheck(json, next);
            if (!c || !c->numbers || c->end >= json.size() || json[c->end] != '}' ||
                crc32(json.substr(next, c->at - next)) != c->text)
                return readAtOnce();
            shapeDoc.SetNull();
            shapePool.Clear();
            if (!record_json::parseWhole(json.substr(next, c->end + 1 - next), shapeDoc)) return readAtOnce();
            if (!takeShape(*c->numbers, read)) return;
            read += c->end - next;
            if (json.compare(c->end, kBetweenShapes.size(), kBetweenShapes) == 0) {
                next = c->end + kBetweenShapes.size();
            } else if (json.compare(c->end, kListClose.size(), kListClose) == 0) {
                return finishChecked(c->end + kListClose.size() - 1);
            } else {
                return readAtOnce();
            }
        }
    }

    // The list closes at `close`: reads the header around it.
    void finish(size_t close) {
        std::string header(json.substr(0, listAt + 1));
        header += json.substr(close);
        JsonDocument doc;
        if (!record_json::parse(header, doc) || !doc.IsObject()) return readAtOnce();
        readHeader(doc, record);
        out.version = finite(member(doc, "version"));
        out.shapesListed = true;
        out.mended = out.mended || mendedPrelude;
        out.record = std::move(record);
        done = true;
    }

    // Reads shapes until about `budget` bytes of the record are read, or a shape wants numbers not given.
    void step(size_t budget) {
        if (checked) return stepChecked(budget);
        size_t read = 0;
        while (!done && !wanted && read < budget) {
            const size_t i = skipSpace(json, next);
            if (next == listAt + 1 && i < json.size() && json[i] == ']') return finish(i);
            const size_t end = valueEnd(json, i);
            shapeDoc.SetNull();
            shapePool.Clear();
            if (end == kNone || !record_json::parseWhole(json.substr(i, end - i), shapeDoc))
                return readAtOnce();
            if (!takeShape(std::nullopt, read)) return;
            read += end - i;
            if (json[end] == ']') return finish(end);
            if (json[end] != ',') return readAtOnce();
            next = end + 1;
        }
    }
};

DrawingDecoder::DrawingDecoder(std::string_view bytes) : state_(std::make_unique<State>()) {
    state_->bytes = bytes;
}
DrawingDecoder::DrawingDecoder(std::string_view json, const RecordLayout& layout)
    : state_(std::make_unique<State>()) {
    state_->json = json;
    state_->windowed = true;
    state_->geometry = Geometry::windowed(layout.numbers);
    state_->checked = layout.checked;
    state_->mendedPrelude = layout.mended;
}
DrawingDecoder::~DrawingDecoder() = default;

bool DrawingDecoder::advance(std::size_t budget) {
    State& st = *state_;
    if (!st.started) st.start();
    if (!st.done && !st.wanted) st.step(std::max<std::size_t>(budget, 1));
    return st.done;
}

std::optional<DrawingDecoder::Wanted> DrawingDecoder::wanted() const {
    return state_->wanted;
}

void DrawingDecoder::giveNumbers(std::size_t first, std::string_view bytes) {
    State& st = *state_;
    if (!st.windowed) throw std::logic_error("drawing record: numbers given to a decoder that holds them");
    if (st.wanted && st.wanted->whole) return;
    st.geometry->show(first, bytes);
    st.wanted.reset();
}

DecodedDrawing DrawingDecoder::take() {
    while (!advance(std::numeric_limits<std::size_t>::max())) {
        if (state_->wanted) throw std::logic_error("drawing record: taken while it waits for its numbers");
    }
    return std::move(state_->out);
}

struct DrawingEncoder::State {
    // What is encoded of each shape, and where its numbers and its JSON end.
    struct Encoded {
        std::string id;
        double seq = 0;
        size_t segments = 0;
        size_t numbersEnd = 0;
        size_t jsonEnd = 0;
    };
    std::vector<Encoded> encoded;
    std::optional<GeometryOut> geometry;
    TextBuffer shapes;  // the shapes' JSON, comma separated (after `jsonBase` when handing over)
    std::optional<HandOver> handOver;
    size_t jsonBase = 0;  // JSON bytes handed over
};

DrawingEncoder::DrawingEncoder() : state_(std::make_unique<State>()) {}
DrawingEncoder::~DrawingEncoder() = default;

void DrawingEncoder::reset() {
    state_ = std::make_unique<State>();
}

std::size_t DrawingEncoder::encodedShapes() const {
    return state_->encoded.size();
}

void DrawingEncoder::handOver(HandOver to) {
    reset();
    state_->handOver = std::move(to);
}

bool DrawingEncoder::advance(const Scene& scene, size_t budget) {
    State& st = *state_;
    if (!st.geometry) {
        // Room for the whole record, as the scene is now; handing over, for a slice's worth at a time.
        size_t numbers = 0, header = 256;
        const bool slices = st.handOver && budget < std::numeric_limits<size_t>::max() / 8;
        for (size_t i = 0; i < scene.shapes.size() && !(slices && numbers >= budget && header >= budget * 8);
             ++i) {
            const Shape& s = scene.shapes[i];
            numbers += geometryNumbers(s);
            header += 400 + s.id.size() + s.meta.module.size();
        }
        if (slices) {
            numbers = std::min(numbers, budget);
            header = std::min(header, budget * 8);
        }
        st.geometry.emplace(kPrelude + numbers * 8 + header);
        st.shapes.reserve(header);
    }
    // What was encoded of shapes that are gone or changed since is dropped. A committed shape keeps its
    // content for as long as it keeps its id; only its place in the order (seq) may change.
    size_t keep = 0;
    const size_t n = std::min(st.encoded.size(), scene.shapes.size());
    while (keep < n) {
        const State::Encoded& e = st.encoded[keep];
        const Shape& s = scene.shapes[keep];
        if (e.id != s.id || e.seq != s.meta.seq || e.segments != s.path.segments.size()) break;
        ++keep;
    }
    if (keep < st.encoded.size()) {
        const size_t numbers = keep ? st.encoded[keep - 1].numbersEnd : 0;
        const size_t json = keep ? st.encoded[keep - 1].jsonEnd : 0;
        st.geometry->truncate(numbers);
        st.encoded.resize(keep);
        if (json >= st.jsonBase) {
            st.shapes.truncate(json - st.jsonBase);
        } else {
            st.shapes.truncate(0);
            st.jsonBase = json;
            st.handOver->cut(keep, numbers * 8, json);
        }
    }
    RecordWriter writer(st.shapes, *st.geometry);
    const size_t from = st.encoded.size(), startNumbers = st.geometry->size();
    for (size_t i = from;
         i < scene.shapes.size() && (i == from || st.geometry->size() - startNumbers < budget); ++i) {
        const Shape& s = scene.shapes[i];
        if (i) writer.json().raw(kBetweenShapes.substr(1));
        const size_t textFrom = st.shapes.size(), numbersFrom = st.geometry->size();
        writer.shape(s);
        std::string check;
        record_checks::appendCheck(check, crc32(st.shapes.view().substr(textFrom)),
                                   crc32(st.geometry->since(numbersFrom)));
        check += '}';
        writer.json().raw(check);
        st.encoded.push_back(
            {s.id, s.meta.seq, s.path.segments.size(), st.geometry->size(), st.jsonBase + st.shapes.size()});
    }
    if (st.handOver && st.encoded.size() > from) {
        st.handOver->part(st.geometry->handOver(), st.shapes.view(), from);
        st.geometry->clearHandedOver();
        st.jsonBase += st.shapes.size();
        st.shapes.truncate(0);
    }
    return st.encoded.size() == scene.shapes.size();
}

namespace {

// The drawing's fields, as the first entry and its copy at the end hold them, without their check.
std::string recordFields(const Scene& scene, std::string_view saveId) {
    TextBuffer header;
    header.reserve(256 + 2 * saveId.size() + 64 * scene.palette.size());
    JsonOut j(header);
    j.raw("{\"version\":");
    j.num(RECORD_VERSION);
    j.raw(",");
    if (!saveId.empty()) {
        j.raw("\"saveId\":");
        j.str(saveId);
        j.raw(",");
    }
    j.raw("\"width\":");
    j.num(scene.width);
    j.raw(",\"height\":");
    j.num(scene.height);
    j.raw(",\"background\":");
    j.color(scene.background);
    j.raw(",\"palette\":[");
    for (size_t i = 0; i < scene.palette.size(); ++i) {
        if (i) j.raw(",");
        j.color(scene.palette[i]);
    }
    j.raw("],\"activeInk\":");
    j.num(scene.activeInk);
    j.raw(",\"shapeCount\":");
    j.num(static_cast<double>(scene.shapes.size()));
    return header.take();
}

// The record's JSON before the shapes' list, and after it.
struct RecordEnds {
    std::string head;
    std::string tail;
};

RecordEnds recordEnds(const Scene& scene, std::string_view saveId) {
    std::string fields = recordFields(scene, saveId);
    record_checks::appendCheck(fields, crc32(fields));
    RecordEnds ends;
    ends.head.reserve(fields.size() + kListOpen.size());
    ends.head.append(fields).append(kListOpen);
    ends.tail.reserve(fields.size() + kCopyKey.size() + 4);
    if (!scene.shapes.empty()) ends.tail.push_back('\n');  // the last shape's own brace closes it
    ends.tail.append(kCopyKey).append(fields).append("}}");
    return ends;
}

}  // namespace

std::string DrawingEncoder::finish(const Scene& scene, std::string_view saveId) {
    if (state_->handOver)
        throw std::logic_error("drawing record: finish of an encoder that hands its bytes over");
    advance(scene, std::numeric_limits<size_t>::max());
    State& st = *state_;
    const RecordEnds ends = recordEnds(scene, saveId);
    std::string out = st.geometry->finish({ends.head, st.shapes.view(), ends.tail});
    reset();
    return out;
}

DrawingEncoder::Frame DrawingEncoder::finishHandedOver(const Scene& scene, std::string_view saveId) {
    if (!state_->handOver) throw std::logic_error("drawing record: the encoder keeps its bytes");
    advance(scene, std::numeric_limits<size_t>::max());
    RecordEnds ends = recordEnds(scene, saveId);
    Frame frame{state_->geometry->prelude(), std::move(ends.head), std::move(ends.tail)};
    std::optional<HandOver> to = std::move(state_->handOver);
    state_ = std::make_unique<State>();
    state_->handOver = std::move(to);
    return frame;
}

std::string encodeDrawing(const Scene& scene, std::string_view saveId) {
    DrawingEncoder encoder;
    return encoder.finish(scene, saveId);
}

DecodedDrawing decodeDrawing(std::string_view bytes) {
    return DrawingDecoder(bytes).take();
}

}  // namespace korvel
