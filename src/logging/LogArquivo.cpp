#include "logging/LogArquivo.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <string_view>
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
// An entry made within this time of the one before it is part of a burst.
constexpr auto kIntervaloRajada = std::chrono::milliseconds(2);
// How long the writer thread lets a burst's entries gather before its turn.
constexpr auto kAcumulo = std::chrono::microseconds(200);
constexpr size_t kLarguraFonte = 32;
constexpr const char* kLinhaFinal = "**** Log finalizado ****";
constexpr const char* kFormatoHora = "yyyy-mm-dd hh:nn:ss";

// Writers of this process (one per TLogArquivo) take this lock before they
// lock the file, so that they never spend their opening attempts on each
// other. The exclusive advisory lock on the file still keeps other processes
// out. Constant-initialised and trivially destroyed: a writer may still run
// while the process ends.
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

// The thread field: the low 32 bits as eight upper-case hex digits.
std::string TextoThread(unsigned long threadId) {
  char tid[32];
  std::snprintf(tid, sizeof tid, "%08lX", threadId & 0xFFFFFFFFUL);
  return tid;
}

// Bumped in the child of every fork: the child's thread has an id of its own.
std::atomic<unsigned> g_geracaoFork{0};

// The calling thread's field, formatted once per thread.
const std::string& TextoDaThread() {
  static const bool registrado = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_geracaoFork.fetch_add(1); });
    return true;
  }();
  (void)registrado;
  struct Cache {
    unsigned geracao = 0;
    std::string texto;
  };
  thread_local Cache cache;
  const unsigned geracao = g_geracaoFork.load(std::memory_order_relaxed);
  if (cache.texto.empty() || cache.geracao != geracao) {
    cache.texto = TextoThread(static_cast<unsigned long>(::syscall(SYS_gettid)));
    cache.geracao = geracao;
  }
  return cache.texto;
}

// Appends the line text (without CR LF) to `linha`, in UTF-8.
void AcrescentaLinha(std::string& linha, std::string_view hora, const std::string& versao,
                     const std::string& tid, TTipoLog nivel, const std::string& fonte,
                     const std::string& texto) {
  linha.reserve(linha.size() + 80 + fonte.size() + texto.size());
  linha += hora;
  linha += ' ';
  linha += versao;
  linha += ' ';
  linha += tid;
  linha += ' ';
  linha += PalavraNivel(nivel);
  linha += " : [";
  if (fonte.empty()) {
    linha += '*';
  } else {
    linha += fonte;
    if (fonte.size() < kLarguraFonte) linha.append(kLarguraFonte - fonte.size(), ' ');
  }
  linha += "] ";
  linha += texto;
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
  std::thread escritor;
  try {
    std::unique_lock<std::mutex> lock(vMutexFila);
    vFinalizado.store(true);
    vTemEntrada.notify_all();
    vSemPendentes.wait(lock, [this] { return vPendentes == 0; });
    vParar = true;
    escritor = std::move(vEscritor);
  } catch (...) {
  }
  vTemEntrada.notify_all();
  if (escritor.joinable()) escritor.join();
  try {
    std::lock_guard<std::mutex> arquivo(vMutexArquivo);
    FechaArquivo();
  } catch (...) {
  }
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
    bool semEscritor = false;
    bool acorda = false;
    {
      std::unique_lock<std::mutex> lock(vMutexFila);
      if (vFinalizado.load()) return;
      ++vPendentes;
      ++vEntradasRecebidas;
      const auto agora = std::chrono::steady_clock::now();
      const bool rajada = agora - vUltimaEntrada < kIntervaloRajada;
      vUltimaEntrada = agora;
      // A lone entry, with nothing else waiting or being written: the caller
      // writes its own line, which costs no wake-up of the writer thread. The
      // entries of a burst go to the writer thread, which writes them in
      // turns, locking the file once per turn.
      std::unique_lock<std::mutex> arquivo;
      if (!rajada && vFila.empty() && vPendentes == 1)
        arquivo = std::unique_lock<std::mutex>(vMutexArquivo, std::try_to_lock);
      if (arquivo.owns_lock()) {
        lock.unlock();
        const bool escrita = EscreveDireto(entrada);
        lock.lock();
        if (escrita) {
          if (--vPendentes == 0) vSemPendentes.notify_all();
          return;
        }
        // The file is locked by someone else, whom the writer thread waits
        // for: the entry goes ahead of any made meanwhile.
        vFila.push_front(std::move(entrada));
        arquivo.unlock();
        acorda = true;
      } else {
        vFila.push_back(std::move(entrada));
        // Only an entry that finds the queue empty wakes the writer: the
        // others are taken by the turn it is on, or by its next one.
        acorda = vFila.size() == 1;
      }
      if (!vEscritor.joinable()) {
        try {
          IniciaEscritor([this] { LacoEscritor(); });
          ++vThreadsIniciadas;
        } catch (...) {
          semEscritor = true;
        }
      }
    }
    // No writer thread could be started (the system is out of threads or
    // memory): write here rather than lose the entry.
    if (semEscritor)
      EscrevePendentes();
    else if (acorda)
      vTemEntrada.notify_one();
  } catch (...) {
  }
}

