/*
 * Implements the text and file transformations of the singleton TCriptografia: a chained cipher
 * that writes two characters per byte, an XOR pass over whole files keyed by a password, a
 * reversed three-digit code form, and Base64. The string and ASCII forms work on Windows-1252
 * bytes converted from and back to UTF-8. The string cipher carries a running key s from byte to
 * byte; its encoder and decoder must update s in the same order (XOR with the plain byte, then
 * AtualizaChave with the 1-based position) or every later byte decodes wrongly. The file pass is
 * its own inverse, so the two file methods differ only in the output extension.
 */
#include "data/Criptografia.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/Encoding.h"
#include "core/Exception.h"

namespace dar {
namespace {

constexpr std::string_view kDigitos = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kChave = "KOVELM";
constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLinhaBase64 = 76;

// A character not in kDigitos decodes as digit 0.
uint8_t IndiceDigito(char c) {
  const size_t pos = kDigitos.find(c);
  return pos == std::string_view::npos ? 0 : static_cast<uint8_t>(pos);
}

// c is in 0..18 and each nibble in 0..15, so every index stays within 0..33 of kDigitos's 36
// characters. Example: codigo 65 with s 0 gives v 0x41 and the output "14", low nibble first.
std::string EncriptaPar(uint16_t codigo, uint16_t s) {
  const unsigned c = (s >> 8) % 19;
  const unsigned v = (codigo ^ s) & 255;
  return {kDigitos[c + (v & 15)], kDigitos[c + (v >> 4)]};
}

uint8_t DecriptaPar(std::string_view par, uint16_t s) {
  if (par.size() < 2) return 0;
  const uint8_t c = static_cast<uint8_t>((s >> 8) % 19);
  // The uint8_t conversion wraps, undoing the offset c added by EncriptaPar; a pair shorter than
  // two characters decodes as 0.
  const uint8_t v = static_cast<uint8_t>((IndiceDigito(par[0]) - c) + 16 * (IndiceDigito(par[1]) - c));
  return static_cast<uint8_t>(v ^ (s & 255));
}

void AtualizaChave(uint16_t& s, size_t posicao) {
  const uint32_t k = static_cast<uint8_t>(kChave[posicao % kChave.size()]);
  // The next key depends on the previous s and on the kChave character chosen by the position
  // modulo the key length; the result is truncated to 16 bits.
  s = static_cast<uint16_t>(((k + s) * 17u) % 75997u);
}

// Folder and file name of `arquivo` with its extension replaced by `extensao`
// (which includes the dot).
std::string TrocaExtensao(const std::string& arquivo, const std::string& extensao) {
  // Only '/' counts as a folder separator, so a dot in a folder name is not taken as an extension:
  // "/a.d/b" gives "/a.d/b.crv", and "/a/b.txt" gives "/a/b.crv".
  const size_t barra = arquivo.rfind('/');
  const size_t ponto = arquivo.rfind('.');
  const bool temExtensao = ponto != std::string::npos && (barra == std::string::npos || ponto > barra);
  return (temExtensao ? arquivo.substr(0, ponto) : arquivo) + extensao;
}

// XOR of every byte with the key stream 0, senha[1], ..., senha[n], 0, ...
void ProcessaArquivo(const std::string& origem, const std::string& destino, const std::string& pSenha) {
  // Only compared as strings; the whole source is read into memory before the destination is
  // truncated.
  if (destino == origem)
    throw EFCreateError("Cannot create file \"" + destino + "\". The destination is the source file itself");
  std::string bytes = ReadFileBytes(origem);
  const std::string senha = Utf8ToCp1252(pSenha);
  const size_t n = senha.size();
  size_t i = 0;
  for (char& b : bytes) {
    // i cycles through 0..n, so the key stream has period n+1 and the first byte of each period is
    // left unchanged. With an empty password every byte is left unchanged.
    if (i > n) i = 0;
    if (i > 0) b = static_cast<char>(b ^ senha[i - 1]);
    ++i;
  }
  std::ofstream out(destino, std::ios::binary | std::ios::trunc);
  if (!out) throw EFCreateError("Cannot create file \"" + destino + "\". " + std::strerror(errno));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked again after close so that a failed flush is also reported.
  if (!out) throw EFCreateError("Cannot create file \"" + destino + "\". " + std::strerror(errno));
}

// The character whose code is `codigo`: Windows-1252 up to 255, Unicode above.
std::string CaracterDoCodigo(unsigned codigo) {
  // Codes from the three-digit groups can reach 999, so codes 256..999 are taken as a single
  // UTF-16 unit.
  if (codigo <= 255) return Cp1252ToUtf8(std::string(1, static_cast<char>(codigo)));
  return Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(codigo)));
}

int LeInteiro(const std::string& grupo) {
  // An empty group, which is what DecriptaASCII passes for a position past the end of its input,
  // raises EConvertError.
  if (grupo.empty() || grupo.find_first_not_of("0123456789") != std::string::npos)
    throw EConvertError("'" + grupo + "' is not a valid integer value");
  return std::stoi(grupo);
}

}  // namespace

TCriptografia& TCriptografia::get() {
  // Created on first call and never deleted.
  static TCriptografia* const instancia = new TCriptografia();
  return *instancia;
}

