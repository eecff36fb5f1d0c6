// The operator's view of the queue (--fila) on a queue of 1,000,000 rows,
// through the local Firebird server, as an operator runs it while the
// service works: open the connection from caminho.ini, read the summary,
// write it as JSON. The goal is under 2 s.
//
// The queue: 20 branch/machine pairs in IGFMAQUINA; 930,000 rows integrated
// over the past year, 20,000 integrated in the last 24 hours, 20,000
// synchronized (STATUS 2), 25,000 pending, 3,000 failed and 2,000 pending of
// a pair missing from IGFMAQUINA. Script files: one per pending or failed row
// except every hundredth pending row, and 500 orphans.
//
// BENCH_FILA_ACUMULO=1 measures a backlog instead: the 930,000 old rows are
// pending as well (a service that stopped integrating long ago), without
// script files, so every pending row is looked for in FILA/.
//
// BM_Fila: the command's work with the indexes of sql/schema.sql.
// BM_Fila_SemIndiceStatus: the same after IX_FILAINTEGOFFLINE_STATUS is
// dropped, to show what the index is for (diagnostic; runs last).
//
// Needs root to start the server when it is not running (scripts/firebird-
// server.sh); the server is left running, since other programs may have
// started using it meanwhile.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/AppPath.h"
#include "core/StrUtils.h"
#include "db/SQLConnection.h"
#include "db/SQLQuery.h"
#include "logging/GlobalVar.h"
#include "service/OperacaoComum.h"
#include "service/OperacaoFila.h"
#include "support/ArquivosInstalacao.h"
#include "support/TempDatabase.h"

namespace {

using namespace dar;
namespace fs = std::filesystem;

constexpr int kIntegradosAntigos = 930000;
constexpr int kIntegradosRecentes = 20000;
constexpr int kSincronizados = 20000;
constexpr int kPendentes = 25000;
constexpr int kFalhas = 3000;
constexpr int kSemPar = 2000;
constexpr int kOrfaos = 500;

bool ServidorEscutando() {
  return std::system("bash -c '(exec 3<>/dev/tcp/127.0.0.1/3050)' 2>/dev/null") == 0;
}

std::string SenhaSysdba() {
  std::ifstream arquivo("/etc/firebird/3.0/SYSDBA.password");
  std::string linha;
  while (std::getline(arquivo, linha))
    if (linha.rfind("ISC_PASSWORD=", 0) == 0) return Trim(ReplaceAll(linha.substr(13), "\"", ""));
  throw std::runtime_error("no SYSDBA password in /etc/firebird/3.0/SYSDBA.password");
}

// A PSQL block inserting rows [primeiro, primeiro + quantidade) of one kind,
// spread over the 20 pairs (or all of pair 99:999, which IGFMAQUINA lacks).
std::string InsereLinhas(int primeiro, int quantidade, int status, const std::string& inclusao,
                         const std::string& execucao, bool semPar = false) {
  const std::string filial = semPar ? "'99'" : "LPAD(MOD(:I, 5) + 1, 2, '0')";
  const std::string maquina = semPar ? "'999'" : "LPAD(MOD(:I / 5, 4) + 1, 3, '0')";
  return "EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(primeiro) +
         "; BEGIN WHILE (I < " + std::to_string(primeiro + quantidade) +
         ") DO BEGIN INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, "
         "DATA_INCLUSAO, DATA_EXECUCAO, MSG_ERRO) VALUES (:I, :I, " + filial + ", " + maquina + ", 'I', " +
         std::to_string(status) + ", 'PRODUTO', " + inclusao + ", " + execucao + ", " +
         (status == 3 ? "'violation of PRIMARY or UNIQUE KEY constraint'" : "NULL") +
         "); I = I + 1; END END^\n";
}

class Fila {
 public:
  Fila() {
    if (!ServidorEscutando()) {
      const std::string iniciar = std::string("bash '") + DAR_SOURCE_DIR + "/scripts/firebird-server.sh' start";
      if (std::system(iniciar.c_str()) != 0) throw std::runtime_error("cannot start the Firebird server");
    }
    char modelo[] = "/tmp/dar-bench-fila-XXXXXX";
    if (::mkdtemp(modelo) == nullptr) throw std::runtime_error("no temporary folder");
    pasta_ = modelo;
    ::chmod(pasta_.c_str(), 0777);  // the server's user creates the database here
    senha_ = SenhaSysdba();
    banco_ = "localhost:" + pasta_ + "/fila.fdb";

    SetVersao(kVersaoSistema);
    SetExecutableFolderForTesting(pasta_ + "/");
    fs::create_directories(pasta_ + "/FILA");
    fs::create_directories(pasta_ + "/log");
    test::EscreveCaminhoIni(pasta_, test::TextoCaminhoIni(banco_, "SYSDBA", senha_));
    CriaBanco();
    EscreveScripts();
  }

  ~Fila() {
    SetExecutableFolderForTesting("");
    std::error_code ignorado;
    fs::remove_all(pasta_, ignorado);
  }

  std::unique_ptr<TSQLConnection> Conecta() const { return test::ConnectAsSysdba(banco_, senha_); }

  void Executa(const std::string& sql) const {
    auto conexao = Conecta();
    TSQLQuery q(conexao.get());
    q.SetSQL(sql);
    q.ExecSQL();
  }

