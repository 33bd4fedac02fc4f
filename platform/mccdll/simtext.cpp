/*
 * Reads and writes numbers in card texts and supplies small string helpers for comparing, trimming
 * and matching. Numbers go through from_chars and to_chars, which ignore the locale. The readers
 * work as a scanner: they start at a position passed by reference and move it past what they took,
 * so calls can be chained along one text, and on failure they leave position and value untouched.
 */
#include "simtext.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace mccsim {

namespace {

// The bound also keeps an accepted number well inside long long for callers that convert it.
constexpr double kLargest = 1e12;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

NumStatus readNumber(std::string_view text, size_t &pos, double &value)
{
    size_t p = pos;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading '+'.
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // Words such as "nan" or "inf" and hex forms are refused, not skipped.
    if (p < text.size() && std::isalpha(static_cast<unsigned char>(text[p]))) {
        const std::string word = lower(text.substr(p, 3));
        return word == "nan" || word == "inf" ? NumStatus::NonFinite : NumStatus::None;
    }
    if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X'))
        return NumStatus::NonFinite;
    size_t q = p;
    while (q < text.size() && isDigit(text[q]))
        ++q;
    if (q < text.size() && text[q] == '.') {
        ++q;
        while (q < text.size() && isDigit(text[q]))
            ++q;
    }
    // At least one digit is needed: ".5" and "3." pass, a lone "." does not.
    if (q == p || (q == p + 1 && text[p] == '.'))
        return NumStatus::None;
    // An exponent as printf's %g writes it ("1e-05").
    if (q + 1 < text.size() && (text[q] == 'e' || text[q] == 'E')) {
        size_t e = q + 1;
        if (text[e] == '+' || text[e] == '-')
            ++e;
        // The exponent counts only if it has digits; in "2E" the number ends before the E, which
        // is left for the next read.
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e]))
                ++e;
            q = e;
        }
    }
    double v = 0;
    const auto res = std::from_chars(text.data() + p, text.data() + q, v, std::chars_format::general);
    // An exponent too large for a double, such as 1e400, ends here as None, while 1e13 converts
    // and is refused below as NonFinite.
    if (res.ec != std::errc())
        return NumStatus::None;
    if (!std::isfinite(v) || std::fabs(v) > kLargest)
        return NumStatus::NonFinite;
    value = negative ? -v : v;
    pos = q;
    return NumStatus::Ok;
}

bool readInt(std::string_view text, size_t &pos, long long &value)
{
    size_t q = pos;
    // Stopping at 15 digits rules out overflow of long long; further digits stay unread. A sign is
    // not accepted.
    while (q < text.size() && isDigit(text[q]) && q - pos < 15)
        ++q;
    if (q == pos)
        return false;
    long long v = 0;
    std::from_chars(text.data() + pos, text.data() + q, v);
    value = v;
    pos = q;
    return true;
}

// The written text has to fit into the 64 characters of buf.
std::string fixed(double value, int decimals)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

std::string shortest(double value)
{
    // Also covers negative zero, which to_chars would write as "-0".
    if (value == 0)
        return "0";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ptr);
    // to_chars may choose the exponent form for very large or small values.
    if (s.find('e') != std::string::npos)
        return fixed(value, 6);
    return s;
}

std::string trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string lower(std::string_view text)
{
    std::string s(text);
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, since a negative char would index outside digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool matchesPattern(const std::string &pattern, std::string_view text)
{
    // Case counts here. A text shorter than the prefix gives a shorter substring and so does not
    // match; "*" alone matches everything.
    if (!pattern.empty() && pattern.back() == '*')
        return text.substr(0, pattern.size() - 1) == std::string_view(pattern).substr(0, pattern.size() - 1);
    return text == pattern;
}

bool variableName(std::string_view t, std::string &name, size_t &end)
{
    if (t.empty())
        return false;
    const char letter = char(std::toupper(static_cast<unsigned char>(t[0])));
    if (letter != 'I' && letter != 'P' && letter != 'M')
        return false;
    size_t p = 1;
    long long v = 0;
    if (!readInt(t, p, v))
        return false;
    // Rebuilding the name from the number gives one key per variable: "p110" becomes "P110" and
    // "I007" becomes "I7".
    name = std::string(1, letter) + std::to_string(v);
    end = p;
    return true;
}

} // namespace mccsim
