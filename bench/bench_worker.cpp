// The queue worker's speed and memory, measured beside the database's floor.
//
// BM_CicloDoWorker: one worker cycle (TThreadFila: its construction, which
// opens its connection, and ExecutaCiclo) over 20 branch/machine pairs x 50
// pending rows, each row's script a one-line product INSERT with twelve
// parameters of the types I, F (decimal comma), S, C, D and B, on an
// embedded database in a temporary installation folder (caminho.ini, FILA/,
// log/). Every iteration starts from a fresh copy of the same database and
// freshly written script files; the timed span runs from the worker's
// construction until the log writer has written every line of the cycle.
//
// BM_PisoFirebird: the database work of the same cycle sent straight through
// the client library: the pair list, each pair's pending IDs, the same INSERTs
// and the same status UPDATEs (each statement prepared once and executed per
// row with an input message in the declared types), one transaction per pair,
// then the purge; on an equally fresh copy of the database.
//
// BM_CicloDoWorker_SemLog: the service's cycle with the log writer switched
// off, to show what the log costs the cycle (diagnostic only).
// BM_LeituraDosScripts: the scripts read, parsed and mapped to their field
// lists as the record integration does, without the database (diagnostic).
//
// BM_DrenagemDoAcumulo/N: the monitor and its workers, as the service runs
// them, draining a backlog of N rows over 20 pairs (goals: 10,000 rows in
// under 10 s, 100,000 in under 90 s).
//
// Counters: rows per second (over all iterations and for the best one); the
// service's time as a multiple of the floor's: best against best, mean
// against mean, and in CPU time of the whole process (every thread), which
// other load on the machine disturbs least; the peak resident memory of the
// process during the cycle (VmHWM, reset before each cycle through
// /proc/self/clear_refs), next to the resident memory before it.
//
// BENCH_WORKER_PARES (1 to 20, default 20) and BENCH_WORKER_ITERACOES
// (default 5) shrink a run, for a profiler; BENCH_WORKER_FORCEDWRITES=1
// makes the database write synchronously, as a production database does.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "MemoriaProcesso.h"
#include "data/Filaintegoffline.h"
#include "db/SQLConnection.h"
#include "db/SQLQuery.h"
#include "json/ClassFuncoesJson.h"
#include "json/Json.h"
#include "logging/GlobalVar.h"
#include "logging/LogArquivo.h"
#include "platform/EventLoop.h"
#include "service/FilaIntegracao.h"
#include "support/ArquivosInstalacao.h"
#include "support/TempDatabase.h"
#include "worker/ScriptFila.h"
#include "worker/ThreadFilaIntegracao.h"

namespace {

using namespace dar;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int kLinhasPorPar = 50;
constexpr int kParesPadrao = 20;

// ------------------------------------------------------------ the product rows

// The product table the scripts write, as a point-of-sale database has it.
constexpr const char* kSqlProduto = R"SQL(
CREATE TABLE PRODUTO (
  CODPRODUTO    INTEGER NOT NULL PRIMARY KEY,
  DESCRICAO     VARCHAR(60),
  REFERENCIA    VARCHAR(20),
  UNIDADE       CHAR(2),
  ATIVO         CHAR(1),
  CODGRUPO      INTEGER,
  PRECOVENDA    NUMERIC(15,2),
  PRECOCUSTO    NUMERIC(15,4),
  ESTOQUE       DOUBLE PRECISION,
  DATACADASTRO  TIMESTAMP,
  DATAALTERACAO TIMESTAMP,
  OBS           BLOB SUB_TYPE TEXT
);
CREATE INDEX IX_PRODUTO_DESCRICAO ON PRODUTO (DESCRICAO);
)SQL";

// The INSERT's columns in parameter order, with the type letter of each
// script field.
struct Coluna {
  const char* nome;
  const char* tipo;
};
constexpr Coluna kColunas[] = {
    {"CODPRODUTO", "I"}, {"DESCRICAO", "S"},  {"REFERENCIA", "S"},   {"UNIDADE", "C"},
    {"ATIVO", "C"},      {"CODGRUPO", "I"},   {"PRECOVENDA", "F"},   {"PRECOCUSTO", "F"},
    {"ESTOQUE", "F"},    {"DATACADASTRO", "D"}, {"DATAALTERACAO", "D"}, {"OBS", "B"},
};
constexpr size_t kQtdColunas = sizeof kColunas / sizeof kColunas[0];

// "INSERT INTO PRODUTO (A, B) VALUES (:A, :B)" with named parameters, or with
// "?" markers for the client library.
std::string SqlInsercao(bool nomeados) {
  std::string colunas, valores;
  for (const Coluna& c : kColunas) {
    if (!colunas.empty()) colunas += ", ", valores += ", ";
    colunas += c.nome;
    valores += nomeados ? std::string(":") + c.nome : std::string("?");
  }
  return "INSERT INTO PRODUTO (" + colunas + ") VALUES (" + valores + ")";
}

