/*
 * Keeps registry-style keys and typed values in one text file under a folder, with calls shaped
 * like the Windows registry API. Each call turns its root and sub-key into a full path, then opens
 * an Armazem. The Armazem loads the whole file while holding a shared or exclusive flock on a
 * separate lock file. The call then works on the in-memory map of keys. A write saves the whole
 * store to a temporary file and renames it over the old one. Internal store failures are
 * FalhaArmazem: the read and write core turns them into ERegistryException, and the existence,
 * create and delete calls turn them into false.
 */
#include "library/WindowsRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/AppPath.h"
#include "core/Exception.h"
#include "core/StrUtils.h"

namespace dar {

namespace {

// Both files live in the store folder; the lock file's content is never read or written, because
// it only carries the flock.
const char* const kArquivoRegistro = "registro.dat";
const char* const kArquivoTrava = "registro.lock";
// The first line of the store file; any other first line makes the store unreadable.
const char* const kCabecalho = "DARREG 1";
// The longest name one path segment may have; a longer one makes the whole path invalid.
const size_t kTamanhoMaximoNome = 255;

// The store is unreadable or cannot be written: the key cannot be opened.
struct FalhaArmazem {};

// Replaces the first %s with a and every later %s with b; any other % is copied as it is.
std::string Formata(const char* modelo, const std::string& a, const std::string& b = "") {
  std::string r;
  int n = 0;
  for (const char* p = modelo; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      r += n++ == 0 ? a : b;
      ++p;
    } else {
      r += *p;
    }
  }
  return r;
}

[[noreturn]] void FalhaAbrir(const std::string& caminho) {
  throw ERegistryException(Formata("A chave \"%s\" não pôde ser aberta.", caminho));
}
[[noreturn]] void FalhaValorAusente(const std::string& valor, const std::string& caminho) {
  throw ERegistryException(Formata("O valor \"%s\" não existe na chave \"%s\".", valor, caminho));
}
[[noreturn]] void FalhaCriar(const std::string& caminho) {
  throw ERegistryException(Formata("A chave \"%s\" não pôde ser criada/aberta.", caminho));
}
[[noreturn]] void FalhaTipo(const std::string& valor) {
  throw ERegistryException("Invalid data type for '" + valor + "'");
}

// ---- key paths ----------------------------------------------------------

// The names of a key path, without empty names (so "A\\B\" is "A\B").
// False when a name is too long to be a key name.
bool Segmentos(const std::string& caminho, std::vector<std::string>& nomes) {
  nomes.clear();
  std::string atual;
  for (char c : caminho + "\\") {
    if (c != '\\') {
      atual += c;
      continue;
    }
    if (atual.size() > kTamanhoMaximoNome) return false;
    if (!atual.empty()) nomes.push_back(atual);
    atual.clear();
  }
  return true;
}

// Keys are identified by their upper-cased full path, so key lookups ignore letter case.
std::string Identificador(const std::string& caminhoCompleto) { return UpperCase(caminhoCompleto); }

// ---- store file ---------------------------------------------------------

struct ChaveArmazenada {
  std::string caminho;  // root name and names as first written
  // Values in insertion order; names are found without regard to case by a linear scan.
  std::vector<std::pair<std::string, TValorRegistro>> valores;

  TValorRegistro* Procura(const std::string& nome) {
    for (auto& [n, v] : valores)
      if (SameText(n, nome)) return &v;
    return nullptr;
  }
};

std::string Escapa(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    // Control characters, DEL and the characters % = [ ] become %XX in upper-case hex, so no name
    // or text can break a line or fake a header: "a=b" becomes "a%3Db".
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

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Any character that is not a hex digit makes the file unreadable.
  throw FalhaArmazem{};
}

std::string DesfazEscape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    // A % needs two more characters after it; a truncated escape makes the file unreadable.
    if (i + 2 >= s.size()) throw FalhaArmazem{};
    r += static_cast<char>(ValorHex(s[i + 1]) * 16 + ValorHex(s[i + 2]));
    i += 2;
  }
  return r;
}

