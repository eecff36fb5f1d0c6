/*
 * Tests the script splitter used by the test database support, and the database that support
 * builds. The first test fixes how SplitSqlScript cuts a script into statements. The second checks
 * that TempDatabase runs a script that changes its terminator, so a trigger body keeps its inner
 * semicolons, and that the database it builds holds the FILAINTEGOFFLINE table.
 */
#include <gtest/gtest.h>

#include "db/SQLQuery.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

TEST(SqlScriptTest, SplitsAtTerminatorsAtLineEndsAndHonoursSetTerm) {
  const std::string script =
      "-- comment line;\n"
      "CREATE TABLE A (X INTEGER);\n"
      "INSERT INTO A VALUES (1); -- not at the end\n"
      "INSERT INTO A\n  VALUES (2);   \n"
      "\n;\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER TA FOR A BEFORE INSERT AS\nBEGIN\n  NEW.X = NEW.X + 10;\nEND^\n"
      "SET TERM ; ^\n"
      "INSERT INTO A VALUES (3);";
  // A semicolon ends a statement only when blanks alone follow it on its line, so the first INSERT
  // stays joined to the second. Comment-only and empty statements are dropped. Between the SET
  // TERM lines ^ is the terminator, so NEW.X's semicolon stays inside the trigger.
  EXPECT_EQ(test::SplitSqlScript(script),
            (std::vector<std::string>{"CREATE TABLE A (X INTEGER)",
                                      "INSERT INTO A VALUES (1); -- not at the end\nINSERT INTO A\n  VALUES (2)",
                                      "CREATE TRIGGER TA FOR A BEFORE INSERT AS\nBEGIN\n  NEW.X = NEW.X + 10;\nEND",
                                      "INSERT INTO A VALUES (3)"}));
}

TEST(SqlScriptTest, TempDatabaseRunsTriggersFromExtraSql) {
  test::TempDatabase db(
      "CREATE TABLE A (X INTEGER);\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER TA FOR A BEFORE INSERT AS\nBEGIN\n  NEW.X = NEW.X + 10;\nEND^\n"
      "SET TERM ; ^\n"
      "INSERT INTO A VALUES (1);\n");
  // The trigger adds 10 to the inserted 1, so 11 shows that it ran.
  EXPECT_EQ(db.Scalar("SELECT X FROM A"), "11");
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'FILAINTEGOFFLINE'"), "1");
}

}  // namespace
}  // namespace dar
