// Small text helpers used across the system. Texts are UTF-8; the case
// operations change only the ASCII letters A-Z / a-z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dar {

// Removes every character with code <= 32 from both ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// Encloses in single quotes, doubling every single quote inside.
std::string QuotedStr(std::string_view s);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
bool Contains(std::string_view s, std::string_view part);
std::string IntToStr(int64_t v);

}  // namespace dar
