#include "util/date_text.h"

namespace korvel {

// By hand rather than through a formatter: each formatted field otherwise brings a copy of the general
// integer writer into the page.
std::string twoDigits(int n) {
    std::string text = std::to_string(n);
    if (n >= 0 && text.size() < 2) text.insert(text.begin(), '0');
    return text;
}

std::string dateText(int year, int month, int day) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "?";
    return std::to_string(day) + " " + name + " " + std::to_string(year);
}

std::string dateTimeText(int year, int month, int day, int hour, int minute) {
    return dateText(year, month, day) + ", " + twoDigits(hour) + ":" + twoDigits(minute);
}

}  // namespace korvel