struct Momento {
  int ano, mes, dia, hora, minuto, segundo;
  std::string Texto() const {  // dd.mm.yyyy hh:mm:ss
    char texto[32];
    std::snprintf(texto, sizeof texto, "%02d.%02d.%04d %02d:%02d:%02d", dia, mes, ano, hora, minuto, segundo);
    return texto;
  }
};

// One queue row's product, in the script's text forms and in the native
// forms the floor binds.
struct Produto {
  int32_t codigo = 0;
  int32_t grupo = 0;
  std::string descricao, referencia, unidade, ativo, obs;  // UTF-8
  int64_t vendaCentesimos = 0;                              // NUMERIC(15,2)
  int64_t custoDezMilesimos = 0;                            // NUMERIC(15,4)
  int32_t estoqueInteiro = 0;                               // the stock is this plus a half
  Momento cadastro{};
  std::optional<Momento> alteracao;  // none: the zero date, bound as NULL

  std::string Fracao(int64_t valor, int casas) const {  // decimal comma
    int64_t escala = 1;
    for (int i = 0; i < casas; ++i) escala *= 10;
    std::string fracao = std::to_string(valor % escala);
    return std::to_string(valor / escala) + "," + std::string(casas - fracao.size(), '0') + fracao;
  }

  // The script field values, in the order of kColunas.
  std::vector<std::string> Valores() const {
    return {std::to_string(codigo),
            descricao,
            referencia,
            unidade,
            ativo,
            std::to_string(grupo),
            Fracao(vendaCentesimos, 2),
            Fracao(custoDezMilesimos, 4),
            std::to_string(estoqueInteiro) + ",5",
            cadastro.Texto(),
            alteracao ? alteracao->Texto() : "30.12.1899 00:00:00",
            obs};
  }
};

Produto ProdutoDaLinha(int32_t id) {
  static const char* const kDescricoes[] = {
      "Açúcar cristal 1kg",         "Café torrado e moído 500g", "Feijão carioca tipo 1 1kg",
      "Óleo de soja 900ml",         "Pão de forma integral 500g", "Sabão em pó 1kg",
      "Leite UHT integral 1L",      "Maçã fuji kg"};
  Produto p;
  p.codigo = id;
  p.grupo = id % 17 + 1;
  p.descricao = std::string(kDescricoes[id % 8]) + " " + std::to_string(id);
  char referencia[16];
  std::snprintf(referencia, sizeof referencia, "REF%06d", id);
  p.referencia = referencia;
  p.unidade = id % 8 == 7 ? "KG" : "UN";
  p.ativo = id % 10 == 0 ? "N" : "S";
  p.obs = "Observação do produto " + std::to_string(id) +
          ": conferir validade e lote na recepção da mercadoria.";
  p.vendaCentesimos = (id % 500) * 100 + 99;
  p.custoDezMilesimos = (id % 300) * 10000 + 7512;
  p.estoqueInteiro = id % 1000;
  p.cadastro = {2025, id % 12 + 1, id % 28 + 1, 8 + id % 10, id % 60, (id * 7) % 60};
  if (id % 4 != 0) p.alteracao = Momento{2026, 12, 12, 10, 15, 30};
  return p;
}

// The script file's bytes as a point-of-sale machine writes them: the JSON
// array in the ANSI code page, without a byte-order mark.
std::string ScriptDoProduto(const Produto& p) {
  static const std::string sql = SqlInsercao(true);
  const std::vector<std::string> valores = p.Valores();
  std::vector<test::CampoScript> campos;
  for (size_t i = 0; i < kQtdColunas; ++i) campos.push_back({kColunas[i].nome, kColunas[i].tipo, valores[i]});
  return Utf8ToCp1252(test::ScriptJson(sql, campos));
}

// ----------------------------------------------------- the installation folder

struct Par {
  std::string filial, maquina;
};

// A temporary installation: the executable's folder seen by the system, the
// template database every iteration copies, and the script files of the
// queue rows (`linhasPorPar` rows for each of `pares` pairs). The first one
// made in the process prepares the embedded engine and holds the log folder.
class Instalacao {
 public:
  Instalacao(int pares, int linhasPorPar) : linhasPorPar_(linhasPorPar) {
    char modelo[] = "/tmp/dar-bench-worker-XXXXXX";
    if (::mkdtemp(modelo) == nullptr) throw std::runtime_error("no temporary folder");
    pasta_ = modelo;
    static bool motorPronto = false;
    if (!motorPronto) {
      // The embedded engine in the mode the service's demo and tests use,
      // set before the client library is first used.
      const std::string conf = pasta_ + "/firebird";
      const std::string comando =
          std::string("bash '") + DAR_SOURCE_DIR + "/scripts/firebird-classic-conf.sh' '" + conf + "' >/dev/null";
      if (std::system(comando.c_str()) != 0) throw std::runtime_error("cannot prepare " + conf);
      ::setenv("FIREBIRD", conf.c_str(), 1);
      motorPronto = true;
    }

    SetVersao(kVersaoSistema);
    SetExecutableFolderForTesting(pasta_ + "/");
    TLogArquivo::Instancia();  // its folder is the first installation's log/
    fs::create_directories(PastaFila());

    for (int i = 0; i < pares; ++i) {
      char filial[16], maquina[16];
      std::snprintf(filial, sizeof filial, "%02d", i / 4 + 1);
      std::snprintf(maquina, sizeof maquina, "%03d", i % 4 + 1);
      pares_.push_back({filial, maquina});
    }
    for (int32_t id = 1; id <= Linhas(); ++id) {
      produtos_.push_back(ProdutoDaLinha(id));
      scripts_.push_back(ScriptDoProduto(produtos_.back()));
    }
    CriaModelo();
  }
  ~Instalacao() {
    SetExecutableFolderForTesting("");
    std::error_code ignorado;
    fs::remove_all(pasta_, ignorado);
  }

