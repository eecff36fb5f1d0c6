// Every queued change applied exactly once, through the real executable: a
// record whose outcome cannot be written is undone, failure texts fit their
// columns, a row held by another program ends only its own pair's batch,
// pairs are shared safely between instances of the service on one database,
// one install folder runs one process, and a service killed at any moment
// loses and repeats nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "core/Encoding.h"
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

// APLICACAO gets one row per applied change; PRODUTO 7 is what a lock holder
// and a queued change both update; RECUSA lists the queue rows whose STATUS 1
// a trigger refuses.
const char* const kEsquema = R"SQL(
CREATE TABLE APLICACAO (ID_FILA INTEGER);
CREATE TABLE PRODUTO (CODIGO INTEGER NOT NULL PRIMARY KEY, PRECO INTEGER, ESTOQUE INTEGER);
INSERT INTO PRODUTO (CODIGO, PRECO, ESTOQUE) VALUES (7, 10, 0);
CREATE TABLE RECUSA (ID INTEGER);
CREATE EXCEPTION E_RECUSA 'Status recusado pelo gatilho';
SET TERM ^ ;
CREATE TRIGGER FILA_RECUSA FOR FILAINTEGOFFLINE BEFORE UPDATE AS
BEGIN
  IF (NEW.STATUS = 1 AND EXISTS (SELECT 1 FROM RECUSA WHERE ID = NEW.ID)) THEN EXCEPTION E_RECUSA;
END^
SET TERM ; ^
)SQL";

// The change of queue row `id`: one more APLICACAO row for it.
std::string ScriptAplica(int id) {
  return ScriptJson("INSERT INTO APLICACAO (ID_FILA) VALUES (" + std::to_string(id) + ")");
}

// caminho.ini of `local` as SYSDBA, with `servico` as its section [SERVICO] when given.
std::string CaminhoIni(const std::string& local, const std::string& senha, const std::string& servico = "") {
  return TextoCaminhoIni(local, "SYSDBA", senha) + (servico.empty() ? "" : "[SERVICO]\r\n" + servico + "\r\n");
}

size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  size_t n = 0;
  for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

// Queues `linhasPorPar` rows for each of `pares` pairs ("01".."NN" : "001"),
// each applying its own change, files first; returns the number of rows.
int EnfileiraPares(TSQLConnection& conexao, const InstalacaoServico& servico, int pares, int linhasPorPar) {
  conexao.StartTransaction();
  int id = 0;
  for (int p = 1; p <= pares; ++p) {
    const std::string filial = (p < 10 ? "0" : "") + std::to_string(p);
    Executa(conexao, "INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('" + filial + "', '001')");
    for (int i = 0; i < linhasPorPar; ++i) {
      ++id;
      servico.EscreveScript(id, ScriptAplica(id));
      Executa(conexao, SqlLinhaFila(id, filial, "001", "APLICACAO"));
    }
  }
  conexao.Commit();
  return id;
}

// What the queue and the applied changes show: rows not integrated, changes applied other than once, rows without a change.
struct Apuracao {
  std::string pendentes, repetidas, perdidas;
};
Apuracao Apura(TSQLConnection& conexao) {
  return {Consulta(conexao, "SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS <> 1"),
          Consulta(conexao, "SELECT COUNT(*) FROM (SELECT ID_FILA FROM APLICACAO GROUP BY ID_FILA "
                            "HAVING COUNT(*) > 1)"),
          Consulta(conexao, "SELECT COUNT(*) FROM FILAINTEGOFFLINE F WHERE NOT EXISTS "
                            "(SELECT 1 FROM APLICACAO A WHERE A.ID_FILA = F.ID)")};
}

// ------------------------------------------------- embedded database

class ExatamenteUmaVez : public ::testing::Test {
 protected:
  void Configura(const std::string& servico = "") {
    EscreveCaminhoIni(servico_.Pasta().string(), CaminhoIni(banco_.Path(), "masterkey", servico));
  }
  std::string Status(int id) const {
    return banco_.Scalar("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = " + std::to_string(id));
  }
  std::string Aplicacoes(int id) const {
    return banco_.Scalar("SELECT COUNT(*) FROM APLICACAO WHERE ID_FILA = " + std::to_string(id));
  }
  std::string Log() const { return Cp1252ToUtf8(servico_.Log()); }
  void Encerra() {
    servico_.Sinaliza(SIGTERM);
    EXPECT_EQ(servico_.Espera(seconds(30)), 0) << servico_.Erros();
  }

