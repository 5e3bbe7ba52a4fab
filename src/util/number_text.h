#pragma once
// Number text: the shortest decimal that reads back as the same double.

#include <string>

namespace korvel {

// As a script engine prints a number: plain notation for magnitudes in [1e-6, 1e21), exponent form
// ("1e+21", "1.5e-7") outside; "NaN", "Infinity", "-Infinity"; negative zero prints as "0".
std::string numberText(double v);

// The same digits, always in plain notation (1e21 prints as 1 followed by 21 zeros). Non-finite
// values print as "0" so that the text stays a valid number in every format that embeds it.
std::string plainNumberText(double v);

// Rounds to the nearest whole number with halves upward, exactly (no x + 0.5 precision loss).
double roundHalfUp(double v);

}  // namespace korvel
