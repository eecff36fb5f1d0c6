#include "db/SQLQuery.h"

#include <gtest/gtest.h>

#include "support/TempDatabase.h"
#include "core/Exception.h"
#include "core/StrUtils.h"

namespace dar {
namespace {

using test::TempDatabase;

class SQLQueryTest : public ::testing::Test {
 protected:
  TempDatabase db_{"CREATE TABLE T (ID INTEGER, TXT VARCHAR(100), NUM NUMERIC(15,2), DT TIMESTAMP, "
                   "BIG BIGINT, DBL DOUBLE PRECISION, D DATE, TM TIME, MEMO BLOB SUB_TYPE TEXT, "
                   "BIN BLOB SUB_TYPE 0, FLAG BOOLEAN, CH CHAR(3), SM SMALLINT);\n"};
  std::unique_ptr<TSQLConnection> conn_ = db_.Connect();
};

TEST_F(SQLQueryTest, SelectsFromCatalog) {
  TSQLQuery q(conn_.get());
  q.SetSQL("SELECT FIRST 1 RDB$RELATION_NAME AS NOME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N");
  q.ParamByName("n").SetString("FILAINTEGOFFLINE");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(Trim(q.FieldByName("nome").AsString()), "FILAINTEGOFFLINE");
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();
}

}  // namespace
}  // namespace dar
