/*
 * Binds a Unix datagram socket named notify.sock in a fresh temporary folder and collects what the
 * process under test sends to it. Espera reads one datagram per round, records it in recebidas_
 * and tests only that new message against the condition. Messages kept from earlier waits are
 * never tested again. The destructor closes the socket and removes the folder.
 */
#include "support/SocketNotificacao.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "support/TempDatabase.h"

namespace dar::test {

SocketNotificacao::SocketNotificacao() {
  pasta_ = MakeTempFolder("dar_notify");
  caminho_ = pasta_ + "/notify.sock";
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  // sun_path has a fixed size that must also hold the terminating NUL, hence the >= test.
  if (fd_ < 0 || caminho_.size() >= sizeof endereco.sun_path)
    throw std::runtime_error("cannot create the notification socket");
  std::memcpy(endereco.sun_path, caminho_.c_str(), caminho_.size() + 1);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0)
    throw std::runtime_error("cannot bind the notification socket " + caminho_);
}

SocketNotificacao::~SocketNotificacao() {
  if (fd_ >= 0) ::close(fd_);
  RemoveTree(pasta_);
}

std::string SocketNotificacao::Espera(const std::function<bool(const std::string&)>& condicao,
                                      std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (true) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return "";
    pollfd p{fd_, POLLIN, 0};
    // A poll that times out or is interrupted loops back and recomputes the remaining time.
    if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
    char buffer[4096];
    // A datagram longer than 4096 bytes is cut to that length.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) continue;
    recebidas_.emplace_back(buffer, static_cast<size_t>(n));
    if (condicao(recebidas_.back())) return recebidas_.back();
  }
}

std::string SocketNotificacao::EsperaComeco(const std::string& inicio, std::chrono::milliseconds limite) {
  // rfind at position 0 tests for a prefix only.
  return Espera([&](const std::string& m) { return m.rfind(inicio, 0) == 0; }, limite);
}

}  // namespace dar::test
