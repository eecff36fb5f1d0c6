/*
 * Runs TSQLQuery and TSQLConnection against a temporary database built from kTable, one fixture
 * connection per test. The Read and Write helpers each build a fresh query on that connection, so
 * most tests write a value through a bound parameter and read it back through a separate
 * statement. The tests cover conversions in both directions, result metadata, the exact text of
 * server errors, statement reuse counted by StatementsPrepared, transactions and lock conflicts,
 * statement tracing, and connection lifecycle. StatementsPrepared is a running counter, so each
 * check compares differences taken around the calls being measured.
 */
#include "db/SQLQuery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>

#include "core/Exception.h"
#include "core/StrUtils.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

using test::TempDatabase;

// One column per server type mapped by the tests; the named constraint PK_T appears in the
// duplicate-key message and the generator G_T feeds the RETURNING inserts.
constexpr const char* kTable =
    "CREATE TABLE T (ID INTEGER NOT NULL CONSTRAINT PK_T PRIMARY KEY, TXT VARCHAR(100), NUM NUMERIC(15,2), DT TIMESTAMP, "
    "BIG BIGINT, DBL DOUBLE PRECISION, D DATE, TM TIME, MEMO BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE 0, "
    "FLAG BOOLEAN, CH CHAR(3), SM SMALLINT);\n"
    "CREATE GENERATOR G_T;\n";

class SQLQueryTest : public ::testing::Test {
 protected:
  // Reads one column of row ID = id through a fresh statement.
  Variant Read(int id, const std::string& column) {
    // The row check is non-fatal, so Field(0) is still returned when no row matched, and the test
    // goes on to report the mismatch too.
    TSQLQuery q(conn_.get());
    q.SetSQL("SELECT " + column + " FROM T WHERE ID = :ID");
    q.ParamByName("ID").SetInteger(id);
    q.Open();
    EXPECT_FALSE(q.Eof()) << "no row " << id;
    return q.Field(0);
  }

  // Writes one column of a new row ID = id with `bind` applied to :V.
  template <typename Bind>
  void Write(int id, const std::string& column, Bind bind) {
    TSQLQuery q(conn_.get());
    q.SetSQL("INSERT INTO T (ID, " + column + ") VALUES (:ID, :V)");
    q.ParamByName("ID").SetInteger(id);
    bind(q.ParamByName("V"));
    // ExecSQL returns the rows affected, which is 1 for this single-row insert.
    EXPECT_EQ(q.ExecSQL(), 1);
  }

  TempDatabase db_{kTable};
  std::unique_ptr<TSQLConnection> conn_ = db_.Connect();
};

TEST_F(SQLQueryTest, TextRoundTripsThroughWin1252) {
  const std::string accented = "Ação, crème brûlée, Übung, 50 €, ‘aspas’ — fim";
  Write(1, "TXT", [&](TParam& p) { p.SetString(accented); });
  EXPECT_EQ(Read(1, "TXT").AsString(), accented);
  // The server sees the same characters: its UPPER and LENGTH work on them.
  EXPECT_EQ(Read(1, "CHAR_LENGTH(TXT)").AsInteger(), 46);
  Write(2, "MEMO", [&](TParam& p) { p.SetString(accented); });
  EXPECT_EQ(Read(2, "MEMO").AsString(), accented);
  // Longer than 64 KiB, with an accented character at the very end, so the conversion is checked
  // past a long run of plain bytes.
  const std::string large(70000, 'x');
  Write(3, "MEMO", [&](TParam& p) { p.SetString(large + "é"); });
  EXPECT_EQ(Read(3, "MEMO").AsString(), large + "é");
  TSQLQuery literal(conn_.get());
  literal.SetSQL("SELECT 'Ação' AS \"Descrição\" FROM RDB$DATABASE");
  literal.Open();
  // The accented alias is matched by FieldByName, and the literal comes back converted like stored
  // text.
  EXPECT_EQ(literal.FieldByName("Descrição"), Variant("Ação"));
  Write(4, "CH", [&](TParam& p) { p.SetString("ab"); });
  EXPECT_EQ(Read(4, "CH").AsString(), "ab ");  // CHAR keeps its padding
}