// Binary values are written as two lower-case hex digits per byte.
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
  // An odd length cannot encode whole bytes.
  if (s.size() % 2) throw FalhaArmazem{};
  std::string r;
  for (size_t i = 0; i < s.size(); i += 2)
    r += static_cast<char>(ValorHex(s[i]) * 16 + ValorHex(s[i + 1]));
  return r;
}

std::string DwordParaBytes(uint32_t v) {
  std::string r(4, '\0');
  // Least significant byte first: 1 becomes the bytes 01 00 00 00.
  for (int i = 0; i < 4; ++i) r[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return r;
}

uint32_t BytesParaDword(const std::string& b) {
  uint32_t v = 0;
  // Reads bytes 0..3, least significant first, so the caller must hold at least four bytes.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
  return v;
}

const char* NomeTipo(TTipoValorRegistro t) {
  switch (t) {
    case TTipoValorRegistro::REG_SZ: return "REG_SZ";
    case TTipoValorRegistro::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case TTipoValorRegistro::REG_BINARY: return "REG_BINARY";
    case TTipoValorRegistro::REG_DWORD: return "REG_DWORD";
  }
  // Reached only for a value outside the enumeration, which is then written as REG_SZ.
  return "REG_SZ";
}

TTipoValorRegistro TipoDoNome(const std::string& nome) {
  for (auto t : {TTipoValorRegistro::REG_SZ, TTipoValorRegistro::REG_EXPAND_SZ,
                 TTipoValorRegistro::REG_BINARY, TTipoValorRegistro::REG_DWORD})
    if (nome == NomeTipo(t)) return t;
  // An unknown type name makes the file unreadable.
  throw FalhaArmazem{};
}

// A file descriptor closed on every path (closing it releases its lock).
class Descritor {
 public:
  Descritor() = default;
  ~Descritor() {
    // Closing the descriptor releases the flock taken on it, so the lock lasts exactly as long as
    // its Armazem.
    if (fd_ >= 0) ::close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  // Takes ownership of fd; a negative fd leaves the object empty.
  void Abre(int fd) { fd_ = fd; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// One operation's view of the store: loaded under a file lock (shared for
// reading, exclusive for writing), held until the object is destroyed.
class Armazem {
 public:
  Armazem(const std::string& pasta, bool escrita) : pasta_(pasta) {
    std::error_code erro;
    // A missing folder is an empty store for a reader, and is created for a writer.
    if (!std::filesystem::is_directory(pasta_, erro)) {
      if (!escrita) return;  // no store yet: no keys
      std::filesystem::create_directories(pasta_, erro);
      if (erro) throw FalhaArmazem{};
    }
    // The lock file is created when absent; a reader that cannot open it goes on to load without a
    // lock.
    trava_.Abre(::open((pasta_ + kArquivoTrava).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (trava_.fd() < 0) {
      if (escrita) throw FalhaArmazem{};
    } else {
      // Retried when a signal interrupts it, while any other failure is a store failure; shared
      // locks let readers overlap, and an exclusive lock keeps everyone else out during a write.
      while (::flock(trava_.fd(), escrita ? LOCK_EX : LOCK_SH) != 0)
        if (errno != EINTR) throw FalhaArmazem{};
    }
    // The store is loaded only once the lock is held, so a writer's load, change and save cannot
    // interleave with another writer's.
    Carrega();
  }
  Armazem(const Armazem&) = delete;
  Armazem& operator=(const Armazem&) = delete;

  ChaveArmazenada* Procura(const std::string& caminhoCompleto) {
    auto it = chaves_.find(Identificador(caminhoCompleto));
    return it == chaves_.end() ? nullptr : &it->second;
  }

  // The key and its missing parents (the root key itself when `nomes` is empty).
  ChaveArmazenada& Cria(const std::string& raiz, const std::vector<std::string>& nomes) {
    // Each prefix path is ensured in turn, so every parent exists as a key of its own; the final
    // Garante returns the deepest key, or the root when nomes is empty.
    std::string caminho = raiz;
    for (const auto& nome : nomes) {
      caminho += "\\" + nome;
      Garante(caminho);
    }
    return Garante(caminho);
  }

  // The key at `caminho`, entered when missing (an existing key keeps the
  // letter case it was created with).
  ChaveArmazenada& Garante(const std::string& caminho) {
    // operator[] enters a default key when absent; an empty caminho marks a key just entered,
    // which then takes this path's letter case.
    ChaveArmazenada& chave = chaves_[Identificador(caminho)];
    if (chave.caminho.empty()) chave.caminho = caminho;
    return chave;
  }

  // Removes the key and every key below it.
  void Remove(const std::string& caminhoCompleto) {
    const std::string id = Identificador(caminhoCompleto);
    // The trailing backslash keeps longer sibling names apart: removing A\B leaves A\BC in place.
    const std::string prefixo = id + "\\";
    for (auto it = chaves_.begin(); it != chaves_.end();) {
      if (it->first == id || it->first.compare(0, prefixo.size(), prefixo) == 0)
        it = chaves_.erase(it);
      else
        ++it;
    }
  }

  // Writes the whole store to a temporary file and renames it over the old one.
  void Salva() {
    std::ostringstream out;
    out << kCabecalho << "\n";
    // The map is ordered by identifier, so keys are written sorted by upper-cased path, each as a
    // bracketed header followed by one "TYPE name=data" line per value.
    for (const auto& [id, chave] : chaves_) {
      out << "[" << Escapa(chave.caminho) << "]\n";
      for (const auto& [nome, valor] : chave.valores) {
        out << NomeTipo(valor.tipo) << " " << Escapa(nome) << "=";
        switch (valor.tipo) {
          // A DWORD is written as an unsigned decimal number.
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
    // O_TRUNC discards any temporary file left by an earlier failed save.
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw FalhaArmazem{};
    size_t escrito = 0;
    bool ok = true;
    while (ok && escrito < texto.size()) {
      const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
      // An interrupted write is retried; a zero-length or failed write ends the loop with ok
      // false.
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) escrito += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so the file that replaces the old one is complete on
    // disk.
    ok = ok && ::fsync(fd) == 0;
    // The descriptor is closed even after an earlier failure, and a failing close also counts as a
    // failure.
    ok = ::close(fd) == 0 && ok;
    // On any failure the temporary file is removed and the old store file stays as it was.
    if (!ok || ::rename(temporario.c_str(), destino.c_str()) != 0) {
      ::unlink(temporario.c_str());
      throw FalhaArmazem{};
    }
    // Syncs the folder so that the rename itself is made durable; a failure at this step is
    // ignored.
    const int pastaFd = ::open(pasta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pastaFd >= 0) {
      ::fsync(pastaFd);
      ::close(pastaFd);
    }
  }

 private:
  void Carrega() {
    std::ifstream in(pasta_ + kArquivoRegistro, std::ios::binary);
    if (!in) {
      // A file that exists but cannot be opened is a failure; a missing file is an empty store.
      if (std::filesystem::exists(pasta_ + kArquivoRegistro)) throw FalhaArmazem{};
      return;
    }
    std::string linha;
    // An empty file, or one whose first line differs from the header, is unreadable.
    if (!std::getline(in, linha) || linha != kCabecalho) throw FalhaArmazem{};
    ChaveArmazenada* atual = nullptr;
    while (std::getline(in, linha)) {
      if (linha.empty()) continue;
      if (linha.front() == '[') {
        if (linha.back() != ']') throw FalhaArmazem{};
        const std::string caminho = DesfazEscape(linha.substr(1, linha.size() - 2));
        // A header that appears again later selects the same key: the later values are appended to
        // it, and its stored path takes the later letter case.
        atual = &chaves_[Identificador(caminho)];
        atual->caminho = caminho;
        continue;
      }
      const size_t espaco = linha.find(' ');
      const size_t igual = linha.find('=');
      // A value line needs a current key, a space before the first =, and the type name before
      // that space; the name may hold spaces, since an = inside it is always escaped.
      if (!atual || espaco == std::string::npos || igual == std::string::npos || igual < espaco)
        throw FalhaArmazem{};
      TValorRegistro valor;
      valor.tipo = TipoDoNome(linha.substr(0, espaco));
      const std::string nome = DesfazEscape(linha.substr(espaco + 1, igual - espaco - 1));
      const std::string dados = linha.substr(igual + 1);
      switch (valor.tipo) {
        case TTipoValorRegistro::REG_DWORD: {
          // At most ten decimal digits, followed by a range check, because ten digits can exceed
          // the 32-bit maximum.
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
      // Duplicate value names are kept as they were read; Procura finds the first of them.
      atual->valores.emplace_back(nome, std::move(valor));
    }
  }

  std::string pasta_;
  Descritor trava_;  // held (and locked) for the life of the view
  // Keyed by upper-cased full path; holds every key of the store, intermediate parents included.
  std::map<std::string, ChaveArmazenada> chaves_;
};

// The full path of a key ("HKEY_LOCAL_MACHINE\SOFTWARE\Corvana"), or false
// when the path cannot name a key.
bool CaminhoCompleto(HKEY raiz, const std::string& subChave, std::vector<std::string>& nomes,
                     std::string& completo) {
  // LocalMachine with SOFTWARE\X gives HKEY_LOCAL_MACHINE\SOFTWARE\X; an empty sub-key gives just
  // the root name and no names.
  if (!Segmentos(subChave, nomes)) return false;
  completo = NomeChaveRaiz(raiz);
  for (const auto& n : nomes) completo += "\\" + n;
  return true;
}

// Key paths of the shapes 1, 3, 4 and 5.
std::string Forma1(const std::string& pSubKey, const std::string& pKeyName) {
  // Adds a separator unless pSubKey already ends with one; an empty pSubKey still gets a leading
  // backslash, which Segmentos drops.
  const bool temBarra = !pSubKey.empty() && pSubKey.back() == '\\';
  return pSubKey + (temBarra ? "" : "\\") + pKeyName;
}
std::string Forma3(const std::string& pSubKey, const std::string& pKeyName) {
  // Always inserts a separator; a doubled one does no harm, because empty names are dropped.
  return pSubKey + "\\" + pKeyName;
}
std::string Forma4(const std::string& pKeyName) { return Forma3(kChaveBaseRegistro, pKeyName); }
std::string Forma5() { return kChaveBaseRegistro; }

template <class T>
T DeBytes(const std::string& dados, const std::string& nome) {
  // A binary value of the wrong length is reported as a type error, not as a store failure.
  if (dados.size() != sizeof(T)) FalhaTipo(nome);
  T v;
  std::memcpy(&v, dados.data(), sizeof(T));
  return v;
}

template <class T>
std::string ParaBytes(T v) {
  std::string r(sizeof(T), '\0');
  std::memcpy(r.data(), &v, sizeof(T));
  return r;
}

}  // namespace

const char* NomeChaveRaiz(HKEY pRootKey) {
  switch (pRootKey) {
    case HKEY::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case HKEY::CurrentUser: return "HKEY_CURRENT_USER";
    case HKEY::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case HKEY::Users: return "HKEY_USERS";
    case HKEY::CurrentConfig: return "HKEY_CURRENT_CONFIG";
  }
  // Fallback for a value outside the enumeration.
  return "HKEY_LOCAL_MACHINE";
}

TWindowsRegistryUtil& TWindowsRegistryUtil::get() {
  // The shared instance is default-constructed, so its folder comes from the fallback in
  // PastaRaiz.
  static TWindowsRegistryUtil instancia;
  return instancia;
}

TWindowsRegistryUtil::TWindowsRegistryUtil(std::string pPastaRaiz)
    : vPastaRaiz(std::move(pPastaRaiz)) {
  // Ensures a trailing slash, so that file names can be appended directly.
  if (!vPastaRaiz.empty() && vPastaRaiz.back() != '/') vPastaRaiz += '/';
}

std::string TWindowsRegistryUtil::PastaRaiz() const {
  // An empty folder falls back to registry/ beside the executable, worked out again on each call.
  return vPastaRaiz.empty() ? ExecutableFolder() + "registry/" : vPastaRaiz;
}

// ---- core shapes ----------------------------------------------------------

TValorRegistro TWindowsRegistryUtil::Le(HKEY pRootKey, const std::string& pSubKey,
                                                     const std::string& pValueName) {
  std::vector<std::string> nomes;
  std::string completo;
  // An invalid path is reported as a key that cannot be opened.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo)) FalhaAbrir(pSubKey);
  // The ERegistryException thrown inside this block is not a FalhaArmazem, so it passes through
  // the handler unchanged.
  try {
    Armazem armazem(PastaRaiz(), false);
    // A root key on its own holds no values here, so reading from one fails as an unopenable key.
    ChaveArmazenada* chave = nomes.empty() ? nullptr : armazem.Procura(completo);
    if (!chave) FalhaAbrir(pSubKey);
    const TValorRegistro* valor = chave->Procura(pValueName);
    if (!valor) FalhaValorAusente(pValueName, pSubKey);
    // The value is copied out before the Armazem is destroyed and its lock is released.
    return *valor;
  } catch (const FalhaArmazem&) {
    // Any store failure, including a corrupt file, is reported as the key not opening.
    FalhaAbrir(pSubKey);
  }
}

void TWindowsRegistryUtil::Grava(HKEY pRootKey, const std::string& pSubKey,
                                 const std::string& pValueName, TTipoValorRegistro tipo,
                                 std::string dados) {
  std::vector<std::string> nomes;
  std::string completo;
  // Values cannot be written to a root key itself.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) FalhaCriar(pSubKey);
  try {
    Armazem armazem(PastaRaiz(), true);
    // The key and its parents are created when missing, under the root's name.
    ChaveArmazenada& chave = armazem.Cria(NomeChaveRaiz(pRootKey), nomes);
    // An existing value whose name matches in any letter case is replaced where it stands, keeping
    // its name's spelling; its type may change.
    if (TValorRegistro* existente = chave.Procura(pValueName)) {
      existente->tipo = tipo;
      existente->dados = std::move(dados);
    } else {
      chave.valores.emplace_back(pValueName, TValorRegistro{tipo, std::move(dados)});
    }
    // Every write rewrites the whole store.
    armazem.Salva();
  } catch (const FalhaArmazem&) {
    FalhaCriar(pSubKey);
  }
}

TTipoValorRegistro TWindowsRegistryUtil::TipoValor(HKEY pRootKey, const std::string& pSubKey,
                                                   const std::string& pValueName) {
  return Le(pRootKey, pSubKey, pValueName).tipo;
}

std::string TWindowsRegistryUtil::ReadString(HKEY pRootKey, const std::string& pSubKey,
                                             const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  // Both string types read back as plain text; REG_EXPAND_SZ is not expanded.
  if (v.tipo != TTipoValorRegistro::REG_SZ && v.tipo != TTipoValorRegistro::REG_EXPAND_SZ)
    FalhaTipo(pValueName);
  return v.dados;
}

int32_t TWindowsRegistryUtil::ReadInteger(HKEY pRootKey, const std::string& pSubKey,
                                          const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  // The size check guards BytesParaDword, which reads four bytes.
  if (v.tipo != TTipoValorRegistro::REG_DWORD || v.dados.size() != 4) FalhaTipo(pValueName);
  // Stored values of 2^31 or more come back as negative int32 values.
  return static_cast<int32_t>(BytesParaDword(v.dados));
}

bool TWindowsRegistryUtil::ReadBool(HKEY pRootKey, const std::string& pSubKey,
                                    const std::string& pValueName) {
  // Any non-zero DWORD reads as true.
  return ReadInteger(pRootKey, pSubKey, pValueName) != 0;
}

namespace {
template <class T>
T LeBinario(const std::string& dados, TTipoValorRegistro tipo, const std::string& nome) {
  // Floats, currencies and dates are all stored as REG_BINARY; only the type and the byte length
  // are checked.
  if (tipo != TTipoValorRegistro::REG_BINARY) FalhaTipo(nome);
  return DeBytes<T>(dados, nome);
}
}  // namespace

double TWindowsRegistryUtil::ReadFloat(HKEY pRootKey, const std::string& pSubKey,
                                       const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  return LeBinario<double>(v.dados, v.tipo, pValueName);
}

double TWindowsRegistryUtil::ReadCurrency(HKEY pRootKey, const std::string& pSubKey,
                                          const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  // Currency is stored as a count of ten-thousandths: 12.3456 is kept as 123456 and divided by
  // 10000 on reading.
  return static_cast<double>(LeBinario<int64_t>(v.dados, v.tipo, pValueName)) / 10000.0;
}

TDateTime TWindowsRegistryUtil::ReadDateTime(HKEY pRootKey, const std::string& pSubKey,
                                             const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  return TDateTime(LeBinario<double>(v.dados, v.tipo, pValueName));
}

TDateTime TWindowsRegistryUtil::ReadDate(HKEY pRootKey, const std::string& pSubKey,
                                         const std::string& pValueName) {
  // Keeps the whole part of the stored number: 45000.75 becomes 45000.
  return TDateTime(std::trunc(ReadDateTime(pRootKey, pSubKey, pValueName).value));
}

TDateTime TWindowsRegistryUtil::ReadTime(HKEY pRootKey, const std::string& pSubKey,
                                         const std::string& pValueName) {
  const double d = ReadDateTime(pRootKey, pSubKey, pValueName).value;
  // Keeps the fractional part, made non-negative: -2.25 gives 0.25.
  return TDateTime(std::fabs(d - std::trunc(d)));
}

TBytes TWindowsRegistryUtil::ReadBinaryData(HKEY pRootKey, const std::string& pSubKey,
                                            const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  if (v.tipo != TTipoValorRegistro::REG_BINARY) FalhaTipo(pValueName);
  return TBytes(v.dados.begin(), v.dados.end());
}

void TWindowsRegistryUtil::WriteString(HKEY pRootKey, const std::string& pSubKey,
                                       const std::string& pValueName, const std::string& pValue) {
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_SZ, pValue);
}

void TWindowsRegistryUtil::WriteExpandString(HKEY pRootKey, const std::string& pSubKey,
                                             const std::string& pValueName,
                                             const std::string& pValue) {
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_EXPAND_SZ, pValue);
}

void TWindowsRegistryUtil::WriteInteger(HKEY pRootKey, const std::string& pSubKey,
                                        const std::string& pValueName, int32_t pValue) {
  // The int32 is reinterpreted as uint32 before it becomes bytes, so -1 is stored as 4294967295.
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_DWORD,
        DwordParaBytes(static_cast<uint32_t>(pValue)));
}

void TWindowsRegistryUtil::WriteBool(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pValueName, bool pValue) {
  WriteInteger(pRootKey, pSubKey, pValueName, pValue ? 1 : 0);
}

void TWindowsRegistryUtil::WriteFloat(HKEY pRootKey, const std::string& pSubKey,
                                      const std::string& pValueName, double pValue) {
  // The raw bytes of the double, in host byte order.
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_BINARY, ParaBytes(pValue));
}

void TWindowsRegistryUtil::WriteCurrency(HKEY pRootKey, const std::string& pSubKey,
                                         const std::string& pValueName, double pValue) {
  // Rounded to the nearest ten-thousandth: 1.23456 becomes 12346.
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_BINARY,
        ParaBytes(static_cast<int64_t>(std::llround(pValue * 10000.0))));
}

void TWindowsRegistryUtil::WriteDate(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pValueName, TDateTime pValue) {
  // The date, time and date-time writes all store the full number; only the read decides which
  // part comes back.
  WriteFloat(pRootKey, pSubKey, pValueName, pValue.value);
}

void TWindowsRegistryUtil::WriteTime(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pValueName, TDateTime pValue) {
  WriteFloat(pRootKey, pSubKey, pValueName, pValue.value);
}

void TWindowsRegistryUtil::WriteDateTime(HKEY pRootKey, const std::string& pSubKey,
                                         const std::string& pValueName, TDateTime pValue) {
  WriteFloat(pRootKey, pSubKey, pValueName, pValue.value);
}

void TWindowsRegistryUtil::WriteBinaryData(HKEY pRootKey, const std::string& pSubKey,
                                           const std::string& pValueName, const TBytes& pValue) {
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_BINARY,
        std::string(pValue.begin(), pValue.end()));
}

bool TWindowsRegistryUtil::ValueExists(HKEY pRootKey, const std::string& pSubKey,
                                       const std::string& pValueName) {
  std::vector<std::string> nomes;
  std::string completo;
  // A root key holds no values, so none of its values exist.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) return false;
  try {
    Armazem armazem(PastaRaiz(), false);
    ChaveArmazenada* chave = armazem.Procura(completo);
    return chave && chave->Procura(pValueName) != nullptr;
  } catch (const FalhaArmazem&) {
    return false;
  }
}

bool TWindowsRegistryUtil::DeleteValue(HKEY pRootKey, const std::string& pSubKey,
                                       const std::string& pValueName) {
  std::vector<std::string> nomes;
  std::string completo;
  // Deleting from a root key, or from an invalid path, returns false instead of throwing.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) return false;
  try {
    Armazem armazem(PastaRaiz(), true);
    // The key and its parents are created and the store is saved even when the value is absent, so
    // deleting a value that does not exist still returns true and leaves the key in the store.
    ChaveArmazenada& chave = armazem.Cria(NomeChaveRaiz(pRootKey), nomes);
    auto& valores = chave.valores;
    for (auto it = valores.begin(); it != valores.end(); ++it) {
      if (SameText(it->first, pValueName)) {
        valores.erase(it);
        break;
      }
    }
    armazem.Salva();
    return true;
  } catch (const FalhaArmazem&) {
    return false;
  }
}

bool TWindowsRegistryUtil::KeyExists(HKEY pRootKey, const std::string& pSubKey) {
  std::vector<std::string> nomes;
  std::string completo;
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo)) return false;
  if (nomes.empty()) return true;  // a root key always exists
  try {
    Armazem armazem(PastaRaiz(), false);
    return armazem.Procura(completo) != nullptr;
  } catch (const FalhaArmazem&) {
    return false;
  }
}

bool TWindowsRegistryUtil::CreateKey(HKEY pRootKey, const std::string& pSubKey) {
  std::vector<std::string> nomes;
  std::string completo;
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo)) return false;
  // A root key already exists, so nothing is written.
  if (nomes.empty()) return true;
  try {
    Armazem armazem(PastaRaiz(), true);
    armazem.Cria(NomeChaveRaiz(pRootKey), nomes);
    armazem.Salva();
    return true;
  } catch (const FalhaArmazem&) {
    return false;
  }
}

