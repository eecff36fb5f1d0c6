// The worker cycle: pairs of IGFMAQUINA, batches of 50 per pair in ID order,
// one transaction per pair, critical failures, script file deletion after the
// commit, the purge of synchronized rows, and the run on a real thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "WorkerFixture.h"
#include "platform/EventLoop.h"

namespace dar::test {
namespace {

// Queues rows whose scripts have a known outcome: an insert that succeeds, one that runs but is
// refused when the pair's transaction is confirmed, or one that fails when executed.
class Ciclo : public InstalacaoWorker {
 protected:
  // A row that inserts its own ID into TESTE.
  void EnfileiraInsert(int32_t id, const std::string& filial, const std::string& maquina) const {
    // The row's own ID is bound to :ID with type letter "I", so after a cycle TESTE holds one row
    // per integrated queue row, which the counts below rely on.
    Enfileira(id, filial, maquina,
              ScriptJson("INSERT INTO TESTE (ID) VALUES (:ID)", {{"ID", "I", std::to_string(id)}}));
  }
  // A row whose script makes the commit of its pair fail.
  void EnfileiraCommitRecusado(int32_t id, const std::string& filial, const std::string& maquina) const {
    // The refusal comes when the transaction is confirmed, and its error text includes "commit
    // recusado pelo teste", which the tests look for in the log.
    Enfileira(id, filial, maquina, ScriptJson("INSERT INTO TESTE_COMMIT (ID) VALUES (1)"));
  }
  // A row whose script fails (an unknown table), recorded in IntegErro.
  void EnfileiraFalha(int32_t id, const std::string& filial, const std::string& maquina) const {
    Enfileira(id, filial, maquina, ScriptJson("INSERT INTO NAO_EXISTE (ID) VALUES (1)"));
  }
  // Counts the rows of `tabela` that match `condicao`; the default "1 = 1" counts them all. The
  // count comes back as text, as Scalar gives it.
  std::string CountWhere(const std::string& tabela, const std::string& condicao = "1 = 1") const {
    return db_.Scalar("SELECT COUNT(*) FROM " + tabela + " WHERE " + condicao);
  }
};

// No pair is registered through Par, so the cycle only logs its start. The queued row stays at
// status 0, and the status-2 row with an execution time, which a purge would remove, survives.
TEST_F(Ciclo, WithoutPairsOnlyTheStartIsLoggedAndNothingIsPurged) {
  EnfileiraInsert(1, "01", "003");
  InsereLinha(2, "01", "003", "TESTE", 2, "CURRENT_TIMESTAMP");
  RodaCiclo();
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u) << TextoLog();
  EXPECT_EQ(log[0].nivel, "INFO");
  EXPECT_EQ(log[0].fonte, "TThreadFila");
  EXPECT_EQ(log[0].texto, "Iniciando Thread de Integração da Fila");
  EXPECT_EQ(Status(1), "0");
  EXPECT_EQ(Status(2), "2");
}

TEST_F(Ciclo, BatchesOfFiftyLowestIdFirstOverThreeCycles) {
  Par("01", "003");
  for (int32_t id = 120; id >= 1; --id) EnfileiraInsert(id, "01", "003");  // inserted in reverse

  const int esperados[] = {50, 100, 120};
  for (const int ate : esperados) {
    RodaCiclo();
    EXPECT_EQ(CountWhere("FILAINTEGOFFLINE", "STATUS = 1"), std::to_string(ate));
    EXPECT_EQ(CountWhere("FILAINTEGOFFLINE", "STATUS = 1 AND ID > " + std::to_string(ate)), "0");
    EXPECT_EQ(CountWhere("TESTE"), std::to_string(ate));
    // The last row of each batch has lost its script file, while the first row of the next batch
    // still has one.
    EXPECT_FALSE(ScriptExiste(ate));
    if (ate < 120) {
      EXPECT_TRUE(ScriptExiste(ate + 1));
    }
  }
  // Two batches of 50 and one of 20 add up to 120, and the pair is checked once in each of the
  // three cycles.
  EXPECT_EQ(ContaLog("INFO", "Integrando 50 registros na fila para Filial/Maquina: 01:003"), 2);
  EXPECT_EQ(ContaLog("INFO", "Integrando 20 registros na fila para Filial/Maquina: 01:003"), 1);
  EXPECT_EQ(ContaLog("INFO", "Verificando registros na fila para Filial/Maquina: 01:003"), 3);
  // Every integrated row carries an execution time and an empty error message.
  EXPECT_EQ(CountWhere("FILAINTEGOFFLINE", "DATA_EXECUCAO IS NULL OR MSG_ERRO <> ''"), "0");
}

// The row whose script fails gets status 3 and keeps its file. Its neighbours in the same batch
// are integrated and lose theirs.
TEST_F(Ciclo, OnlyIntegratedRowsLoseTheirScriptFiles) {
  Par("01", "003");
  EnfileiraInsert(1, "01", "003");
  EnfileiraFalha(2, "01", "003");
  EnfileiraInsert(3, "01", "003");
  RodaCiclo();
  EXPECT_EQ(Status(1), "1");
  EXPECT_EQ(Status(2), "3");
  EXPECT_EQ(Status(3), "1");
  EXPECT_FALSE(ScriptExiste(1));
  EXPECT_TRUE(ScriptExiste(2));
  EXPECT_FALSE(ScriptExiste(3));
}

// Only the pair 01:003 is registered, so the rows of 09:999 and 01:004 are never read. The pair is
// still checked and finds nothing to integrate, and the purge of synchronized rows runs once.
TEST_F(Ciclo, PairsWithoutRowsAndRowsWithoutPairs) {
  Par("01", "003");
  EnfileiraInsert(1, "09", "999");  // its pair is not in IGFMAQUINA
  EnfileiraInsert(2, "01", "004");  // same branch, other machine
  RodaCiclo();
  EXPECT_EQ(Status(1), "0");
  EXPECT_EQ(Status(2), "0");
  EXPECT_TRUE(ScriptExiste(1));
  EXPECT_EQ(ContaLog("INFO", "Verificando registros na fila para Filial/Maquina: 01:003"), 1);
  EXPECT_EQ(ContaLogContendo("Integrando"), 0);
  EXPECT_EQ(ContaLog("INFO", "Excluindo antigos registros já sincronizados."), 1);
}

// The purge keeps row 2 (status 2 without an execution time), row 3 (status 1) and row 4 (status
// 3). It deletes rows 1 and 5; row 5 belongs to no registered pair, so the purge is not limited to
// the listed pairs.
TEST_F(Ciclo, PurgeDeletesOnlySynchronizedRowsWithAnExecutionTime) {
  Par("01", "003");
  InsereLinha(1, "01", "003", "TESTE", 2, "CURRENT_TIMESTAMP");
  InsereLinha(2, "01", "003", "TESTE", 2);
  InsereLinha(3, "01", "003", "TESTE", 1, "CURRENT_TIMESTAMP");
  InsereLinha(4, "01", "003", "TESTE", 3, "CURRENT_TIMESTAMP");
  InsereLinha(5, "77", "777", "TESTE", 2, "CURRENT_TIMESTAMP");  // of a pair not listed
  RodaCiclo();
  EXPECT_EQ(db_.Scalar("SELECT LIST(ID, ',') FROM (SELECT ID FROM FILAINTEGOFFLINE ORDER BY ID)"), "2,3,4");
  EXPECT_EQ(ContaLog("INFO", "Excluindo antigos registros já sincronizados."), 1);
}

// One trigger refuses the status update of row 2 and the other refuses every delete, so both the
// status write and the purge fail inside an otherwise working cycle.
TEST_F(Ciclo, FailedStatusUpdatesAndPurgesAreLoggedAndTheCycleGoesOn) {
  db_.Exec("CREATE TRIGGER T_RECUSA_STATUS FOR FILAINTEGOFFLINE ACTIVE BEFORE UPDATE AS BEGIN "
           "IF (NEW.ID = 2) THEN EXCEPTION E_COMMIT; END");
  db_.Exec("CREATE TRIGGER T_RECUSA_EXCLUSAO FOR FILAINTEGOFFLINE ACTIVE BEFORE DELETE AS BEGIN "
           "EXCEPTION E_DEADLOCK; END");
  Par("01", "003");
  EnfileiraInsert(1, "01", "003");
  EnfileiraInsert(2, "01", "003");
  EnfileiraInsert(3, "01", "003");
  InsereLinha(9, "01", "003", "TESTE", 2, "CURRENT_TIMESTAMP");
  RodaCiclo();

  // Rows 1 and 3 are integrated. Row 2 keeps status 0, and row 9 is still there because its delete
  // was refused.
  EXPECT_EQ(Status(1), "1");
  EXPECT_EQ(Status(2), "0");
  EXPECT_EQ(Status(3), "1");
  EXPECT_EQ(Status(9), "2");
  // The batch was committed all the same, without row 2's change, which was
  // undone with its status; its script stays for the next cycle.
  EXPECT_EQ(CountWhere("TESTE"), "2");
  EXPECT_TRUE(ScriptExiste(2));
  // Exactly one error line must both start with the status-update prefix and carry the trigger's
  // text.
  int statusRecusado = 0;
  for (const auto& e : Log())
    if (e.nivel == "ERRO" &&
        e.texto.rfind("Falha na atualização do registro na fila: Falha ao atualizar status: ", 0) == 0 &&
        e.texto.find("commit recusado pelo teste") != std::string::npos)
      ++statusRecusado;
  EXPECT_EQ(statusRecusado, 1) << TextoLog();
  // The purge failure is logged at INFO level together with one line naming EDatabaseError, and
  // neither failure counts as critical.
  EXPECT_EQ(ContaLog("INFO", "Erro ao remover registros antigos da fila"), 1);
  EXPECT_EQ(ContaLogContendo("Exceção EDatabaseError: "), 1);
  EXPECT_EQ(ContaLogContendo("FALHA CRITICA"), 0);
}

// A refused commit is a critical failure that loses the pair's whole transaction. The failing row
// 2 therefore gets neither status 3 nor an IntegErro entry, IntegMaquina stays empty, and order 17
// keeps IncIntegMaquina 'S'.
TEST_F(Ciclo, RefusedCommitLeavesThePairPendingAndWritesNothing) {
  Par("01", "003");
  db_.Exec("INSERT INTO MvIntegTemp (Ordem) VALUES (17)");
  db_.Exec("INSERT INTO MvIntegGeral (Ordem, IncIntegMaquina) VALUES (17, 'S')");
  InsereLinha(9, "01", "003", "TESTE", 2, "CURRENT_TIMESTAMP");
  EnfileiraInsert(1, "01", "003");
  EnfileiraFalha(2, "01", "003");
  EnfileiraCommitRecusado(3, "01", "003");
  RodaCiclo();

  for (const int32_t id : {1, 2, 3}) {
    EXPECT_EQ(Status(id), "0") << id;
    EXPECT_EQ(MsgErro(id), "") << id;
    EXPECT_TRUE(ScriptExiste(id)) << id;
  }
  EXPECT_EQ(CountWhere("TESTE"), "0");
  EXPECT_EQ(CountWhere("IntegErro"), "0");
  EXPECT_EQ(CountWhere("IntegMaquina"), "0");
  EXPECT_EQ(db_.Scalar("SELECT IncIntegMaquina FROM MvIntegGeral WHERE Ordem = 17"), "S");
  EXPECT_EQ(Status(9), "2");  // no purge after a critical failure

  // Exactly one critical line is logged, at ERRO level; it starts with the fixed text and a CR LF
  // and then carries the commit error.
  std::vector<EntradaLog> criticas;
  for (const auto& e : Log())
    if (e.texto.rfind("FALHA CRITICA: ", 0) == 0) criticas.push_back(e);
  ASSERT_EQ(criticas.size(), 1u) << TextoLog();
  EXPECT_EQ(criticas[0].nivel, "ERRO");
  EXPECT_EQ(criticas[0].texto.rfind("FALHA CRITICA: Não foi possível confirmar a transação. \r\n", 0), 0u);
  EXPECT_NE(criticas[0].texto.find("commit recusado pelo teste"), std::string::npos);
  EXPECT_EQ(ContaLog("INFO", "Excluindo antigos registros já sincronizados."), 0);

  // The next cycle integrates the rows again once the database accepts them.
  GravaScript(3, ScriptJson("INSERT INTO TESTE (ID) VALUES (3)"));
  // In the second cycle row 3 runs a plain insert. Rows 1 and 3 are integrated, row 2 fails on its
  // own and gets status 3, and the purge now runs and removes row 9, so its status reads as "".
  RodaCiclo();
  EXPECT_EQ(Status(1), "1");
  EXPECT_EQ(Status(2), "3");
  EXPECT_EQ(Status(3), "1");
  EXPECT_EQ(Status(9), "");
}

// Pair 01:001 commits first and keeps its result. Pair 02:002 is refused at commit, and the cycle
// stops there, so 03:003 is never checked and TESTE holds only ID 1.
TEST_F(Ciclo, ACriticalFailureKeepsEarlierPairsAndSkipsLaterOnes) {
  Par("01", "001");
  Par("02", "002");
  Par("03", "003");
  EnfileiraInsert(1, "01", "001");
  EnfileiraInsert(2, "02", "002");
  EnfileiraCommitRecusado(3, "02", "002");
  EnfileiraInsert(4, "03", "003");
  RodaCiclo();

  EXPECT_EQ(Status(1), "1");
  EXPECT_FALSE(ScriptExiste(1));
  EXPECT_EQ(Status(2), "0");
  EXPECT_EQ(Status(3), "0");
  EXPECT_TRUE(ScriptExiste(2));
  EXPECT_EQ(Status(4), "0");  // never visited
  EXPECT_EQ(db_.Scalar("SELECT LIST(ID) FROM TESTE"), "1");
  EXPECT_EQ(ContaLog("INFO", "Verificando registros na fila para Filial/Maquina: 03:003"), 0);
  EXPECT_EQ(ContaLogContendo("FALHA CRITICA: "), 1);
}

// Without caminho.ini the database path is not configured, so the worker's constructor throws;
// reaching FAIL means it returned normally.
TEST_F(Ciclo, ConstructorFailurePropagatesAndLeavesNothingBehind) {
  std::filesystem::remove(pasta_ + "/caminho.ini");
  try {
    NovoWorker();
    FAIL() << "the worker was created without a database";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Caminho do banco de dados não configurado no arquivo caminho.ini.\r\nEntre em contato "
              "com o suporte técnico.");
  }
}

// The cycle runs on the worker's own thread, and OnTerminate is delivered through the event loop,
// so it runs on the thread calling RunUntil; the wait gives up after 60 seconds.
TEST_F(Ciclo, RunsOnItsOwnThreadAndHandsTheNoticeToTheLoop) {
  Par("01", "003");
  EnfileiraInsert(1, "01", "003");
  TEventLoop loop;
  std::atomic<bool> notificado{false};
  std::thread::id threadDoAviso;
  auto* worker = new TThreadFila(nullptr, loop);
  worker->OnTerminate = [&](TThread& t) {
    threadDoAviso = std::this_thread::get_id();
    EXPECT_EQ(&t, static_cast<TThread*>(worker));
    EXPECT_EQ(t.FatalError(), "");
    notificado = true;
  };
  worker->Start();
  ASSERT_TRUE(loop.RunUntil([&] { return notificado.load(); }, std::chrono::seconds(60)));
  // The thread ID matches the test body's, which shows the notice came through the loop and not
  // from the worker's thread.
  EXPECT_EQ(threadDoAviso, std::this_thread::get_id());
  EXPECT_EQ(Status(1), "1");
  EXPECT_FALSE(ScriptExiste(1));
}

}  // namespace
}  // namespace dar::test
