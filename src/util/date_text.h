#pragma once
// Dates as the program shows them to the user: "1 Jan 2027, 14:05" (day without padding, the month's
// three-letter English name, the year, then the time on a 24-hour clock), or the day alone, "1 Jan 2027".

#include <string>

namespace korvel {

std::string dateTimeText(int year, int month, int day, int hour, int minute);
std::string dateText(int year, int month, int day);

}  // namespace korvel