  int Linhas() const { return static_cast<int>(pares_.size()) * linhasPorPar_; }
  const std::vector<Par>& Pares() const { return pares_; }
  const std::vector<Produto>& Produtos() const { return produtos_; }
  std::string PastaFila() const { return pasta_ + "/FILA"; }

  // A fresh copy of the template under a new name (the previous copy is
  // removed). Returns its path.
  std::string NovoBanco(const std::string& nome) {
    const std::string anterior = pasta_ + "/" + nome + "-" + std::to_string(copias_) + ".fdb";
    std::error_code ignorado;
    fs::remove(anterior, ignorado);
    const std::string banco = pasta_ + "/" + nome + "-" + std::to_string(++copias_) + ".fdb";
    fs::copy_file(Modelo(), banco);
    return banco;
  }

  // Fresh state for the service: caminho.ini pointing at a new copy of the
  // database, and every row's script file in FILA/.
  std::string PreparaServico() {
    const std::string banco = NovoBanco("servico");
    test::EscreveCaminhoIni(pasta_, test::TextoCaminhoIni(banco));
    EscreveScripts();
    return banco;
  }

  void EscreveScripts() const {
    for (size_t i = 0; i < scripts_.size(); ++i)
      std::ofstream(PastaFila() + "/" + std::to_string(i + 1) + ".json", std::ios::binary) << scripts_[i];
  }

  size_t ScriptsNaFila() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& arquivo : fs::directory_iterator(PastaFila())) ++n;
    return n;
  }

 private:
  std::string Modelo() const { return pasta_ + "/modelo.fdb"; }

  // The schema, the product table, the pairs and the pending rows, row i
  // belonging to pair (i - 1) mod pairs, as the machines' rows interleave.
  void CriaModelo() {
    {
      TSQLConnection conexao;
      conexao.SetParam("Database", Modelo());
      conexao.SetParam("User_Name", "SYSDBA");
      // Throw-away databases skip synchronous writes, as the test fixtures'
      // do; BENCH_WORKER_FORCEDWRITES=1 keeps them, as a production database has.
      const char* sincrono = std::getenv("BENCH_WORKER_FORCEDWRITES");
      if (!sincrono || std::string(sincrono) != "1") conexao.SetParam("ForcedWrites", "False");
      conexao.CreateDatabase("WIN1252");
    }
    auto conexao = test::ConnectAsSysdba(Modelo(), "");
    test::RunSqlScript(*conexao, ReadTextFile(test::SchemaPath()) + kSqlProduto);
    TSQLQuery qry(conexao.get());
    conexao->StartTransaction();
    qry.SetSQL("INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES (:MAQUINA, :MAQUINAECF)");
    for (const Par& par : pares_) {
      qry.ParamByName("MAQUINA").SetString(par.filial);
      qry.ParamByName("MAQUINAECF").SetString(par.maquina);
      qry.ExecSQL();
    }
    qry.SetSQL(
        "INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, SCRIPT, "
        "DATA_INCLUSAO) VALUES (:ID, :ID_ORIGEM, :CODEMPRESA, :MAQUINA, 'I', 0, 'PRODUTO', :SCRIPT, "
        "CURRENT_TIMESTAMP)");
    for (int32_t id = 1; id <= Linhas(); ++id) {
      const Par& par = pares_[static_cast<size_t>(id - 1) % pares_.size()];
      qry.ParamByName("ID").SetInteger(id);
      qry.ParamByName("ID_ORIGEM").SetInteger(id + 90000);
      qry.ParamByName("CODEMPRESA").SetString(par.filial);
      qry.ParamByName("MAQUINA").SetString(par.maquina);
      qry.ParamByName("SCRIPT").SetString("INSERT PRODUTO " + std::to_string(id));
      qry.ExecSQL();
    }
    conexao->Commit();
  }

  std::string pasta_;
  int linhasPorPar_;
  std::vector<Par> pares_;
  std::vector<Produto> produtos_;
  std::vector<std::string> scripts_;
  int copias_ = 0;
};

Instalacao* g_instalacao = nullptr;

// ------------------------------------------------------------- what was done

// What a cycle left in the database: rows integrated, and a fingerprint of
// the products written, so the service and the floor can be compared.
struct Resultado {
  int integradas = 0;
  std::string impressao;
};

