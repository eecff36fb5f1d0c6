/*
 * Keeps a registry-like tree of keys and values in one text file per folder, loaded whole into
 * chaves_ by the constructor and written whole by Salva. The constructor takes a flock on a
 * separate lock file (shared for reading, exclusive for writing) and holds it through trava_ for
 * the view's life, so Carrega, edits made through Procura, Cria and Remove, and Salva all run
 * under that lock. Keys are mapped by their upper-cased path, so lookups ignore case while each
 * key keeps the spelling it was first stored with. Names and text pass through a %XX escape,
 * binary data through lowercase hex and DWORDs through decimal, and any malformed line raises
 * FalhaArmazem.
 */
#include "platform/ArmazemRegistro.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/StrUtils.h"

namespace dar {

namespace {

const char* const kArquivoRegistro = "registro.dat";
const char* const kArquivoTrava = "registro.lock";
const char* const kCabecalho = "DARREG 1";

// The map key for a path: upper-casing makes "Raiz\a" and "RAIZ\A" the same key.
std::string Identificador(const std::string& caminhoCompleto) { return UpperCase(caminhoCompleto); }

// Escapes control bytes, DEL and the four characters the format itself uses (%, =, [, ]) as %XX in
// uppercase hex, e.g. '=' becomes "%3D", so a name never splits at its '=' and a path line never
// holds a stray bracket.
std::string Escapa(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']') {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

// Accepts hex digits of either case; any other character makes the store unreadable.
int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw FalhaArmazem{};
}

std::string DesfazEscape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    // Two characters must follow each '%': "ab%4" raises.
    if (i + 2 >= s.size()) throw FalhaArmazem{};
    r += static_cast<char>(ValorHex(s[i + 1]) * 16 + ValorHex(s[i + 2]));
    i += 2;
  }
  return r;
}

std::string ParaHex(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string r;
  for (unsigned char c : bytes) {
    r += hex[c >> 4];
    r += hex[c & 15];
  }
  return r;
}

std::string DeHex(const std::string& s) {
  // An odd length cannot be whole bytes, so it raises.
  if (s.size() % 2) throw FalhaArmazem{};
  std::string r;
  for (size_t i = 0; i < s.size(); i += 2)
    r += static_cast<char>(ValorHex(s[i]) * 16 + ValorHex(s[i + 1]));
  return r;
}



const char* NomeTipo(TTipoValorRegistro t) {
  switch (t) {
    case TTipoValorRegistro::REG_SZ: return "REG_SZ";
    case TTipoValorRegistro::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case TTipoValorRegistro::REG_BINARY: return "REG_BINARY";
    case TTipoValorRegistro::REG_DWORD: return "REG_DWORD";
  }
  // Reached only for a value outside the four enumerators.
  return "REG_SZ";
}

TTipoValorRegistro TipoDoNome(const std::string& nome) {
  for (auto t : {TTipoValorRegistro::REG_SZ, TTipoValorRegistro::REG_EXPAND_SZ,
                 TTipoValorRegistro::REG_BINARY, TTipoValorRegistro::REG_DWORD})
    if (nome == NomeTipo(t)) return t;
  throw FalhaArmazem{};
}

}  // namespace

