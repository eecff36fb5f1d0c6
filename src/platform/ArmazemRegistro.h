// The registry store's file: every key and value of one store in the file
// "registro.dat" of a folder, in a text format of this system's own, and the
// file lock ("registro.lock") that lets several processes share it.
//
// Format: the line "DARREG 1", then per key a line "[<full key path>]"
// followed by one line per value, "<type> <name>=<data>": REG_DWORD data in
// decimal, REG_BINARY data in hexadecimal, text data with "\\" and line ends
// escaped. Key identities ignore letter case.
//
// Thread safety: a TArmazemRegistro is one operation's view, used by one
// thread; views in several threads or processes are serialised by the lock.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dar {

enum class TTipoValorRegistro { REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };

// A stored value: its type and its raw bytes (UTF-8 text, a 4-byte
// little-endian DWORD, or binary data).
struct TValorRegistro {
  TTipoValorRegistro tipo = TTipoValorRegistro::REG_SZ;
  std::string dados;
};

// The longest name of one key of a path.
inline constexpr size_t kTamanhoMaximoNomeChave = 255;

// The store is unreadable or cannot be written.
struct FalhaArmazem {};

// One key of the store: its path as first written and its values in order.
struct ChaveArmazenada {
  std::string caminho;  // root name and names as first written
  std::vector<std::pair<std::string, TValorRegistro>> valores;

  // The value named `nome` (compared without regard to case), or null.
  TValorRegistro* Procura(const std::string& nome);
};

// A DWORD's 4 bytes, little endian, and back.
std::string DwordParaBytes(uint32_t v);
uint32_t BytesParaDword(const std::string& b);

// One operation's view of the store in `pasta` (ending with "/"): loaded
// under the file lock (shared for reading, exclusive for writing), held until
// the object is destroyed. Raises FalhaArmazem when the store cannot be read
// (or, for writing, its folder or lock cannot be made).
class TArmazemRegistro {
 public:
  TArmazemRegistro(const std::string& pasta, bool escrita);
  ~TArmazemRegistro();
  TArmazemRegistro(const TArmazemRegistro&) = delete;
  TArmazemRegistro& operator=(const TArmazemRegistro&) = delete;

  // The key at a full path, or null.
  ChaveArmazenada* Procura(const std::string& caminhoCompleto);
  // The key and its missing parents (the root key itself when `nomes` is empty).
  ChaveArmazenada& Cria(const std::string& raiz, const std::vector<std::string>& nomes);
  // Removes the key and every key below it.
  void Remove(const std::string& caminhoCompleto);
  // Writes the whole store to a temporary file and renames it over the old
  // one, so that a crash never leaves a half-written store. Raises FalhaArmazem.
  void Salva();

 private:
  ChaveArmazenada& Garante(const std::string& caminho);
  void Carrega();

  // A file descriptor closed on every path (closing it releases its lock).
  class Descritor {
   public:
    Descritor() = default;
    ~Descritor() {
      if (fd_ >= 0) ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    void Abre(int fd) { fd_ = fd; }
    int fd() const { return fd_; }

   private:
    int fd_ = -1;
  };

  std::string pasta_;
  Descritor trava_;  // held (and locked) for the life of the view
  std::map<std::string, ChaveArmazenada> chaves_;
};

}  // namespace dar