Resultado LeResultado(const std::string& banco) {
  auto conexao = test::ConnectAsSysdba(banco, "");
  TSQLQuery qry(conexao.get());
  Resultado r;
  qry.SetSQL("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS = 1 AND DATA_EXECUCAO IS NOT NULL");
  qry.Open();
  r.integradas = qry.Field(0).AsInteger();
  qry.SetSQL(
      "SELECT COUNT(*), SUM(CODGRUPO), SUM(PRECOVENDA), SUM(PRECOCUSTO), SUM(ESTOQUE), "
      "COUNT(DATAALTERACAO), MIN(DATACADASTRO), MAX(DATACADASTRO), SUM(CHAR_LENGTH(DESCRICAO)), "
      "SUM(OCTET_LENGTH(OBS)), MAX(DESCRICAO), MAX(UNIDADE || ATIVO) FROM PRODUTO");
  qry.Open();
  for (int i = 0; i < qry.FieldCount(); ++i) r.impressao += qry.Field(i).AsString() + "|";
  return r;
}

// The first fingerprint seen; later iterations and the other benchmark must
// produce the same.
std::string& ImpressaoEsperada() {
  static std::string impressao;
  return impressao;
}

// Empty text when the cycle did all its work, else what is wrong.
std::string ConfereResultado(const std::string& banco) {
  const Resultado r = LeResultado(banco);
  const int linhas = g_instalacao->Linhas();
  if (r.integradas != linhas)
    return std::to_string(r.integradas) + " of " + std::to_string(linhas) + " rows integrated";
  if (ImpressaoEsperada().empty()) ImpressaoEsperada() = r.impressao;
  if (r.impressao != ImpressaoEsperada())
    return "products differ: " + r.impressao + " against " + ImpressaoEsperada();
  return "";
}

// ----------------------------------------------------------------- timing

// Times of a benchmark's iterations, kept for the ratio of the two.
struct Tempos {
  double soma = 0, melhor = 0;
  int n = 0;
  void Adiciona(double s) {
    melhor = n == 0 ? s : std::min(melhor, s);
    soma += s;
    ++n;
  }
  double Media() const { return n ? soma / n : 0; }
};
Tempos g_temposServico, g_cpuServico;

// CPU seconds (user and system) of every thread of the process so far: the
// log writer threads and the embedded engine count, other programs do not.
double CpuDoProcesso() {
  rusage uso{};
  ::getrusage(RUSAGE_SELF, &uso);
  auto segundos = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return segundos(uso.ru_utime) + segundos(uso.ru_stime);
}

void ContaVazao(benchmark::State& state, const Tempos& t) {
  const double linhas = g_instalacao->Linhas();
  state.counters["linhas_por_s"] = t.n ? linhas / t.Media() : 0;
  state.counters["linhas_por_s_melhor"] = t.n ? linhas / t.melhor : 0;
}

// Statements the statement layer executed or opened.
std::atomic<long> g_instrucoes{0};
void ContaInstrucao(const std::string&) { g_instrucoes.fetch_add(1, std::memory_order_relaxed); }

// ---------------------------------------------------------------- memory

using bench::MemoriaMB;
using bench::ZeraPicoMemoria;

// ============================================================== the service

// `comLog` false switches the log writer off for the cycle: a diagnostic of
// what the log costs, not the production measurement.
void BM_CicloDoWorker(benchmark::State& state, bool comLog) {
  Instalacao& inst = *g_instalacao;
  TLogArquivo& log = TLogArquivo::Instancia();
  log.SetLogAtivo(comLog);
  Tempos tempos, ciclos, cpus;
  double picoMB = 0, antesMB = 0, crescimentoMB = 0;
  bool picoZerado = true;
  long linhasLog = 0, instrucoes = 0, preparos = 0;
  SetStatementTraceForTesting(ContaInstrucao);
  for (auto _ : state) {
    state.PauseTiming();  // the CPU column then counts only the timed span
    const std::string banco = inst.PreparaServico();
    log.AguardaPendentes();
    picoZerado = ZeraPicoMemoria() && picoZerado;
    const double antes = MemoriaMB("VmRSS");
    const long entradasAntes = log.EntradasRecebidas();
    const long instrucoesAntes = g_instrucoes.load();
    const int64_t preparosAntes = StatementsPrepared();
    state.ResumeTiming();

    const auto inicio = Relogio::now();
    const double cpuInicio = CpuDoProcesso();
    {
      TThreadFila worker;
      worker.ExecutaCiclo();
    }
    const auto fimCiclo = Relogio::now();
    log.AguardaPendentes();
    const auto fim = Relogio::now();
    const double cpu = CpuDoProcesso() - cpuInicio;
    state.PauseTiming();

    const double pico = MemoriaMB("VmHWM");
    const double segundos = std::chrono::duration<double>(fim - inicio).count();
    state.SetIterationTime(segundos);
    tempos.Adiciona(segundos);
    ciclos.Adiciona(std::chrono::duration<double>(fimCiclo - inicio).count());
    cpus.Adiciona(cpu);
    if (comLog) {
      g_temposServico.Adiciona(segundos);
      g_cpuServico.Adiciona(cpu);
    }
    picoMB = std::max(picoMB, pico);
    antesMB = std::max(antesMB, antes);
    crescimentoMB = std::max(crescimentoMB, pico - antes);
    linhasLog += log.EntradasRecebidas() - entradasAntes;
    instrucoes += g_instrucoes.load() - instrucoesAntes;
    preparos += static_cast<long>(StatementsPrepared() - preparosAntes);

    std::string erro = ConfereResultado(banco);
    if (erro.empty() && inst.ScriptsNaFila() != 0)
      erro = std::to_string(inst.ScriptsNaFila()) + " script files left in FILA";
    if (!erro.empty()) {
      state.SkipWithError(erro.c_str());
      break;
    }
    state.ResumeTiming();
  }
  SetStatementTraceForTesting(nullptr);
  log.SetLogAtivo(true);
  ContaVazao(state, tempos);
  state.counters["ciclo_sem_esperar_log_s"] = ciclos.Media();
  state.counters["cpu_processo_s"] = cpus.Media();
  state.counters["linhas_de_log_por_ciclo"] = tempos.n ? static_cast<double>(linhasLog) / tempos.n : 0;
  state.counters["execucoes_por_ciclo"] = tempos.n ? static_cast<double>(instrucoes) / tempos.n : 0;
  state.counters["preparos_por_ciclo"] = tempos.n ? static_cast<double>(preparos) / tempos.n : 0;
  state.counters["pico_MB"] = picoMB;
  state.counters["rss_antes_MB"] = antesMB;
  state.counters["crescimento_MB"] = crescimentoMB;
  state.counters["pico_zerado_antes"] = picoZerado ? 1 : 0;
}

