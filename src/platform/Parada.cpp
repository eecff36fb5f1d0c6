#include "platform/Parada.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "platform/EventLoop.h"

namespace dar {

struct TParada::Registro::Estado {
  std::function<void()> cancela;  // empty once deactivated
};

namespace {

constexpr std::chrono::milliseconds kRepeticaoCancelamento{100};

std::atomic<bool> gSolicitada{false};

// Registrations alive. The mutex also keeps a cancel action from running
// while its registration changes.
std::timed_mutex gMutex;
std::condition_variable_any gLiberado;
std::list<std::shared_ptr<TParada::Registro::Estado>>& Registros() {
  static auto* const registros = new std::list<std::shared_ptr<TParada::Registro::Estado>>();
  return *registros;
}

// REQUIRES: gMutex held.
void CancelaTodos() noexcept {
  for (const auto& estado : Registros()) {
    if (!estado->cancela) continue;
    try {
      estado->cancela();
    } catch (...) {
      TEventLoop::ReportUnhandled("cancelamento na parada", std::current_exception());
    }
  }
}

void CancelaAposSolicitacao() {
  std::lock_guard<std::timed_mutex> lock(gMutex);
  CancelaTodos();
}

}  // namespace

TParada::Registro::Registro(std::function<void()> cancela)
    : estado_(std::make_shared<Estado>(Estado{std::move(cancela)})) {
  std::lock_guard<std::timed_mutex> lock(gMutex);
  Registros().push_back(estado_);
}

TParada::Registro::~Registro() {
  std::lock_guard<std::timed_mutex> lock(gMutex);
  Registros().remove(estado_);
  gLiberado.notify_all();
}

void TParada::Registro::Desativa() {
  std::lock_guard<std::timed_mutex> lock(gMutex);
  estado_->cancela = nullptr;
}

bool TParada::Solicitada() { return gSolicitada.load(); }

void TParada::Verifica() {
  if (Solicitada()) throw EParadaSolicitada("Parada do serviço solicitada.");
}

void TParada::Solicita() {
  if (!gSolicitada.exchange(true)) CancelaAposSolicitacao();
}

bool TParada::AguardaLiberacao(std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  std::unique_lock<std::timed_mutex> lock(gMutex, fim);
  if (!lock.owns_lock()) return false;  // a cancel action is blocked
  while (!Registros().empty()) {
    const auto agora = std::chrono::steady_clock::now();
    if (agora >= fim) return false;
    gLiberado.wait_until(lock, std::min(fim, agora + kRepeticaoCancelamento));
    if (!Registros().empty()) CancelaTodos();
  }
  return true;
}

void TParada::EscutaSinais(std::function<void()> aoParar) {
  std::thread([aoParar = std::move(aoParar)] {
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    int sinal = 0;
    while (sigwait(&sinais, &sinal) != 0) {
    }
    // The cancels run on a thread of their own: one that blocks (a server
    // that no longer answers) must not hold up `aoParar`.
    if (!gSolicitada.exchange(true)) std::thread(CancelaAposSolicitacao).detach();
    aoParar();
    // Later stop signals are taken here and ignored.
    while (true) sigwait(&sinais, &sinal);
  }).detach();
}

void TParada::Reinicia() { gSolicitada.store(false); }

}  // namespace dar
