#include "worker/AjusteSangria.h"

#include "core/StrUtils.h"

namespace dar {

namespace {

constexpr int32_t kTamanhoCurto = 5;
constexpr int32_t kTamanhoLongo = 8;

bool InicioCaractere(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The last `n` characters of a UTF-8 text.
std::string_view UltimosCaracteres(std::string_view texto, int32_t n) {
  size_t pos = texto.size();
  int32_t contados = 0;
  while (pos > 0 && contados < n) {
    --pos;
    if (InicioCaractere(texto[pos])) ++contados;
  }
  return texto.substr(pos);
}

}  // namespace

int32_t ComprimentoCaracteres(std::string_view pTexto) {
  int32_t n = 0;
  for (const char c : pTexto)
    if (InicioCaractere(c)) ++n;
  return n;
}

std::string CodigoSangriaAjustado(std::string_view pCodigo, int32_t pTamanhoColuna) {
  const int32_t comprimento = ComprimentoCaracteres(pCodigo);
  if (comprimento > pTamanhoColuna) return std::string(UltimosCaracteres(pCodigo, kTamanhoCurto));
  if (comprimento < pTamanhoColuna && comprimento < kTamanhoLongo)
    return std::string(static_cast<size_t>(kTamanhoLongo - comprimento), '0') + std::string(pCodigo);
  return std::string(pCodigo);
}

std::optional<LiteralCodSangria> LocalizaCodSangria(std::string_view pScript) {
  static constexpr std::string_view kMarcador = "CODSANGRIA = '";
  const std::string maiusculo = UpperCase(pScript);
  if (TrimLeft(maiusculo).rfind("DELETE", 0) != 0 || !Contains(maiusculo, "SANGRIA"))
    return std::nullopt;
  const size_t marcador = pScript.find(kMarcador);
  if (marcador == std::string_view::npos) return std::nullopt;
  const size_t inicio = marcador + kMarcador.size();
  const size_t fim = pScript.find('\'', inicio);
  if (fim == std::string_view::npos || fim == inicio) return std::nullopt;
  return LiteralCodSangria{inicio, fim - inicio};
}

}  // namespace dar
