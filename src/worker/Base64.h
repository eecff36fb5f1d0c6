// Strict decoding of Base64 text (the MIME alphabet: A-Z a-z 0-9 + /, "="
// padding). Line breaks, blanks and tabs between characters are skipped, as
// MIME text wraps its lines; anything else outside the alphabet, padding in
// the middle or a length that no byte sequence encodes to is an error.
// Thread safety: stateless.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dar {

// The decoded bytes, or nothing when `pTexto` is not valid Base64.
// Missing final padding is accepted; a group of a single character is not.
std::optional<std::string> DecodificaBase64(std::string_view pTexto);

}  // namespace dar