TEST_F(SQLQueryTest, NumbersDatesAndBooleansRoundTrip) {
  Write(1, "SM", [](TParam& p) { p.SetInteger(-32768); });
  // -32768 is the lowest SMALLINT value; it reads back as an int32_t Variant.
  EXPECT_EQ(Read(1, "SM"), Variant(int32_t{-32768}));
  Write(2, "BIG", [](TParam& p) { p.SetValue(Variant(int64_t{9000000000123})); });
  EXPECT_EQ(Read(2, "BIG"), Variant(int64_t{9000000000123}));
  Write(3, "DBL", [](TParam& p) { p.SetDouble(-1.0 / 3.0); });
  EXPECT_EQ(Read(3, "DBL"), Variant(-1.0 / 3.0));
  Write(4, "NUM", [](TParam& p) { p.SetDouble(1234.567); });
  // NUMERIC(15,2) keeps two decimals, so 1234.567 is stored as 1234.57; the integer 7 reads back
  // as the double 7.0.
  EXPECT_EQ(Read(4, "NUM"), Variant(1234.57));
  Write(5, "NUM", [](TParam& p) { p.SetInteger(7); });
  EXPECT_EQ(Read(5, "NUM"), Variant(7.0));
  const TDateTime when = EncodeDateTime(2026, 12, 12, 13, 45, 10, 250);
  Write(6, "DT", [&](TParam& p) { p.SetValue(Variant(when)); });
  EXPECT_EQ(Read(6, "DT").AsDateTime(), when);
  Write(7, "D", [&](TParam& p) { p.SetValue(Variant(when)); });
  // DATE drops the time of day and TIME drops the date; the time is compared within 1e-9 of a day
  // because the fraction goes through double arithmetic.
  EXPECT_EQ(Read(7, "D").AsDateTime(), EncodeDateTime(2026, 12, 12));
  Write(8, "TM", [&](TParam& p) { p.SetValue(Variant(when)); });
  EXPECT_NEAR(Read(8, "TM").AsDateTime().value, TimeOf(when).value, 1e-9);
  Write(9, "FLAG", [](TParam& p) { p.SetValue(Variant(true)); });
  EXPECT_EQ(Read(9, "FLAG"), Variant(true));
  Write(10, "TXT", [](TParam& p) { p.SetInteger(42); });  // the server converts
  // The integer is bound into a VARCHAR column and read back as the string "42".
  EXPECT_EQ(Read(10, "TXT"), Variant("42"));
  const TDateTime old = EncodeDateTime(1850, 3, 1, 6, 0, 0);
  Write(11, "DT", [&](TParam& p) { p.SetValue(Variant(old)); });
  // 1850 lies before the TDateTime zero of 30.12.1899, so this checks a negative date value.
  EXPECT_EQ(Read(11, "DT").AsDateTime(), old);
}

TEST_F(SQLQueryTest, TextConvertsToTheDeclaredType) {
  // Text in day.month.year form is converted to the column's type; "30.12.1899" is exactly
  // TDateTime zero.
  Write(1, "DT", [](TParam& p) { p.SetString("05.03.2024 14:07:09"); });
  EXPECT_EQ(Read(1, "DT").AsDateTime(), EncodeDateTime(2024, 3, 5, 14, 7, 9));
  Write(2, "D", [](TParam& p) { p.SetString("30.12.1899"); });
  EXPECT_EQ(Read(2, "D").AsDateTime(), TDateTime(0));
  Write(3, "SM", [](TParam& p) { p.SetString("17"); });
  EXPECT_EQ(Read(3, "SM"), Variant(int32_t{17}));
  Write(4, "NUM", [](TParam& p) { p.SetString("10.5"); });
  EXPECT_EQ(Read(4, "NUM"), Variant(10.5));
}

TEST_F(SQLQueryTest, BinaryBlobKeepsEveryByte) {
  std::string bytes;
  // 768 bytes covering each value from 0 to 255 three times, zero bytes included.
  for (int i = 0; i < 3 * 256; ++i) bytes += static_cast<char>(i % 256);
  Write(1, "BIN", [&](TParam& p) { p.SetBlob(bytes); });
  EXPECT_EQ(Read(1, "BIN").AsString(), bytes);
  Write(2, "BIN", [&](TParam& p) { p.SetBlob(""); });
  // An empty binary blob reads back as an empty string, not as NULL.
  EXPECT_EQ(Read(2, "BIN"), Variant(""));
}

