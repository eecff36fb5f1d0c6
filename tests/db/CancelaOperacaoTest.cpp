// Cancelling, from another thread, the statement a connection is running.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "core/Exception.h"
#include "db/SQLQuery.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

using std::chrono::seconds;
using test::TempDatabase;

// The single row ID 1 starts with V = 0; the first test reads that value back to show that neither
// update was kept.
constexpr const char* kTabela = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\n"
                                "INSERT INTO T (ID, V) VALUES (1, 0);\n";

// Whether a statement of another attachment is running, per the monitoring tables.
bool InstrucaoEmExecucao(TSQLConnection& conexao, const std::string& inicio) {
  // Excluding its own attachment keeps the counting query from counting itself; MON$STATE = 1
  // limits the count to statements that are executing.
  TSQLQuery q(&conexao);
  q.SetSQL("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
           "AND MON$STATE = 1 AND MON$SQL_TEXT STARTING WITH '" + inicio + "'");
  q.Open();
  return q.Field(0).AsInteger() > 0;
}

bool EsperaInstrucao(const TempDatabase& banco, const std::string& inicio) {
  const auto fim = std::chrono::steady_clock::now() + seconds(30);
  while (std::chrono::steady_clock::now() < fim) {
    // Each poll opens a new connection, so each one reads the monitoring tables afresh; it gives
    // up after 30 s of 50 ms pauses.
    if (InstrucaoEmExecucao(*banco.Connect(), inicio)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A statement that waits on a lock and one that computes for a long time are
// both cancelled; the connection stays usable and its transaction can be
// rolled back.
TEST(CancelaOperacao, RunningStatementFailsAndTheConnectionStaysUsable) {
  struct Caso {
    const char* nome;
    const char* sql;
  };
  const Caso casos[] = {
      {"lock wait", "UPDATE T SET V = 2 WHERE ID = 1"},
      {"long statement",
       "EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < 10000000000) DO I = I + 1; END"},
  };
  const TempDatabase banco(kTabela);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // This transaction's uncommitted update of row 1 makes the first case's UPDATE wait on the
    // lock. The EXECUTE BLOCK never touches T and just loops.
    auto bloqueio = banco.Connect();
    bloqueio->StartTransaction();
    TSQLQuery trava(bloqueio.get());
    trava.SetSQL("UPDATE T SET V = 1 WHERE ID = 1");
    trava.ExecSQL();

    auto conexao = banco.Connect();
    conexao->StartTransaction();
    auto execucao = std::async(std::launch::async, [&] {
      TSQLQuery q(conexao.get());
      q.SetSQL(c.sql);
      q.ExecSQL();
    });
    // The first 12 characters, "UPDATE T SET" or "EXECUTE BLOC", pick out the statement. Waiting
    // until it runs makes the cancel reach a running statement.
    ASSERT_TRUE(EsperaInstrucao(banco, std::string(c.sql).substr(0, 12)));
    conexao->CancelaOperacao();
    ASSERT_EQ(execucao.wait_for(seconds(10)), std::future_status::ready);
    try {
      execucao.get();
      ADD_FAILURE() << "the statement was not cancelled";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("cancelled"), std::string::npos) << e.what();
    }

    // Rolling back both transactions leaves V at 0, and a new statement on the cancelled
    // connection still runs.
    EXPECT_NO_THROW(conexao->Rollback());
    bloqueio->Rollback();
    TSQLQuery q(conexao.get());
    q.SetSQL("SELECT V FROM T WHERE ID = 1");
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 0);
  }
}

// Cancelling must not throw when nothing is running, after Close, or on a connection that was
// never opened.
TEST(CancelaOperacao, WithNothingRunningOrClosedNothingHappens) {
  const TempDatabase banco(kTabela);
  auto conexao = banco.Connect();
  conexao->CancelaOperacao();
  TSQLQuery q(conexao.get());
  q.SetSQL("SELECT V FROM T");
  q.Open();
  EXPECT_EQ(q.Field(0).AsInteger(), 0);
  q.Close();
  conexao->Close();
  conexao->CancelaOperacao();
  TSQLConnection nunca;
  nunca.CancelaOperacao();
}

}  // namespace
}  // namespace dar
