// TWindowsRegistryUtil: typed access to the settings registry — a tree of
// keys under a few root keys, each key holding named, typed values — with one
// family of read, write, test and delete operations.
//
// On this platform the registry is a store of this system's own: one file,
// "registro.dat", in a root folder (by default the folder "registry" beside
// the executable); its format and locking are TArmazemRegistro's
// (ArmazemRegistro.h), the key paths and typed values are this class's. Keys are paths of names separated by "\" and, like their
// value names, match without regard to letter case; creating a key creates
// its missing parents. Every change rewrites the file through a temporary
// file and a rename, under an exclusive file lock, so that a crash never
// leaves a half-written store and two processes never lose each other's
// changes. Key names never become file-system paths.
//
// Every operation comes in up to five shapes that differ only in how the key
// is named; each builds the key path and calls the core shape (2):
//   1. pRootKey, pSubKey, pKeyName  -> pSubKey + "\" (when missing) + pKeyName
//   2. pRootKey, pSubKey            -> pSubKey
//   3. pSubKey, pKeyName            -> HKEY_LOCAL_MACHINE, pSubKey + "\" + pKeyName
//   4. pKeyName                     -> HKEY_LOCAL_MACHINE, "SOFTWARE\Corvana\" + pKeyName
//   5. (none)                       -> HKEY_LOCAL_MACHINE, "SOFTWARE\Corvana"
//
// Stored forms: Booleans and integers REG_DWORD; strings REG_SZ (REG_EXPAND_SZ
// for WriteExpandString); floating, currency and date-time values as their 8
// raw bytes and byte arrays as raw bytes, all REG_BINARY.
//
// Thread safety: every operation may be called from any thread and from
// several processes sharing one store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Object.h"
#include "platform/ArmazemRegistro.h"

namespace dar {

enum class HKEY { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY::ClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::LocalMachine;
inline constexpr HKEY HKEY_USERS = HKEY::Users;
inline constexpr HKEY HKEY_CURRENT_CONFIG = HKEY::CurrentConfig;

// "HKEY_LOCAL_MACHINE", ...
const char* NomeChaveRaiz(HKEY pRootKey);

using TBytes = std::vector<uint8_t>;

// The base key of the product family under HKEY_LOCAL_MACHINE.
inline constexpr const char* kChaveBaseRegistro = "SOFTWARE\\Corvana";

// Declares the five shapes of a read operation.
#define DAR_REGISTRY_READ(Tipo, Nome)                                                      \
  Tipo Nome(HKEY pRootKey, const std::string& pSubKey, const std::string& pKeyName,       \
            const std::string& pValueName);                                                \
  Tipo Nome(HKEY pRootKey, const std::string& pSubKey, const std::string& pValueName);    \
  Tipo Nome(const std::string& pSubKey, const std::string& pKeyName,                      \
            const std::string& pValueName);                                                \
  Tipo Nome(const std::string& pKeyName, const std::string& pValueName);                  \
  Tipo Nome(const std::string& pValueName);

// Declares the five shapes of a write operation.
#define DAR_REGISTRY_WRITE(Tipo, Nome)                                                     \
  void Nome(HKEY pRootKey, const std::string& pSubKey, const std::string& pKeyName,       \
            const std::string& pValueName, Tipo pValue);                                   \
  void Nome(HKEY pRootKey, const std::string& pSubKey, const std::string& pValueName,     \
            Tipo pValue);                                                                  \
  void Nome(const std::string& pSubKey, const std::string& pKeyName,                      \
            const std::string& pValueName, Tipo pValue);                                   \
  void Nome(const std::string& pKeyName, const std::string& pValueName, Tipo pValue);     \
  void Nome(const std::string& pValueName, Tipo pValue);

class TWindowsRegistryUtil : public TObject {
 public:
  // The process-wide instance over the default store, created on first call.
  static TWindowsRegistryUtil& get();

  // A registry over the store in `pPastaRaiz`; empty: the folder "registry"
  // beside the executable (looked up again on every operation).
  explicit TWindowsRegistryUtil(std::string pPastaRaiz = "");
  TWindowsRegistryUtil(const TWindowsRegistryUtil&) = delete;
  TWindowsRegistryUtil& operator=(const TWindowsRegistryUtil&) = delete;

