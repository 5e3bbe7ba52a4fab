#include "util/date_text.h"

#include <cstdio>

namespace korvel {

std::string dateTimeText(int year, int month, int day, int hour, int minute) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "?";
    char out[64];
    std::snprintf(out, sizeof out, "%d %s %d, %02d:%02d", day, name, year, hour, minute);
    return out;
}

}  // namespace korvel