TEST_F(SQLQueryTest, NullsOfAnyDeclaredTypeAndUnboundParameters) {
  TSQLQuery q(conn_.get());
  q.SetSQL("INSERT INTO T (ID, DT, MEMO, TXT, NUM) VALUES (:ID, :DT, :MEMO, :TXT, :NUM)");
  q.ParamByName("ID").SetInteger(1);
  // Nulls carry a declared type here, while NUM is left unbound, and every one of these columns
  // still reads back NULL.
  q.ParamByName("DT").SetNull(TFieldType::ftDate);
  q.ParamByName("MEMO").SetNull(TFieldType::ftBlob);
  q.ParamByName("TXT").SetValue(Variant::Null());
  q.ExecSQL();  // NUM never bound
  for (const char* column : {"DT", "MEMO", "TXT", "NUM"}) EXPECT_TRUE(Read(1, column).IsNull()) << column;
}

TEST_F(SQLQueryTest, ParametersOfNoDeclaredTypeTakeTheBoundOne) {
  TSQLQuery q(conn_.get());
  // :P has no type of its own in `:P IS NULL`. Unbound it is NULL, giving a count of 1; each bound
  // value below makes the count 0, and a typed null brings it back to 1.
  q.SetSQL("SELECT COUNT(*) FROM RDB$DATABASE WHERE :P IS NULL");
  q.Open();
  EXPECT_EQ(q.Field(0).AsInteger(), 1);
  for (Variant v : {Variant("x"), Variant(int32_t{1}), Variant(2.5), Variant(EncodeDateTime(2020, 1, 2))}) {
    q.ParamByName("P").SetValue(v);
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 0) << v.AsString();
  }
  q.ParamByName("P").SetNull(TFieldType::ftString);
  q.Open();
  EXPECT_EQ(q.Field(0).AsInteger(), 1);
}

TEST_F(SQLQueryTest, BindingsStayUntilClearedAndRepeatedNamesShareOneValue) {
  TSQLQuery q(conn_.get());
  // :Nome and :NOME count as one parameter, so ParamCount is 2, and the lookup with "nome" finds
  // it regardless of case.
  q.SetSQL("INSERT INTO T (ID, TXT, MEMO) VALUES (:ID, :Nome, :NOME)");
  ASSERT_EQ(q.ParamCount(), 2);
  q.ParamByName("nome").SetString("abc");
  q.ParamByName("ID").SetInteger(1);
  q.ExecSQL();
  q.ParamByName("ID").SetInteger(2);
  // Only ID is rebound, so the second row gets the "abc" still bound from the first execution.
  q.ExecSQL();
  EXPECT_EQ(Read(2, "TXT"), Variant("abc"));
  EXPECT_EQ(Read(2, "MEMO"), Variant("abc"));
  // ClearParamValues unbinds every parameter, so row 3 gets TXT NULL.
  q.ClearParamValues();
  EXPECT_FALSE(q.ParamByName("ID").IsBound());
  q.ParamByName("ID").SetInteger(3);
  q.ExecSQL();
  EXPECT_TRUE(Read(3, "TXT").IsNull());
}

TEST_F(SQLQueryTest, StatementStaysPreparedForItsTextUntilDefinitionsOrReconnection) {
  TSQLQuery insere(conn_.get());
  TSQLQuery le(conn_.get());
  // The counter grows with every prepare; after three loop rounds and a repeated SetSQL of the
  // same text, the difference is 2, one for each query.
  const int64_t antes = StatementsPrepared();
  insere.SetSQL("INSERT INTO T (ID, TXT) VALUES (:ID, :TXT)");
  le.SetSQL("SELECT TXT FROM T WHERE ID = :ID");
  for (int id = 1; id <= 3; ++id) {
    insere.ParamByName("ID").SetInteger(id);
    insere.ParamByName("TXT").SetString("linha " + std::to_string(id));
    insere.ExecSQL();
    le.ParamByName("ID").SetInteger(id);
    le.Open();
    EXPECT_EQ(le.Field(0), Variant("linha " + std::to_string(id)));
    le.Close();
  }
  insere.SetSQL("INSERT INTO T (ID, TXT) VALUES (:ID, :TXT)");  // the same text keeps it
  insere.ParamByName("ID").SetInteger(4);
  insere.ExecSQL();
  EXPECT_EQ(StatementsPrepared() - antes, 2);

  // A definition on the connection releases what is kept, so it is not refused
  // as "in use"; the next execution prepares again and sees the change.
  TSQLQuery ddl(conn_.get());
  ddl.SetSQL("CREATE TABLE U (ID INTEGER)");
  ddl.ExecSQL();
  TSQLQuery insereU(conn_.get());
  insereU.SetSQL("INSERT INTO U (ID) VALUES (1)");
  insereU.ExecSQL();
  ddl.SetSQL("DROP TABLE U");
  ddl.ExecSQL();
  // insereU was prepared while U existed; after the DROP released it, the next execution prepares
  // again and fails because U is gone.
  EXPECT_THROW(insereU.ExecSQL(), EDatabaseError);

  // Closing the connection releases it; after reopening it is prepared again.
  conn_->Close();
  conn_->Open();
  insere.ParamByName("ID").SetInteger(5);
  // After the reopen, insere prepares again and its bindings still apply.
  EXPECT_EQ(insere.ExecSQL(), 1);
  EXPECT_EQ(Read(5, "ID"), Variant(int32_t{5}));
}

