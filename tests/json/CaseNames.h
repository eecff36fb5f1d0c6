// Names of table-driven JSON test cases as CTest shows them.
#pragma once

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace dar {

// Letters and digits of text as they are, any other byte in hexadecimal;
// long texts end in a hash of the whole text, so different texts give
// different names.
inline void PrintCaseName(std::string_view text, std::ostream* os) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (std::isalnum(b)) name += ch;
    else name += {'_', kHex[b >> 4], kHex[b & 15]};
  }
  if (name.size() > 60) name = name.substr(0, 60) + "_" + std::to_string(std::hash<std::string_view>()(text));
  *os << (name.empty() ? "empty" : name);
}

}  // namespace dar
