// The database server goes away while the worker is in the middle of a batch
// and comes back later: the service keeps running, says what happened, starts
// no worker while the server is away, and afterwards integrates every pending
// row exactly once.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "db/SQLConnection.h"
#include "db/SQLQuery.h"
#include "support/ArquivosInstalacao.h"
#include "support/FirebirdServer.h"
#include "support/InstalacaoServico.h"
#include "support/TempDatabase.h"

namespace dar::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Two branch/machine pairs, visited in this order (the pairs' query has no
// ORDER BY; a fresh table returns its rows as inserted).
const char* const kEsquema = R"SQL(
CREATE TABLE PRODUTO (
  CODIGO    INTEGER NOT NULL PRIMARY KEY,
  DESCRICAO VARCHAR(60)
);
INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('01', '001');
INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('02', '001');
)SQL";

// Row <id> inserts product 100 + <id>: applied twice, it fails on the key.
std::string ScriptInsereProduto(int id) {
  return ScriptJson("INSERT INTO PRODUTO (CODIGO, DESCRICAO) VALUES (:CODIGO, :DESCRICAO)",
                    {{"CODIGO", "I", std::to_string(100 + id)}, {"DESCRICAO", "S", "Produto da linha " + std::to_string(id)}});
}

// The start of a log entry of `nivel` (six characters) from `fonte`, followed by `texto`.
std::string Entrada(const std::string& nivel, std::string fonte, const std::string& texto) {
  fonte.resize(32, ' ');
  return nivel + " : [" + fonte + "] " + texto;
}

size_t Ocorrencias(const std::string& texto, const std::string& trecho, size_t desde = 0) {
  size_t n = 0;
  for (size_t p = texto.find(trecho, desde); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

std::string Consulta(TSQLConnection& conexao, const std::string& sql) {
  TSQLQuery q(&conexao);
  q.SetSQL(sql);
  q.Open();
  return q.Eof() ? "" : q.Field(0).AsString();
}

// The first column of the first row of `sql`, on a fresh connection.
std::string Valor(const ServerDatabase& banco, const std::string& sql) {
  return Consulta(*banco.Connect(), sql);
}

class ServidorIndisponivel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The worker waits for the other program's lock until the server goes.
    EscreveCaminhoIni(servico_.Pasta().string(),
                      TextoCaminhoIni(banco_.Location(), "SYSDBA", FirebirdServer::Instance().SysdbaPassword()) +
                          "[SERVICO]\r\nTEMPO_ESPERA_BLOQUEIO=3600\r\n");
  }

  std::string Valor(const std::string& sql) const { return test::Valor(banco_, sql); }
  std::string Status(int id) const {
    return Valor("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = " + std::to_string(id));
  }
  // The log as text (UTF-8); the service writes Windows-1252.
  std::string Log() const { return Cp1252ToUtf8(servico_.Log()); }
  bool EsperaNoLog(const std::function<bool(const std::string&)>& condicao, seconds limite) const {
    return EsperaAte([&] { return condicao(Log()); }, limite);
  }

  // No other test program may use the server while this test stops it.
  ExclusiveServer servidor_;
  ServerDatabase banco_{kEsquema};
  InstalacaoServico servico_;
};