// On a connection set to keep statements, a query that goes leaves its
// statement with the connection: the next query of the same text there runs
// it without preparing it again, with only its own values bound; closing the
// connection or a definition on it lets them go. By default nothing is kept.
TEST_F(SQLQueryTest, AStatementOutlivesItsQueryForTheNextQueryOfTheSameText) {
  Write(9, "TXT", [](TParam& p) { p.SetString("nove"); });
  int64_t antes = StatementsPrepared();
  EXPECT_EQ(Read(9, "TXT"), Variant("nove"));
  EXPECT_EQ(Read(9, "TXT"), Variant("nove"));
  // By default each Read's query prepares its own SELECT, giving 2 for two reads.
  EXPECT_EQ(StatementsPrepared() - antes, 2);

  conn_->SetGuardaPreparados(true);
  const auto insere = [this](int id, const char* texto) {
    TSQLQuery q(conn_.get());
    q.SetSQL("INSERT INTO T (ID, TXT, NUM) VALUES (:ID, :TXT, :NUM)");
    q.ParamByName("ID").SetInteger(id);
    if (texto) q.ParamByName("TXT").SetString(texto);
    if (id == 1) q.ParamByName("NUM").SetDouble(2.5);
    q.ExecSQL();
  };
  antes = StatementsPrepared();
  insere(1, "um");
  insere(2, nullptr);  // nothing of the first query's values comes along
  for (int id = 1; id <= 2; ++id) EXPECT_EQ(Read(id, "ID"), Variant(int32_t{id}));
  // Both inserts share one prepared INSERT, and both Read(id, "ID") calls build the same SELECT
  // text, so only 2 prepares happen.
  EXPECT_EQ(StatementsPrepared() - antes, 2);  // one INSERT, one SELECT
  EXPECT_EQ(Read(1, "TXT"), Variant("um"));
  EXPECT_TRUE(Read(2, "TXT").IsNull());
  // NUM was bound only for id 1, so row 2's NULL shows that no value carried over.
  EXPECT_TRUE(Read(2, "NUM").IsNull());

  // A query that takes another text leaves its statement too.
  TSQLQuery q(conn_.get());
  q.SetSQL("SELECT NUM FROM T WHERE ID = :ID");
  q.ParamByName("ID").SetInteger(1);
  q.Open();
  // Changing q's text leaves the prepared "SELECT NUM FROM T WHERE ID = :ID" with the connection.
  // Read(1, "NUM") builds exactly that text, so it prepares nothing.
  q.SetSQL("SELECT COUNT(*) FROM T");
  antes = StatementsPrepared();
  EXPECT_EQ(Read(1, "NUM"), Variant(2.5));
  EXPECT_EQ(StatementsPrepared() - antes, 0);

  TSQLQuery ddl(conn_.get());
  ddl.SetSQL("CREATE TABLE U (ID INTEGER)");
  // The definition lets every kept statement go, so the next insert prepares once again; closing
  // and reopening the connection has the same effect.
  ddl.ExecSQL();
  antes = StatementsPrepared();
  insere(3, "tres");
  EXPECT_EQ(StatementsPrepared() - antes, 1);
  conn_->Close();
  conn_->Open();
  antes = StatementsPrepared();
  insere(4, "quatro");
  EXPECT_EQ(StatementsPrepared() - antes, 1);
}

