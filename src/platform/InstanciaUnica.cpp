/*
 * Holds a non-blocking exclusive flock on a read-only descriptor that is never closed on success,
 * so the lock lasts until the process ends.
 */
#include "platform/InstanciaUnica.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Exception.h"

namespace dar {

bool TravaInstancia(const std::string& pArquivo) {
  const int fd = ::open(pArquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EOSError("Não foi possível abrir " + pArquivo + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // kept open: the lock lives with the process
  // errno is saved before close(), which may overwrite it.
  const int erro = errno;
  ::close(fd);
  if (erro == EWOULDBLOCK) return false;
  throw EOSError("Não foi possível travar " + pArquivo + ": " + std::strerror(erro));
}

}  // namespace dar