// What reading the scripts costs the cycle: for every row, the file read and
// decoded, parsed and mapped to its field list, as the record integration
// does before it binds (diagnostic only).
void BM_LeituraDosScripts(benchmark::State& state) {
  Instalacao& inst = *g_instalacao;
  inst.EscreveScripts();
  Tempos tempos;
  for (auto _ : state) {
    const auto inicio = Relogio::now();
    for (int32_t id = 1; id <= inst.Linhas(); ++id) {
      const TJsonNode documento = CarregaDocumentoScript(id);
      std::unique_ptr<TColCampo> campos = TFuncoesJson::JsonToObject<TColCampo>(documento.get());
      if (campos->Count() != static_cast<int32_t>(kQtdColunas) + 1) {
        state.SkipWithError("a script file was not read whole");
        break;
      }
      LimpaLista(campos.get());
    }
    const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
    state.SetIterationTime(segundos);
    tempos.Adiciona(segundos);
  }
  for (int32_t id = 1; id <= inst.Linhas(); ++id) ExcluiScript(id);
  ContaVazao(state, tempos);
}

// ============================================================ backlog drain

// The service's queue monitor and its workers on a loop of their own, as the
// service runs them, from the first check until a backlog of state.range(0)
// rows over 20 pairs is integrated: the time until the last worker's
// completion notice. The monitor's tick stays at 5 s, so only the drain
// (a full batch followed at once by the next check) makes this fast.
void BM_DrenagemDoAcumulo(benchmark::State& state) {
  const int linhas = static_cast<int>(state.range(0));
  Instalacao inst(kParesPadrao, linhas / kParesPadrao);
  double segundos = 0, cpu = 0;
  for (auto _ : state) {
    const std::string banco = inst.PreparaServico();
    TEventLoop loop;
    TDMFilaIntegracao monitor(loop, 5000);
    const double cpuInicio = CpuDoProcesso();
    const auto inicio = Relogio::now();
    auto fim = inicio;
    monitor.VerificaPendencias();
    // Drained once the worker slot has stayed empty for a while: a drain
    // check runs right after the completion notice that asked for it.
    const bool drenado = loop.RunUntil(
        [&] {
          if (monitor.ThreadEmExecucao() != nullptr) fim = Relogio::now();
          return monitor.ThreadEmExecucao() == nullptr && Relogio::now() - fim > std::chrono::milliseconds(300);
        },
        std::chrono::minutes(10));
    segundos = std::chrono::duration<double>(fim - inicio).count();
    cpu = CpuDoProcesso() - cpuInicio;
    state.SetIterationTime(segundos);
    const int integradas = LeResultado(banco).integradas;
    if (!drenado || integradas != linhas) {
      const std::string erro = std::to_string(integradas) + " of " + std::to_string(linhas) + " rows integrated";
      state.SkipWithError(erro.c_str());
      break;
    }
  }
  TLogArquivo::Instancia().AguardaPendentes();
  state.counters["segundos"] = segundos;
  state.counters["cpu_processo_s"] = cpu;
  state.counters["linhas_por_s"] = segundos > 0 ? linhas / segundos : 0;
}

// ================================================================ the floor

using namespace Firebird;

