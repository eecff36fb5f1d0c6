// TSupervisao: what the service tells the service manager (systemd) while it
// runs, besides readiness and stopping: a status line for `systemctl status`
// (the pending rows at the last queue check and when the last worker cycle
// ended and how long it took, or the last failure of a check) and the
// watchdog's keep-alive.
//
// The keep-alive goes out from the main loop; when the running worker cycle
// has written no row's outcome for longer than LIMITE_CICLO_SEM_PROGRESSO
// minutes (section [SERVICO] of caminho.ini), it is withheld, after one log
// line that says why, so that systemd restarts the service.
//
// Thread safety: main (event loop) thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "core/Object.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"

namespace dar {

class TSupervisao : public TObject {
 public:
  using Instante = std::chrono::steady_clock::time_point;
  // When the running worker cycle last made progress; nothing when none runs.
  using ProgressoCiclo = std::function<std::optional<Instante>()>;
  // The bound on a cycle without progress.
  using LimiteSemProgresso = std::function<std::chrono::minutes()>;
  using Relogio = std::function<Instante()>;

  // The process's supervisor: progress of the queue monitor's worker, bound
  // from caminho.ini, the steady clock.
  static TSupervisao& Instancia();

  TSupervisao(ProgressoCiclo pProgresso, LimiteSemProgresso pLimite, Relogio pRelogio,
              TEventLoop& pLoop = TEventLoop::Main());
  TSupervisao(const TSupervisao&) = delete;
  TSupervisao& operator=(const TSupervisao&) = delete;

  std::string ClassName() const override { return "TSupervisao"; }

  // Events of the queue monitor; each sends the new status line.
  void VerificacaoConcluida(int32_t pPendentes);
  void VerificacaoFalhou(const std::string& pMotivo);
  void CicloIniciado();
  void CicloConcluido();

  // The status line as last sent.
  const std::string& Status() const { return vStatus; }

  // Sends the keep-alive every `pIntervalo` from the main loop, as long as
  // the running cycle progresses. Zero: no keep-alive.
  void IniciaWatchdog(std::chrono::microseconds pIntervalo);
  // One keep-alive decision (the watchdog timer's tick): returns whether
  // "WATCHDOG=1" was sent.
  bool VerificaAtividade();

 private:
  void AtualizaStatus();
  std::string TextoCiclo() const;

  ProgressoCiclo vProgresso;
  LimiteSemProgresso vLimite;
  Relogio vRelogio;
  TTimer vTmWatchdog;

  std::string vVerificacao = "Aguardando a primeira verificação da fila.";
  std::optional<TDateTime> vInicioCiclo;   // wall clock, for the status line
  Instante vInicioCicloMonotonico{};
  std::optional<TDateTime> vFimUltimoCiclo;
  std::chrono::milliseconds vDuracaoUltimoCiclo{0};
  bool vSemProgresso = false;  // the keep-alive is withheld
  std::string vStatus;
};

}  // namespace dar