 private:
  // The schema, then the rows, through isql (the rows are inserted by the
  // server itself, in blocks of PSQL).
  void CriaBanco() {
    {
      TSQLConnection conexao;
      conexao.SetParam("Database", banco_);
      conexao.SetParam("User_Name", "SYSDBA");
      conexao.SetParam("Password", senha_);
      conexao.SetParam("ForcedWrites", "False");
      conexao.CreateDatabase();
    }
    std::string dados;
    for (int par = 0; par < 20; ++par) {
      char filial[8], maquina[8];
      std::snprintf(filial, sizeof filial, "%02d", par % 5 + 1);
      std::snprintf(maquina, sizeof maquina, "%03d", par / 5 % 4 + 1);
      dados += std::string("INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('") + filial + "', '" + maquina +
               "');\n";
    }
    dados += "COMMIT;\nSET TERM ^ ;\n";
    int id = 1;
    const auto bloco = [&](int quantidade, int status, const std::string& inclusao, const std::string& execucao,
                           bool semPar = false) {
      dados += InsereLinhas(id, quantidade, status, inclusao, execucao, semPar);
      id += quantidade;
    };
    if (const char* acumulo = std::getenv("BENCH_FILA_ACUMULO"); acumulo && std::string(acumulo) == "1")
      bloco(kIntegradosAntigos, 0, "CURRENT_TIMESTAMP - 400 + :I / 2500.0", "NULL");
    else
      bloco(kIntegradosAntigos, 1, "CURRENT_TIMESTAMP - 400 + :I / 2500.0", "CURRENT_TIMESTAMP - 365 + :I / 2600.0");
    bloco(kSincronizados, 2, "CURRENT_TIMESTAMP - 3", "CURRENT_TIMESTAMP - 2");
    primeiroPendente_ = id;
    bloco(kPendentes, 0, "CURRENT_TIMESTAMP - 2 + :I / 1000000.0", "NULL");
    primeiraFalha_ = id;
    bloco(kFalhas, 3, "CURRENT_TIMESTAMP - 1", "CURRENT_TIMESTAMP - 1");
    bloco(kSemPar, 0, "CURRENT_TIMESTAMP - 1", "NULL", true);
    bloco(kIntegradosRecentes, 1, "CURRENT_TIMESTAMP - 0.5", "CURRENT_TIMESTAMP - 0.5 + :I / 100000000.0");
    ultimoId_ = id - 1;
    dados += "SET TERM ; ^\nCOMMIT;\nSET STATISTICS INDEX IX_FILAINTEGOFFLINE_STATUS;\n"
             "SET STATISTICS INDEX IX_FILAINTEGOFFLINE_PENDENTE;\nCOMMIT;\n";
    std::ofstream(pasta_ + "/dados.sql") << dados;
    const std::string isql = std::string("ISC_USER=SYSDBA ISC_PASSWORD='") + senha_ + "' isql-fb -q -bail -ch UTF8 ";
    if (std::system((isql + "-i '" + DAR_SOURCE_DIR + "/sql/schema.sql' '" + banco_ + "'").c_str()) != 0 ||
        std::system((isql + "-i '" + pasta_ + "/dados.sql' '" + banco_ + "'").c_str()) != 0)
      throw std::runtime_error("cannot fill " + banco_);
  }

  void EscreveScripts() const {
    const std::string script = R"([{"nome":"SQLVELMORAOFFLINE","tipo":"S","valor":"SELECT 1 FROM RDB$DATABASE"}])";
    const auto escreve = [&](int id) { std::ofstream(pasta_ + "/FILA/" + std::to_string(id) + ".json") << script; };
    for (int id = primeiroPendente_; id < primeiraFalha_ + kFalhas; ++id)
      if ((id - primeiroPendente_) % 100 != 0) escreve(id);
    for (int i = 1; i <= kOrfaos; ++i) escreve(ultimoId_ + i);
  }

  std::string pasta_;
  std::string senha_;
  std::string banco_;
  int primeiroPendente_ = 0;
  int primeiraFalha_ = 0;
  int ultimoId_ = 0;
};

Fila& FilaDoBenchmark() {
  static Fila fila;
  return fila;
}

void MedeFila(benchmark::State& state) {
  Fila& fila = FilaDoBenchmark();
  (void)fila;
  size_t bytes = 0;
  TResumoFila resumo;
  for (auto _ : state) {
    auto conexao = AbreConexaoOperador();
    resumo = LeResumoFila(*conexao);
    bytes = ResumoFilaJson(resumo).size();
  }
  int64_t pendentes = 0;
  for (const TResumoPar& p : resumo.Pares) pendentes += p.Pendentes;
  state.counters["pendentes"] = static_cast<double>(pendentes);
  state.counters["sem_par"] = static_cast<double>(resumo.SemPar);
  state.counters["sem_arquivo"] = static_cast<double>(resumo.SemArquivo.size());
  state.counters["orfaos"] = static_cast<double>(resumo.ArquivosOrfaos.size());
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

void BM_Fila(benchmark::State& state) { MedeFila(state); }

void BM_Fila_SemIndiceStatus(benchmark::State& state) {
  FilaDoBenchmark().Executa("DROP INDEX IX_FILAINTEGOFFLINE_STATUS");
  MedeFila(state);
}

BENCHMARK(BM_Fila)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Fila_SemIndiceStatus)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
