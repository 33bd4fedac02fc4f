#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace NS_ORV_OTV2 {

// Number texts of the library's files, always in the "C" notation whatever
// locale the host has set.

// Reads a number at text (leading white space and a sign allowed) as far as it
// goes. False when there is no number, it is out of range or not finite; the
// value is then unchanged. end, when given, receives where the number stopped.
bool ParseFloatC(const char *text, const char *limit, float &value, const char **end = nullptr);
bool ParseInt32C(const char *text, const char *limit, int32_t &value);

// The six-significant-digit form of a text stream: 2000, 0.95, 1234.57, 1e+06.
std::string FormatFloatG6(float value);
// Three decimals: 10.000, -0.500.
std::string FormatFixed3(float value);

// White space as isspace sees it in the "C" locale.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A card text formatted as into the card's fixed 256-character buffers: a
// longer text is cut at 255 characters.
std::string FormatText(const char *format, va_list args);
std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace NS_ORV_OTV2
