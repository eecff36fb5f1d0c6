/*
 * Sets up the service object: the constructor gives the guardian timer its period and tick
 * handler, then runs the creation handler, which takes the service name. ServiceExecute enables
 * the timer, and each tick only fetches the queue monitor, so the monitor is created on the first
 * tick.
 */
#include "service/DarozedArezuzaRera.h"

#include "logging/LogArquivo.h"
#include "service/FilaIntegracao.h"

namespace dar {
namespace {
constexpr int kIntervaloGuardiaoMs = 5000;
}  // namespace

TDarozedArezuzaRera::TDarozedArezuzaRera(const std::vector<std::string>& pArgumentos) {
  vTmGuardian.SetInterval(kIntervaloGuardiaoMs);
  // The lambda captures this. The timer is a member, so it lives and dies with the object it calls
  // back into.
  vTmGuardian.SetOnTimer([this] { TmGuardianTimer(); });
  ServiceCreate(pArgumentos);
}

void TDarozedArezuzaRera::ServiceCreate(const std::vector<std::string>& pArgumentos) {
  TLogArquivo::Instancia().Debug(this, "Criando Serviço.");
  if (pArgumentos.empty() || pArgumentos[0].empty()) return;
  const char primeiro = pArgumentos[0][0];
  // For example, "Loja1" becomes the name, while "-x" or "/install" leave the default.
  if (primeiro != '-' && primeiro != '/') vNome = pArgumentos[0];
}

void TDarozedArezuzaRera::ServiceStart(bool& Started) {
  TLogArquivo::Instancia().Debug(this, "Startando Serviço.");
  Started = true;
}

void TDarozedArezuzaRera::ServiceExecute() {
  TLogArquivo::Instancia().Debug(this, "Inicializando Serviço.");
  vTmGuardian.SetEnabled(true);
}

void TDarozedArezuzaRera::TmGuardianTimer() { TDMFilaIntegracao::getFilaIntegracao(); }

}  // namespace dar
