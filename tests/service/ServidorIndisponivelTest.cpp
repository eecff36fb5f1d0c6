// The database server goes away while the worker is in the middle of a batch
// and comes back later: the service keeps running, says what happened, starts
// no worker while the server is away, and afterwards integrates every pending
// row exactly once.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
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
#include "support/LeitorLog.h"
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

// A kind of log entry: its level, its source and the beginning of its text.
struct TipoEntrada {
  std::string nivel, fonte, inicio;
  bool operator()(const EntradaLog& e) const { return e.nivel == nivel && e.fonte == fonte && e.texto.rfind(inicio, 0) == 0; }
};

// How many entries from position `desde` on satisfy `criterio`.
template <class Criterio>
size_t Ocorrencias(const std::vector<EntradaLog>& log, Criterio criterio, size_t desde = 0) {
  return static_cast<size_t>(std::count_if(log.begin() + static_cast<std::ptrdiff_t>(std::min(desde, log.size())),
                                           log.end(), criterio));
}
// How many entries hold `parte` in their text.
size_t Contendo(const std::vector<EntradaLog>& log, const std::string& parte) {
  return Ocorrencias(log, [&parte](const EntradaLog& e) { return e.texto.find(parte) != std::string::npos; });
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
  std::vector<EntradaLog> Entradas() const { return LeEntradasLog(servico_.Log()); }
  bool EsperaNoLog(const std::function<bool(const std::vector<EntradaLog>&)>& condicao, seconds limite) const {
    return EsperaAte([&] { return condicao(Entradas()); }, limite);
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
  EXPECT_GE(Contendo(Entradas(), "Registro de ID 3 integrado com sucesso."), 1u);
  EXPECT_EQ(Status(3), "0");

  if (!servidor_.Stop())
    GTEST_SKIP() << "The local Firebird server was started neither by a test program nor by scripts/firebird-server.sh";

  // The cycle ends with its critical failure; later checks cannot connect and
  // start no worker.
  const TipoEntrada critica{"ERRO", "TThreadFila", "FALHA CRITICA: "};
  const TipoEntrada falhaMonitor{
      "ERRO", "TDMFilaIntegracao",
      "Falha ao processar pendências: Não foi possível abrir o banco de dados " + banco_.Location() + " : "};
  ASSERT_TRUE(EsperaNoLog(
      [&](const std::vector<EntradaLog>& log) {
        const auto p = std::find_if(log.begin(), log.end(), critica);
        return p != log.end() && Ocorrencias(log, falhaMonitor, static_cast<size_t>(p - log.begin())) >= 2;
      },
      seconds(60)))
      << Log();
  servico_.Espera(milliseconds(100));
  EXPECT_TRUE(servico_.EmExecucao()) << servico_.Erros();
  {
    const std::vector<EntradaLog> log = Entradas();
    EXPECT_EQ(Ocorrencias(log, critica), 1u) << Log();
    // Row 4's status cannot be written either, and undoing the row fails
    // too: the batch ends there, uncommitted.
    const auto falhaStatus = std::find_if(log.begin(), log.end(), TipoEntrada{"ERRO", "TThreadFila",
                                                                              "Falha na atualização do registro na fila: "});
    EXPECT_LT(falhaStatus, std::find_if(log.begin(), log.end(), critica)) << Log();
    EXPECT_EQ(Contendo(log, "Não foi possível cancelar a transação."), 0u) << Log();
    EXPECT_EQ(Contendo(log, "Iniciando Thread de Integração da Fila"), 1u) << Log();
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
  const std::vector<EntradaLog> log = Entradas();
  EXPECT_EQ(Contendo(log, "Iniciando Thread de Integração da Fila"), 2u) << Log();
  EXPECT_EQ(Contendo(log, "**** Log finalizado ****"), 1u);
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