  TempDatabase banco_{kEsquema + std::string("INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('01', '001');\n"
                                             "INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('02', '001');\n")};
  InstalacaoServico servico_;
};

// Row 2's STATUS 1 is refused: its change is undone with it, its file stays,
// and it is integrated once when the refusal ends. Row 3 fails with a
// message longer than MSG_ERRO and IntegErro.MsgErro: the text is cut to
// 4000 characters (not bytes) and the row ends failed instead of pending.
TEST_F(ExatamenteUmaVez, AnOutcomeThatCannotBeWrittenNeverLeavesAChangeUnrecorded) {
  Configura();
  banco_.Exec("INSERT INTO RECUSA (ID) VALUES (2)");
  std::string nomeLongo;
  for (int i = 0; i < 5000; ++i) nomeLongo += "ç";
  for (int id : {1, 2, 4}) servico_.EscreveScript(id, ScriptAplica(id));
  servico_.EscreveScript(3, "\xEF\xBB\xBF" + ScriptJson("INSERT INTO APLICACAO (ID_FILA) VALUES (3)",
                                                        {{nomeLongo, "S", "x"}}));
  for (int id = 1; id <= 4; ++id) banco_.Exec(SqlLinhaFila(id, "01", "001", "APLICACAO"));

  servico_.Inicia();
  ASSERT_TRUE(EsperaAte([&] { return Status(4) == "1"; }, seconds(60))) << Log() << servico_.Erros();
  const std::string log = Log();
  EXPECT_NE(log.find("Registro de ID 2 desfeito: seu status não pôde ser gravado. Ele continua pendente e "
                     "seu script fica para o próximo ciclo."),
            std::string::npos)
      << log;
  EXPECT_EQ(Status(1), "1");
  EXPECT_EQ(Status(2), "0");
  EXPECT_EQ(Aplicacoes(2), "0");
  EXPECT_TRUE(servico_.ScriptExiste(2));
  EXPECT_FALSE(servico_.ScriptExiste(1));

  std::string esperada = "Parameter '";
  for (int i = 0; i < 4000 - 11; ++i) esperada += "ç";
  EXPECT_EQ(Status(3), "3");
  EXPECT_EQ(Aplicacoes(3), "0");
  EXPECT_EQ(banco_.Scalar("SELECT MSG_ERRO FROM FILAINTEGOFFLINE WHERE ID = 3"), esperada);
  EXPECT_EQ(banco_.Scalar("SELECT MsgErro FROM IntegErro"), esperada);
  EXPECT_EQ(log.find("Erro ao gravar informações na tabela IntegErro"), std::string::npos) << log;

  banco_.Exec("DELETE FROM RECUSA");
  ASSERT_TRUE(EsperaAte([&] { return Status(2) == "1" && !servico_.ScriptExiste(2); }, seconds(60))) << Log();
  Encerra();
  for (int id : {1, 2, 4}) EXPECT_EQ(Aplicacoes(id), "1") << "row " << id;
  EXPECT_EQ(Log().find("Arquivo não encontrado"), std::string::npos);
}

// Row 2 updates a product that another program holds past the wait (1 s):
// it and row 3 after it stay pending with their files, row 1 before it is
// committed, and the other pair is integrated in the same cycle.
TEST_F(ExatamenteUmaVez, ARowHeldPastTheWaitEndsOnlyItsPairsBatch) {
  Configura("TEMPO_ESPERA_BLOQUEIO=1");
  servico_.EscreveScript(1, ScriptAplica(1));
  servico_.EscreveScript(2, ScriptJson("UPDATE PRODUTO SET PRECO = 11 WHERE CODIGO = 7"));
  servico_.EscreveScript(3, ScriptAplica(3));
  servico_.EscreveScript(4, ScriptAplica(4));
  for (int id = 1; id <= 3; ++id) banco_.Exec(SqlLinhaFila(id, "01", "001", "APLICACAO"));
  banco_.Exec(SqlLinhaFila(4, "02", "001", "APLICACAO"));

  auto outroPrograma = banco_.Connect();
  outroPrograma->StartTransaction();
  Executa(*outroPrograma, "UPDATE PRODUTO SET ESTOQUE = 1 WHERE CODIGO = 7");

  servico_.Inicia();
  const std::string espera =
      "Registro de ID 2 aguarda há mais de 1 s um registro bloqueado por outra transação. O lote de "
      "Filial/Maquina: 01:001 termina antes dele; ele e os seguintes ficam pendentes para o próximo ciclo.";
  ASSERT_TRUE(EsperaAte([&] { return Status(4) == "1" && Log().find(espera) != std::string::npos; }, seconds(60)))
      << Log();
  EXPECT_EQ(Status(1), "1");
  EXPECT_EQ(Status(2), "0");
  EXPECT_EQ(Status(3), "0");
  EXPECT_TRUE(servico_.ScriptExiste(2));
  EXPECT_TRUE(servico_.ScriptExiste(3));
  EXPECT_EQ(Log().find("Integrando Registro de ID 3,"), std::string::npos) << Log();

  outroPrograma->Commit();
  ASSERT_TRUE(EsperaAte([&] { return Status(2) == "1" && Status(3) == "1"; }, seconds(60))) << Log();
  Encerra();
  EXPECT_EQ(banco_.Scalar("SELECT PRECO || '/' || ESTOQUE FROM PRODUTO WHERE CODIGO = 7"), "11/1");
  EXPECT_EQ(banco_.Scalar("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS = 3"), "0");
}

