// TDMFilaIntegracao: the queue monitor. Every 5 seconds it counts the pending
// rows of FILAINTEGOFFLINE (STATUS 0) on a fresh connection and, when some
// are pending and no worker runs, starts one worker (TThreadFila) and keeps
// it in its single slot until the worker's completion notice has run.
//
// When a worker committed a full batch of 50 rows for some pair, the next
// check runs as soon as its completion notice has been handled, not at the
// next tick, until the backlog is drained; DRENAR_ACUMULO=N in the section
// [SERVICO] of caminho.ini (read at that moment) turns this off.
//
// One process-wide instance, created on the main thread by the first call of
// getFilaIntegracao() and alive until the process ends. Tests may make their
// own instances on a loop of their own.
//
// Thread safety: the timer ticks and the worker's completion notice both run
// on the loop thread, one at a time, so the slot needs no lock. Everything
// here belongs to the loop thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Object.h"
#include "data/Filaintegoffline.h"
#include "db/SQLConnection.h"
#include "platform/EventLoop.h"
#include "platform/Thread.h"
#include "platform/Timer.h"

namespace dar {

class TThreadFila;

class TDMFilaIntegracao : public TObject {
 public:
  // The process's monitor, created on the first call (its timer starts
  // ticking then). REQUIRES: main thread.
  static TDMFilaIntegracao* getFilaIntegracao();

  // A monitor whose timer ticks every `pIntervalo` ms on `pLoop`, enabled
  // from creation.
  explicit TDMFilaIntegracao(TEventLoop& pLoop = TEventLoop::Main(), int pIntervalo = 5000);
  ~TDMFilaIntegracao() override;
  TDMFilaIntegracao(const TDMFilaIntegracao&) = delete;
  TDMFilaIntegracao& operator=(const TDMFilaIntegracao&) = delete;

  std::string ClassName() const override { return "TDMFilaIntegracao"; }

  // The running worker, or null when none runs.
  TThreadFila* ThreadEmExecucao() const { return vThread; }

  // The check of one timer tick (public so tests can run it directly).
  void VerificaPendencias();

  // Rows never executed (DATA_EXECUCAO IS NULL), whatever their status, on a
  // connection of its own. Raises on failure.
  int32_t RetornaQtdPendente();
  // Inserts pRegistro through the queue DAO on pConexao; the new ID is
  // written back into the record. Returns true; errors pass to the caller.
  bool IncluiRegistroFila(TSQLConnection& pConexao, TFilaintegoffline& pRegistro);
  // Whether a row with pRegistro's origin id, branch, machine and table exists.
  bool VerificaRegistroFila(TSQLConnection& pConexao, const TFilaintegoffline& pRegistro);

 private:
  void DataModuleCreate();
  void tmrFilaTimer();
  int32_t ContaPendencias(TSQLConnection& pConexao);
  void ThreadFinalizada(TThread& pThread);

  TEventLoop& vLoop;
  TTimer tmrFila;
  TThreadFila* vThread = nullptr;
  // Expires with the monitor, so a check it handed to the loop never runs after it.
  std::shared_ptr<int> vVivo = std::make_shared<int>(0);
};

}  // namespace dar
