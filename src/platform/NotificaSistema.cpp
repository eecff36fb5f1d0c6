/*
 * Sends readiness, stopping, status and watchdog lines to the service manager through sd_notify.
 */
#include "platform/NotificaSistema.h"

#include <systemd/sd-daemon.h>

namespace dar {
namespace {

void Envia(const std::string& mensagem) { sd_notify(0, mensagem.c_str()); }

}  // namespace

void NotificaPronto() { Envia("READY=1"); }

void NotificaParando() { Envia("STOPPING=1"); }

void NotificaStatus(const std::string& texto) {
  std::string linha = texto;
  // Replacing line breaks keeps a multi-line text from adding further assignments to the message.
  for (char& c : linha)
    if (c == '\n' || c == '\r') c = ' ';
  Envia("STATUS=" + linha);
}

void NotificaAtivo() { Envia("WATCHDOG=1"); }

std::chrono::microseconds IntervaloWatchdog() {
  uint64_t usec = 0;
  // An error also reads as no watchdog.
  if (sd_watchdog_enabled(0, &usec) <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(usec);
}

}  // namespace dar