void TLogArquivo::IniciaEscritor(std::function<void()> escritor) {
  // Called with vMutexFila held: the thread waits for it before it looks at the queue.
  vEscritor = std::thread(std::move(escritor));
}

void TLogArquivo::LacoEscritor() noexcept {
  for (;;) {
    try {
      std::unique_lock<std::mutex> lock(vMutexFila);
      vTemEntrada.wait(lock, [this] { return !vFila.empty() || vParar; });
      if (vFila.empty()) return;  // stopped, and nothing is left to write
      if (!vParar) {
        // The entries made meanwhile join this turn, and their callers wake nobody.
        lock.unlock();
        std::this_thread::sleep_for(kAcumulo);
      }
    } catch (...) {
      return;
    }
    EscrevePendentes();
  }
}

void TLogArquivo::EscrevePendentes() noexcept {
  try {
    std::lock_guard<std::mutex> arquivo(vMutexArquivo);
    std::deque<Entrada> lote;
    {
      std::lock_guard<std::mutex> lock(vMutexFila);
      lote.swap(vFila);
    }
    if (lote.empty()) return;
    try {
      EscreveLote(lote);
    } catch (...) {
      // The entries not written yet are lost, as any failure to write loses them.
    }
    std::lock_guard<std::mutex> lock(vMutexFila);
    vPendentes -= static_cast<long>(lote.size());
    if (vPendentes == 0) vSemPendentes.notify_all();
  } catch (...) {
  }
}

void TLogArquivo::AguardaPendentes() {
  std::unique_lock<std::mutex> lock(vMutexFila);
  vTemEntrada.notify_all();
  vSemPendentes.wait(lock, [this] { return vPendentes == 0; });
}

std::string TLogArquivo::MontaLinha(TDateTime quando, const std::string& versao,
                                    unsigned long threadId, TTipoLog nivel,
                                    const std::string& fonte, const std::string& texto) {
  std::string linha;
  AcrescentaLinha(linha, FormatDateTime(kFormatoHora, quando), versao, TextoThread(threadId), nivel,
                  fonte, texto);
  return linha;
}

const std::string& TLogArquivo::TextoHora(TDateTime quando, int& dia) {
  const DateParts p = DecodeDateTime(quando);
  dia = (p.year * 100 + p.month) * 100 + p.day;
  const long long segundo = ((static_cast<long long>(dia) * 100 + p.hour) * 100 + p.minute) * 100 + p.second;
  if (segundo != vSegundoFormatado) {
    vTextoSegundo = FormatDateTime(kFormatoHora, quando);
    vSegundoFormatado = segundo;
  }
  return vTextoSegundo;
}

