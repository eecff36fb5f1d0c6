// Fitting withdrawal codes to the column width, finding the code literal of a
// withdrawal DELETE, and decoding Base64 parameter values.
#include <gtest/gtest.h>

#include "worker/AjusteSangria.h"
#include "worker/Base64.h"

namespace dar {
namespace {

struct CasoAjuste {
  const char* codigo;
  int32_t largura;
  const char* esperado;
};

TEST(CodigoSangriaAjustado, FitsTheCodeToTheColumnWidth) {
  const CasoAjuste casos[] = {
      {"12345678", 5, "45678"},     // longer: last five characters
      {"12345", 8, "00012345"},     // shorter: zeros on the left up to eight
      {"7", 8, "00000007"},
      {"12345", 5, "12345"},        // equal: unchanged
      {"1234", 0, "1234"},          // no width found: five or fewer stay whole
      {"123456", 0, "23456"},
      {"123456789", 10, "123456789"},  // shorter but already eight or more
      {"ÁBCDEFGH", 5, "DEFGH"},     // characters, not bytes
      {"ÇÃ", 8, "000000ÇÃ"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(CodigoSangriaAjustado(c.codigo, c.largura), c.esperado) << c.codigo << " / " << c.largura;
}

TEST(LocalizaCodSangria, FindsTheCodeOnlyInWithdrawalDeletes) {
  struct Caso {
    const char* script;
    const char* codigo;  // null: no literal
  };
  const Caso casos[] = {
      {"DELETE FROM SANGRIA WHERE CODSANGRIA = '12345678' AND USUARIO = 'ANA'", "12345678"},
      {"  delete from espelhosangria where x = 1 and CODSANGRIA = '123' ", "123"},
      {"DELETE FROM SANGRIA WHERE CODSANGRIA='12345678'", nullptr},      // not the marked form
      {"DELETE FROM SANGRIA WHERE codsangria = '12345678'", nullptr},    // marker is case-sensitive
      {"DELETE FROM SANGRIA WHERE CODSANGRIA = ''", nullptr},            // empty code
      {"DELETE FROM SANGRIA WHERE CODSANGRIA = '123", nullptr},          // no closing quote
      {"UPDATE SANGRIA SET X = 1 WHERE CODSANGRIA = '12345678'", nullptr},
      {"INSERT INTO DELETEDSANGRIA (CODSANGRIA) SELECT CODSANGRIA = '1' FROM X", nullptr},
      {"DELETE FROM CAIXA WHERE CODSANGRIA = '123'", "123"},  // column name holds SANGRIA
      {"DELETE FROM CAIXA WHERE CODIGO = '123'", nullptr},
  };
  for (const auto& c : casos) {
    const auto literal = LocalizaCodSangria(c.script);
    if (!c.codigo) {
      EXPECT_FALSE(literal.has_value()) << c.script;
      continue;
    }
    ASSERT_TRUE(literal.has_value()) << c.script;
    EXPECT_EQ(std::string(c.script).substr(literal->inicio, literal->tamanho), c.codigo);
  }
}

TEST(DecodificaBase64, DecodesValidTextAndRejectsMalformedText) {
  struct Caso {
    const char* texto;
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {"", std::string()},
      {"AQID", std::string("\x01\x02\x03", 3)},
      {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")},
      {"TWE", std::string("Ma")},  // final padding may be missing
      {"TQ", std::string("M")},
      {"AAEC\r\nAwQF\n", std::string("\x00\x01\x02\x03\x04\x05", 6)},  // MIME line breaks
      {"/+/+", std::string("\xff\xef\xfe", 3)},
      {"T", std::nullopt},         // a single character encodes nothing
      {"TQ=", std::nullopt},       // incomplete padding
      {"TQ===", std::nullopt},
      {"=", std::nullopt},
      {"TQ==TQ==", std::nullopt},  // padding in the middle
      {"AQ-D", std::nullopt},      // URL alphabet is not MIME
      {"AQ_D", std::nullopt},
      {"AQI\x01", std::nullopt},
      {"não", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(DecodificaBase64(c.texto), c.esperado) << c.texto;
}

}  // namespace
}  // namespace dar