bool TWindowsRegistryUtil::DeleteKey(HKEY pRootKey, const std::string& pSubKey) {
  std::vector<std::string> nomes;
  std::string completo;
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) return false;
  try {
    Armazem armazem(PastaRaiz(), true);
    // An unknown key returns false without saving.
    if (!armazem.Procura(completo)) return false;
    // Every key below it is removed with it.
    armazem.Remove(completo);
    armazem.Salva();
    return true;
  } catch (const FalhaArmazem&) {
    return false;
  }
}

// ---- the other shapes -------------------------------------------------------

#define DAR_REGISTRY_READ_SHAPES(Tipo, Nome)                                                \
  Tipo TWindowsRegistryUtil::Nome(HKEY pRootKey, const std::string& pSubKey,                \
                                  const std::string& pKeyName, const std::string& pValueName) { \
    return Nome(pRootKey, Forma1(pSubKey, pKeyName), pValueName);                           \
  }                                                                                         \
  Tipo TWindowsRegistryUtil::Nome(const std::string& pSubKey, const std::string& pKeyName,  \
                                  const std::string& pValueName) {                          \
    return Nome(HKEY_LOCAL_MACHINE, Forma3(pSubKey, pKeyName), pValueName);                 \
  }                                                                                         \
  Tipo TWindowsRegistryUtil::Nome(const std::string& pKeyName, const std::string& pValueName) { \
    return Nome(HKEY_LOCAL_MACHINE, Forma4(pKeyName), pValueName);                          \
  }                                                                                         \
  Tipo TWindowsRegistryUtil::Nome(const std::string& pValueName) {                          \
    return Nome(HKEY_LOCAL_MACHINE, Forma5(), pValueName);                                  \
  }