struct Solta {
  template <class T>
  void operator()(T* p) const {
    if constexpr (requires { p->release(); }) {
      if (p) p->release();
    } else if (p) {
      p->dispose();  // builders are disposed, not counted
    }
  }
};
template <class T>
using Ref = std::unique_ptr<T, Solta>;

// A message of a prepared statement (its input or its output), laid out as
// the statement declares it. Setters check the declared type.
class Mensagem {
 public:
  Mensagem(ThrowStatusWrapper* st, IMessageMetadata* meta) : meta_(meta) {
    buffer_.assign((meta->getMessageLength(st) + 7) / 8, 0);
    for (unsigned i = 0; i < meta->getCount(st); ++i)
      campos_.push_back({meta->getType(st, i) & ~1u, meta->getLength(st, i), meta->getOffset(st, i),
                         meta->getNullOffset(st, i)});
  }

  IMessageMetadata* Meta() const { return meta_.get(); }
  unsigned char* Dados() { return reinterpret_cast<unsigned char*>(buffer_.data()); }

  void Nulo(unsigned i) { Indicador(i, -1); }
  void Inteiro(unsigned i, int32_t v) { Grava(i, SQL_LONG, v); }
  void Inteiro64(unsigned i, int64_t v) { Grava(i, SQL_INT64, v); }
  void Duplo(unsigned i, double v) { Grava(i, SQL_DOUBLE, v); }
  void DataHora(unsigned i, ISC_TIMESTAMP v) { Grava(i, SQL_TIMESTAMP, v); }
  void Blob(unsigned i, ISC_QUAD v) { Grava(i, SQL_BLOB, v); }
  // Text in the connection's character set: VARCHAR with its length, CHAR
  // padded with blanks.
  void Texto(unsigned i, const std::string& bytes) {
    const Campo& c = campos_.at(i);
    if (bytes.size() > c.tamanho || (c.tipo != SQL_VARYING && c.tipo != SQL_TEXT))
      throw std::logic_error("text does not fit parameter " + std::to_string(i));
    unsigned char* p = Dados() + c.deslocamento;
    if (c.tipo == SQL_VARYING) {
      const uint16_t n = static_cast<uint16_t>(bytes.size());
      std::memcpy(p, &n, sizeof n);
      std::memcpy(p + sizeof n, bytes.data(), bytes.size());
    } else {
      std::memset(p, ' ', c.tamanho);
      std::memcpy(p, bytes.data(), bytes.size());
    }
    Indicador(i, 0);
  }

  int32_t LeInteiro(unsigned i) const { return Le<int32_t>(i, SQL_LONG); }
  std::string LeTexto(unsigned i) const {
    const Campo& c = Confere(i, SQL_VARYING);
    uint16_t n;
    std::memcpy(&n, Dados() + c.deslocamento, sizeof n);
    return std::string(reinterpret_cast<const char*>(Dados() + c.deslocamento + sizeof n), n);
  }

 private:
  struct Campo {
    unsigned tipo, tamanho, deslocamento, deslocamentoNulo;
  };

  const unsigned char* Dados() const { return reinterpret_cast<const unsigned char*>(buffer_.data()); }
  const Campo& Confere(unsigned i, unsigned tipo) const {
    const Campo& c = campos_.at(i);
    if (c.tipo != tipo) throw std::logic_error("parameter " + std::to_string(i) + " has another type");
    return c;
  }
  void Indicador(unsigned i, int16_t valor) {
    std::memcpy(Dados() + campos_.at(i).deslocamentoNulo, &valor, sizeof valor);
  }
  template <class T>
  void Grava(unsigned i, unsigned tipo, const T& v) {
    std::memcpy(Dados() + Confere(i, tipo).deslocamento, &v, sizeof v);
    Indicador(i, 0);
  }
  template <class T>
  T Le(unsigned i, unsigned tipo) const {
    T v;
    std::memcpy(&v, Dados() + Confere(i, tipo).deslocamento, sizeof v);
    return v;
  }

  Ref<IMessageMetadata> meta_;
  std::vector<int64_t> buffer_;  // aligned for any field
  std::vector<Campo> campos_;
};

// A product in the forms its columns declare, converted before the timing.
struct ProdutoNativo {
  const Produto* produto;
  std::string descricao, obs;  // Windows-1252
  ISC_TIMESTAMP cadastro{}, alteracao{};
};

ISC_TIMESTAMP Timestamp(IUtil* util, const Momento& m) {
  ISC_TIMESTAMP ts;
  ts.timestamp_date = util->encodeDate(m.ano, m.mes, m.dia);
  ts.timestamp_time = util->encodeTime(m.hora, m.minuto, m.segundo, 0);
  return ts;
}

ISC_TIMESTAMP Agora(IUtil* util) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  return Timestamp(util, {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec});
}

class Piso {
 public:
  Piso() : master_(fb_get_master_interface()), util_(master_->getUtilInterface()) {
    for (const Produto& p : g_instalacao->Produtos()) {
      ProdutoNativo n{&p, Utf8ToCp1252(p.descricao), Utf8ToCp1252(p.obs)};
      n.cadastro = Timestamp(util_, p.cadastro);
      if (p.alteracao) n.alteracao = Timestamp(util_, *p.alteracao);
      produtos_.push_back(n);
    }
  }