void TLogArquivo::EscreveLote(const std::deque<Entrada>& lote) {
  std::lock_guard<std::mutex> processo(g_mutexProcesso);
  const std::string& tid = TextoDaThread();
  const std::string versao = Versao();
  bool travado = false;
  for (const Entrada& entrada : lote)
    EscreveEntrada(entrada, tid, versao, travado, kTentativasAbertura);  // false: the entry is lost
  if (travado) ::flock(vArquivo, LOCK_UN);
}

bool TLogArquivo::EscreveDireto(const Entrada& entrada) noexcept {
  try {
    std::unique_lock<std::mutex> processo(g_mutexProcesso, std::try_to_lock);
    if (!processo.owns_lock()) return false;
    bool travado = false;
    if (!EscreveEntrada(entrada, TextoDaThread(), Versao(), travado, 1))
      return false;
    if (travado) ::flock(vArquivo, LOCK_UN);
  } catch (...) {
    // Lost, as any failure to write loses an entry.
  }
  return true;
}

bool TLogArquivo::EscreveEntrada(const Entrada& entrada, const std::string& tid, const std::string& versao,
                                 bool& travado, int tentativas) {
  TDateTime quando;
  int dia = 0;
  if (travado) {
    quando = Now();
    TextoHora(quando, dia);
    // The first entry after midnight goes to the new day's file.
    if (dia != vDiaAberto && NomeDoDia(quando) != vNomeAberto) {
      ::flock(vArquivo, LOCK_UN);
      travado = false;
    }
  }
  if (!travado) {
    // The line carries the time it is written, after any wait for the lock.
    travado = AbreTravado(tentativas, quando);
    if (!travado) return false;
  }
  vLinha.clear();
  AcrescentaLinha(vLinha, TextoHora(quando, dia), versao, tid, entrada.nivel, entrada.fonte, entrada.texto);
  vDiaAberto = dia;
  vLinha = Utf8ToCp1252(vLinha);
  vLinha += "\r\n";
  if (!EscreveTudo(vArquivo, vLinha)) {
    FechaArquivo();  // also releases the lock; the next entry opens the file again
    travado = false;
  }
  return true;
}

const std::string& TLogArquivo::NomeDoDia(TDateTime quando) {
  const TDateTime dia = DateOf(quando);
  if (vNomeEscrita.empty() || dia != vDiaEscrita) {
    vNomeEscrita = MontaNomeArquivo(dia);
    vDiaEscrita = dia;
  }
  return vNomeEscrita;
}

bool TLogArquivo::AbreTravado(int tentativas, TDateTime& quando) {
  for (int tentativa = 0; tentativa < tentativas; ++tentativa) {
    quando = Now();
    const std::string& nome = NomeDoDia(quando);
    // The open file is kept while it is still the one under the day's name;
    // a file removed or replaced meanwhile is opened again by its name.
    struct stat st {};
    if (vArquivo >= 0 && (nome != vNomeAberto || ::stat(nome.c_str(), &st) != 0 ||
                          st.st_dev != vDispositivo || st.st_ino != vInode))
      FechaArquivo();
    if (vArquivo < 0) {
      const int fd = ::open(nome.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0 && ::fstat(fd, &st) == 0) {
        vArquivo = fd;
        vNomeAberto = nome;
        vDispositivo = static_cast<unsigned long>(st.st_dev);
        vInode = static_cast<unsigned long>(st.st_ino);
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    if (vArquivo >= 0 && ::flock(vArquivo, LOCK_EX | LOCK_NB) == 0) return true;
    if (tentativa + 1 < tentativas) std::this_thread::sleep_for(std::chrono::milliseconds(PausaAleatoriaMs()));
  }
  return false;
}

void TLogArquivo::FechaArquivo() noexcept {
  if (vArquivo >= 0) ::close(vArquivo);  // releases a lock still held
  vArquivo = -1;
  vNomeAberto.clear();
}

}  // namespace dar