// Forma1 keeps the given root, Forma3 uses HKEY_LOCAL_MACHINE, Forma4 places the key under
// kChaveBaseRegistro, and Forma5 is that base key itself; each overload only builds the path and
// forwards it.
#define DAR_REGISTRY_WRITE_SHAPES(Tipo, Nome)                                               \
  void TWindowsRegistryUtil::Nome(HKEY pRootKey, const std::string& pSubKey,                \
                                  const std::string& pKeyName, const std::string& pValueName, \
                                  Tipo pValue) {                                            \
    Nome(pRootKey, Forma1(pSubKey, pKeyName), pValueName, pValue);                          \
  }                                                                                         \
  void TWindowsRegistryUtil::Nome(const std::string& pSubKey, const std::string& pKeyName,  \
                                  const std::string& pValueName, Tipo pValue) {             \
    Nome(HKEY_LOCAL_MACHINE, Forma3(pSubKey, pKeyName), pValueName, pValue);                \
  }                                                                                         \
  void TWindowsRegistryUtil::Nome(const std::string& pKeyName, const std::string& pValueName, \
                                  Tipo pValue) {                                            \
    Nome(HKEY_LOCAL_MACHINE, Forma4(pKeyName), pValueName, pValue);                         \
  }                                                                                         \
  void TWindowsRegistryUtil::Nome(const std::string& pValueName, Tipo pValue) {             \
    Nome(HKEY_LOCAL_MACHINE, Forma5(), pValueName, pValue);                                 \
  }