TEST_F(SQLQueryTest, UnknownNamesRaise) {
  TSQLQuery q(conn_.get());
  q.SetSQL("SELECT ID FROM T WHERE ID = :ID");
  // FindParam returns nullptr for an unknown name, while ParamByName raises with the message
  // checked below.
  EXPECT_EQ(q.FindParam("NOPE"), nullptr);
  try {
    q.ParamByName("NOPE");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'NOPE' not found");
  }
  q.ParamByName("id").SetInteger(1);
  q.Open();
  EXPECT_FALSE(q.HasField("X"));
  try {
    q.FieldByName("X");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'X' not found");
  }
}

TEST_F(SQLQueryTest, ServerErrorsCarryEveryLineOfTheStatus) {
  Write(1, "TXT", [](TParam& p) { p.SetString("a"); });
  TSQLQuery q(conn_.get());
  q.SetSQL("INSERT INTO T (ID) VALUES (1)");
  try {
    q.ExecSQL();
    FAIL();
  } catch (const EDatabaseError& e) {
    // The server status lines are joined with "\n", and each line after the first starts with "-".
    EXPECT_EQ(e.Message(),
              "violation of PRIMARY or UNIQUE KEY constraint \"PK_T\" on table \"T\"\n"
              "-Problematic key value is (\"ID\" = 1)");
  }
  q.SetSQL("SELEKT 1 FROM RDB$DATABASE");
  try {
    q.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Dynamic SQL Error\n-SQL error code = -104\n-Token unknown - line 1, column 1\n-SELEKT");
  }
  // A failed Open leaves the query inactive.
  EXPECT_FALSE(q.Active());
}

TEST_F(SQLQueryTest, ResultRowsColumnsAndTypes) {
  for (int id = 1; id <= 5; ++id) Write(id, "TXT", [&](TParam& p) { p.SetString("r" + IntToStr(id)); });
  TSQLQuery q(conn_.get());
  q.SetSQL("SELECT FIRST 3 ID, TXT AS Nome, NUM, DT, D, TM, MEMO, BIN, FLAG, BIG, DBL, SM FROM T ORDER BY ID DESC");
  q.Open();
  ASSERT_EQ(q.FieldCount(), 12);
  // The unquoted alias Nome comes back as NOME. With FIRST 3 and a descending order, the rows read
  // are r5, r4 and r3.
  const std::vector<std::string> names = {"ID", "NOME", "NUM", "DT", "D", "TM", "MEMO", "BIN", "FLAG", "BIG", "DBL", "SM"};
  // NUMERIC maps to ftBCD, a text blob to ftMemo, a binary blob to ftBlob, and BIGINT to
  // ftLargeint.
  const std::vector<TFieldType> types = {
      TFieldType::ftInteger, TFieldType::ftString, TFieldType::ftBCD,     TFieldType::ftDateTime,
      TFieldType::ftDate,    TFieldType::ftTime,   TFieldType::ftMemo,    TFieldType::ftBlob,
      TFieldType::ftBoolean, TFieldType::ftLargeint, TFieldType::ftFloat, TFieldType::ftSmallint};
  for (int i = 0; i < q.FieldCount(); ++i) {
    EXPECT_EQ(q.FieldName(i), names[i]);
    EXPECT_EQ(q.FieldType(i), types[i]) << names[i];
  }
  std::vector<std::string> rows;
  for (; !q.Eof(); q.Next()) rows.push_back(q.FieldByName("nome").AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"r5", "r4", "r3"}));
  q.Close();
  EXPECT_FALSE(q.Active());
}

