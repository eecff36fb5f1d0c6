/*
 * Keeps the service's status line and its watchdog keep-alive. The queue monitor's events update
 * the texts of the last check and of the current or last cycle, and each change has AtualizaStatus
 * rebuild the line and send it. A main-loop timer calls VerificaAtividade, which compares the
 * worker's last progress with the injected clock and withholds the keep-alive once the gap exceeds
 * the bound. The progress source, the bound and the clock arrive as functions; Instancia binds
 * them to the queue monitor's worker, caminho.ini and the steady clock.
 */
#include "service/Supervisao.h"

#include "data/ConfiguracaoServico.h"
#include "logging/LogArquivo.h"
#include "platform/NotificaSistema.h"
#include "service/FilaIntegracao.h"
#include "worker/ThreadFilaIntegracao.h"

namespace dar {
namespace {

std::string Hora(TDateTime pMomento) { return FormatDateTime("hh:nn:ss", pMomento); }

// "12,3 s": tenths of a second with the decimal comma of the installations.
std::string Segundos(std::chrono::milliseconds pDuracao) {
  // Rounds to the nearest tenth: 1234 ms gives (1234 + 50) / 100 = 12 tenths, "1,2 s"; 1250 ms
  // gives 13 tenths, "1,3 s".
  const long long decimos = (pDuracao.count() + 50) / 100;
  return std::to_string(decimos / 10) + "," + std::to_string(decimos % 10) + " s";
}

std::optional<TSupervisao::Instante> ProgressoDoMonitor() {
  const TDMFilaIntegracao* monitor = TDMFilaIntegracao::Existente();
  // With no monitor or no running worker there is no cycle to watch, so the keep-alive keeps going
  // out.
  if (!monitor || !monitor->ThreadEmExecucao()) return std::nullopt;
  return monitor->ThreadEmExecucao()->UltimoProgresso();
}

}  // namespace

TSupervisao& TSupervisao::Instancia() {
  // Never released: timers of the main loop may refer to it until the end.
  static TSupervisao* const instancia = new TSupervisao(
      ProgressoDoMonitor,
      [] {
        // Evaluated on each check that needs the bound, as whole minutes of
        // LimiteCicloSemProgresso.
        return std::chrono::minutes(
            TConfiguracaoServico::Le(&TSupervisao::Instancia()).LimiteCicloSemProgresso);
      },
      [] { return std::chrono::steady_clock::now(); });
  return *instancia;
}

TSupervisao::TSupervisao(ProgressoCiclo pProgresso, LimiteSemProgresso pLimite, Relogio pRelogio,
                         TEventLoop& pLoop)
    : vProgresso(std::move(pProgresso)),
      vLimite(std::move(pLimite)),
      vRelogio(std::move(pRelogio)),
      vTmWatchdog(pLoop) {
  vTmWatchdog.SetOnTimer([this] { VerificaAtividade(); });
  AtualizaStatus();
}

void TSupervisao::VerificacaoConcluida(int32_t pPendentes) {
  vVerificacao = "Pendências na última verificação (" + Hora(Now()) + "): " +
                 std::to_string(pPendentes) + ".";
  AtualizaStatus();
}

void TSupervisao::VerificacaoFalhou(const std::string& pMotivo) {
  vVerificacao = "Falha na última verificação (" + Hora(Now()) + "): " + pMotivo;
  AtualizaStatus();
}

void TSupervisao::CicloIniciado() {
  vInicioCiclo = Now();
  vInicioCicloMonotonico = vRelogio();
  AtualizaStatus();
}

void TSupervisao::CicloConcluido() {
  // An end without a matching start is ignored, so the last cycle's end and duration stay as they
  // were.
  if (!vInicioCiclo) return;
  vFimUltimoCiclo = Now();
  // The duration uses the monotonic clock, so a wall-clock change during the cycle cannot distort
  // it; the wall-clock start feeds only the status line.
  vDuracaoUltimoCiclo =
      std::chrono::duration_cast<std::chrono::milliseconds>(vRelogio() - vInicioCicloMonotonico);
  vInicioCiclo.reset();
  AtualizaStatus();
}

std::string TSupervisao::TextoCiclo() const {
  // A running cycle takes precedence; the text is empty until the first cycle starts.
  if (vInicioCiclo) return " Ciclo em andamento desde " + Hora(*vInicioCiclo) + ".";
  if (vFimUltimoCiclo)
    return " Último ciclo terminou às " + Hora(*vFimUltimoCiclo) + " e levou " +
           Segundos(vDuracaoUltimoCiclo) + ".";
  return "";
}

void TSupervisao::AtualizaStatus() {
  std::string status;
  if (vSemProgresso)
    status = "Ciclo sem progresso além do limite: aguardando o reinício pelo systemd. ";
  status += vVerificacao + TextoCiclo();
  vStatus = status;
  NotificaStatus(vStatus);
}

void TSupervisao::IniciaWatchdog(std::chrono::microseconds pIntervalo) {
  if (pIntervalo.count() <= 0) return;
  // Twice per interval, so one late tick is no missed keep-alive.
  const auto metade = std::chrono::duration_cast<std::chrono::milliseconds>(pIntervalo / 2);
  // Example: a 30 s interval gives a 15000 ms timer; an interval under 2 ms still gives 1 ms.
  vTmWatchdog.SetInterval(static_cast<int>(std::max<int64_t>(1, metade.count())));
  // One check right away, so the first keep-alive does not wait half an interval.
  VerificaAtividade();
  vTmWatchdog.SetEnabled(true);
}

bool TSupervisao::VerificaAtividade() {
  const std::optional<Instante> progresso = vProgresso();
  bool parado = false;
  std::chrono::minutes limite{0};
  // The bound is at least one minute: caminho.ini is read only when it may matter.
  if (progresso && vRelogio() - *progresso > std::chrono::minutes(1)) {
    limite = vLimite();
    // Example: last progress 7 minutes ago with a bound of 5 stops the keep-alive; with a bound of
    // 0, any gap over one minute stops it.
    parado = vRelogio() - *progresso > limite;
  }
  // Logs only on entering the withheld state, not on every tick.
  if (parado && !vSemProgresso) {
    TLogArquivo::Instancia().Erro(
        this, "O ciclo de integração não conclui nenhum registro há mais de " +
                  std::to_string(limite.count()) +
                  " minutos (LIMITE_CICLO_SEM_PROGRESSO). O serviço deixa de avisar o systemd "
                  "de que está ativo, para que ele o reinicie.");
  }
  // The status is resent only when the state flips.
  if (parado != vSemProgresso) {
    vSemProgresso = parado;
    AtualizaStatus();
  }
  if (parado) return false;
  NotificaAtivo();
  return true;
}

}  // namespace dar
