/*
 * Implements the registry operations over a file store. Each call turns its key arguments into a
 * root key plus a list of names, opens its own TArmazemRegistro on PastaRaiz() (read-only for
 * lookups, writable for changes), finds or creates the key, and converts between the typed value
 * and its stored bytes. Typed reads go through Le and typed writes through Grava, which turn store
 * failures (FalhaArmazem) into ERegistryException texts; the test and delete operations answer
 * false instead. No store state outlives a call; the object keeps only its root folder. Shapes 1,
 * 3, 4 and 5 build a path and call shape 2.
 */
#include "platform/WindowsRegistry.h"

#include <cmath>
#include <cstring>

#include "core/AppPath.h"
#include "core/Exception.h"
#include "core/StrUtils.h"

namespace dar {

namespace {


// Fills a message template: the first "%s" takes `a`, every later "%s" takes `b`. For example,
// "valor %s em %s" with ("X", "K") gives "valor X em K". Any other character, including a lone
// '%', is copied as is.
std::string Formata(const char* modelo, const std::string& a, const std::string& b = "") {
  std::string r;
  int n = 0;
  for (const char* p = modelo; *p; ++p) {
    // Reading p[1] is in bounds even when '%' is the last character, because p[1] is then the
    // terminating null.
    if (p[0] == '%' && p[1] == 's') {
      r += n++ == 0 ? a : b;
      // Skips the 's' so that the loop's own increment moves past the whole "%s".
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
  // The appended separator flushes the last name, so "A\\B" yields {"A", "B"} without a special
  // case after the loop.
  for (char c : caminho + "\\") {
    if (c != '\\') {
      atual += c;
      continue;
    }
    // The length limit is checked on every name, including empty ones, before empty names are
    // dropped.
    if (atual.size() > kTamanhoMaximoNomeChave) return false;
    // Empty names, from leading, trailing or doubled separators, are skipped, so "\\A\\\\B\\" also
    // yields {"A", "B"}.
    if (!atual.empty()) nomes.push_back(atual);
    atual.clear();
  }
  return true;
}


// The full path of a key ("HKEY_LOCAL_MACHINE\SOFTWARE\Corvana"), or false
// when the path cannot name a key.
bool CaminhoCompleto(HKEY raiz, const std::string& subChave, std::vector<std::string>& nomes,
                     std::string& completo) {
  // `nomes` is left empty for an all-separator or empty subkey; callers test that to tell a root
  // key apart from a real key.
  if (!Segmentos(subChave, nomes)) return false;
  // The root name comes first, so the same subkey under two roots gives two different store paths.
  completo = NomeChaveRaiz(raiz);
  for (const auto& n : nomes) completo += "\\" + n;
  return true;
}

// Key paths of the shapes 1, 3, 4 and 5.
std::string Forma1(const std::string& pSubKey, const std::string& pKeyName) {
  // Adds a separator only when pSubKey does not already end with one: ("SOFTWARE\\X\\", "Y") and
  // ("SOFTWARE\\X", "Y") both give "SOFTWARE\\X\\Y".
  const bool temBarra = !pSubKey.empty() && pSubKey.back() == '\\';
  return pSubKey + (temBarra ? "" : "\\") + pKeyName;
}
std::string Forma3(const std::string& pSubKey, const std::string& pKeyName) {
  // Always adds a separator; a doubled one is harmless because Segmentos drops the empty name
  // between the two.
  return pSubKey + "\\" + pKeyName;
}
// Shape 4 is shape 3 with kChaveBaseRegistro as the subkey.
std::string Forma4(const std::string& pKeyName) { return Forma3(kChaveBaseRegistro, pKeyName); }
std::string Forma5() { return kChaveBaseRegistro; }

// Rebuilds a T from its raw bytes; any byte count other than sizeof(T) (8 for a double or int64_t)
// is reported as a wrong data type.
template <class T>
T DeBytes(const std::string& dados, const std::string& nome) {
  if (dados.size() != sizeof(T)) FalhaTipo(nome);
  T v;
  // memcpy into a local avoids reading through a misaligned or differently typed pointer; the
  // bytes are taken in the host's byte order.
  std::memcpy(&v, dados.data(), sizeof(T));
  return v;
}

// The inverse of DeBytes: the host's in-memory bytes of `v`, as a string of exactly sizeof(T)
// bytes.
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
  // Reached only for an HKEY value outside the five enumerators; such a value is treated as
  // HKEY_LOCAL_MACHINE.
  return "HKEY_LOCAL_MACHINE";
}

TWindowsRegistryUtil& TWindowsRegistryUtil::get() {
  // A function-local static is built once on first use, thread-safely, with the default (empty)
  // root folder.
  static TWindowsRegistryUtil instancia;
  return instancia;
}

TWindowsRegistryUtil::TWindowsRegistryUtil(std::string pPastaRaiz)
    : vPastaRaiz(std::move(pPastaRaiz)) {
  // Ensures a trailing '/', so "/tmp/reg" becomes "/tmp/reg/"; an empty folder stays empty to mean
  // "beside the executable".
  if (!vPastaRaiz.empty() && vPastaRaiz.back() != '/') vPastaRaiz += '/';
}

std::string TWindowsRegistryUtil::PastaRaiz() const {
  // The default is recomputed on every call, not stored in vPastaRaiz.
  return vPastaRaiz.empty() ? ExecutableFolder() + "registry/" : vPastaRaiz;
}

// ---- core shapes ----------------------------------------------------------

TValorRegistro TWindowsRegistryUtil::Le(HKEY pRootKey, const std::string& pSubKey,
                                                     const std::string& pValueName) {
  std::vector<std::string> nomes;
  std::string completo;
  // A path whose names are too long reports the "could not be opened" error, with the caller's
  // subkey as given.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo)) FalhaAbrir(pSubKey);
  try {
    TArmazemRegistro armazem(PastaRaiz(), false);
    // A bare root key has no entry in the store, so reading a value directly under a root key
    // always fails to open.
    ChaveArmazenada* chave = nomes.empty() ? nullptr : armazem.Procura(completo);
    if (!chave) FalhaAbrir(pSubKey);
    const TValorRegistro* valor = chave->Procura(pValueName);
    if (!valor) FalhaValorAusente(pValueName, pSubKey);
    // The value is copied into the result before `armazem` is destroyed at the end of the scope,
    // so the pointer into the store is never used after that.
    return *valor;
  } catch (const FalhaArmazem&) {
    // FalhaAbrir never returns, so control does not fall off the end of this non-void function.
    FalhaAbrir(pSubKey);
  }
}

void TWindowsRegistryUtil::Grava(HKEY pRootKey, const std::string& pSubKey,
                                 const std::string& pValueName, TTipoValorRegistro tipo,
                                 std::string dados) {
  std::vector<std::string> nomes;
  std::string completo;
  // Values cannot be written directly under a root key: an empty name list reports the creation
  // error.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) FalhaCriar(pSubKey);
  try {
    TArmazemRegistro armazem(PastaRaiz(), true);
    // Cria finds or creates each name of the path under the root, returning the deepest key.
    ChaveArmazenada& chave = armazem.Cria(NomeChaveRaiz(pRootKey), nomes);
    if (TValorRegistro* existente = chave.Procura(pValueName)) {
      // An existing value keeps its stored name as spelled; only its type and data are replaced,
      // and the type may change, for example from REG_SZ to REG_DWORD.
      existente->tipo = tipo;
      existente->dados = std::move(dados);
    } else {
      chave.valores.emplace_back(pValueName, TValorRegistro{tipo, std::move(dados)});
    }
    // Salva runs only after the value is in place; a FalhaArmazem raised while opening, creating
    // or saving becomes the creation error.
    armazem.Salva();
  } catch (const FalhaArmazem&) {
    FalhaCriar(pSubKey);
  }
}

TTipoValorRegistro TWindowsRegistryUtil::TipoValor(HKEY pRootKey, const std::string& pSubKey,
                                                   const std::string& pValueName) {
  // Uses Le, so a missing key or value raises the same errors as a typed read.
  return Le(pRootKey, pSubKey, pValueName).tipo;
}

std::string TWindowsRegistryUtil::ReadString(HKEY pRootKey, const std::string& pSubKey,
                                             const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  // Both string types are accepted, so a value written by WriteExpandString reads back with
  // ReadString unchanged.
  if (v.tipo != TTipoValorRegistro::REG_SZ && v.tipo != TTipoValorRegistro::REG_EXPAND_SZ)
    FalhaTipo(pValueName);
  return v.dados;
}

int32_t TWindowsRegistryUtil::ReadInteger(HKEY pRootKey, const std::string& pSubKey,
                                          const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  // A REG_DWORD is also checked for exactly 4 bytes before it is decoded.
  if (v.tipo != TTipoValorRegistro::REG_DWORD || v.dados.size() != 4) FalhaTipo(pValueName);
  // The unsigned 32-bit value becomes signed, so a stored 0xFFFFFFFF reads as -1; this is the
  // inverse of the cast in WriteInteger.
  return static_cast<int32_t>(BytesParaDword(v.dados));
}

bool TWindowsRegistryUtil::ReadBool(HKEY pRootKey, const std::string& pSubKey,
                                    const std::string& pValueName) {
  // Any nonzero stored integer is true, not only 1.
  return ReadInteger(pRootKey, pSubKey, pValueName) != 0;
}

namespace {
template <class T>
T LeBinario(const std::string& dados, TTipoValorRegistro tipo, const std::string& nome) {
  // The type is checked before the size, so a non-binary value of the right length still fails.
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
  // Currency is stored as an integer count of ten-thousandths: a stored 123450 reads as 12.345.
  return static_cast<double>(LeBinario<int64_t>(v.dados, v.tipo, pValueName)) / 10000.0;
}

TDateTime TWindowsRegistryUtil::ReadDateTime(HKEY pRootKey, const std::string& pSubKey,
                                             const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  return TDateTime(LeBinario<double>(v.dados, v.tipo, pValueName));
}

TDateTime TWindowsRegistryUtil::ReadDate(HKEY pRootKey, const std::string& pSubKey,
                                         const std::string& pValueName) {
  // Truncation goes toward zero: 45000.75 gives 45000, and -1.25 gives -1.
  return TDateTime(std::trunc(ReadDateTime(pRootKey, pSubKey, pValueName).value));
}

TDateTime TWindowsRegistryUtil::ReadTime(HKEY pRootKey, const std::string& pSubKey,
                                         const std::string& pValueName) {
  const double d = ReadDateTime(pRootKey, pSubKey, pValueName).value;
  // The fraction is taken as a positive amount: 45000.75 gives 0.75, and -1.25 gives 0.25.
  return TDateTime(std::fabs(d - std::trunc(d)));
}

TBytes TWindowsRegistryUtil::ReadBinaryData(HKEY pRootKey, const std::string& pSubKey,
                                            const std::string& pValueName) {
  const TValorRegistro v = Le(pRootKey, pSubKey, pValueName);
  if (v.tipo != TTipoValorRegistro::REG_BINARY) FalhaTipo(pValueName);
  // Returns the stored bytes as is, with no length check.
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
  // The signed-to-unsigned cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and
  // ReadInteger returns -1.
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_DWORD,
        DwordParaBytes(static_cast<uint32_t>(pValue)));
}

void TWindowsRegistryUtil::WriteBool(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pValueName, bool pValue) {
  // Stores true as 1 and false as 0, as a REG_DWORD.
  WriteInteger(pRootKey, pSubKey, pValueName, pValue ? 1 : 0);
}

void TWindowsRegistryUtil::WriteFloat(HKEY pRootKey, const std::string& pSubKey,
                                      const std::string& pValueName, double pValue) {
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_BINARY, ParaBytes(pValue));
}

void TWindowsRegistryUtil::WriteCurrency(HKEY pRootKey, const std::string& pSubKey,
                                         const std::string& pValueName, double pValue) {
  // Rounds to the nearest ten-thousandth before storing: 1.23456 becomes 12346, which ReadCurrency
  // returns as 1.2346.
  Grava(pRootKey, pSubKey, pValueName, TTipoValorRegistro::REG_BINARY,
        ParaBytes(static_cast<int64_t>(std::llround(pValue * 10000.0))));
}

void TWindowsRegistryUtil::WriteDate(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pValueName, TDateTime pValue) {
  // The whole date-time number is stored unchanged; only ReadDate and ReadTime cut it into parts.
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
  // Shares Le's rule that a root key holds no values, but answers false instead of raising; store
  // failures also give false.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) return false;
  try {
    TArmazemRegistro armazem(PastaRaiz(), false);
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
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) return false;
  try {
    TArmazemRegistro armazem(PastaRaiz(), true);
    // Cria creates the key, and any missing parents, even when the value is absent, and the store
    // is saved either way.
    ChaveArmazenada& chave = armazem.Cria(NomeChaveRaiz(pRootKey), nomes);
    auto& valores = chave.valores;
    for (auto it = valores.begin(); it != valores.end(); ++it) {
      // Names match without regard to letter case; only the first match is removed.
      if (SameText(it->first, pValueName)) {
        valores.erase(it);
        // The loop must stop here because erase invalidates `it`.
        break;
      }
    }
    armazem.Salva();
    // True means the key could be opened for writing, not that a value was removed.
    return true;
  } catch (const FalhaArmazem&) {
    return false;
  }
}

bool TWindowsRegistryUtil::KeyExists(HKEY pRootKey, const std::string& pSubKey) {
  std::vector<std::string> nomes;
  std::string completo;
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo)) return false;
  // A root key counts as existing without opening the store.
  if (nomes.empty()) return true;  // a root key always exists
  try {
    TArmazemRegistro armazem(PastaRaiz(), false);
    return armazem.Procura(completo) != nullptr;
  } catch (const FalhaArmazem&) {
    return false;
  }
}