std::string TCriptografia::encriptaString(const std::string& pValor, int32_t pTamanho) const {
  std::string valor = Utf8ToCp1252(pValor);
  // Short values are padded with zero bytes to pTamanho, which decriptaString removes again, so
  // the output is 2 * max(length, pTamanho) characters.
  if (pTamanho > 0 && valor.size() < static_cast<size_t>(pTamanho)) valor.resize(static_cast<size_t>(pTamanho), '\0');
  uint16_t s = 0;
  std::string resultado;
  resultado.reserve(valor.size() * 2);
  for (size_t posicao = 1; posicao <= valor.size(); ++posicao) {
    const uint16_t codigo = static_cast<uint8_t>(valor[posicao - 1]);
    resultado += EncriptaPar(codigo, s);
    s ^= codigo;
    AtualizaChave(s, posicao);
  }
  return resultado;
}

std::string TCriptografia::decriptaString(const std::string& pValor) const {
  uint16_t s = 0;
  std::string bytes;
  for (size_t de = 0; de < pValor.size(); de += 2) {
    const uint8_t b = DecriptaPar(std::string_view(pValor).substr(de, 2), s);
    bytes += static_cast<char>(b);
    s ^= b;
    AtualizaChave(s, de / 2 + 1);
  }
  // Everything from the first zero byte on is dropped, removing the padding but also any text
  // after a zero byte.
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return Cp1252ToUtf8(bytes);
}

void TCriptografia::encriptaArquivo(const std::string& pArquivo, const std::string& pSenha,
                                    const TCallBack& /*pCallBack*/) const {
  ProcessaArquivo(pArquivo, TrocaExtensao(pArquivo, ".crv"), pSenha);
}

void TCriptografia::decriptaArquivo(const std::string& pArquivo, const std::string& pSenha,
                                    const std::string& pExtensao, const TCallBack& /*pCallBack*/) const {
  ProcessaArquivo(pArquivo, TrocaExtensao(pArquivo, "." + pExtensao), pSenha);
}

std::string TCriptografia::EncriptaASCII(const std::string& pString, uint16_t pTamanho) const {
  std::string texto = Utf8ToCp1252(pString);
  if (pTamanho < 10 && texto.size() < 11) texto.resize(11, ' ');
  std::string resultado;
  resultado.reserve(3u * pTamanho);
  // Writes characters from the last position to the first. Example: "AB" with pTamanho 2 gives
  // "066065". Positions past the text are written as spaces ("032"), and characters beyond
  // pTamanho are dropped.
  for (size_t i = 0; i < pTamanho; ++i) {
    const size_t posicao = pTamanho - i;  // 1-based
    const unsigned codigo = posicao <= texto.size() ? static_cast<uint8_t>(texto[posicao - 1]) : ' ';
    std::string digitos = std::to_string(codigo);
    if (digitos.size() > 3) digitos = digitos.substr(digitos.size() - 3);
    resultado += std::string(3 - digitos.size(), '0') + digitos;
  }
  return resultado;
}

std::string TCriptografia::DecriptaASCII(const std::string& pString, uint16_t pTamanho) const {
  std::string resultado;
  for (size_t i = 0; i < pTamanho; ++i) {
    // Reads the groups from the end backward, undoing EncriptaASCII's reversal: "066065" with
    // pTamanho 2 reads "065" and then "066", giving "AB".
    const size_t inicio = (pTamanho - i) * 3 - 3;  // 0-based start of the group
    const std::string grupo = inicio < pString.size() ? pString.substr(inicio, 3) : std::string();
    resultado += CaracterDoCodigo(static_cast<unsigned>(LeInteiro(grupo)));
  }
  return resultado;
}

std::string TCriptografia::EncriptaBase64(const std::string& pString) const {
  std::string codificado;
  const auto* p = reinterpret_cast<const unsigned char*>(pString.data());
  const size_t n = pString.size();
  for (size_t i = 0; i < n; i += 3) {
    // Missing bytes of the last block are taken as zero and shown as '='. Example: "Ma" gives the
    // block 0x4D6100, which encodes as "TWE=".
    const uint32_t bloco = (uint32_t{p[i]} << 16) | (i + 1 < n ? uint32_t{p[i + 1]} << 8 : 0) |
                           (i + 2 < n ? uint32_t{p[i + 2]} : 0);
    codificado += kBase64[(bloco >> 18) & 63];
    codificado += kBase64[(bloco >> 12) & 63];
    codificado += i + 1 < n ? kBase64[(bloco >> 6) & 63] : '=';
    codificado += i + 2 < n ? kBase64[bloco & 63] : '=';
  }
  std::string resultado;
  // Lines of 76 characters are joined by CRLF, with no break after the last line; an empty input
  // gives "".
  for (size_t i = 0; i < codificado.size(); i += kLinhaBase64) {
    if (i > 0) resultado += "\r\n";
    resultado += codificado.substr(i, kLinhaBase64);
  }
  return resultado;
}

std::string TCriptografia::DecriptaBase64(const std::string& pString) const {
  std::string bytes;
  uint32_t acumulado = 0;
  int bits = 0;
  for (const char c : pString) {
    // Decoding ends at the first '='. Characters outside the alphabet, such as the CRLF line
    // breaks, are skipped.
    if (c == '=') break;
    const size_t valor = kBase64.find(c);
    if (valor == std::string_view::npos) continue;
    // Bits shifted past 32 are discarded; at most 13 undelivered bits are ever pending, so the
    // bits still to be output are never lost.
    acumulado = (acumulado << 6) | static_cast<uint32_t>(valor);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acumulado >> bits) & 255);
    }
  }
  return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

}  // namespace dar
