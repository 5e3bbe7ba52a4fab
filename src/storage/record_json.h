#pragma once
// Records kept as JSON text: the one writer of their numbers; a parse whose numbers are read exactly and
// whose damage never exhausts the stack, checked access to fields, and the plain form of points and path
// segments ({"t": "M", "p": {"x", "y"}}, Q with "c", C with "c1" and "c2", Z with no point). Shared by the
// drawing record and the shape library's stored sets.

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/scene.h"
#include "util/json_document.h"

namespace korvel::record_json {

// Raised by the checked readers below for a field that is missing, of the wrong kind or not finite.
struct Damaged {};

// The room writeNumber may take (its texts are at most 24 bytes, "-2.2250738585072014e-308").
inline constexpr std::size_t kNumberRoom = 32;
// Writes at `out`, which has kNumberRoom bytes of room, the shortest text that reads back as the same double
// ("0.1", "-0", "1e+21", "5e-324"), or null for NaN and infinities (as JSON.stringify does; the readers
// take it as a missing number), and returns the end of the text. The one writer of the numbers of the
// drawing record's header and of the shape library's sets.
char* writeNumber(char* out, double v);

// How record text is read: numbers as text (read with fast_float), up to the end of the first value, and
// iteratively, so damaged text of deeply nested brackets cannot exhaust the stack.
using TextStream = rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream>;
inline constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag |
                                        rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag;

// Parses the first JSON value of the text into `doc`; false when the text is not JSON. A number too large
// for a double reads as NaN, which the checked readers refuse.
bool parse(std::string_view text, JsonDocument& doc);
// As parse, but the text must hold nothing else than the one value (and white space).
bool parseWhole(std::string_view text, JsonDocument& doc);

// The text with every number too large for a double written as null (padded to the same length), so the
// rest can still be read; none when there is no such number.
std::optional<std::string> withoutHugeNumbers(std::string_view json);

// The member of an object, or null (also when `obj` is no object).
const JsonNode* member(const JsonNode& obj, const char* name);
// A finite number, or none.
std::optional<double> finite(const JsonNode* v);
// A finite number; Damaged otherwise.
double number(const JsonNode* v);
// A string; Damaged otherwise.
std::string_view text(const JsonNode* v);
// {"x", "y"} of finite numbers; Damaged otherwise.
Point readPoint(const JsonNode* v);
// One segment in the plain form; Damaged for an unknown tag or a missing or non-finite point.
PathSegment readSegment(const JsonNode& v);
// Appends the segments of a list in the plain form; Damaged when `list` is no list or a segment is damaged.
void readSegments(const JsonNode* list, PathData& out);

}  // namespace korvel::record_json