bool TWindowsRegistryUtil::CreateKey(HKEY pRootKey, const std::string& pSubKey) {
  std::vector<std::string> nomes;
  std::string completo;
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo)) return false;
  // Creating a root key succeeds without opening or saving the store.
  if (nomes.empty()) return true;
  try {
    TArmazemRegistro armazem(PastaRaiz(), true);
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
  // An empty name list means a root key, which this answers false for, as it does for a path that
  // cannot name a key.
  if (!CaminhoCompleto(pRootKey, pSubKey, nomes, completo) || nomes.empty()) return false;
  try {
    TArmazemRegistro armazem(PastaRaiz(), true);
    // A missing key answers false without rewriting the store.
    if (!armazem.Procura(completo)) return false;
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

// These two macros define shapes 1, 3, 4 and 5 of each operation; every one builds a key path with
// the Forma helpers and calls the core shape 2 of the same name. Shapes 3, 4 and 5 always use
// HKEY_LOCAL_MACHINE.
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

// ValueExists and DeleteValue take the same arguments as a read, so the read macro also defines
// their shapes.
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
  // KeyExists defines shapes 3 and 4 alongside its core shape, both under HKEY_LOCAL_MACHINE.
  return KeyExists(HKEY_LOCAL_MACHINE, Forma3(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::KeyExists(const std::string& pKeyName) {
  return KeyExists(HKEY_LOCAL_MACHINE, Forma4(pKeyName));
}

bool TWindowsRegistryUtil::CreateKey(HKEY pRootKey, const std::string& pSubKey,
                                     const std::string& pKeyName) {
  // Shape 1 joins with Forma1, which adds a separator only when pSubKey lacks one.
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
  // As with CreateKey, the extra shapes only build the path; the core DeleteKey still refuses a
  // path that reduces to a root key.
  return DeleteKey(pRootKey, Forma1(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::DeleteKey(const std::string& pSubKey, const std::string& pKeyName) {
  return DeleteKey(HKEY_LOCAL_MACHINE, Forma3(pSubKey, pKeyName));
}
bool TWindowsRegistryUtil::DeleteKey(const std::string& pKeyName) {
  return DeleteKey(HKEY_LOCAL_MACHINE, Forma4(pKeyName));
}

}  // namespace dar
