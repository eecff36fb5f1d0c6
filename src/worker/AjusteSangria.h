// The cash-withdrawal code (CODSANGRIA of SANGRIA and ESPELHOSANGRIA) is five
// characters wide on some machines and eight on others. These helpers fit a
// code to the width the database column declares and find the code literal
// in a DELETE script. The worker's operations that look the width up and
// apply them (TThreadFila::AjustaScriptSangria, AjustaCodSangria,
// RetornaTamanhoColuna) are defined with them, in AjusteSangria.cpp.
// Thread safety: stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dar {

// Length of a UTF-8 text in characters.
int32_t ComprimentoCaracteres(std::string_view pTexto);

// The code fitted to a column of `pTamanhoColuna` characters: longer than the
// column, its last five characters (a code of five or fewer stays whole);
// shorter, padded on the left with "0" to eight characters (a code of eight or
// more stays whole); as long as the column, unchanged.
std::string CodigoSangriaAjustado(std::string_view pCodigo, int32_t pTamanhoColuna);

// Where a withdrawal DELETE script holds its code: the text between the first
// "CODSANGRIA = '" and the next single quote.
struct LiteralCodSangria {
  size_t inicio = 0;   // byte offset of the code in the script
  size_t tamanho = 0;  // its length in bytes (never 0)
};

// The code literal of `pScript` when the script is a DELETE statement (its
// trimmed text begins with DELETE in any case) on a withdrawal table (it holds
// SANGRIA in any case) with a non-empty, closed code literal written exactly
// "CODSANGRIA = '"; nothing otherwise.
std::optional<LiteralCodSangria> LocalizaCodSangria(std::string_view pScript);

}  // namespace dar
