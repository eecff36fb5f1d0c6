// Reading the service's log as tests see it: entries, not lines. A line of
// the log reads "yyyy-mm-dd hh:nn:ss <version> <thread> <LEVEL> : [<source>]
// <text>" (the level padded to six, the source to 32 or "*"); a text that
// holds CR LF goes on over the following lines. The file is Windows-1252 with
// CR LF line ends.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace dar::test {

struct EntradaLog {
  std::string nivel;  // "INFO", "ERRO", ... (without the padding)
  std::string fonte;  // "TThreadFila", "*", ... (without the padding)
  std::string texto;  // UTF-8; the lines of a multi-line text joined with CR LF
  bool operator==(const EntradaLog&) const = default;
};
std::ostream& operator<<(std::ostream& os, const EntradaLog& e);

// The entries of log text as the writer wrote it (Windows-1252 bytes). Text
// before the first entry is skipped.
std::vector<EntradaLog> LeEntradasLog(const std::string& bytes);

// The entries of the log file `caminho` from byte `inicio` on; none when the
// file does not exist.
std::vector<EntradaLog> LeArquivoLog(const std::string& caminho, size_t inicio = 0);
// The size of the file in bytes, 0 when it does not exist.
size_t TamanhoArquivo(const std::string& caminho);

// The texts of the entries of one source, in order.
std::vector<std::string> TextosDaFonte(const std::vector<EntradaLog>& entradas, const std::string& fonte);

}  // namespace dar::test
