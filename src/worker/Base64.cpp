/*
 * Decodes Base64 by shifting each digit's six bits into an accumulator and emitting three bytes
 * per full group of four. Separators are skipped, and the padding count is checked against the
 * digits of the last partial group, which gives one byte for two digits and two bytes for three.
 */
#include "worker/Base64.h"

#include <cstdint>

namespace dar {

namespace {

int ValorBase64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool Separador(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string> DecodificaBase64(std::string_view pTexto) {
  std::string bytes;
  // Three bytes per four characters, plus room for a partial group; for example, 10 characters
  // reserve 10 / 4 * 3 + 3 = 9.
  bytes.reserve(pTexto.size() / 4 * 3 + 3);
  uint32_t acumulado = 0;
  int digitos = 0;    // digits of the current group of four
  int enchimento = 0; // "=" seen so far
  for (const char c : pTexto) {
    if (Separador(c)) continue;
    if (c == '=') {
      // Padding completes a group of two or three digits, and only at the end.
      if (digitos + enchimento < 2) return std::nullopt;
      ++enchimento;
      if (digitos + enchimento > 4) return std::nullopt;
      continue;
    }
    const int valor = ValorBase64(c);
    if (valor < 0 || enchimento > 0) return std::nullopt;
    acumulado = (acumulado << 6) | static_cast<uint32_t>(valor);
    if (++digitos == 4) {
      bytes += static_cast<char>((acumulado >> 16) & 0xFF);
      bytes += static_cast<char>((acumulado >> 8) & 0xFF);
      bytes += static_cast<char>(acumulado & 0xFF);
      acumulado = 0;
      digitos = 0;
    }
  }
  // With padding present, digits and "=" together must fill the group: "QQ=" has 2 + 1 and is
  // refused, while "QQ==" passes.
  if (enchimento > 0 && digitos + enchimento != 4) return std::nullopt;
  switch (digitos) {
    case 0: break;
    case 1: return std::nullopt;
    // Two digits hold 12 bits, and the top 8 are the byte: "QQ" accumulates 16 << 6 | 16 = 1040,
    // and 1040 >> 4 = 65.
    case 2: bytes += static_cast<char>((acumulado >> 4) & 0xFF); break;
    case 3:
      bytes += static_cast<char>((acumulado >> 10) & 0xFF);
      bytes += static_cast<char>((acumulado >> 2) & 0xFF);
      break;
  }
  return bytes;
}

}  // namespace dar
