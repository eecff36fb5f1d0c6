// Internal to src/db: finds the named parameters of a statement text.
//
// A parameter is a colon followed by a name (letters, digits, "_", "$" and
// any non-ASCII character), outside single-quoted strings, double-quoted
// identifiers, "--" line comments and "/* */" block comments. "::" outside
// those stands for one literal colon. A colon not followed by a name is kept.
// Thread safety: a pure function.
#pragma once

#include <string>
#include <vector>

namespace dar {

struct ParsedSql {
  std::string text;                // each parameter replaced by "?"
  std::vector<std::string> names;  // one per "?", in order (a name may repeat)
};

ParsedSql ParseSqlParams(const std::string& sql);

}  // namespace dar
