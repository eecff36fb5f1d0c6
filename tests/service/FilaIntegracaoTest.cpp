// The queue monitor on a loop of the test's own: its 5-second check (here
// every 100 ms), the single worker slot and the auxiliary queue operations,
// against a real embedded database.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/EventLoop.h"
#include "service/FilaIntegracao.h"
#include "worker/WorkerFixture.h"

namespace dar::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kVerificando = "Verificando Fila de Pendências.";
const char* const kAguardando = "Thread em execução. Aguardando.";
const char* const kIniciandoWorker = "Iniciando Thread de Integração da Fila";

class Monitor : public InstalacaoWorker {
 protected:
  int ContaDaFonte(const std::string& fonte, const std::string& texto) const {
    int n = 0;
    for (const auto& e : Log())
      if (e.fonte == fonte && e.texto == texto) ++n;
    return n;
  }
  bool RodaAte(const std::function<bool()>& condicao, milliseconds limite = seconds(60)) {
    return loop_.RunUntil(condicao, limite);
  }

  TEventLoop loop_;
};

TEST_F(Monitor, EmptyQueueLogsOnlyTheCheckLineOnEveryTick) {
  TDMFilaIntegracao monitor(loop_, 100);
  ASSERT_TRUE(RodaAte([&] { return ContaLog("INFO", kVerificando) >= 4; }));
  for (const auto& e : Log()) {
    EXPECT_EQ(e.fonte, "TDMFilaIntegracao");
    EXPECT_EQ(e.texto, kVerificando);
  }
  EXPECT_EQ(monitor.ThreadEmExecucao(), nullptr);
}

TEST_F(Monitor, UnreachableDatabaseIsLoggedAndNoWorkerStarts) {
  test::EscreveCaminhoIni(pasta_, test::TextoCaminhoIni(pasta_ + "/nao-existe.fdb", "", ""));
  TDMFilaIntegracao monitor(loop_, 60000);
  monitor.VerificaPendencias();
  EXPECT_EQ(monitor.ThreadEmExecucao(), nullptr);
  const std::string inicio =
      "Falha ao processar pendências: Não foi possível abrir o banco de dados " + pasta_ +
      "/nao-existe.fdb : <BR>";
  int falhas = 0;
  for (const auto& e : Log())
    if (e.nivel == "ERRO" && e.fonte == "TDMFilaIntegracao" && e.texto.rfind(inicio, 0) == 0) ++falhas;
  EXPECT_EQ(falhas, 1) << TextoLog();
}

// While a worker runs, every tick only logs that it waits; the slot is freed
// by the worker's completion notice, and the next pending row gets a new worker.
TEST_F(Monitor, OneWorkerAtATimeAndTheSlotIsFreedAtItsEnd) {
  Par("01", "001");
  db_.Exec("INSERT INTO TESTE (ID, TEXTO) VALUES (7, 'antes')");
  Enfileira(1, "01", "001", ScriptJson("UPDATE TESTE SET TEXTO = 'depois' WHERE ID = 7"));

  auto outro = db_.Connect();  // another program holds the row the script updates
  outro->StartTransaction();
  TSQLQuery trava(outro.get());
  trava.SetSQL("UPDATE TESTE SET OBS = 'travado' WHERE ID = 7");
  trava.ExecSQL();

  TDMFilaIntegracao monitor(loop_, 100);
  ASSERT_TRUE(RodaAte([&] { return ContaLog("INFO", kAguardando) >= 3; })) << TextoLog();
  EXPECT_NE(monitor.ThreadEmExecucao(), nullptr);
  EXPECT_EQ(ContaDaFonte("TDMFilaIntegracao", "1 Pendências encontradas."), 1);
  EXPECT_EQ(ContaDaFonte("TThreadFila", kIniciandoWorker), 1);

  outro->Rollback();
  ASSERT_TRUE(RodaAte([&] { return monitor.ThreadEmExecucao() == nullptr && Status(1) == "1"; }))
      << TextoLog();
  EXPECT_EQ(db_.Scalar("SELECT TEXTO FROM TESTE WHERE ID = 7"), "depois");

  Enfileira(2, "01", "001", ScriptJson("UPDATE TESTE SET TEXTO = 'outra vez' WHERE ID = 7"));
  ASSERT_TRUE(RodaAte([&] { return Status(2) == "1"; })) << TextoLog();
  EXPECT_EQ(ContaDaFonte("TThreadFila", kIniciandoWorker), 2);
}

