// TCriptografia: the process-wide cipher of the system's credentials and
// files.
//
// The string cipher turns each character into two digits of the alphabet
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" under a 16-bit state advanced by the
// key "KOVELM"; "caminho.ini" holds the database user and password in that
// form. The other operations are a keyed XOR of whole files, a reversible
// text of three-digit character codes and Base64 wrappers.
//
// Character codes: texts are UTF-8; every operation that works on character
// codes uses the Windows-1252 code of each character (1 to 255; a character
// outside Windows-1252 counts as "?"), and turns codes back into characters
// the same way. So every text made of characters of Windows-1252 comes back
// unchanged from encriptaString/decriptaString and EncriptaASCII/DecriptaASCII.
//
// Thread safety: get() may be called from any thread; every operation keeps
// its state only for the call and may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/Object.h"

namespace dar {

// Progress callback of the file operations; accepted and never called.
using TCallBack = std::function<void(const std::string& pMensagem)>;

class TCriptografia : public TObject {
 public:
  // The process-wide instance, created on first use, never released.
  static TCriptografia& get();

  std::string ClassName() const override { return "TCriptografia"; }

  // Pads `pValor` with U+0000 to `pTamanho` characters (a longer value is
  // kept whole) and enciphers it: two digits per character.
  std::string encriptaString(const std::string& pValor, int32_t pTamanho = 0) const;
  // The inverse; never fails: characters outside the alphabet count as
  // digit 0, a trailing single character gives U+0000, and everything from
  // the first U+0000 on is dropped.
  std::string decriptaString(const std::string& pValor) const;

  // XOR of the whole file with the password (key stream: one 0, then the
  // password's character codes, repeated); the copy gets the extension
  // ".crv" / "." + pExtensao beside the source. File errors raise
  // EFOpenError (source) or EFCreateError (destination, also when it is the
  // source file itself, which is refused untouched).
  void encriptaArquivo(const std::string& pArquivo, const std::string& pSenha, const TCallBack& pCallBack) const;
  void decriptaArquivo(const std::string& pArquivo, const std::string& pSenha, const std::string& pExtensao,
                       const TCallBack& pCallBack) const;

  // The codes of the first `pTamanho` characters, last one first, each as
  // three decimal digits ("abc", 3 gives "099098097"). When `pTamanho` < 10
  // and the text is shorter than 11 characters it is first padded with
  // blanks to 11; positions beyond the text count as blanks.
  std::string EncriptaASCII(const std::string& pString, uint16_t pTamanho) const;
  // The inverse: `pTamanho` groups of three digits, read from the last group
  // back to the first (a code above 255 gives the Unicode character of that
  // number). Raises EConvertError "'<group>' is not a valid integer
  // value" for a group that is not a decimal number.
  std::string DecriptaASCII(const std::string& pString, uint16_t pTamanho) const;

  // Standard Base64 of the text's UTF-8 bytes, in lines of 76 characters
  // separated by CR LF; decoding skips line breaks and anything outside the
  // alphabet and reads the bytes back as UTF-8.
  std::string EncriptaBase64(const std::string& pString) const;
  std::string DecriptaBase64(const std::string& pString) const;

 private:
  TCriptografia() = default;
};

}  // namespace dar