TEST_F(SQLQueryTest, ServerFeaturesTheSystemUses) {
  TSQLQuery q(conn_.get());
  // The MATCHING (ID) clause makes the second execution update the row the first inserted, so the
  // count stays 1.
  q.SetSQL("UPDATE OR INSERT INTO T (ID, TXT) VALUES (:ID, :TXT) MATCHING (ID)");
  q.ParamByName("ID").SetInteger(1);
  q.ParamByName("TXT").SetString("primeiro");
  q.ExecSQL();
  q.ParamByName("TXT").SetString("segundo");
  q.ExecSQL();
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM T"), "1");
  EXPECT_EQ(Read(1, "TXT"), Variant("segundo"));

  // Mixed-case keywords and names are accepted. Gen_id returns a BIGINT, so the first step of G_T
  // reads as int64_t 1.
  q.SetSQL("Select Gen_id(G_T,1) As Seq From RDB$DataBase");
  q.Open();
  EXPECT_EQ(q.FieldByName("Seq"), Variant(int64_t{1}));
  q.Close();

  // An insert with RETURNING opens as a result of exactly one row; the generator's second step
  // gives ID 2.
  q.SetSQL("INSERT INTO T (ID, TXT) VALUES (Gen_id(G_T,1), :TXT) RETURNING ID, TXT");
  q.ParamByName("TXT").SetString("devolvido");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("ID"), Variant(int32_t{2}));
  EXPECT_EQ(q.FieldByName("TXT"), Variant("devolvido"));
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();
  q.SetSQL("INSERT INTO T (ID) VALUES (Gen_id(G_T,1)) RETURNING ID");
  // ExecSQL of a RETURNING insert reports 1 row; the table now holds the rows with IDs 1, 2 and 3.
  EXPECT_EQ(q.ExecSQL(), 1);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM T"), "3");  // both committed at once

  // The system tables hold names as padded CHAR values, which is why both names are compared after
  // TRIM.
  q.SetSQL(
      "SELECT rf.RDB$FIELD_NAME AS COLUMN_NAME, f.RDB$FIELD_LENGTH AS FIELD_LENGTH      FROM RDB$RELATION_FIELDS rf"
      "              JOIN RDB$FIELDS f ON rf.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME WHERE TRIM(rf.RDB$RELATION_NAME) ="
      " :TABELA   AND TRIM(rf.RDB$FIELD_NAME) = :COLUNA ");
  q.ParamByName("TABELA").SetString("SANGRIA");
  q.ParamByName("COLUNA").SetString("CODSANGRIA");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("FIELD_LENGTH").AsInteger(), 8);
  // Without SQLDialect set, the connection works in dialect 3.
  EXPECT_EQ(conn_->Dialect(), 3);
}

TEST_F(SQLQueryTest, OpenOfAStatementWithoutRowsRaisesWithoutRunningIt) {
  TSQLQuery q(conn_.get());
  q.SetSQL("INSERT INTO T (ID) VALUES (1)");
  // The statement returns no rows, so Open raises; the count of 0 shows it never ran.
  EXPECT_THROW(q.Open(), EDatabaseError);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM T"), "0");
}

TEST_F(SQLQueryTest, TransactionsCommitAndRollBack) {
  auto other = db_.Connect();
  TSQLQuery q(conn_.get());
  q.SetSQL("INSERT INTO T (ID) VALUES (:ID)");
  EXPECT_FALSE(conn_->InTransaction());
  conn_->StartTransaction();
  // A second StartTransaction while one is open raises.
  EXPECT_THROW(conn_->StartTransaction(), EDatabaseError);
  q.ParamByName("ID").SetInteger(1);
  q.ExecSQL();
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM T"), "0");  // not visible before the commit
  conn_->Rollback();
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM T"), "0");

  conn_->StartTransaction();
  q.ParamByName("ID").SetInteger(2);
  q.ExecSQL();
  TSQLQuery reader(conn_.get());
  reader.SetSQL("SELECT ID FROM T");
  reader.Open();
  conn_->Commit();  // releases the result that belongs to the transaction
  // The reader's result belonged to the committed transaction, so it is no longer active.
  EXPECT_FALSE(reader.Active());
  EXPECT_EQ(db_.Scalar("SELECT ID FROM T"), "2");

  q.ParamByName("ID").SetInteger(3);  // no transaction: committed at once
  q.ExecSQL();
  // Rows 2 and 3 are committed, giving a count of 2.
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM T"), "2");
}

TEST_F(SQLQueryTest, LockConflictsMentionDeadlock) {
  Write(1, "TXT", [](TParam& p) { p.SetString("a"); });
  conn_->StartTransaction();
  TSQLQuery first(conn_.get());
  first.SetSQL("UPDATE T SET TXT = 'b' WHERE ID = 1");
  first.ExecSQL();

  auto noWait = db_.Connect();
  noWait->Close();
  // The parameter is set while the connection is closed and takes part in the following Open.
  // Without waiting, the conflict is reported at once.
  noWait->SetParam("WaitOnLocks", "False");
  noWait->Open();
  TSQLQuery second(noWait.get());
  second.SetSQL("UPDATE T SET TXT = 'c' WHERE ID = 1");
  try {
    second.ExecSQL();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(Contains(UpperCase(e.Message()), "DEADLOCK")) << e.Message();
  }

  // A waiting transaction gets the conflict once the first one commits.
  auto waiting = db_.Connect();
  std::string message;
  // The waiting connection has no explicit transaction; its update blocks on the row first holds.
  std::thread t([&] {
    TSQLQuery q(waiting.get());
    q.SetSQL("UPDATE T SET TXT = 'd' WHERE ID = 1");
    try {
      q.ExecSQL();
    } catch (const EDatabaseError& e) {
      message = e.Message();
    }
  });
  // The pause lets the thread reach the lock wait before the commit. After the commit, its update
  // fails with a conflict, so the row keeps 'b'.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  conn_->Commit();
  t.join();
  EXPECT_TRUE(Contains(UpperCase(message), "DEADLOCK")) << message;
  EXPECT_EQ(Read(1, "TXT"), Variant("b"));
}

