#include "storage/record_json.h"

#include <fast_float/fast_float.h>
#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace korvel::record_json {

namespace {

// Forwards the parser's events to a document, reading every number with fast_float: the JSON library's own
// reader of long numbers indexes past its table of powers for some damaged texts, and gives NaN for others.
template <class Handler>
struct FastNumbers {
    Handler& to;

    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        double v;
        const fast_float::from_chars_result r = fast_float::from_chars(text, text + length, v);
        // Out of range reads as infinite; either way the reader takes a non-finite number for damage.
        if (r.ec != std::errc() || r.ptr != text + length) v = std::numeric_limits<double>::quiet_NaN();
        return to.Double(v);
    }
    bool Null() { return to.Null(); }
    bool Bool(bool b) { return to.Bool(b); }
    bool Int(int i) { return to.Int(i); }
    bool Uint(unsigned i) { return to.Uint(i); }
    bool Int64(std::int64_t i) { return to.Int64(i); }
    bool Uint64(std::uint64_t i) { return to.Uint64(i); }
    bool Double(double d) { return to.Double(d); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return to.String(s, n, copy); }
    bool StartObject() { return to.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return to.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return to.EndObject(n); }
    bool StartArray() { return to.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return to.EndArray(n); }
};

// The text as Document::Populate takes it; `ok` tells whether the text was JSON.
template <unsigned Flags>
struct JsonText {
    std::string_view text;
    bool ok = false;

    template <class Handler>
    bool operator()(Handler& handler) {
        rapidjson::MemoryStream bytes(text.data(), text.size());
        TextStream in(bytes);
        FastNumbers<Handler> numbers{handler};
        JsonReader reader;
        ok = !reader.Parse<Flags>(in, numbers).IsError();
        return ok;
    }
};

}  // namespace

char* writeNumber(char* out, double v) {
    if (!std::isfinite(v)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    return fmt::format_to(out, FMT_COMPILE("{}"), v);
}

bool parse(std::string_view text, JsonDocument& doc) {
    JsonText<kParseFlags> json{text};
    doc.Populate(json);
    return json.ok;
}

bool parseWhole(std::string_view text, JsonDocument& doc) {
    JsonText<kParseFlags & ~rapidjson::kParseStopWhenDoneFlag> json{text};
    doc.Populate(json);
    return json.ok;
}

// A number of fewer than four characters cannot be too large.
std::optional<std::string> withoutHugeNumbers(std::string_view json) {
    std::optional<std::string> out;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        size_t end = i + 1;
        while (end < json.size() &&
               (std::strchr("0123456789+-.eE", json[end]) != nullptr && json[end] != '\0'))
            ++end;
        double v = 0;
        const fast_float::from_chars_result r = fast_float::from_chars(json.data() + i, json.data() + end, v);
        if (end - i >= 4 &&
            (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && !std::isfinite(v)))) {
            if (!out) out.emplace(json);
            out->replace(i, end - i, std::string("null").append(end - i - 4, ' '));
        }
        i = end - 1;
    }
    return out;
}

const JsonNode* member(const JsonNode& obj, const char* name) {
    if (!obj.IsObject()) return nullptr;
    auto it = obj.FindMember(name);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// The JSON parser can give NaN for a number just past the largest double, and writeNumber never stores a
// non-finite one (it writes null), so such a value is damage.
std::optional<double> finite(const JsonNode* v) {
    if (!v || !v->IsNumber()) return std::nullopt;
    const double d = v->GetDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

double number(const JsonNode* v) {
    if (const std::optional<double> d = finite(v)) return *d;
    throw Damaged{};
}

std::string_view text(const JsonNode* v) {
    if (!v || !v->IsString()) throw Damaged{};
    return {v->GetString(), v->GetStringLength()};
}

Point readPoint(const JsonNode* v) {
    if (!v) throw Damaged{};
    return {number(member(*v, "x")), number(member(*v, "y"))};
}

PathSegment readSegment(const JsonNode& v) {
    const std::string_view t = text(member(v, "t"));
    if (t == "M") return PathSegment::M(readPoint(member(v, "p")));
    if (t == "L") return PathSegment::L(readPoint(member(v, "p")));
    if (t == "Q") return PathSegment::Q(readPoint(member(v, "c")), readPoint(member(v, "p")));
    if (t == "C") {
        return PathSegment::C(readPoint(member(v, "c1")), readPoint(member(v, "c2")),
                              readPoint(member(v, "p")));
    }
    if (t == "Z") return PathSegment::Z();
    throw Damaged{};  // an unknown path segment
}

void readSegments(const JsonNode* list, PathData& out) {
    if (!list || !list->IsArray()) throw Damaged{};
    out.segments.reserve(out.segments.size() + list->Size());
    for (const JsonNode& seg : list->GetArray()) out.segments.push_back(readSegment(seg));
}

}  // namespace korvel::record_json
