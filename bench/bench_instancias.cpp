// Several instances of the service sharing one queue on the local Firebird
// server, which coordinates them: each pair is integrated by the instance
// that claims it (a lock on its IGFMAQUINA row), the others go on with the
// next pair.
//
// For 1, 2 and 4 instances: 20 branch/machine pairs x 50 pending rows on a
// fresh database of the local server (started when not running; needs root
// for that, as the tests), one FILA folder for all. Each instance is a
// worker with its own connection, as a separate service process has, running
// cycle after cycle until no row is pending; the time runs from the first
// cycle's start until every instance has finished. Each row's script inserts
// one APLICACAO row with three parameters, so the check afterwards counts,
// per queue row, how often its change was applied.
//
// Prints per run: rows, seconds, rows per second, that rate against one
// instance, pairs skipped because another instance held them, changes
// applied twice and changes lost (both must be 0), and script files left.
// The exit status is 1 when a change was applied twice or lost.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/AppPath.h"
#include "core/Exception.h"
#include "data/Criptografia.h"
#include "data/Filaintegoffline.h"
#include "db/SQLQuery.h"
#include "logging/GlobalVar.h"
#include "logging/LogArquivo.h"
#include "support/FirebirdServer.h"
#include "support/TempDatabase.h"
#include "worker/ThreadFilaIntegracao.h"

namespace {

using namespace dar;
using test::Consulta;
using test::Executa;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int kPares = 20;
constexpr int kLinhasPorPar = 50;

constexpr const char* kSqlAplicacao =
    "CREATE TABLE APLICACAO (ID_FILA INTEGER NOT NULL, DESCRICAO VARCHAR(60), PRECO DOUBLE PRECISION);\n";

std::string Script(int id) {
  return R"J([{"nome":"SQLVELMORAOFFLINE","tipo":"S","valor":"INSERT INTO APLICACAO (ID_FILA, DESCRICAO, PRECO) VALUES (:ID_FILA, :DESCRICAO, :PRECO)"},)J"
         R"J({"nome":"ID_FILA","tipo":"I","valor":")J" + std::to_string(id) +
         R"J("},{"nome":"DESCRICAO","tipo":"S","valor":"Produto )J" + std::to_string(id) +
         R"J("},{"nome":"PRECO","tipo":"F","valor":"12,50"}])J";
}

struct Resultado {
  int linhas = 0;
  double segundos = 0;
  int pulos = 0;
  std::string repetidas, perdidas;
  int arquivos = 0;
};

// The skip line, as the log file holds it (Windows-1252).
constexpr const char* kPulo = "em integra\xE7\xE3o por outra inst\xE2ncia";

size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  size_t n = 0;
  for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

std::string LogDaPasta(const std::string& pasta) {
  std::string r;
  if (!fs::exists(pasta + "log")) return r;
  for (const auto& e : fs::directory_iterator(pasta + "log")) {
    std::ifstream f(e.path(), std::ios::binary);
    r.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return r;
}

// One run in the installation folder `pasta` (caminho.ini, FILA/, log/).
Resultado Mede(int instancias, const std::string& pasta) {
  const test::ServerDatabase banco(kSqlAplicacao);
  TLogArquivo::Instancia().AguardaPendentes();
  const size_t pulosAntes = Ocorrencias(LogDaPasta(pasta), kPulo);
  {
    const TCriptografia& cifra = TCriptografia::get();
    std::ofstream ini(pasta + "caminho.ini", std::ios::binary);
    ini << "[DATABASEESTOQUE]\r\nCAMINHO=" << banco.Location() << "\r\nUSUARIO="
        << cifra.encriptaString("SYSDBA", 10) << "\r\nSENHA="
        << cifra.encriptaString(test::FirebirdServer::Instance().SysdbaPassword(), 10) << "\r\n";
  }
  auto conexao = banco.Connect();
  conexao->StartTransaction();
  int id = 0;
  for (int p = 1; p <= kPares; ++p) {
    char filial[8];
    std::snprintf(filial, sizeof filial, "%02d", p);
    Executa(*conexao, std::string("INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('") + filial + "', '001')");
    for (int i = 0; i < kLinhasPorPar; ++i) {
      ++id;
      std::ofstream(pasta + "FILA/" + std::to_string(id) + ".json", std::ios::binary) << Script(id);
      Executa(*conexao, "INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA) "
                        "VALUES (" + std::to_string(id) + ", " + std::to_string(id) + ", '" + filial +
                            "', '001', 'I', 0, 'APLICACAO')");
    }
  }
  conexao->Commit();

  // Every worker is built before the clock starts (each opens its connection).
  std::vector<std::thread> threads;
  std::atomic<bool> falhou{false};
  const auto inicio = Relogio::now();
  for (int i = 0; i < instancias; ++i) {
    threads.emplace_back([&banco, &falhou] {
      try {
        auto contagem = banco.Connect();
        do {
          TThreadFila worker;
          worker.ExecutaCiclo();
        } while (Consulta(*contagem, "SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS = 0") != "0");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "instância: %s\n", e.what());
        falhou = true;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  Resultado r;
  r.segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  r.linhas = id;
  TLogArquivo::Instancia().AguardaPendentes();
  r.pulos = static_cast<int>(Ocorrencias(LogDaPasta(pasta), kPulo) - pulosAntes);
  r.repetidas = Consulta(*conexao, "SELECT COUNT(*) FROM (SELECT ID_FILA FROM APLICACAO GROUP BY ID_FILA "
                                   "HAVING COUNT(*) > 1)");
  r.perdidas = Consulta(*conexao, "SELECT COUNT(*) FROM FILAINTEGOFFLINE F WHERE F.STATUS <> 1 OR NOT EXISTS "
                                  "(SELECT 1 FROM APLICACAO A WHERE A.ID_FILA = F.ID)");
  for (const auto& e : fs::directory_iterator(pasta + "FILA")) (void)e, ++r.arquivos;
  if (falhou) r.perdidas += " (an instance failed)";
  return r;
}

}  // namespace

int main() {
  SetVersao(kVersaoSistema);
  std::printf("%-10s %6s %8s %8s %10s %6s %8s %8s %8s\n", "instances", "rows", "seconds", "rows/s",
              "vs one", "skips", "twice", "lost", "files");
  const std::string pasta = test::MakeTempFolder("dar-bench-instancias") + "/";
  SetExecutableFolderForTesting(pasta);
  fs::create_directories(pasta + "FILA");
  TLogArquivo::Instancia();  // its folder is the installation's log/
  double umaInstancia = 0;
  bool correto = true;
  for (const int instancias : {1, 2, 4}) {
    const Resultado r = Mede(instancias, pasta);
    const double taxa = r.linhas / r.segundos;
    if (instancias == 1) umaInstancia = taxa;
    std::printf("%-10d %6d %8.2f %8.0f %9.2fx %6d %8s %8s %8d\n", instancias, r.linhas, r.segundos, taxa,
                taxa / umaInstancia, r.pulos, r.repetidas.c_str(), r.perdidas.c_str(), r.arquivos);
    correto = correto && r.repetidas == "0" && r.perdidas == "0";
  }
  TLogArquivo::Instancia().Finaliza();
  SetExecutableFolderForTesting("");
  test::RemoveTree(pasta);
  return correto ? 0 : 1;
}
