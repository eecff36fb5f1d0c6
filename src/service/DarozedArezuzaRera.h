// TDarozedArezuzaRera: the service object. Created once on the main thread at
// every start of the executable; it logs its creation, takes the service name
// from the first command-line argument and, once the service runs, makes
// sure every 5000 ms (TmGuardian) that the queue monitor exists. All queue
// work happens in the monitor and its worker.
//
// Thread safety: main (event loop) thread only.
#pragma once

#include <string>
#include <vector>

#include "core/Object.h"
#include "platform/Timer.h"

namespace dar {

inline constexpr const char* kNomeServicoPadrao = "DarozedArezuzaRera";
inline constexpr const char* kNomeExibicaoServico = "Darozed Arezuza Rera";

class TDarozedArezuzaRera : public TObject {
 public:
  // Creates the service and runs ServiceCreate. `pArgumentos` are the
  // command-line arguments after the program name.
  explicit TDarozedArezuzaRera(const std::vector<std::string>& pArgumentos);
  TDarozedArezuzaRera(const TDarozedArezuzaRera&) = delete;
  TDarozedArezuzaRera& operator=(const TDarozedArezuzaRera&) = delete;

  std::string ClassName() const override { return "TDarozedArezuzaRera"; }

  // The service name: "DarozedArezuzaRera" unless the first argument gave
  // another one.
  const std::string& Name() const { return vNome; }
  std::string DisplayName() const { return kNomeExibicaoServico; }

  // Creation handler: logs "Criando Serviço." and applies the first-argument
  // rule (an argument not beginning with "-" or "/" becomes the name; an
  // empty one changes nothing).
  void ServiceCreate(const std::vector<std::string>& pArgumentos);
  // Start handler: logs "Startando Serviço."; the start is always accepted.
  void ServiceStart(bool& Started);
  // Logs "Inicializando Serviço." and enables TmGuardian. The host then runs
  // the main loop until it is told to stop.
  void ServiceExecute();

  // The guardian's tick: obtains (on the first tick: creates) the queue
  // monitor.
  void TmGuardianTimer();
  TTimer& TmGuardian() { return vTmGuardian; }

 private:
  std::string vNome = kNomeServicoPadrao;
  TTimer vTmGuardian;
};

}  // namespace dar
