#pragma once
// Dates as the program shows them to the user: "1 Jan 2027, 14:05" (day without padding, the month's
// three-letter English name, the year, then the time on a 24-hour clock), or the day alone, "1 Jan 2027".

#include <string>

namespace korvel {

std::string dateTimeText(int year, int month, int day, int hour, int minute);
std::string dateText(int year, int month, int day);
// A field of a date or time in at least two digits, as "%02d" prints it: "05", "14", "2027".
std::string twoDigits(int n);

}  // namespace korvel
