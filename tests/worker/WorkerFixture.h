// An installation of the service for worker tests: a temporary executable
// folder (FILA/ for script files) whose caminho.ini points at a fresh embedded
// database, helpers to queue rows with their script files, run one worker
// cycle on the test thread, and read what the cycle logged.
//
// The log writer is process-wide and keeps the folder it was created in, so
// it lives in a folder of its own for the whole test program; each test reads
// only the entries written after it began.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/StrUtils.h"
#include "logging/LogArquivo.h"
#include "support/ArquivosInstalacao.h"
#include "support/LeitorLog.h"
#include "support/TempDatabase.h"
#include "worker/ThreadFilaIntegracao.h"

namespace dar::test {

// Tables the test scripts write, and ways to make the database refuse work:
// a row in TESTE_COMMIT makes the commit of its transaction fail; an insert
// into TESTE_DEADLOCK fails with a deadlock message while the generator
// G_DEADLOCK, counting attempts, has not passed the row's ID.
inline const char* const kSqlTabelasTeste = R"SQL(
CREATE TABLE TESTE (
  ID    INTEGER,
  TEXTO VARCHAR(100),
  VALOR DOUBLE PRECISION,
  DATA  TIMESTAMP,
  BIN   BLOB SUB_TYPE 0,
  OBS   VARCHAR(100)
);
CREATE TABLE TESTE_COMMIT (ID INTEGER);
CREATE TABLE TESTE_DEADLOCK (ID INTEGER);
CREATE GENERATOR G_DEADLOCK;
CREATE EXCEPTION E_COMMIT 'commit recusado pelo teste';
CREATE EXCEPTION E_DEADLOCK 'deadlock simulado';
SET TERM ^ ;
CREATE TRIGGER T_COMMIT ACTIVE ON TRANSACTION COMMIT AS
BEGIN
  IF (EXISTS(SELECT 1 FROM TESTE_COMMIT)) THEN EXCEPTION E_COMMIT;
END^
CREATE TRIGGER T_DEADLOCK FOR TESTE_DEADLOCK ACTIVE BEFORE INSERT AS
BEGIN
  IF (GEN_ID(G_DEADLOCK, 1) <= NEW.ID) THEN EXCEPTION E_DEADLOCK;
END^
SET TERM ; ^
)SQL";

class PastaDoLog : public ::testing::Environment {
 public:
  // Creates the log writer in a folder of this test program, once.
  static void Garante() {
    static const bool criado = [] {
      pasta() = MakeTempFolder("dar-worker-log");
      SetExecutableFolderForTesting(pasta() + "/");
      TLogArquivo::Instancia();
      SetExecutableFolderForTesting("");
      ::testing::AddGlobalTestEnvironment(new PastaDoLog);
      return true;
    }();
    (void)criado;
  }
  void TearDown() override {
    TLogArquivo::Instancia().AguardaPendentes();
    RemoveTree(pasta());
  }

 private:
  static std::string& pasta() {
    static std::string p;
    return p;
  }
};

class InstalacaoWorker : public ::testing::Test {
 protected:
  explicit InstalacaoWorker(const std::string& sqlExtra = kSqlTabelasTeste) : db_(sqlExtra) {}

  void SetUp() override {
    PastaDoLog::Garante();
    pasta_ = MakeTempFolder("dar-worker");
    SetExecutableFolderForTesting(pasta_ + "/");
    EscreveCaminhoIni(pasta_, TextoCaminhoIni(db_.Path()));
    TLogArquivo::Instancia().AguardaPendentes();
    inicioLog_ = TamanhoLog();
  }
  void TearDown() override {
    TLogArquivo::Instancia().AguardaPendentes();
    SetExecutableFolderForTesting("");
    RemoveTree(pasta_);
  }

  // ---- the queue
  std::string ArquivoScript(int32_t id) const {
    return pasta_ + "/FILA/" + std::to_string(id) + ".json";
  }
  // Writes the script file (bytes as given) of row `id`.
  void GravaScript(int32_t id, const std::string& bytes) const {
    std::filesystem::create_directories(pasta_ + "/FILA");
    std::ofstream(ArquivoScript(id), std::ios::binary) << bytes;
  }
  // A pending row with its script file, written in Windows-1252 as the
  // installations' producers write it.
  void Enfileira(int32_t id, const std::string& filial, const std::string& maquina,
                 const std::string& script, const std::string& tabela = "TESTE") const {
    GravaScript(id, Utf8ToCp1252(script));
    InsereLinha(id, filial, maquina, tabela, 0);
  }
  void InsereLinha(int32_t id, const std::string& filial, const std::string& maquina,
                   const std::string& tabela, int32_t status,
                   const std::string& dataExecucao = "NULL") const {
    db_.Exec("INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, "
             "SCRIPT, DATA_INCLUSAO, DATA_EXECUCAO) VALUES (" +
             std::to_string(id) + ", " + std::to_string(id + 9000) + ", " + QuotedStr(filial) + ", " +
             QuotedStr(maquina) + ", 'I', " + std::to_string(status) + ", " + QuotedStr(tabela) +
             ", 'script " + std::to_string(id) + "', CURRENT_TIMESTAMP, " + dataExecucao + ")");
  }
  void Par(const std::string& filial, const std::string& maquina) const {
    db_.Exec("INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES (" + QuotedStr(filial) + ", " +
             QuotedStr(maquina) + ")");
  }
  std::string Status(int32_t id) const {
    return db_.Scalar("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = " + std::to_string(id));
  }
  std::string MsgErro(int32_t id) const {
    return db_.Scalar("SELECT MSG_ERRO FROM FILAINTEGOFFLINE WHERE ID = " + std::to_string(id));
  }
  bool ScriptExiste(int32_t id) const { return std::filesystem::exists(ArquivoScript(id)); }
  int Conta(const std::string& sqlDeContagem) const { return std::stoi(db_.Scalar(sqlDeContagem)); }

  // ---- the worker
  std::unique_ptr<TThreadFila> NovoWorker() const { return std::make_unique<TThreadFila>(); }
  // One cycle of a new worker on the test thread.
  void RodaCiclo() const { NovoWorker()->ExecutaCiclo(); }

  // ---- the log
  static size_t TamanhoLog() { return TamanhoArquivo(TLogArquivo::Instancia().NomeLog()); }
  // Entries written since the test began (in file order, which for entries of
  // the same moment need not be the order of the calls).
  std::vector<EntradaLog> Log() const {
    TLogArquivo::Instancia().AguardaPendentes();
    return LeArquivoLog(TLogArquivo::Instancia().NomeLog(), inicioLog_);
  }
  // How many entries of `nivel` have exactly `texto`.
  int ContaLog(const std::string& nivel, const std::string& texto) const {
    int n = 0;
    for (const auto& e : Log())
      if (e.nivel == nivel && e.texto == texto) ++n;
    return n;
  }
  // How many entries hold `parte` in their text.
  int ContaLogContendo(const std::string& parte) const {
    int n = 0;
    for (const auto& e : Log())
      if (e.texto.find(parte) != std::string::npos) ++n;
    return n;
  }
  std::string TextoLog() const {
    std::string r;
    for (const auto& e : Log()) r += e.nivel + " [" + e.fonte + "] " + e.texto + "\n";
    return r;
  }

  TempDatabase db_;
  std::string pasta_;
  size_t inicioLog_ = 0;
};

}  // namespace dar::test
