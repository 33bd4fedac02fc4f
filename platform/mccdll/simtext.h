#pragma once

// Locale-free number reading and writing for card texts: the host process
// may run under a locale whose decimal mark is a comma.

#include <string>
#include <string_view>

namespace mccsim {

enum class NumStatus { Ok, None, NonFinite };

// Reads a decimal number at text[pos] ("-1.5", "+2", ".5", "3."): no hex, no
// exponent beyond what from_chars takes, nothing beyond +-1e12.
NumStatus readNumber(std::string_view text, size_t &pos, double &value);
// Reads an unsigned integer; false when there is none.
bool readInt(std::string_view text, size_t &pos, long long &value);

// An I, P or M variable name at the start of t ("I124", "p110", "M34"):
// name is its key ("I124"), end where it stops.
bool variableName(std::string_view t, std::string &name, size_t &end);

std::string fixed(double value, int decimals);
std::string shortest(double value);

std::string trimmed(std::string_view text);
std::string lower(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view b);
std::string hex(std::string_view bytes);
// Exact text, or a prefix when the pattern ends in '*'.
bool matchesPattern(const std::string &pattern, std::string_view text);

} // namespace mccsim
