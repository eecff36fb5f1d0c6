// The worker cycle under a stop request of the process: the running
// statement is cancelled, the pair rolled back, nothing of the batch is kept
// and no row is reported as failed.
#include <chrono>
#include <future>
#include <thread>

#include "WorkerFixture.h"
#include "db/SQLQuery.h"
#include "platform/Parada.h"
#include "support/InstalacaoServico.h"

namespace dar::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The stop request is process-wide, so it is cleared before and after each test to keep one test's
// stop from reaching the next.
class ParadaCiclo : public InstalacaoWorker {
 protected:
  void SetUp() override {
    InstalacaoWorker::SetUp();
    TParada::Reinicia();
  }
  void TearDown() override {
    TParada::Reinicia();
    InstalacaoWorker::TearDown();
  }
  // True while another connection's statement is running (MON$STATE 1) with an UPDATE of TESTE,
  // that is, while the worker waits on the locked row.
  bool WorkerEsperando() const {
    return db_.Scalar("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                      "AND MON$STATE = 1 AND MON$SQL_TEXT STARTING WITH 'UPDATE TESTE'") != "0";
  }
};

// Row 1 is executed and row 2 then blocks on the lock. The stop cancels that wait: row 1's insert
// is undone, every row stays at status 0 with its script file, and pair 02/003 is never reached.
TEST_F(ParadaCiclo, StopDuringALockWaitRollsThePairBackAndEndsTheCycle) {
  Par("01", "003");
  Par("02", "003");
  db_.Exec("INSERT INTO TESTE (ID, OBS) VALUES (7, 'a')");
  Enfileira(1, "01", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (1)"));
  Enfileira(2, "01", "003", ScriptJson("UPDATE TESTE SET OBS = 'b' WHERE ID = 7"));
  Enfileira(3, "01", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (3)"));
  Enfileira(4, "02", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (4)"));

  // Another program holds row 7: the worker's update of row 2 waits.
  auto bloqueio = db_.Connect();
  bloqueio->StartTransaction();
  TSQLQuery trava(bloqueio.get());
  trava.SetSQL("UPDATE TESTE SET OBS = 'c' WHERE ID = 7");
  // This update is left uncommitted, so it holds row 7 until the Rollback after the cycle.
  trava.ExecSQL();

  std::unique_ptr<TThreadFila> worker = NovoWorker();
  // The cycle blocks on the lock, so it runs on another thread while this thread watches for the
  // wait and requests the stop.
  auto ciclo = std::async(std::launch::async, [&] { worker->ExecutaCiclo(); });
  ASSERT_TRUE(EsperaAte([&] { return WorkerEsperando(); }, seconds(30))) << TextoLog();
  TParada::Solicita();
  ASSERT_EQ(ciclo.wait_for(seconds(10)), std::future_status::ready);
  ciclo.get();
  EXPECT_TRUE(TParada::AguardaLiberacao(milliseconds(0)));  // the connection is closed
  // The lock is released only after the cycle has ended, so only the stop could have freed the
  // worker.
  bloqueio->Rollback();

  for (int id = 1; id <= 4; ++id) {
    EXPECT_EQ(Status(id), "0") << id;
    EXPECT_TRUE(ScriptExiste(id)) << id;
  }
  EXPECT_EQ(db_.Scalar("SELECT LIST(ID) FROM TESTE"), "7");
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM IntegErro"), 0);
  EXPECT_EQ(ContaLog("INFO", "Ciclo interrompido pela parada do serviço: o lote em andamento foi "
                             "desfeito e seus registros continuam pendentes."),
            1)
      << TextoLog();
  EXPECT_EQ(ContaLogContendo("falhou"), 0) << TextoLog();
  EXPECT_EQ(ContaLogContendo("executado com erro"), 0) << TextoLog();
  EXPECT_EQ(ContaLogContendo("FALHA CRITICA"), 0) << TextoLog();
  EXPECT_EQ(ContaLogContendo("Filial/Maquina: 02:003"), 0) << TextoLog();
}

// With the stop already requested, the cycle integrates nothing, logs no "Integrando", and still
// releases its connection.
TEST_F(ParadaCiclo, ACycleStartedAfterTheStopTouchesNothing) {
  Par("01", "003");
  Enfileira(1, "01", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (1)"));
  std::unique_ptr<TThreadFila> worker = NovoWorker();
  TParada::Solicita();
  worker->ExecutaCiclo();
  EXPECT_EQ(Status(1), "0");
  EXPECT_EQ(ContaLogContendo("Integrando"), 0) << TextoLog();
  EXPECT_TRUE(TParada::AguardaLiberacao(milliseconds(0)));
}

}  // namespace
}  // namespace dar::test
