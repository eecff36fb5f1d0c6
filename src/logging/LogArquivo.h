// TLogArquivo: the system's daily log file, "log/Log<prefix><yyyymmdd>.txt"
// beside the executable, one line per entry:
//   "yyyy-mm-dd hh:nn:ss <version> <thread id, 8 hex digits> <LEVEL > : [<source padded to 32>] <text>"
// written in Windows-1252 and ended with CR LF.
//
// An entry call never raises and never waits for the file. A lone entry
// (the one before it came more than 2 ms earlier), with no other entry
// waiting or being written, is written by the caller: one attempt at the
// file's lock, no wake-up of another thread. The entries of a burst, and an
// entry that finds the file locked by another at that moment, are queued for
// the writer's one long-lived writer thread, started by the first entry that
// needs it (only when the system can start no thread is the line written on
// the caller's thread instead, waiting for the file if need be). The thread
// is woken by an entry that finds the queue empty, lets the entries of the
// next 0.2 ms join it and takes every entry waiting then as one turn: a
// burst costs its callers little more than queueing and one wake-up per
// turn, and an entry waits little longer than that unless another holds the
// file. The writer keeps the day's file open and, for
// each line written by a caller or for the entries of a turn, takes an
// exclusive lock on it (the thread: up to 16 attempts, each failure followed
// by a random pause of 1 to 16 ms), writes each line with a write of its own
// and releases the lock, so other writers and other processes append
// between them. Nothing waits in a user-space buffer: a line is in the file
// once its write returns. The thread field is the writing thread's. When
// the day changes, or the file was removed or replaced, the writer opens the
// file of the current name again (never creating the folder). Lines are
// always whole. Entries of one writer reach the file in the order the calls
// were made (calls racing on different threads in the order they took the
// writer's queue); another process writing the same file may interleave its
// lines.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/DateTime.h"
#include "core/Object.h"

namespace dar {

enum class TTipoLog { Debug, Info, Alerta, Erro };

// The six-character level word: "DEBUG ", "INFO  ", "ALERTA", "ERRO  ".
const char* PalavraNivel(TTipoLog nivel);

class TLogArquivo : public TObject {
 public:
  // The process-wide writer, created on first use with an empty prefix. When
  // the process ends it is finished (Finaliza: closing line written and
  // waited for) but never destroyed, so late callers stay safe.
  static TLogArquivo& Instancia();

  // An empty prefix takes the executable's name without extension. Creates
  // the log folder (and its missing parents) when it does not exist.
  explicit TLogArquivo(const std::string& pPrefixoLog = "");
  // Finaliza(), then releases the writer.
  ~TLogArquivo() override;
  TLogArquivo(const TLogArquivo&) = delete;
  TLogArquivo& operator=(const TLogArquivo&) = delete;

  std::string ClassName() const override { return "TLogArquivo"; }

  // Entries; `pObj` may be null (source field "*"). Never raise.
  void Debug(const TObject* pObj, const std::string& pTexto) noexcept;
  void Info(const TObject* pObj, const std::string& pTexto) noexcept;
  void Alerta(const TObject* pObj, const std::string& pTexto) noexcept;
  void Erro(const TObject* pObj, const std::string& pTexto) noexcept;
  // Entries whose text is "Exceção <class>: <message>" for the system's
  // errors; other exceptions give "Exceção Exception: <what()>".
  void AlertaExcecao(const TObject* pObj, const std::exception& e) noexcept;
  void ErroExcecao(const TObject* pObj, const std::exception& e) noexcept;

  // The current day's file path, rebuilt first when the day has changed.
  std::string NomeLog();
  bool LogAtivo() const { return vLogAtivo.load(); }
  void SetLogAtivo(bool ativo) { vLogAtivo.store(ativo); }

  // Writes the closing entry "**** Log finalizado ****" (after every entry
  // made before it) and waits until it and every earlier entry have been
  // written or dropped. Entries made afterwards are dropped. Later calls do
  // nothing.
  void Finaliza() noexcept;

  // Blocks until every entry made so far has been written or dropped.
  void AguardaPendentes();
  // Number of writer threads started since creation (for tests).
  long ThreadsIniciadas() const { return vThreadsIniciadas.load(); }
  // Number of entries taken for writing since creation (for measurements).
  long EntradasRecebidas() const { return vEntradasRecebidas.load(); }