  // The cycle's database work on `banco`. Raises std::runtime_error with
  // the server's text.
  void Executa(const std::string& banco) {
    ThrowStatusWrapper status(master_->getStatus());
    try {
      ExecutaCom(&status, banco);
    } catch (const FbException& e) {
      char texto[2048];
      util_->formatStatus(texto, sizeof texto, e.getStatus());
      status.dispose();
      throw std::runtime_error(texto);
    }
    status.dispose();
  }

 private:
  static constexpr const char* kSqlPares = " SELECT MAQUINA, MAQUINAECF FROM IGFMAQUINA ";
  static constexpr const char* kSqlPendentes =
      "SELECT FIRST 50 ID FROM FILAINTEGOFFLINE WHERE CODEMPRESA = ? AND MAQUINA = ? AND STATUS = 0 ORDER BY ID";
  static constexpr const char* kSqlAtualiza =
      "UPDATE FILAINTEGOFFLINE SET STATUS = ?, DATA_EXECUCAO = ?, MSG_ERRO = ? WHERE ID = ?";
  static constexpr const char* kSqlRemove =
      " DELETE FROM FILAINTEGOFFLINE WHERE FILAINTEGOFFLINE.DATA_EXECUCAO IS NOT NULL AND "
      "FILAINTEGOFFLINE.STATUS = 2 ";

  Ref<IStatement> Prepara(ThrowStatusWrapper* st, ITransaction* tra, const std::string& sql) {
    return Ref<IStatement>(
        anexo_->prepare(st, tra, static_cast<unsigned>(sql.size()), sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA));
  }

  Ref<ITransaction> Inicia(ThrowStatusWrapper* st) {
    return Ref<ITransaction>(anexo_->startTransaction(st, tpb_->getBufferLength(st), tpb_->getBuffer(st)));
  }
  static void Confirma(ThrowStatusWrapper* st, Ref<ITransaction>& tra) {
    tra->commit(st);
    tra.release();  // a successful commit releases the transaction
  }

  ISC_QUAD GravaBlob(ThrowStatusWrapper* st, ITransaction* tra, const std::string& bytes) {
    ISC_QUAD id{};
    Ref<IBlob> blob(anexo_->createBlob(st, tra, &id, 0, nullptr));
    blob->putSegment(st, static_cast<unsigned>(bytes.size()), bytes.data());
    blob->close(st);
    blob.release();  // a successful close releases the blob
    return id;
  }

  void ExecutaCom(ThrowStatusWrapper* st, const std::string& banco) {
    Ref<IXpbBuilder> dpb(util_->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(st, isc_dpb_lc_ctype, "WIN1252");
    tpb_.reset(util_->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0));
    tpb_->insertTag(st, isc_tpb_write);
    tpb_->insertTag(st, isc_tpb_read_committed);
    tpb_->insertTag(st, isc_tpb_rec_version);
    tpb_->insertTag(st, isc_tpb_wait);
    Ref<IProvider> provedor(master_->getDispatcher());
    anexo_.reset(provedor->attachDatabase(st, banco.c_str(), dpb->getBufferLength(st), dpb->getBuffer(st)));

    // Every statement prepared once; the pair list read in a transaction of its own.
    Ref<ITransaction> tra = Inicia(st);
    Ref<IStatement> pares = Prepara(st, tra.get(), kSqlPares);
    Ref<IStatement> pendentes = Prepara(st, tra.get(), kSqlPendentes);
    Ref<IStatement> insere = Prepara(st, tra.get(), SqlInsercao(false));
    Ref<IStatement> atualiza = Prepara(st, tra.get(), kSqlAtualiza);
    Ref<IStatement> remove = Prepara(st, tra.get(), kSqlRemove);
    Mensagem linhaPar(st, pares->getOutputMetadata(st));
    Mensagem filtro(st, pendentes->getInputMetadata(st));
    Mensagem id(st, pendentes->getOutputMetadata(st));
    Mensagem produto(st, insere->getInputMetadata(st));
    Mensagem situacao(st, atualiza->getInputMetadata(st));

    std::vector<Par> lista;
    {
      Ref<IResultSet> cursor(pares->openCursor(st, tra.get(), nullptr, nullptr, linhaPar.Meta(), 0));
      while (cursor->fetchNext(st, linhaPar.Dados()) == IStatus::RESULT_OK)
        lista.push_back({Trim(linhaPar.LeTexto(0)), Trim(linhaPar.LeTexto(1))});
      cursor->close(st);
      cursor.release();
    }
    Confirma(st, tra);

    for (const Par& par : lista) {
      tra = Inicia(st);
      filtro.Texto(0, par.filial);
      filtro.Texto(1, par.maquina);
      std::vector<int32_t> ids;
      {
        Ref<IResultSet> cursor(
            pendentes->openCursor(st, tra.get(), filtro.Meta(), filtro.Dados(), id.Meta(), 0));
        while (cursor->fetchNext(st, id.Dados()) == IStatus::RESULT_OK) ids.push_back(id.LeInteiro(0));
        cursor->close(st);
        cursor.release();
      }
      const ISC_TIMESTAMP agora = Agora(util_);
      for (const int32_t linha : ids) {
        const ProdutoNativo& n = produtos_.at(static_cast<size_t>(linha - 1));
        const Produto& p = *n.produto;
        produto.Inteiro(0, p.codigo);
        produto.Texto(1, n.descricao);
        produto.Texto(2, p.referencia);
        produto.Texto(3, p.unidade);
        produto.Texto(4, p.ativo);
        produto.Inteiro(5, p.grupo);
        produto.Inteiro64(6, p.vendaCentesimos);
        produto.Inteiro64(7, p.custoDezMilesimos);
        produto.Duplo(8, p.estoqueInteiro + 0.5);
        produto.DataHora(9, n.cadastro);
        if (p.alteracao)
          produto.DataHora(10, n.alteracao);
        else
          produto.Nulo(10);
        produto.Blob(11, GravaBlob(st, tra.get(), n.obs));
        insere->execute(st, tra.get(), produto.Meta(), produto.Dados(), nullptr, nullptr);

        situacao.Inteiro(0, 1);
        situacao.DataHora(1, agora);
        situacao.Texto(2, "");
        situacao.Inteiro(3, linha);
        atualiza->execute(st, tra.get(), situacao.Meta(), situacao.Dados(), nullptr, nullptr);
      }
      Confirma(st, tra);
    }

    tra = Inicia(st);
    remove->execute(st, tra.get(), nullptr, nullptr, nullptr, nullptr);
    Confirma(st, tra);

    for (Ref<IStatement>* s : {&pares, &pendentes, &insere, &atualiza, &remove}) {
      (*s)->free(st);
      s->release();  // a successful free releases the statement
    }
    anexo_->detach(st);
    anexo_.release();  // a successful detach releases the attachment
  }

