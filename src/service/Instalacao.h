// /install and /uninstall: the service's systemd unit written or removed for
// the service name, with the account it runs as (/user=NAME[:GROUP], default
// "darozed"). Installing also creates the folders the sandboxed service may
// write (log/, FILA/, registry/ beside the executable) and hands new ones to
// that account.
//
// Thread safety: main thread, before the service runs.
#pragma once

#include <string>
#include <vector>

#include "service/DarozedArezuzaRera.h"

namespace dar {

// Writes the unit; prints what was done unless `silencioso`. Returns the
// exit status (0 done, 1 failed, 2 bad /user value); failures go to
// standard error.
int InstalaServico(const TDarozedArezuzaRera& pServico, const std::vector<std::string>& pArgumentos,
                   bool silencioso);
// Removes the unit; as InstalaServico.
int DesinstalaServico(const TDarozedArezuzaRera& pServico, bool silencioso);

}  // namespace dar
