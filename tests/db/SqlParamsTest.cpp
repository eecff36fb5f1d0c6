/*
 * Checks ParseSqlParams against a table of SQL texts. Each case gives the input, the text the
 * server should receive with every named parameter replaced by a question mark, and the parameter
 * names in the order they appear. The cases cover quoted strings with doubled quotes,
 * double-quoted identifiers, line and block comments, doubled colons, quotes or comments left
 * open, and names with a dollar sign or non-ASCII letters.
 */
#include "db/SqlParams.h"

#include <gtest/gtest.h>

namespace dar {
namespace {

// names keeps case and repeats as written, so :Val and :VAL stay two separate entries.
struct ParamCase {
  const char* sql;
  const char* text;  // what the server receives
  std::vector<std::string> names;
};

class SqlParamsTest : public ::testing::TestWithParam<ParamCase> {};

// Text and name list are compared whole, so an extra name, a missing name or a wrong order fails
// the case.
TEST_P(SqlParamsTest, FindsNamedParametersOutsideQuotesAndComments) {
  const ParamCase& c = GetParam();
  const ParsedSql parsed = ParseSqlParams(c.sql);
  EXPECT_EQ(parsed.text, c.text);
  EXPECT_EQ(parsed.names, c.names);
}

// Outside quotes and comments a doubled colon becomes one literal colon and names nothing ("a::b"
// gives "a:b"), and a colon followed by a space is kept as it is; inside an unterminated quote or
// comment nothing is replaced.
INSTANTIATE_TEST_SUITE_P(
    Texts, SqlParamsTest,
    ::testing::Values(
        ParamCase{"SELECT * FROM T WHERE A = :A AND B=:b_2", "SELECT * FROM T WHERE A = ? AND B=?", {"A", "b_2"}},
        ParamCase{"UPDATE T SET X = :Val WHERE Y = :VAL", "UPDATE T SET X = ? WHERE Y = ?", {"Val", "VAL"}},
        ParamCase{"VALUES (:P1,:P2)", "VALUES (?,?)", {"P1", "P2"}},
        ParamCase{"SELECT ':NAO', 'a::b', 'it'':s :x' FROM R WHERE C = :SIM",
                  "SELECT ':NAO', 'a::b', 'it'':s :x' FROM R WHERE C = ?", {"SIM"}},
        ParamCase{"SELECT \"COL:X\", \"a\"\":y\" FROM R", "SELECT \"COL:X\", \"a\"\":y\" FROM R", {}},
        ParamCase{"SELECT 1 -- :comentario\nFROM R WHERE A = :A", "SELECT 1 -- :comentario\nFROM R WHERE A = ?", {"A"}},
        ParamCase{"SELECT /* :x\n :y */ :z FROM R", "SELECT /* :x\n :y */ ? FROM R", {"z"}},
        ParamCase{"SELECT a::b, 'x' || : FROM R", "SELECT a:b, 'x' || : FROM R", {}},
        ParamCase{"WHERE D = :DATA$1 AND E = :ação", "WHERE D = ? AND E = ?", {"DATA$1", "ação"}},
        ParamCase{"SELECT 'unterminated :x", "SELECT 'unterminated :x", {}},
        ParamCase{"SELECT /* open :x", "SELECT /* open :x", {}},
        ParamCase{"", "", {}}));

}  // namespace
}  // namespace dar