  std::string ClassName() const override { return "TWindowsRegistryUtil"; }
  // The folder that holds the store, ending with "/".
  std::string PastaRaiz() const;

  // Reads raise ERegistryException:
  //   "A chave "<path>" não pôde ser aberta." when the key does not exist,
  //   "O valor "<name>" não existe na chave "<path>"." when the value does not,
  //   "Invalid data type for '<name>'" when the stored value is of another type.
  DAR_REGISTRY_READ(std::string, ReadString)
  DAR_REGISTRY_READ(int32_t, ReadInteger)
  DAR_REGISTRY_READ(bool, ReadBool)
  DAR_REGISTRY_READ(double, ReadFloat)
  DAR_REGISTRY_READ(double, ReadCurrency)
  DAR_REGISTRY_READ(TDateTime, ReadDateTime)
  DAR_REGISTRY_READ(TDateTime, ReadDate)  // whole days of the stored date-time
  DAR_REGISTRY_READ(TDateTime, ReadTime)  // time of day of the stored date-time
  DAR_REGISTRY_READ(TBytes, ReadBinaryData)

  // Writes create the key when missing; they raise ERegistryException
  // "A chave "<path>" não pôde ser criada/aberta." when that fails.
  DAR_REGISTRY_WRITE(const std::string&, WriteString)
  DAR_REGISTRY_WRITE(const std::string&, WriteExpandString)
  DAR_REGISTRY_WRITE(int32_t, WriteInteger)
  DAR_REGISTRY_WRITE(bool, WriteBool)
  DAR_REGISTRY_WRITE(double, WriteFloat)
  DAR_REGISTRY_WRITE(double, WriteCurrency)  // kept to four decimal places
  DAR_REGISTRY_WRITE(TDateTime, WriteDate)
  DAR_REGISTRY_WRITE(TDateTime, WriteTime)
  DAR_REGISTRY_WRITE(TDateTime, WriteDateTime)
  DAR_REGISTRY_WRITE(const TBytes&, WriteBinaryData)

  // False when the key cannot be opened; else whether the value exists.
  DAR_REGISTRY_READ(bool, ValueExists)
  // Opens the key for writing, creating it when missing: False when that
  // fails; else deletes the value (if there) and answers True.
  DAR_REGISTRY_READ(bool, DeleteValue)

  // Whether the key exists (shapes 2, 3, 4).
  bool KeyExists(HKEY pRootKey, const std::string& pSubKey);
  bool KeyExists(const std::string& pSubKey, const std::string& pKeyName);
  bool KeyExists(const std::string& pKeyName);

  // Creates the key (and its missing parents) / deletes it with everything
  // below it; the outcome (shapes 1 to 4). A root key cannot be deleted.
  bool CreateKey(HKEY pRootKey, const std::string& pSubKey, const std::string& pKeyName);
  bool CreateKey(HKEY pRootKey, const std::string& pSubKey);
  bool CreateKey(const std::string& pSubKey, const std::string& pKeyName);
  bool CreateKey(const std::string& pKeyName);
  bool DeleteKey(HKEY pRootKey, const std::string& pSubKey, const std::string& pKeyName);
  bool DeleteKey(HKEY pRootKey, const std::string& pSubKey);
  bool DeleteKey(const std::string& pSubKey, const std::string& pKeyName);
  bool DeleteKey(const std::string& pKeyName);

  // The stored type of a value, for tests and diagnostics. Raises as a read.
  TTipoValorRegistro TipoValor(HKEY pRootKey, const std::string& pSubKey,
                               const std::string& pValueName);

 private:
  TValorRegistro Le(HKEY pRootKey, const std::string& pSubKey, const std::string& pValueName);
  void Grava(HKEY pRootKey, const std::string& pSubKey, const std::string& pValueName,
             TTipoValorRegistro tipo, std::string dados);

  std::string vPastaRaiz;
};

#undef DAR_REGISTRY_READ
#undef DAR_REGISTRY_WRITE

}  // namespace dar
