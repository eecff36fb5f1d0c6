// The resident memory one big queue script costs the worker.
//
// Writes one script file of about 60 MB into FILA/ of a temporary
// installation folder: a field whose value is 60 MB of Base64 text (a picture
// or document column) and the statement, as a producer writes it (no
// byte-order mark, CR LF line ends). Then, each step in its own child process
// so every figure starts from the same clean process:
//   leitura: the file read, decoded and parsed into the JSON tree, as the
//            record integration reads a script;
//   campos:  the same plus the tree mapped to its field list (TColCampo), as
//            the record integration does before it binds the parameters.
// For each step: the peak resident memory of the process (VmHWM) and that
// peak as a multiple of the file size, beside the resident memory before the
// step. The variants repeat the reading for a UTF-8 file with its byte-order
// mark and for LF line ends.
//
// BENCH_SCRIPT_MB (default 60) changes the size of the value.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "MemoriaProcesso.h"
#include "core/AppPath.h"
#include "data/Filaintegoffline.h"
#include "json/ClassFuncoesJson.h"
#include "json/Json.h"
#include "worker/ScriptFila.h"

namespace fs = std::filesystem;
using namespace dar;
using bench::MemoriaMB;
using bench::ZeraPicoMemoria;

namespace {

// The script of row `id`: one Base64 value of `bytesValor` bytes and the
// statement; `quebra` ends its lines; `marca` comes first.
void GravaScript(int32_t id, size_t bytesValor, const std::string& quebra, const std::string& marca) {
  static const char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::ofstream arquivo(CaminhoScript(id), std::ios::binary);
  arquivo << marca << "[{\"nome\":\"PFOTO\",\"tipo\":\"B\",\"valor\":\"";
  std::string bloco(1 << 16, 'A');
  for (size_t i = 0; i < bloco.size(); ++i) bloco[i] = kBase64[(i * 7 + i / 64) % 64];
  for (size_t escritos = 0; escritos < bytesValor; escritos += bloco.size())
    arquivo.write(bloco.data(), static_cast<std::streamsize>(std::min(bloco.size(), bytesValor - escritos)));
  arquivo << "\"}," << quebra
          << "{\"nome\":\"SQLVELMORAOFFLINE\",\"tipo\":\"S\",\"valor\":\"UPDATE PRODUTO SET FOTO = "
             ":PFOTO WHERE CODIGO = 1\"}]"
          << quebra;
}

// The record integration's reading of a script.
TJsonNode LeArvore(int32_t id) { return CarregaDocumentoScript(id); }

struct Medida {
  double antes = 0, pico = 0;
  bool zerado = false;
  bool ok = false;
};

// Runs `passo` in a child process and returns its memory figures.
Medida MedeEmFilho(const std::function<bool()>& passo) {
  int canal[2];
  if (::pipe(canal) != 0) return {};
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::close(canal[0]);
    Medida m;
    m.antes = MemoriaMB("VmRSS");
    m.zerado = ZeraPicoMemoria();
    m.ok = passo();
    m.pico = MemoriaMB("VmHWM");
    (void)!::write(canal[1], &m, sizeof m);
    ::_exit(0);
  }
  ::close(canal[1]);
  Medida m;
  const bool lido = ::read(canal[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
  ::close(canal[0]);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  if (!lido) m.ok = false;
  return m;
}

void Relata(const char* passo, const char* variante, const Medida& m, double tamanhoMiB) {
  std::printf("%-8s %-22s %8.1f %10.1f %9.2fx %s%s\n", passo, variante, m.antes, m.pico,
              m.pico / tamanhoMiB, m.ok ? "" : " FAILED", m.zerado ? "" : " (peak not reset)");
}

}  // namespace

int main() {
  size_t mb = 60;
  if (const char* n = std::getenv("BENCH_SCRIPT_MB")) mb = static_cast<size_t>(std::max(1, std::atoi(n)));
  const size_t bytesValor = mb << 20;

  char modelo[] = "/tmp/dar-bench-script-XXXXXX";
  if (::mkdtemp(modelo) == nullptr) return 1;
  const std::string pasta = modelo;
  SetExecutableFolderForTesting(pasta + "/");
  fs::create_directories(PastaScripts());

  GravaScript(1, bytesValor, "\r\n", "");
  GravaScript(2, bytesValor, "\r\n", "\xEF\xBB\xBF");
  GravaScript(3, bytesValor, "\n", "");
  const double tamanhoMiB = static_cast<double>(fs::file_size(CaminhoScript(1))) / (1 << 20);

  std::printf("script file: %.1f MiB\n", tamanhoMiB);
  std::printf("%-8s %-22s %8s %10s %10s\n", "step", "file", "RSS MiB", "peak MiB", "peak/size");
  const auto leitura = [](int32_t id) {
    return [id] {
      const TJsonNode arvore = LeArvore(id);
      return arvore && arvore->Count() == 2;
    };
  };
  Relata("leitura", "Windows-1252, CR LF", MedeEmFilho(leitura(1)), tamanhoMiB);
  Relata("leitura", "UTF-8 with mark, CR LF", MedeEmFilho(leitura(2)), tamanhoMiB);
  Relata("leitura", "Windows-1252, LF", MedeEmFilho(leitura(3)), tamanhoMiB);
  Relata("campos", "Windows-1252, CR LF", MedeEmFilho([] {
           // As the record integration maps it: the tree handed over and used up.
           const std::unique_ptr<TColCampo> campos = TFuncoesJson::JsonToObject<TColCampo>(LeArvore(1));
           const bool ok = campos->Count() == 2;
           LimpaLista(campos.get());
           return ok;
         }),
         tamanhoMiB);

  fs::remove_all(pasta);
  return 0;
}