// The other program commits its change while the worker waits for it: a
// conflict with a committed change, which the deadlock retry resolves.
TEST_F(ExatamenteUmaVez, AConflictWithACommittedChangeIsRetried) {
  Configura("TEMPO_ESPERA_BLOQUEIO=60");
  servico_.EscreveScript(1, ScriptJson("UPDATE PRODUTO SET PRECO = PRECO + 1 WHERE CODIGO = 7"));
  banco_.Exec(SqlLinhaFila(1, "01", "001", "PRODUTO"));
  auto outroPrograma = banco_.Connect();
  outroPrograma->StartTransaction();
  Executa(*outroPrograma, "UPDATE PRODUTO SET PRECO = 20 WHERE CODIGO = 7");

  servico_.Inicia();
  ASSERT_TRUE(servico_.EsperaNoLog("Integrando Registro de ID 1,", seconds(60))) << Log();
  std::this_thread::sleep_for(milliseconds(500));
  outroPrograma->Commit();
  ASSERT_TRUE(EsperaAte([&] { return Status(1) != "0"; }, seconds(30))) << Log();
  Encerra();
  EXPECT_EQ(Status(1), "1") << Log();
  EXPECT_NE(Log().find("Erro de DeadLock ao executar Script [] do id [1]. Tentando novamente."), std::string::npos)
      << Log();
  EXPECT_EQ(banco_.Scalar("SELECT PRECO FROM PRODUTO WHERE CODIGO = 7"), "21");
}

