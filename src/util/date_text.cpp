#include "util/date_text.h"

#include <cstdio>

namespace korvel {

std::string dateText(int year, int month, int day) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "?";
    char out[48];
    std::snprintf(out, sizeof out, "%d %s %d", day, name, year);
    return out;
}

std::string dateTimeText(int year, int month, int day, int hour, int minute) {
    char time[32];
    std::snprintf(time, sizeof time, ", %02d:%02d", hour, minute);
    return dateText(year, month, day) + time;
}

}  // namespace korvel
