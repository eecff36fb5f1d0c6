// The log writer: what one entry costs its caller (the entry call including
// the hand-over to the writer thread, not the writing), and how long a burst of
// 10,000 entries from 4 threads takes to be in the file, none lost.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/AppPath.h"
#include "core/Object.h"
#include "logging/GlobalVar.h"
#include "logging/LogArquivo.h"

namespace {

using namespace dar;
using Relogio = std::chrono::steady_clock;

// The source object handed to every Info call; its ClassName returns "TThreadFila".
class TFonteBench : public TObject {
 public:
  std::string ClassName() const override { return "TThreadFila"; }
};

// A temporary installation folder for the duration of one benchmark.
class PastaTemporaria {
 public:
  // The executable folder is pointed at a fresh temporary folder, so the log writes there. The
  // destructor resets it and removes the folder.
  PastaTemporaria() {
    char modelo[] = "/tmp/dar_bench_log_XXXXXX";
    pasta_ = std::string(::mkdtemp(modelo)) + "/";
    SetExecutableFolderForTesting(pasta_);
    SetVersao(kVersaoSistema);
  }
  ~PastaTemporaria() {
    SetExecutableFolderForTesting("");
    std::filesystem::remove_all(pasta_);
  }

 private:
  std::string pasta_;
};

// The file is read in binary, so line ends are not translated; a last line without a '\n' is not
// counted.
size_t ContaLinhas(const std::string& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(f),
                                        std::istreambuf_iterator<char>(), '\n'));
}

void BM_CustoDaEntradaParaOChamador(benchmark::State& state) {
  // The folder is declared before the log, so the log is destroyed first and the folder is removed
  // afterwards.
  PastaTemporaria pasta;
  TLogArquivo log("Bench");
  TFonteBench fonte;
  std::vector<double> duracoes;
  // 65,536 slots are reserved for 5,000 iterations, so push_back never allocates during the run.
  duracoes.reserve(1 << 16);
  for (auto _ : state) {
    const auto inicio = Relogio::now();
    log.Info(&fonte, "Verificando Fila de Pendências.");
    const auto fim = Relogio::now();
    const double s = std::chrono::duration<double>(fim - inicio).count();
    // Manual time records only the Info call itself.
    state.SetIterationTime(s);
    duracoes.push_back(s);
    // Keep the number of live writer threads bounded, outside the timing.
    if (duracoes.size() % 64 == 0) log.AguardaPendentes();
  }
  log.AguardaPendentes();
  std::sort(duracoes.begin(), duracoes.end());
  // With 5,000 samples, the median is at index 2,500 and the 99th percentile at index 4,950.
  state.counters["mediana_us"] = duracoes[duracoes.size() / 2] * 1e6;
  state.counters["p99_us"] = duracoes[duracoes.size() * 99 / 100] * 1e6;
}
BENCHMARK(BM_CustoDaEntradaParaOChamador)->UseManualTime()->Iterations(5000);

void BM_RajadaDe10000EntradasDe4Threads(benchmark::State& state) {
  constexpr int kThreads = 4;
  constexpr int kPorThread = 2500;
  PastaTemporaria pasta;
  TFonteBench fonte;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gets a new log and removes its file while timing is paused, so the count
    // covers only this burst.
    auto log = std::make_unique<TLogArquivo>("Bench");
    const std::string arquivo = log->NomeLog();
    std::filesystem::remove(arquivo);
    state.ResumeTiming();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&log, &fonte] {
        for (int i = 0; i < kPorThread; ++i) log->Info(&fonte, "Registro integrado com sucesso.");
      });
    for (auto& th : threads) th.join();
    // The timing stops only after the pending entries are written.
    log->AguardaPendentes();

    state.PauseTiming();
    log->SetLogAtivo(false);
    log.reset();
    const size_t linhas = ContaLinhas(arquivo);
    // 4 × 2,500 = 10,000 lines are expected; any other count stops the benchmark with an error.
    if (linhas != kThreads * kPorThread) {
      state.SkipWithError(("lines lost: " + std::to_string(linhas)).c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["entradas_por_s"] = benchmark::Counter(
      static_cast<double>(kThreads * kPorThread) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
// Real time is used because the work runs on four threads, which the main thread's CPU time would
// not show.
BENCHMARK(BM_RajadaDe10000EntradasDe4Threads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