TEST_F(ExatamenteUmaVez, ASecondStartInTheSameFolderEndsWithStatusOne) {
  Configura();
  servico_.Inicia();
  ASSERT_TRUE(EsperaAte([&] { return Log().find("Startando Serviço.") != std::string::npos; }, seconds(30)))
      << Log() << servico_.Erros();

  const std::string erros = (servico_.Pasta().parent_path() / "segundo.stderr").string();
  const int status = std::system(("timeout 30 " + servico_.Executavel().string() + " 2>" + erros).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string mensagem = "Outra instância do serviço já está em execução nesta pasta: " +
                               servico_.Pasta().string() + "/. Encerrando.";
  std::string lidos;
  {
    std::FILE* f = std::fopen(erros.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) lidos.append(buffer, n);
    std::fclose(f);
  }
  EXPECT_EQ(lidos, mensagem + "\n");
  const std::vector<EntradaLog> entradas = LeEntradasLog(servico_.Log());
  EXPECT_NE(std::find(entradas.begin(), entradas.end(), EntradaLog{"ERRO", "TDarozedArezuzaRera", mensagem}),
            entradas.end())
      << Log();
  EXPECT_TRUE(servico_.EmExecucao());
  Encerra();
}

// ------------------------------------------------------- local server

class InstanciasNoServidor : public ::testing::Test {
 protected:
  InstalacaoServico& NovaInstancia() {
    auto& s = *instancias_.emplace_back(std::make_unique<InstalacaoServico>());
    EscreveCaminhoIni(s.Pasta().string(), CaminhoIni(banco_.Location(), FirebirdServer::Instance().SysdbaPassword()));
    if (instancias_.size() > 1) {
      // Every instance sees the same FILA folder.
      std::filesystem::remove_all(s.Pasta() / "FILA");
      std::filesystem::create_directory_symlink(instancias_.front()->Pasta() / "FILA", s.Pasta() / "FILA");
    }
    return s;
  }
  std::string Log(const InstalacaoServico& s) const { return Cp1252ToUtf8(s.Log()); }
  std::string Valor(const std::string& sql) const { return Consulta(*conexao_, sql); }
  void EncerraTodas() {
    for (auto& s : instancias_) {
      s->Sinaliza(SIGTERM);
      EXPECT_EQ(s->Espera(seconds(30)), 0) << s->Erros() << Log(*s);
    }
  }

  // Waits up to `limite` until every row is integrated (showing `servico`'s
  // log if not), stops every instance and checks that every change was
  // applied exactly once.
  void ConfereCadaMudancaUmaVez(seconds limite, InstalacaoServico& servico) {
    ASSERT_TRUE(EsperaAte([&] { return Valor("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS <> 1") == "0"; },
                          limite))
        << Log(servico);
    EncerraTodas();
    const Apuracao a = Apura(*conexao_);
    EXPECT_EQ(a.pendentes, "0");
    EXPECT_EQ(a.repetidas, "0");
    EXPECT_EQ(a.perdidas, "0");
  }

  ServerDatabase banco_{kEsquema};
  std::unique_ptr<TSQLConnection> conexao_ = banco_.Connect();
  std::vector<std::unique_ptr<InstalacaoServico>> instancias_;
};

// A pair that another instance holds (here: this test, the way an instance
// claims it) is skipped with one line; the other pair goes on.
TEST_F(InstanciasNoServidor, APairHeldByAnotherInstanceIsSkipped) {
  InstalacaoServico& servico = NovaInstancia();
  EnfileiraPares(*conexao_, servico, 2, 2);
  auto outraInstancia = banco_.Connect();
  outraInstancia->StartTransaction();
  EXPECT_EQ(Consulta(*outraInstancia, "SELECT MAQUINA FROM IGFMAQUINA WHERE MAQUINA = '01' WITH LOCK"), "01");

  servico.Inicia();
  ASSERT_TRUE(EsperaAte([&] { return Valor("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS = 1") == "2"; },
                        seconds(60)))
      << Log(servico);
  const std::string pulo =
      "Filial/Maquina: 01:001 em integração por outra instância do serviço. Seguindo para o próximo par.";
  EXPECT_EQ(Ocorrencias(Log(servico), pulo), 1u) << Log(servico);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE CODEMPRESA = '01' AND STATUS = 0"), "2");

  outraInstancia->Rollback();
  ASSERT_NO_FATAL_FAILURE(ConfereCadaMudancaUmaVez(seconds(60), servico));
}

// Three instances started together over one queue share it: every change
// once, every file gone.
TEST_F(InstanciasNoServidor, InstancesSharingAQueueApplyEveryChangeOnce) {
  for (int i = 0; i < 3; ++i) NovaInstancia();
  const int linhas = EnfileiraPares(*conexao_, *instancias_.front(), 8, 15);
  for (auto& s : instancias_) s->Inicia();

  ASSERT_NO_FATAL_FAILURE(ConfereCadaMudancaUmaVez(seconds(120), *instancias_.front()));
  for (int id = 1; id <= linhas; ++id) EXPECT_FALSE(instancias_.front()->ScriptExiste(id)) << id;
}

// The service killed at random moments of its cycles (after a random number
// of rows of the cycle, and a little more), ten times, then left to finish:
// every change applied exactly once.
TEST_F(InstanciasNoServidor, KilledAtRandomMomentsEveryChangeIsAppliedOnce) {
  InstalacaoServico& servico = NovaInstancia();
  const int linhas = EnfileiraPares(*conexao_, servico, 15, 100);
  const std::string integrado = " integrado com sucesso.";
  std::mt19937 sorteio(std::random_device{}());
  std::uniform_int_distribution<int> registros(1, 60);
  std::uniform_int_distribution<int> atraso(0, 100);
  for (int morte = 0; morte < 10; ++morte) {
    const size_t antes = Ocorrencias(Log(servico), integrado);
    const size_t alvo = antes + static_cast<size_t>(registros(sorteio));
    servico.Inicia();
    ASSERT_TRUE(EsperaAte([&] { return Ocorrencias(Log(servico), integrado) >= alvo; }, seconds(60)))
        << Log(servico);
    std::this_thread::sleep_for(milliseconds(atraso(sorteio)));
    servico.Sinaliza(SIGKILL);
    servico.Espera(seconds(30));
  }
  EXPECT_NE(Valor("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS = 0"), "0");  // every kill found work
  servico.Inicia();
  ASSERT_NO_FATAL_FAILURE(ConfereCadaMudancaUmaVez(seconds(120), servico));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM APLICACAO"), std::to_string(linhas));
}

}  // namespace
}  // namespace dar::test
