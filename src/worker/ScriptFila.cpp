#include "worker/ScriptFila.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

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

// Line ends made CR LF as a text passes by piece by piece: CR LF, a lone CR
// and a lone LF each become CR LF, and a last line without its end gets one.
template <class Char>
class TNormalizaQuebras {
 public:
  void Acrescenta(std::basic_string_view<Char> pedaco, std::basic_string<Char>& saida) {
    if (pedaco.empty()) return;
    size_t inicio = 0;
    if (depoisDeCR_ && pedaco[0] == Char('\n')) inicio = 1;  // the LF of a CR LF cut in two
    depoisDeCR_ = false;
    while (inicio < pedaco.size()) {
      size_t fim = inicio;
      while (fim < pedaco.size() && pedaco[fim] != Char('\r') && pedaco[fim] != Char('\n')) ++fim;
      saida.append(pedaco.data() + inicio, fim - inicio);
      if (fim == pedaco.size()) {
        linhaAberta_ = true;
        return;
      }
      saida += Char('\r');
      saida += Char('\n');
      linhaAberta_ = false;
      inicio = fim + 1;
      if (pedaco[fim] == Char('\r')) {
        if (inicio == pedaco.size()) depoisDeCR_ = true;
        else if (pedaco[inicio] == Char('\n')) ++inicio;
      }
    }
  }

  // The text has ended.
  void Termina(std::basic_string<Char>& saida) {
    if (!linhaAberta_) return;
    saida += Char('\r');
    saida += Char('\n');
    linhaAberta_ = false;
  }

 private:
  bool depoisDeCR_ = false;
  bool linhaAberta_ = false;  // text came after the last line end
};

// The text of a script file, as CarregaScript gives it, piece by piece: the
// file read in blocks while no writer may hold it, decoded and with its line
// ends normalised. The whole text is never in memory at once.
class TTextoScript : public TJsonTextSource {
 public:
  // Opens the file and keeps writers out. Raises EFOpenError.
  explicit TTextoScript(const std::string& caminho)
      // O_NONBLOCK: a FIFO in place of the file must not stall the worker.
      : caminho_(caminho), arquivo_(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    if (arquivo_.fd() < 0) FalhaAbertura(caminho_, std::strerror(errno));
    struct stat st {};
    if (::fstat(arquivo_.fd(), &st) != 0) FalhaAbertura(caminho_, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) FalhaAbertura(caminho_, "Not a regular file.");
    if (static_cast<unsigned long long>(st.st_size) > kTamanhoMaximoScript)
      FalhaAbertura(caminho_, "File too large.");
    tamanho_ = static_cast<size_t>(st.st_size);
    RecusaEscritores(arquivo_.fd(), caminho_);
  }

  // A failure of the reading ends the text; LeRestante raises it.
  bool Next(std::u16string& out) override {
    const size_t antes = out.size();
    try {
      while (!fim_ && out.size() == antes) {
        decodificado_.clear();
        const size_t lidos = LeBloco();
        if (lidos == 0) {
          fim_ = true;
          decodificador_.Finish(decodificado_);
          quebras_.Acrescenta(decodificado_, out);
          quebras_.Termina(out);
        } else {
          decodificador_.Decode(std::string_view(bloco_, lidos), decodificado_);
          quebras_.Acrescenta(decodificado_, out);
        }
      }
    } catch (...) {
      fim_ = true;
      falha_ = std::current_exception();
    }
    return out.size() > antes;
  }

  size_t RemainingHint() const override { return tamanho_ > lidos_ ? tamanho_ - lidos_ : 0; }

  // Reads what the text's reader did not need, so a file that fails or grows
  // too large while it is read fails as a whole. Raises what the reading raised.
  void LeRestante() {
    if (!falha_) {
      while (!fim_ && LeBloco() > 0) {}
    }
    fim_ = true;
    if (falha_) std::rethrow_exception(falha_);
  }

 private:
  size_t LeBloco() {
    for (;;) {
      const ssize_t lidos = ::read(arquivo_.fd(), bloco_, sizeof bloco_);
      if (lidos < 0 && errno == EINTR) continue;
      if (lidos < 0)
        throw EInOutError("Erro de leitura em \"" + caminho_ + "\": " + std::strerror(errno));
      lidos_ += static_cast<size_t>(lidos);
      if (lidos_ > kTamanhoMaximoScript) FalhaAbertura(caminho_, "File too large.");
      return static_cast<size_t>(lidos);
    }
  }

  std::string caminho_;
  Descritor arquivo_;
  size_t tamanho_ = 0;
  size_t lidos_ = 0;
  bool fim_ = false;
  std::exception_ptr falha_;
  TextDecoder decodificador_;
  TNormalizaQuebras<char16_t> quebras_;
  std::u16string decodificado_;
  char bloco_[65536];
};

// Runs `carga` on the script file of row `pId` as CarregaScript loads it:
// the folder made when missing, a missing file refused, and every failure
// raised with the row's path.
template <class Carga>
auto CarregaArquivoScript(int32_t pId, Carga carga) {
  const std::string caminho = CaminhoScript(pId);
  try {
    const std::string pasta = PastaScripts();
    if (!PastaExiste(pasta)) ::mkdir(pasta.c_str(), 0775);
    if (!ArquivoExiste(caminho)) throw Exception("Arquivo não encontrado.");
    return carga(caminho);
  } catch (const Exception& e) {
    throw Exception("Erro ao carregar arquivo de script: " + caminho + " Motivo: " + e.Message());
  }
}

}  // namespace

std::string DiretorioAplicacao() { return ExecutableFolder(); }

std::string PastaScripts() { return DiretorioAplicacao() + "/FILA/"; }

std::string CaminhoScript(int32_t pId) { return PastaScripts() + IntToStr(pId) + ".json"; }

std::string NormalizaQuebrasLinha(const std::string& pTexto) {
  std::string resultado;
  resultado.reserve(pTexto.size() + pTexto.size() / 32 + 2);
  TNormalizaQuebras<char> quebras;
  quebras.Acrescenta(pTexto, resultado);
  quebras.Termina(resultado);
  return resultado;
}

std::string CarregaScript(int32_t pId) {
  return CarregaArquivoScript(pId, [](const std::string& caminho) {
    TTextoScript texto(caminho);
    std::u16string todo;
    while (texto.Next(todo)) {}
    texto.LeRestante();
    return Utf16ToUtf8(todo);
  });
}

TJsonNode CarregaDocumentoScript(int32_t pId) {
  return CarregaArquivoScript(pId, [](const std::string& caminho) {
    TTextoScript texto(caminho);
    TJsonNode documento = TJson::ParseText(texto);
    texto.LeRestante();
    return documento;
  });
}

void ExcluiScript(int32_t pId) {
  const std::string caminho = CaminhoScript(pId);
  ::unlink(caminho.c_str());  // a file already gone is no failure
}

}  // namespace dar
