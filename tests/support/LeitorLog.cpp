/*
 * Parses the service's log into entries, splitting the decoded text on CR LF. A line starts a new
 * entry only when it opens with the 19-character timestamp pattern and holds " : [" far enough in;
 * any other line is joined to the text of the previous entry. LeArquivoLog can start at a byte
 * offset, which TamanhoArquivo supplies, so a test can read only what was written after a given
 * point.
 */
#include "support/LeitorLog.h"

#include <filesystem>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"

namespace dar::test {
namespace {

constexpr const char* kAntesDaFonte = " : [";
constexpr size_t kLarguraNivel = 6;
constexpr size_t kLarguraData = 19;  // "yyyy-mm-dd hh:nn:ss"

bool Digito(char c) { return c >= '0' && c <= '9'; }

// Whether `linha` begins an entry: the date and time, then the level before " : [".
bool IniciaEntrada(const std::string& linha, size_t antesDaFonte) {
  // Requiring " : [" at position 25 or later keeps both the timestamp check and the six-character
  // level slice inside the line.
  if (antesDaFonte == std::string::npos || antesDaFonte < kLarguraData + kLarguraNivel) return false;
  // Each 'd' must be a digit; every other character must match exactly.
  static const char kModelo[] = "dddd-dd-dd dd:dd:dd";
  for (size_t i = 0; i < kLarguraData; ++i)
    if (kModelo[i] == 'd' ? !Digito(linha[i]) : linha[i] != kModelo[i]) return false;
  return true;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const EntradaLog& e) {
  return os << "[" << e.nivel << "|" << e.fonte << "|" << e.texto << "]";
}

std::vector<EntradaLog> LeEntradasLog(const std::string& bytes) {
  const std::string texto = Cp1252ToUtf8(bytes);
  std::vector<EntradaLog> entradas;
  for (size_t inicio = 0; inicio < texto.size();) {
    size_t fim = texto.find("\r\n", inicio);
    if (fim == std::string::npos) fim = texto.size();
    const std::string linha = texto.substr(inicio, fim - inicio);
    // Skips the CR LF. On the last line fim is the text size, so inicio passes the end and the
    // loop stops; a lone LF does not split lines.
    inicio = fim + 2;
    const size_t antesDaFonte = linha.find(kAntesDaFonte);
    if (!IniciaEntrada(linha, antesDaFonte)) {
      // A line seen before any entry is dropped.
      if (!entradas.empty()) entradas.back().texto += "\r\n" + linha;
      continue;
    }
    const size_t fonte = antesDaFonte + std::char_traits<char>::length(kAntesDaFonte);
    // The source ends at "] "; without one it runs to the end of the line.
    size_t fecha = linha.find("] ", fonte);
    if (fecha == std::string::npos) fecha = linha.size();
    EntradaLog e;
    e.nivel = Trim(linha.substr(antesDaFonte - kLarguraNivel, kLarguraNivel));
    e.fonte = Trim(linha.substr(fonte, fecha - fonte));
    // Empty when the line ends at or just after the closing bracket.
    e.texto = fecha + 2 <= linha.size() ? linha.substr(fecha + 2) : "";
    entradas.push_back(std::move(e));
  }
  return entradas;
}

std::vector<EntradaLog> LeArquivoLog(const std::string& caminho, size_t inicio) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(caminho);
  } catch (const Exception&) {
    return {};
  }
  // The offset counts raw bytes before decoding. An offset past the end, as after truncation,
  // gives no entries, and a partial first line is dropped as text before the first entry.
  return LeEntradasLog(bytes.substr(std::min(inicio, bytes.size())));
}

size_t TamanhoArquivo(const std::string& caminho) {
  std::error_code erro;
  const auto n = std::filesystem::file_size(caminho, erro);
  // Any error gives 0, not only a missing file.
  return erro ? 0 : static_cast<size_t>(n);
}

std::vector<std::string> TextosDaFonte(const std::vector<EntradaLog>& entradas, const std::string& fonte) {
  std::vector<std::string> textos;
  for (const EntradaLog& e : entradas)
    if (e.fonte == fonte) textos.push_back(e.texto);
  return textos;
}

}  // namespace dar::test