  IMaster* master_;
  IUtil* util_;
  std::vector<ProdutoNativo> produtos_;
  Ref<IAttachment> anexo_;
  Ref<IXpbBuilder> tpb_;
};

void BM_PisoFirebird(benchmark::State& state) {
  Instalacao& inst = *g_instalacao;
  Piso piso;
  Tempos tempos, cpus;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string banco = inst.NovoBanco("piso");
    state.ResumeTiming();
    const auto inicio = Relogio::now();
    const double cpuInicio = CpuDoProcesso();
    try {
      piso.Executa(banco);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
    cpus.Adiciona(CpuDoProcesso() - cpuInicio);
    state.SetIterationTime(segundos);
    tempos.Adiciona(segundos);
    state.PauseTiming();
    const std::string erro = ConfereResultado(banco);
    if (!erro.empty()) {
      state.SkipWithError(erro.c_str());
      break;
    }
    state.ResumeTiming();
  }
  ContaVazao(state, tempos);
  if (g_temposServico.n && tempos.n) {
    // Best against best: the figure least disturbed by other load on the machine.
    state.counters["servico_vezes_piso"] = g_temposServico.melhor / tempos.melhor;
    state.counters["servico_vezes_piso_media"] = g_temposServico.Media() / tempos.Media();
    state.counters["servico_vezes_piso_cpu"] = g_cpuServico.Media() / cpus.Media();
  }
  state.counters["cpu_processo_s"] = cpus.Media();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int iteracoes = 5;
  if (const char* n = std::getenv("BENCH_WORKER_ITERACOES")) iteracoes = std::max(1, std::atoi(n));
  try {
    int pares = kParesPadrao;
    if (const char* n = std::getenv("BENCH_WORKER_PARES")) pares = std::clamp(std::atoi(n), 1, kParesPadrao);
    Instalacao instalacao(pares, kLinhasPorPar);
    g_instalacao = &instalacao;
    // The floor is short and so more exposed to other load: it gets more iterations.
    const std::pair<benchmark::internal::Benchmark*, int> bancadas[] = {
        {benchmark::RegisterBenchmark("BM_CicloDoWorker", BM_CicloDoWorker, true), iteracoes},
        {benchmark::RegisterBenchmark("BM_PisoFirebird", BM_PisoFirebird), 3 * iteracoes},
        {benchmark::RegisterBenchmark("BM_CicloDoWorker_SemLog", BM_CicloDoWorker, false), iteracoes},
        {benchmark::RegisterBenchmark("BM_LeituraDosScripts", BM_LeituraDosScripts), iteracoes}};
    for (const auto& [bancada, n] : bancadas)
      bancada->UseManualTime()->Iterations(n)->Unit(benchmark::kMillisecond);
    // Last: each makes an installation of its own.
    benchmark::RegisterBenchmark("BM_DrenagemDoAcumulo", BM_DrenagemDoAcumulo)
        ->Arg(10000)
        ->Arg(100000)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TLogArquivo::Instancia().Finaliza();
    g_instalacao = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_worker: %s\n", e.what());
    return 1;
  }
  return 0;
}
