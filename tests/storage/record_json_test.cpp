#include "storage/record_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "util/json_document.h"

namespace korvel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The text written, checked to stay within its room.
std::string written(double v) {
    char text[record_json::kNumberRoom + 1];
    std::memset(text, '#', sizeof text);
    const char* end = record_json::writeNumber(text, v);
    EXPECT_EQ(text[record_json::kNumberRoom], '#') << "wrote past its room";
    return std::string(static_cast<const char*>(text), end);
}

// The one writer of the numbers of stored records (the drawing record's header, the shape library's sets):
// the shortest text that reads back as the same double, bit for bit, sign of zero included; null for a
// number that is not finite, which JSON cannot hold, and which reads back as no number.
TEST(RecordJson, WritesEveryFiniteNumberSoItReadsBackTheSameAndTheOthersAsNull) {
    const struct {
        const char* what;
        double v;
        const char* text;
    } cases[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN(), "null"},
        {"infinity", kInf, "null"},
        {"minus infinity", -kInf, "null"},
        {"negative zero", -0.0, "-0"},
        {"zero", 0.0, "0"},
        {"a third", 1.0 / 3, "0.3333333333333333"},
        {"huge", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {"huge and negative", -1e21, "-1e+21"},
        {"tiny", std::numeric_limits<double>::denorm_min(), "5e-324"},
        {"the longest text", -std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = written(c.v);
        ASSERT_EQ(text, c.text);
        JsonDocument doc;
        ASSERT_TRUE(record_json::parseWhole(text, doc));
        const std::optional<double> back = record_json::finite(&doc);
        if (!std::isfinite(c.v)) {
            EXPECT_TRUE(doc.IsNull());
            EXPECT_FALSE(back);
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(std::memcmp(&*back, &c.v, sizeof(double)), 0) << *back << " for " << c.v;
    }
}

}  // namespace
}  // namespace korvel
