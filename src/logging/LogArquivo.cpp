#include "logging/LogArquivo.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "logging/GlobalVar.h"

namespace dar {
namespace {

constexpr int kTentativasAbertura = 16;
constexpr size_t kLarguraFonte = 32;
constexpr const char* kLinhaFinal = "**** Log finalizado ****";

// Writers of this process take this lock before opening the file, so that a
// burst of entries inside the process never exhausts the opening attempts.
// The exclusive advisory lock on the file still keeps other processes out.
// Constant-initialised and trivially destroyed: writers may still run while
// the process ends.
std::mutex g_mutexProcesso;

// Finishes the process-wide writer when the process ends (static
// destruction): the closing line is written and waited for.
class FinalizaNoFim {
 public:
  explicit FinalizaNoFim(TLogArquivo& log) : log_(log) {}
  ~FinalizaNoFim() { log_.Finaliza(); }

 private:
  TLogArquivo& log_;
};

void CriaPastas(const std::string& pasta) {
  std::string atual;
  for (size_t i = 0; i < pasta.size(); ++i) {
    atual += pasta[i];
    if (pasta[i] == '/' && atual.size() > 1) ::mkdir(atual.c_str(), 0755);
  }
  ::mkdir(pasta.c_str(), 0755);
}

int PausaAleatoriaMs() {
  thread_local std::mt19937 gen(std::random_device{}());
  return std::uniform_int_distribution<int>(1, 16)(gen);
}

bool EscreveTudo(int fd, const std::string& dados) {
  size_t feito = 0;
  while (feito < dados.size()) {
    const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    feito += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const char* PalavraNivel(TTipoLog nivel) {
  switch (nivel) {
    case TTipoLog::Debug: return "DEBUG ";
    case TTipoLog::Info: return "INFO  ";
    case TTipoLog::Alerta: return "ALERTA";
    case TTipoLog::Erro: return "ERRO  ";
  }
  return "      ";
}

TLogArquivo& TLogArquivo::Instancia() {
  // Never destroyed: a thread still running while the process ends may log
  // at any moment. Its entries after the closing line are dropped.
  static TLogArquivo* const instancia = new TLogArquivo("");
  static const FinalizaNoFim fim(*instancia);
  return *instancia;
}

TLogArquivo::TLogArquivo(const std::string& pPrefixoLog) {
  vPrefixoLog = pPrefixoLog.empty() ? ExecutableBaseName().substr(0, 255) : pPrefixoLog;
  vPastaLog = ExecutableFolder() + "log/";
  vDataLog = DateOf(Now());
  vNomeArquivoLog = MontaNomeArquivo(vDataLog);
  struct stat st {};
  if (::stat(vPastaLog.c_str(), &st) != 0) CriaPastas(vPastaLog);
}

TLogArquivo::~TLogArquivo() { Finaliza(); }

void TLogArquivo::Finaliza() noexcept {
  if (vFinalizado.load()) return;
  Info(this, kLinhaFinal);
  try {
    std::unique_lock<std::mutex> lock(vMutexPendentes);
    vFinalizado.store(true);
    vSemPendentes.wait(lock, [this] { return vPendentes == 0; });
  } catch (...) {
  }
  JuntaEscritores();
}

std::string TLogArquivo::MontaNomeArquivo(TDateTime dia) const {
  return vPastaLog + "Log" + vPrefixoLog + FormatDateTime("yyyymmdd", dia) + ".txt";
}

std::string TLogArquivo::NomeLog() {
  const TDateTime hoje = DateOf(Now());
  std::lock_guard<std::mutex> lock(vMutexNome);
  if (hoje != vDataLog) {
    vDataLog = hoje;
    vNomeArquivoLog = MontaNomeArquivo(vDataLog);
  }
  return vNomeArquivoLog;
}

void TLogArquivo::Debug(const TObject* pObj, const std::string& pTexto) noexcept {
  Registra(TTipoLog::Debug, pObj, pTexto);
}
void TLogArquivo::Info(const TObject* pObj, const std::string& pTexto) noexcept {
  Registra(TTipoLog::Info, pObj, pTexto);
}
void TLogArquivo::Alerta(const TObject* pObj, const std::string& pTexto) noexcept {
  Registra(TTipoLog::Alerta, pObj, pTexto);
}
void TLogArquivo::Erro(const TObject* pObj, const std::string& pTexto) noexcept {
  Registra(TTipoLog::Erro, pObj, pTexto);
}

namespace {
std::string TextoExcecao(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ExceptionText(*ex);
  return std::string("Exceção Exception: ") + e.what();
}
}  // namespace

void TLogArquivo::AlertaExcecao(const TObject* pObj, const std::exception& e) noexcept {
  try {
    Registra(TTipoLog::Alerta, pObj, TextoExcecao(e));
  } catch (...) {
  }
}

void TLogArquivo::ErroExcecao(const TObject* pObj, const std::exception& e) noexcept {
  try {
    Registra(TTipoLog::Erro, pObj, TextoExcecao(e));
  } catch (...) {
  }
}

void TLogArquivo::Registra(TTipoLog nivel, const TObject* pObj, const std::string& pTexto) noexcept {
  if (!vLogAtivo.load()) return;
  try {
    // The source is reduced to its class name now: the object may be gone by
    // the time the writer runs.
    Entrada entrada{nivel, pObj ? pObj->ClassName() : std::string(), pTexto};
    {
      std::lock_guard<std::mutex> lock(vMutexPendentes);
      if (vFinalizado.load()) return;
      vFila.push_back(std::move(entrada));
      ++vPendentes;
    }
    try {
      IniciaEscritor([this] {
        EscreveProxima();
        TerminaEntrada();
      });
      ++vThreadsIniciadas;
    } catch (...) {
      // No writer thread could be started (the system is out of threads or
      // memory): write here rather than lose the entry.
      EscreveProxima();
      TerminaEntrada();
    }
  } catch (...) {
  }
}

void TLogArquivo::IniciaEscritor(std::function<void()> escritor) {
  std::lock_guard<std::mutex> lock(vMutexEscritores);
  // The slot exists before the thread does: once the thread runs, the entry
  // is its own and must not be written again by the caller.
  const uint64_t chave = vProximoEscritor++;
  std::thread& escritorThread = vEscritores[chave];
  try {
    escritorThread = std::thread([this, chave, escritor = std::move(escritor)] {
      escritor();
      PassaAVez(chave);
    });
  } catch (...) {
    vEscritores.erase(chave);
    throw;
  }
}

void TLogArquivo::PassaAVez(uint64_t chave) noexcept {
  // This writer becomes the last finished one and joins the one before it,
  // whose work is done. The last of all is joined by Finaliza.
  std::thread anterior;
  try {
    std::lock_guard<std::mutex> lock(vMutexEscritores);
    auto it = vEscritores.find(chave);
    if (it == vEscritores.end()) return;  // Finaliza has taken it over
    anterior = std::move(vUltimoTerminado);
    vUltimoTerminado = std::move(it->second);
    vEscritores.erase(it);
  } catch (...) {
  }
  if (anterior.joinable()) anterior.join();
}

void TLogArquivo::JuntaEscritores() noexcept {
  try {
    std::map<uint64_t, std::thread> ativos;
    std::thread ultimo;
    {
      std::lock_guard<std::mutex> lock(vMutexEscritores);
      ativos.swap(vEscritores);
      ultimo = std::move(vUltimoTerminado);
    }
    if (ultimo.joinable()) ultimo.join();
    for (auto& [chave, escritor] : ativos)
      if (escritor.joinable()) escritor.join();
  } catch (...) {
  }
}

void TLogArquivo::TerminaEntrada() noexcept {
  try {
    std::lock_guard<std::mutex> lock(vMutexPendentes);
    if (--vPendentes == 0) vSemPendentes.notify_all();
  } catch (...) {
  }
}

void TLogArquivo::AguardaPendentes() {
  std::unique_lock<std::mutex> lock(vMutexPendentes);
  vSemPendentes.wait(lock, [this] { return vPendentes == 0; });
}

std::string TLogArquivo::MontaLinha(TDateTime quando, const std::string& versao,
                                    unsigned long threadId, TTipoLog nivel,
                                    const std::string& fonte, const std::string& texto) {
  char tid[32];
  std::snprintf(tid, sizeof tid, "%08lX", threadId & 0xFFFFFFFFUL);
  std::string campoFonte;
  if (fonte.empty()) {
    campoFonte = "*";
  } else {
    campoFonte = fonte;
    if (campoFonte.size() < kLarguraFonte) campoFonte.append(kLarguraFonte - campoFonte.size(), ' ');
  }
  std::string linha;
  linha.reserve(80 + texto.size());
  linha += FormatDateTime("yyyy-mm-dd hh:nn:ss", quando);
  linha += ' ';
  linha += versao;
  linha += ' ';
  linha += tid;
  linha += ' ';
  linha += PalavraNivel(nivel);
  linha += " : [";
  linha += campoFonte;
  linha += "] ";
  linha += texto;
  return linha;
}

void TLogArquivo::EscreveProxima() noexcept {
  try {
    std::lock_guard<std::mutex> processo(g_mutexProcesso);
    // Each writer takes the oldest waiting entry, not necessarily the one it
    // was started for: lines reach the file in the order the calls were made.
    Entrada entrada;
    {
      std::lock_guard<std::mutex> lock(vMutexPendentes);
      if (vFila.empty()) return;
      entrada = std::move(vFila.front());
      vFila.pop_front();
    }
    int fd = -1;
    for (int tentativa = 0; tentativa < kTentativasAbertura; ++tentativa) {
      const std::string nome = NomeLog();
      fd = ::open(nome.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        ::close(fd);
        fd = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(PausaAleatoriaMs()));
    }
    if (fd < 0) return;
    const unsigned long tid = static_cast<unsigned long>(::syscall(SYS_gettid));
    std::string linha = Utf8ToCp1252(
        MontaLinha(Now(), Versao(), tid, entrada.nivel, entrada.fonte, entrada.texto));
    linha += "\r\n";
    EscreveTudo(fd, linha);
    ::close(fd);  // releases the lock
  } catch (...) {
  }
}

}  // namespace dar