TEST_F(ServidorIndisponivel, ServerStoppingMidBatchLosesNothing) {
  for (int id = 1; id <= 4; ++id) servico_.EscreveScript(id, ScriptInsereProduto(id));
  {
    auto conexao = banco_.Connect();
    TSQLQuery q(conexao.get());
    for (int id = 1; id <= 4; ++id) {
      q.SetSQL(SqlLinhaFila(id, id <= 2 ? "01" : "02", "001", "PRODUTO"));
      q.ExecSQL();
    }
  }

  // Another program is inserting product 104 and does not commit: row 4 of
  // the second pair waits for it, after row 3 was applied in the same batch.
  auto bloqueio = banco_.Connect();
  bloqueio->StartTransaction();
  {
    TSQLQuery trava(bloqueio.get());
    trava.SetSQL("INSERT INTO PRODUTO (CODIGO, DESCRICAO) VALUES (104, 'Outro programa')");
    trava.ExecSQL();
  }

  servico_.Inicia();
  ASSERT_TRUE(servico_.EsperaNoLog("Integrando Registro de ID 4,", seconds(60))) << Log() << servico_.Erros();
  // The worker's insert is running on the server, waiting for the lock.
  ASSERT_TRUE(EsperaAte(
      [&] {
        return Valor("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                     "AND MON$STATE = 1 AND MON$SQL_TEXT STARTING WITH 'INSERT INTO PRODUTO'") == "1";
      },
      seconds(30)));
  // The first pair was committed before the second pair's batch began.
  EXPECT_EQ(Status(1), "1");
  EXPECT_EQ(Status(2), "1");
  EXPECT_FALSE(servico_.ScriptExiste(1));
  EXPECT_FALSE(servico_.ScriptExiste(2));
  EXPECT_NE(Log().find("Registro de ID 3 integrado com sucesso."), std::string::npos);
  EXPECT_EQ(Status(3), "0");

  if (!servidor_.Stop())
    GTEST_SKIP() << "The local Firebird server was started neither by a test program nor by scripts/firebird-server.sh";

  // The cycle ends with its critical failure; later checks cannot connect and
  // start no worker.
  const std::string critica = Entrada("ERRO  ", "TThreadFila", "FALHA CRITICA: ");
  const std::string falhaMonitor =
      Entrada("ERRO  ", "TDMFilaIntegracao",
              "Falha ao processar pendências: Não foi possível abrir o banco de dados " + banco_.Location() + " : ");
  ASSERT_TRUE(EsperaNoLog(
      [&](const std::string& log) {
        const size_t p = log.find(critica);
        return p != std::string::npos && Ocorrencias(log, falhaMonitor, p) >= 2;
      },
      seconds(60)))
      << Log();
  servico_.Espera(milliseconds(100));
  EXPECT_TRUE(servico_.EmExecucao()) << servico_.Erros();
  {
    const std::string log = Log();
    EXPECT_EQ(Ocorrencias(log, critica), 1u) << log;
    // Row 4's status cannot be written either, and undoing the row fails
    // too: the batch ends there, uncommitted.
    EXPECT_LT(log.find("Falha na atualização do registro na fila: "), log.find(critica)) << log;
    EXPECT_EQ(log.find("Não foi possível cancelar a transação."), std::string::npos) << log;
    EXPECT_EQ(Ocorrencias(log, "Iniciando Thread de Integração da Fila"), 1u) << log;
  }

  // The other program's connection died with the server.
  bloqueio.reset();
  servidor_.Start();

  ASSERT_TRUE(EsperaAte(
      [&] {
        return Valor("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS <> 1") == "0" &&
               !servico_.ScriptExiste(3) && !servico_.ScriptExiste(4);
      },
      seconds(60)))
      << Log();
  EXPECT_EQ(Valor("SELECT LIST(CODIGO, ',') FROM (SELECT CODIGO FROM PRODUTO ORDER BY CODIGO)"),
            "101,102,103,104");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE MSG_ERRO <> '' OR DATA_EXECUCAO IS NULL"), "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM IntegErro"), "0");

  servico_.Sinaliza(SIGTERM);
  EXPECT_EQ(servico_.Espera(), 0) << servico_.Erros();
  const std::string log = Log();
  EXPECT_EQ(Ocorrencias(log, "Iniciando Thread de Integração da Fila"), 2u) << log;
  EXPECT_NE(log.find("**** Log finalizado ****"), std::string::npos);
}

// A connection whose attachment the server has ended, with a transaction
// open: the server discarded the transaction with the attachment, so a
// rollback has nothing left to do and succeeds, whether it is the first call
// to learn of the end or a failed statement came first.
TEST(ConexaoEncerrada, RollbackOnAnEndedAttachmentSucceeds) {
  const ServerDatabase banco(kEsquema);
  for (const bool instrucaoAntes : {false, true}) {
    SCOPED_TRACE(instrucaoAntes ? "a statement failed first" : "the rollback is the first call");
    auto conexao = banco.Connect();
    const std::string anexo = Consulta(*conexao, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    conexao->StartTransaction();
    TSQLQuery q(conexao.get());
    q.SetSQL("INSERT INTO PRODUTO (CODIGO) VALUES (1)");
    q.ExecSQL();

    {
      auto administrador = banco.Connect();
      TSQLQuery encerra(administrador.get());
      encerra.SetSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + anexo);
      encerra.ExecSQL();
    }
    if (instrucaoAntes) {
      q.SetSQL("INSERT INTO PRODUTO (CODIGO) VALUES (2)");
      EXPECT_THROW(q.ExecSQL(), EDatabaseError);
    }

    EXPECT_NO_THROW(conexao->Rollback());
    EXPECT_FALSE(conexao->InTransaction());
    EXPECT_THROW(conexao->StartTransaction(), EDatabaseError);
    EXPECT_EQ(Valor(banco, "SELECT COUNT(*) FROM PRODUTO"), "0");
  }
}

}  // namespace
}  // namespace dar::test
