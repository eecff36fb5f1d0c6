#include "worker/ScriptFila.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"

namespace dar {

namespace {

// A script holds one statement and its parameters; anything beyond this is
// not a script, and reading it whole could exhaust the worker's memory.
constexpr size_t kTamanhoMaximoScript = 64u * 1024u * 1024u;

// Windows' wording for a file held open for writing, the reason producers know.
constexpr const char* kMsgArquivoEmUso =
    "The process cannot access the file because it is being used by another process.";

bool ArquivoExiste(const std::string& caminho) {
  struct stat st {};
  return ::stat(caminho.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PastaExiste(const std::string& caminho) {
  struct stat st {};
  return ::stat(caminho.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void FalhaAbertura(const std::string& caminho, const std::string& motivo) {
  throw EFOpenError("Cannot open file \"" + caminho + "\". " + motivo);
}

class Descritor {
 public:
  explicit Descritor(int fd) : fd_(fd) {}
  ~Descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Takes shared locks of both kinds a producer may hold while writing (flock
// and record locks); both fail while a writer holds its exclusive lock. The
// locks go with the descriptor.
void RecusaEscritores(int fd, const std::string& caminho) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) FalhaAbertura(caminho, kMsgArquivoEmUso);
    FalhaAbertura(caminho, std::strerror(errno));
  }
  struct flock trava {};
  trava.l_type = F_RDLCK;
  trava.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &trava) != 0) {
    if (errno == EAGAIN || errno == EACCES) FalhaAbertura(caminho, kMsgArquivoEmUso);
    FalhaAbertura(caminho, std::strerror(errno));
  }
}

// The file's bytes, read while no writer may hold it.
std::string LeBytesSemEscritores(const std::string& caminho) {
  // O_NONBLOCK: a FIFO in place of the file must not stall the worker.
  Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (arquivo.fd() < 0) FalhaAbertura(caminho, std::strerror(errno));
  struct stat st {};
  if (::fstat(arquivo.fd(), &st) != 0) FalhaAbertura(caminho, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) FalhaAbertura(caminho, "Not a regular file.");
  if (static_cast<unsigned long long>(st.st_size) > kTamanhoMaximoScript)
    FalhaAbertura(caminho, "File too large.");
  RecusaEscritores(arquivo.fd(), caminho);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char bloco[65536];
  for (;;) {
    const ssize_t lidos = ::read(arquivo.fd(), bloco, sizeof bloco);
    if (lidos == 0) break;
    if (lidos < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Erro de leitura em \"" + caminho + "\": " + std::strerror(errno));
    }
    if (bytes.size() + static_cast<size_t>(lidos) > kTamanhoMaximoScript)
      FalhaAbertura(caminho, "File too large.");
    bytes.append(bloco, static_cast<size_t>(lidos));
  }
  return bytes;
}

}  // namespace

std::string DiretorioAplicacao() { return ExecutableFolder(); }

std::string PastaScripts() { return DiretorioAplicacao() + "/FILA/"; }

std::string CaminhoScript(int32_t pId) { return PastaScripts() + IntToStr(pId) + ".json"; }

std::string NormalizaQuebrasLinha(const std::string& pTexto) {
  std::string resultado;
  resultado.reserve(pTexto.size() + pTexto.size() / 32 + 2);
  size_t inicio = 0;
  while (inicio < pTexto.size()) {
    const size_t fim = pTexto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) {
      resultado.append(pTexto, inicio, std::string::npos);
      resultado += "\r\n";
      break;
    }
    resultado.append(pTexto, inicio, fim - inicio);
    resultado += "\r\n";
    inicio = fim + 1;
    if (pTexto[fim] == '\r' && inicio < pTexto.size() && pTexto[inicio] == '\n') ++inicio;
  }
  return resultado;
}

std::string CarregaScript(int32_t pId) {
  const std::string caminho = CaminhoScript(pId);
  try {
    const std::string pasta = PastaScripts();
    if (!PastaExiste(pasta)) ::mkdir(pasta.c_str(), 0775);
    if (!ArquivoExiste(caminho)) throw Exception("Arquivo não encontrado.");
    return NormalizaQuebrasLinha(DecodeTextBytes(LeBytesSemEscritores(caminho)));
  } catch (const Exception& e) {
    throw Exception("Erro ao carregar arquivo de script: " + caminho + " Motivo: " + e.Message());
  }
}

void ExcluiScript(int32_t pId) {
  const std::string caminho = CaminhoScript(pId);
  if (ArquivoExiste(caminho)) ::unlink(caminho.c_str());
}

}  // namespace dar
