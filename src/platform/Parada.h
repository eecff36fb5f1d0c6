// TParada: the process's stop request. SIGTERM or SIGINT (or a call of
// Solicita()) raises it once; from then on work in progress ends as soon as
// it can: every registered cancel action runs (a connection's cancel of its
// running statement), code that polls Solicitada() or calls Verifica() stops
// at its next step, and the process waits, bounded, until every registered
// resource is released before it ends.
//
// Thread safety: everything here is safe from any thread. A cancel action
// runs on the thread that raised the request (or that waits), never while
// its registration is being removed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/Exception.h"

namespace dar {

// Raised by TParada::Verifica() once the stop has been requested.
DAR_DECLARE_EXCEPTION(EParadaSolicitada, Exception)

class TParada {
 public:
  // A resource the stop waits for (a database connection of a worker), with
  // the action that interrupts what it is doing. The stop waits until every
  // registration is destroyed.
  class Registro {
   public:
    explicit Registro(std::function<void()> cancela);
    // The resource is released: the stop no longer waits for it.
    ~Registro();
    Registro(const Registro&) = delete;
    Registro& operator=(const Registro&) = delete;

    // From now on the cancel action no longer runs (the owner is releasing
    // the resource itself); the stop still waits for the destructor.
    void Desativa();

    struct Estado;

   private:
    std::shared_ptr<Estado> estado_;
  };

  // Whether the stop has been requested.
  static bool Solicitada();
  // Raises EParadaSolicitada when the stop has been requested.
  static void Verifica();
  // Requests the stop (the first call runs every active cancel action; later
  // calls do nothing).
  static void Solicita();
  // Waits until no registration is left or `limite` has passed, running the
  // active cancel actions again every 100 ms (a statement started just after
  // the first cancel is cancelled too). True when none is left. The bound
  // does not hold while a cancel action run here itself blocks.
  static bool AguardaLiberacao(std::chrono::milliseconds limite);

  // Starts a thread that waits for SIGTERM and SIGINT, which must be blocked
  // in every thread (TEventLoop::HoldStopSignals() at start-up). At the first
  // of them it requests the stop (its cancel actions run on a thread of their
  // own, so one that blocks holds nothing up), then calls `aoParar` on that
  // thread. Later signals are absorbed. REQUIRES: called once.
  static void EscutaSinais(std::function<void()> aoParar);

  // Forgets a request, for tests that run several stops in one process.
  static void Reinicia();
};

}  // namespace dar