// Each line expands into the four forwarding overloads of one call; ValueExists and DeleteValue
// use the read shape because they take no value.
DAR_REGISTRY_READ_SHAPES(std::string, ReadString)
DAR_REGISTRY_READ_SHAPES(int32_t, ReadInteger)
DAR_REGISTRY_READ_SHAPES(bool, ReadBool)
DAR_REGISTRY_READ_SHAPES(double, ReadFloat)
DAR_REGISTRY_READ_SHAPES(double, ReadCurrency)
DAR_REGISTRY_READ_SHAPES(TDateTime, ReadDateTime)
DAR_REGISTRY_READ_SHAPES(TDateTime, ReadDate)
DAR_REGISTRY_READ_SHAPES(TDateTime, ReadTime)
DAR_REGISTRY_READ_SHAPES(TBytes, ReadBinaryData)
DAR_REGISTRY_READ_SHAPES(bool, ValueExists)
DAR_REGISTRY_READ_SHAPES(bool, DeleteValue)

DAR_REGISTRY_WRITE_SHAPES(const std::string&, WriteString)
DAR_REGISTRY_WRITE_SHAPES(const std::string&, WriteExpandString)
DAR_REGISTRY_WRITE_SHAPES(int32_t, WriteInteger)
DAR_REGISTRY_WRITE_SHAPES(bool, WriteBool)
DAR_REGISTRY_WRITE_SHAPES(double, WriteFloat)
DAR_REGISTRY_WRITE_SHAPES(double, WriteCurrency)
DAR_REGISTRY_WRITE_SHAPES(TDateTime, WriteDate)
DAR_REGISTRY_WRITE_SHAPES(TDateTime, WriteTime)
DAR_REGISTRY_WRITE_SHAPES(TDateTime, WriteDateTime)
DAR_REGISTRY_WRITE_SHAPES(const TBytes&, WriteBinaryData)