// Least significant byte first: 0x01020304 gives the bytes 04 03 02 01.
std::string DwordParaBytes(uint32_t v) {
  std::string r(4, '\0');
  for (int i = 0; i < 4; ++i) r[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return r;
}

uint32_t BytesParaDword(const std::string& b) {
  uint32_t v = 0;
  // Rebuilds from byte 3 down to byte 0, the inverse of DwordParaBytes.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
  return v;
}

TValorRegistro* ChaveArmazenada::Procura(const std::string& nome) {
  for (auto& [n, v] : valores)
    if (SameText(n, nome)) return &v;
  return nullptr;
}

TArmazemRegistro::TArmazemRegistro(const std::string& pasta, bool escrita) : pasta_(pasta) {
  std::error_code erro;
  if (!std::filesystem::is_directory(pasta_, erro)) {
    if (!escrita) return;  // no store yet: no keys
    std::filesystem::create_directories(pasta_, erro);
    if (erro) throw FalhaArmazem{};
  }
  trava_.Abre(::open((pasta_ + kArquivoTrava).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (trava_.fd() < 0) {
    if (escrita) throw FalhaArmazem{};
  } else {
    // Blocks while another view holds a conflicting lock; retries only when a signal interrupts
    // the wait, and any other failure raises.
    while (::flock(trava_.fd(), escrita ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) throw FalhaArmazem{};
  }
  Carrega();
}

ChaveArmazenada* TArmazemRegistro::Procura(const std::string& caminhoCompleto) {
  auto it = chaves_.find(Identificador(caminhoCompleto));
  return it == chaves_.end() ? nullptr : &it->second;
}

// The key and its missing parents (the root key itself when `nomes` is empty).
ChaveArmazenada& TArmazemRegistro::Cria(const std::string& raiz, const std::vector<std::string>& nomes) {
  std::string caminho = raiz;
  for (const auto& nome : nomes) {
    caminho += "\\" + nome;
    Garante(caminho);
  }
  return Garante(caminho);
}

// The key at `caminho`, entered when missing (an existing key keeps the
// letter case it was created with).
ChaveArmazenada& TArmazemRegistro::Garante(const std::string& caminho) {
  // operator[] enters an empty key when the path is new; its empty caminho is what marks it as
  // newly entered.
  ChaveArmazenada& chave = chaves_[Identificador(caminho)];
  if (chave.caminho.empty()) chave.caminho = caminho;
  return chave;
}

// Removes the key and every key below it.
void TArmazemRegistro::Remove(const std::string& caminhoCompleto) {
  const std::string id = Identificador(caminhoCompleto);
  const std::string prefixo = id + "\\";
  for (auto it = chaves_.begin(); it != chaves_.end();) {
    // Matching the id plus a backslash removes descendants without touching siblings that merely
    // share a prefix: removing A\B keeps A\BC.
    if (it->first == id || it->first.compare(0, prefixo.size(), prefixo) == 0)
      it = chaves_.erase(it);
    else
      ++it;
  }
}

// Writes the whole store to a temporary file and renames it over the old one.
void TArmazemRegistro::Salva() {
  std::ostringstream out;
  out << kCabecalho << "\n";
  // std::map order writes keys sorted by upper-cased path, so a parent's line precedes its
  // children's.
  for (const auto& [id, chave] : chaves_) {
    out << "[" << Escapa(chave.caminho) << "]\n";
    for (const auto& [nome, valor] : chave.valores) {
      out << NomeTipo(valor.tipo) << " " << Escapa(nome) << "=";
      switch (valor.tipo) {
        case TTipoValorRegistro::REG_DWORD: out << BytesParaDword(valor.dados); break;
        case TTipoValorRegistro::REG_BINARY: out << ParaHex(valor.dados); break;
        default: out << Escapa(valor.dados); break;
      }
      out << "\n";
    }
  }
  const std::string texto = out.str();
  const std::string destino = pasta_ + kArquivoRegistro;
  const std::string temporario = destino + ".tmp";
  const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw FalhaArmazem{};
  size_t escrito = 0;
  bool ok = true;
  while (ok && escrito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
    // A write interrupted by a signal is retried; a zero or negative result otherwise ends the
    // loop as a failure, and a partial write continues from escrito.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) escrito += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // The close runs even when an earlier step failed, so the descriptor is released on every path.
  ok = ::close(fd) == 0 && ok;
  // The old registro.dat is replaced only by this rename, after the data was flushed; on any
  // failure the temporary file is removed and the old store stays as it was.
  if (!ok || ::rename(temporario.c_str(), destino.c_str()) != 0) {
    ::unlink(temporario.c_str());
    throw FalhaArmazem{};
  }
  // Flushing the folder makes the rename itself durable; a failure here is ignored because the new
  // file is already in place.
  const int pastaFd = ::open(pasta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pastaFd >= 0) {
    ::fsync(pastaFd);
    ::close(pastaFd);
  }
}

void TArmazemRegistro::Carrega() {
  std::ifstream in(pasta_ + kArquivoRegistro, std::ios::binary);
  // A missing file means an empty store; a file that exists but cannot be opened raises.
  if (!in) {
    if (std::filesystem::exists(pasta_ + kArquivoRegistro)) throw FalhaArmazem{};
    return;
  }
  std::string linha;
  if (!std::getline(in, linha) || linha != kCabecalho) throw FalhaArmazem{};
  ChaveArmazenada* atual = nullptr;
  while (std::getline(in, linha)) {
    if (linha.empty()) continue;
    if (linha.front() == '[') {
      if (linha.back() != ']') throw FalhaArmazem{};
      const std::string caminho = DesfazEscape(linha.substr(1, linha.size() - 2));
      // A repeated path line reuses the same key, and its value lines are appended to the values
      // already read.
      atual = &chaves_[Identificador(caminho)];
      atual->caminho = caminho;
      continue;
    }
    const size_t espaco = linha.find(' ');
    const size_t igual = linha.find('=');
    // The name runs from the first space to the first '='; a value line before any key line
    // raises.
    if (!atual || espaco == std::string::npos || igual == std::string::npos || igual < espaco)
      throw FalhaArmazem{};
    TValorRegistro valor;
    valor.tipo = TipoDoNome(linha.substr(0, espaco));
    const std::string nome = DesfazEscape(linha.substr(espaco + 1, igual - espaco - 1));
    const std::string dados = linha.substr(igual + 1);
    switch (valor.tipo) {
      case TTipoValorRegistro::REG_DWORD: {
        // At most ten decimal digits, then a range check: "4294967296" passes the digit test but
        // exceeds 0xFFFFFFFF and raises.
        if (dados.empty() || dados.size() > 10 ||
            dados.find_first_not_of("0123456789") != std::string::npos)
          throw FalhaArmazem{};
        const unsigned long long n = std::stoull(dados);
        if (n > 0xFFFFFFFFull) throw FalhaArmazem{};
        valor.dados = DwordParaBytes(static_cast<uint32_t>(n));
        break;
      }
      case TTipoValorRegistro::REG_BINARY: valor.dados = DeHex(dados); break;
      default: valor.dados = DesfazEscape(dados); break;
    }
    atual->valores.emplace_back(nome, std::move(valor));
  }
}



TArmazemRegistro::~TArmazemRegistro() = default;

}  // namespace dar
