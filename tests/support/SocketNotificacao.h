// SocketNotificacao: the service manager's side of the notification socket,
// for tests: a Unix datagram socket bound in a temporary folder, whose path
// goes into NOTIFY_SOCKET of the process under test. Every datagram is one
// message ("READY=1", "STATUS=...", "WATCHDOG=1\n..."), kept in arrival order.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dar::test {

class SocketNotificacao {
 public:
  SocketNotificacao();
  ~SocketNotificacao();
  SocketNotificacao(const SocketNotificacao&) = delete;
  SocketNotificacao& operator=(const SocketNotificacao&) = delete;

  // The socket's path, for NOTIFY_SOCKET.
  const std::string& Caminho() const { return caminho_; }

  // Reads what has arrived, waiting up to `limite` for something to come,
  // until a message satisfies `condicao`; returns that message, or "" on
  // timeout. Every message read is kept in Recebidas().
  std::string Espera(const std::function<bool(const std::string&)>& condicao,
                     std::chrono::milliseconds limite);
  // Waits for a message that begins with `inicio`.
  std::string EsperaComeco(const std::string& inicio, std::chrono::milliseconds limite);

  const std::vector<std::string>& Recebidas() const { return recebidas_; }

 private:
  std::string pasta_;
  std::string caminho_;
  int fd_ = -1;
  std::vector<std::string> recebidas_;
};

}  // namespace dar::test