// Collects each text handed to the trace hook, in order.
std::vector<std::string> g_traced;
void Trace(const std::string& sql) { g_traced.push_back(sql); }

TEST_F(SQLQueryTest, TraceSeesEveryStatementText) {
  SetStatementTraceForTesting(&Trace);
  TSQLQuery q(conn_.get());
  q.SetSQL("INSERT INTO T (ID) VALUES (:ID)  ");
  q.ParamByName("ID").SetInteger(1);
  q.ExecSQL();
  q.SetSQL("SELECT ID FROM T");
  q.Open();
  // The hook is removed before the check, so later statements add nothing to g_traced.
  SetStatementTraceForTesting(nullptr);
  // Texts arrive as set, trailing spaces included.
  EXPECT_EQ(g_traced, (std::vector<std::string>{"INSERT INTO T (ID) VALUES (:ID)  ", "SELECT ID FROM T"}));
}

TEST_F(SQLQueryTest, ClosingTheConnectionReleasesOpenResults) {
  TSQLQuery q(conn_.get());
  q.SetSQL("SELECT ID FROM T");
  q.Open();
  // Closing the connection deactivates q, and opening q again raises because the connection is no
  // longer connected.
  conn_->Close();
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(conn_->Connected());
  EXPECT_THROW(q.Open(), EDatabaseError);
}

TEST_F(SQLQueryTest, AnotherProcessSharesTheEmbeddedDatabase) {
  Write(7, "TXT", [](TParam& p) { p.SetString("x"); });
  conn_->StartTransaction();  // keeps the database open in this process
  // The FIREBIRD variable points the child isql at the embedded folder. Stderr is merged into the
  // output so that any failure shows its text.
  const std::string command = "echo 'SELECT ID FROM T;' | FIREBIRD=" + test::EmbeddedFirebirdFolder() +
                              " isql-fb -q -u SYSDBA " + db_.Path() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_TRUE(Contains(output, "7")) << output;
  conn_->Rollback();
}

TEST_F(SQLQueryTest, DialectCanBeChosenByTheClient) {
  auto dialect1 = std::make_unique<TSQLConnection>();
  dialect1->SetParam("Database", db_.Path());
  dialect1->SetParam("User_Name", "SYSDBA");
  // Dialect 1 is requested through the SQLDialect parameter and reported by Dialect().
  dialect1->SetParam("SQLDialect", "1");
  dialect1->Open();
  EXPECT_EQ(dialect1->Dialect(), 1);
  TSQLQuery q(dialect1.get());
  q.SetSQL("SELECT \"texto\" AS S FROM RDB$DATABASE");  // a string in dialect 1
  q.Open();
  EXPECT_EQ(q.FieldByName("S"), Variant("texto"));
}

TEST(SQLConnectionTest, OpenFailureCarriesTheServerMessage) {
  test::EmbeddedFirebirdFolder();
  const std::string dir = test::MakeTempFolder("dar-noconn");
  TSQLConnection c;
  c.SetParam("database", dir + "/missing.fdb");
  // Parameter names match regardless of case: set as "database", read as "DATABASE".
  EXPECT_EQ(c.Param("DATABASE"), dir + "/missing.fdb");
  try {
    c.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(Contains(e.Message(), "I/O error during \"open\" operation for file \"" + dir + "/missing.fdb\""))
        << e.Message();
    // The message keeps its line breaks, so it holds the server's full status rather than only the
    // first line.
    EXPECT_TRUE(Contains(e.Message(), "\n")) << e.Message();
  }
  // After the failed Open the connection reports that it is not connected.
  EXPECT_FALSE(c.Connected());
  test::RemoveTree(dir);
}

}  // namespace
}  // namespace dar