bool TWindowsRegistryUtil::KeyExists(const std::string& pSubKey, const std::string& pKeyName) {
  // Forma3 and Forma4 paths, both under HKEY_LOCAL_MACHINE.
  return KeyExists(HKEY_LOCAL_MACHINE, Forma3(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::KeyExists(const std::string& pKeyName) {
  return KeyExists(HKEY_LOCAL_MACHINE, Forma4(pKeyName));
}

bool TWindowsRegistryUtil::CreateKey(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pKeyName) {
  // Forma1 avoids a doubled separator when pSubKey already ends with one.
  return CreateKey(pRootKey, Forma1(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::CreateKey(const std::string& pSubKey, const std::string& pKeyName) {
  return CreateKey(HKEY_LOCAL_MACHINE, Forma3(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::CreateKey(const std::string& pKeyName) {
  return CreateKey(HKEY_LOCAL_MACHINE, Forma4(pKeyName));
}

bool TWindowsRegistryUtil::DeleteKey(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pKeyName) {
  return DeleteKey(pRootKey, Forma1(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::DeleteKey(const std::string& pSubKey, const std::string& pKeyName) {
  return DeleteKey(HKEY_LOCAL_MACHINE, Forma3(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::DeleteKey(const std::string& pKeyName) {
  return DeleteKey(HKEY_LOCAL_MACHINE, Forma4(pKeyName));
}

}  // namespace dar