// Rows of a pair that IGFMAQUINA does not list stay pending: each tick after a
// worker has finished starts another one, and none of them touches the rows.
TEST_F(Monitor, RowsOfAnUnlistedPairKeepStartingWorkersAndStayPending) {
  Par("01", "001");
  Enfileira(1, "09", "999", ScriptJson("INSERT INTO TESTE (ID) VALUES (1)"));
  TDMFilaIntegracao monitor(loop_, 100);
  ASSERT_TRUE(RodaAte([&] {
    return ContaDaFonte("TThreadFila", kIniciandoWorker) >= 3 && monitor.ThreadEmExecucao() == nullptr;
  })) << TextoLog();
  EXPECT_EQ(Status(1), "0");
  EXPECT_TRUE(ScriptExiste(1));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TESTE"), 0);
}

// A cycle that committed a full batch (50 rows) of some pair is followed at
// once by the next check, without waiting for the (here one-minute) tick; the
// cycles still take at most 50 rows of the pair each, lowest IDs first. With
// DRENAR_ACUMULO=N the rest waits for the tick.
TEST_F(Monitor, FullBatchesAreDrainedWithoutWaitingForTheTickUnlessTurnedOff) {
  Par("01", "001");
  for (int32_t id = 1; id <= 110; ++id)
    Enfileira(id, "01", "001", ScriptJson("INSERT INTO TESTE (ID) VALUES (" + std::to_string(id) + ")"));
  const auto pendentes = [&] { return Conta("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS = 0"); };
  {
    TDMFilaIntegracao monitor(loop_, 60000);
    monitor.VerificaPendencias();
    ASSERT_TRUE(RodaAte([&] { return monitor.ThreadEmExecucao() == nullptr && pendentes() == 0; }))
        << TextoLog();
    loop_.RunFor(milliseconds(200));  // a last cycle of 10 rows asks for no further check
  }
  EXPECT_EQ(ContaDaFonte("TDMFilaIntegracao", kVerificando), 3);
  EXPECT_EQ(ContaDaFonte("TThreadFila", "Integrando 50 registros na fila para Filial/Maquina: 01:001"), 2);
  EXPECT_EQ(ContaDaFonte("TThreadFila", "Integrando 10 registros na fila para Filial/Maquina: 01:001"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TESTE"), 110);

  std::ofstream(pasta_ + "/caminho.ini", std::ios::binary | std::ios::app) << "[SERVICO]\r\nDRENAR_ACUMULO=N\r\n";
  for (int32_t id = 111; id <= 170; ++id)
    Enfileira(id, "01", "001", ScriptJson("INSERT INTO TESTE (ID) VALUES (" + std::to_string(id) + ")"));
  TDMFilaIntegracao monitor(loop_, 60000);
  monitor.VerificaPendencias();
  ASSERT_TRUE(RodaAte([&] { return monitor.ThreadEmExecucao() == nullptr; })) << TextoLog();
  loop_.RunFor(milliseconds(500));
  EXPECT_EQ(monitor.ThreadEmExecucao(), nullptr);
  EXPECT_EQ(pendentes(), 10);
  EXPECT_EQ(Status(160), "1");
  EXPECT_EQ(Status(161), "0");
}

TEST_F(Monitor, AuxiliaryOperationsCountInsertAndFindQueueRows) {
  InsereLinha(1, "01", "001", "TESTE", 0);
  InsereLinha(2, "01", "001", "TESTE", 3);
  InsereLinha(3, "01", "001", "TESTE", 1, "CURRENT_TIMESTAMP");
  TDMFilaIntegracao monitor(loop_, 60000);
  EXPECT_EQ(monitor.RetornaQtdPendente(), 2);  // never executed, whatever the status

  auto conexao = db_.Connect();
  TFilaintegoffline registro;
  registro.vId = 40;
  registro.vId_origem = 123;
  registro.vCodempresa = "02";
  registro.vMaquina = "005";
  registro.vTabela = "D'AGUA";  // a quote inside a value cannot change the statement
  EXPECT_FALSE(monitor.VerificaRegistroFila(*conexao, registro));
  EXPECT_TRUE(monitor.IncluiRegistroFila(*conexao, registro));
  EXPECT_EQ(registro.vId, 40);
  EXPECT_TRUE(monitor.VerificaRegistroFila(*conexao, registro));
  registro.vMaquina = "006";
  EXPECT_FALSE(monitor.VerificaRegistroFila(*conexao, registro));
}

}  // namespace
}  // namespace dar::test