  // Builds the line text (without CR LF) as a writer would (for tests).
  static std::string MontaLinha(TDateTime quando, const std::string& versao, unsigned long threadId,
                                TTipoLog nivel, const std::string& fonte, const std::string& texto);

 protected:
  // Starts the writer thread running `escritor` (joined by Finaliza). Raises
  // when no thread can be started; the waiting entries are then written on
  // the caller's thread, and the next entry tries again. Tests replace it to
  // simulate an exhausted system.
  virtual void IniciaEscritor(std::function<void()> escritor);

 private:
  struct Entrada {
    TTipoLog nivel = TTipoLog::Info;
    std::string fonte;  // class name of the source, empty for none
    std::string texto;
  };

  void Registra(TTipoLog nivel, const TObject* pObj, const std::string& pTexto) noexcept;
  // The writer thread's body: writes what waits until Finaliza stops it.
  void LacoEscritor() noexcept;
  // Writes every waiting entry, oldest first (one writer at a time).
  void EscrevePendentes() noexcept;
  // Writes `lote` to the day's file under its lock; entries are lost when
  // the file cannot be opened and locked.
  void EscreveLote(const std::deque<Entrada>& lote);
  // The caller's own line, written under vMutexArquivo when nothing else
  // waits: false, with nothing written, when another writer of the process or
  // another process holds the file at this moment (it is never waited for).
  bool EscreveDireto(const Entrada& entrada) noexcept;
  // Writes the entry's line, locking the file first unless `travado` (up to
  // `tentativas` attempts); false when the lock could not be had.
  bool EscreveEntrada(const Entrada& entrada, const std::string& tid, const std::string& versao,
                      bool& travado, int tentativas);
  // The line's time text ("yyyy-mm-dd hh:nn:ss"), formatted once per second;
  // `dia` receives the line's day.
  const std::string& TextoHora(TDateTime quando, int& dia);
  // The file path for the day of `quando`, as NomeLog gives it; the writer's
  // own copy (under vMutexArquivo).
  const std::string& NomeDoDia(TDateTime quando);
  // Opens the day's file if needed and locks it (vArquivo); false after
  // `tentativas` failed attempts, each but the last followed by a random pause.
  // `quando` receives the time of the attempt that locked it.
  bool AbreTravado(int tentativas, TDateTime& quando);
  void FechaArquivo() noexcept;
  std::string MontaNomeArquivo(TDateTime dia) const;

  std::mutex vMutexNome;  // guards vDataLog / vNomeArquivoLog
  std::string vNomeArquivoLog;
  TDateTime vDataLog;
  std::string vPrefixoLog;
  std::string vPastaLog;
  std::atomic<bool> vLogAtivo{true};

  std::mutex vMutexFila;  // guards the queue, the counts and the thread's state
  std::condition_variable vTemEntrada;
  std::condition_variable vSemPendentes;
  std::deque<Entrada> vFila;      // entries waiting for the writer, oldest first
  long vPendentes = 0;            // entries queued or being written
  std::chrono::steady_clock::time_point vUltimaEntrada;  // when the last entry was made
  bool vParar = false;            // the writer thread ends once the queue is empty
  std::thread vEscritor;          // the writer thread, once started
  std::atomic<bool> vFinalizado{false};
  std::atomic<long> vThreadsIniciadas{0};
  std::atomic<long> vEntradasRecebidas{0};

  // The open day's file; touched only by the one writing (under vMutexArquivo).
  std::mutex vMutexArquivo;
  int vArquivo = -1;
  std::string vNomeAberto;
  std::string vNomeEscrita;        // the day's file path, for the writer (NomeDoDia)
  TDateTime vDiaEscrita;
  unsigned long vDispositivo = 0;
  unsigned long vInode = 0;
  int vDiaAberto = 0;              // the open file's day (yyyymmdd)
  std::string vLinha;              // the line being written
  // The last second formatted (yyyymmddhhnnss, -1 for none) and its text.
  long long vSegundoFormatado = -1;
  std::string vTextoSegundo;
};

}  // namespace dar
