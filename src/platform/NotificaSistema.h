// Messages to the service manager (systemd) through its notification socket:
// readiness, stopping, a status text for `systemctl status`, and the
// watchdog's keep-alive. When the process was not started by a service
// manager that listens (NOTIFY_SOCKET unset), every message is dropped
// silently, so a run by hand behaves the same.
//
// Thread safety: every function is safe from any thread.
#pragma once

#include <chrono>
#include <string>

namespace dar {

// "READY=1": the service runs.
void NotificaPronto();
// "STOPPING=1": the service is stopping.
void NotificaParando();
// "STATUS=<texto>": one line shown by `systemctl status` (line breaks
// become blanks).
void NotificaStatus(const std::string& texto);
// "WATCHDOG=1": the service is alive.
void NotificaAtivo();

// How often the service manager expects "WATCHDOG=1" (WATCHDOG_USEC, for this
// process), or zero when it expects none.
std::chrono::microseconds IntervaloWatchdog();

}  // namespace dar
