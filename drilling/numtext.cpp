/*
 * Converts numbers with from_chars and to_chars, which ignore the locale, and formats card texts
 * with vsnprintf. Both parsers first pass through numberStart and write their result only on
 * success.
 */
#include "numtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace NS_ORV_OTV2 {

namespace {

// Skips white space and a '+', which from_chars does not take.
const char *numberStart(const char *text, const char *limit)
{
    while (text < limit && isBlank(*text))
        ++text;
    // The '+' is skipped only when no second sign follows, so "+5" reads as 5 while "+-5" is
    // refused.
    if (text < limit && *text == '+' && text + 1 < limit && text[1] != '-' && text[1] != '+')
        ++text;
    return text;
}

} // namespace

bool ParseFloatC(const char *text, const char *limit, float &value, const char **end)
{
    const char *start = numberStart(text, limit);
    float parsed = 0;
    const auto result = std::from_chars(start, limit, parsed, std::chars_format::general);
    // Without a number, end goes back to text, before any skipped blanks. An out-of-range number
    // or "inf" still moves end past it, though the call returns false.
    if (end)
        *end = result.ec == std::errc::invalid_argument ? text : result.ptr;
    if (result.ec != std::errc() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseInt32C(const char *text, const char *limit, int32_t &value)
{
    const char *start = numberStart(text, limit);
    int32_t parsed = 0;
    // Stops at the first character that is not a digit; 2147483648 is out of range and fails.
    const auto result = std::from_chars(start, limit, parsed, 10);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}

std::string FormatFloatG6(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so result.ptr marks the end.
    return std::string(buffer, result.ptr);
}

std::string FormatFixed3(float value)
{
    // Room enough for the largest float: sign, 39 digits, point and three decimals make 44
    // characters.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

std::string FormatText(const char *format, va_list args)
{
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

std::string FormatText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Picks the va_list overload, because an exact match beats the ellipsis; otherwise this would
    // call itself.
    std::string text = FormatText(format, args);
    va_end(args);
    return text;
}

} // namespace NS_ORV_OTV2
