#include "library/Validacoes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dar {
namespace {

bool Valida(const std::string& ie, const std::string& uf) {
  return TValidacoes::ValidaInscEst(ie, uf);
}

// A valid number of each unit, without punctuation, and the positions (from
// 1) of its check digits. Most are the numbers the state tax authorities
// publish as examples; the others exercise a branch of a unit's rule.
struct NumeroValido {
  const char* uf;
  const char* ie;
  std::vector<size_t> verificadores;
};

const std::vector<NumeroValido> kValidos = {
    {"AC", "0100482300112", {12, 13}},
    {"AL", "240000048", {9}},
    {"AP", "030123459", {9}},   // 3000001..3017000: p = 5
    {"AP", "030000020", {9}},   // same range, 11 - r = 11 gives d = 0
    {"AP", "030170071", {9}},   // 3017001..3019022: 11 - r = 11 gives d = 1
    {"AP", "040000001", {9}},   // outside both ranges
    {"AM", "041458710", {9}},
    {"AM", "000000019", {9}},   // S = 2 < 11: 11 - S
    {"AM", "000000051", {9}},   // S = 10 < 11: 11 - S = 1
    {"BA", "12345663", {7, 8}},     // eight digits, modulus 10
    {"BA", "61234557", {7, 8}},     // eight digits, modulus 11
    {"BA", "100000306", {8, 9}},    // nine digits, modulus 10
    {"BA", "071234500", {8, 9}},    // nine digits, modulus 11
    {"BA", "091234518", {8, 9}},
    {"CE", "060000015", {9}},
    {"DF", "0730000100109", {12, 13}},
    {"ES", "099999994", {9}},
    {"GO", "109876547", {9}},
    {"GO", "101031051", {9}},   // r = 1 inside 10103105..10119997 gives 1
    {"GO", "100000070", {9}},   // r = 1 outside it gives 0
    {"MA", "120000385", {9}},
    {"MG", "0623079040081", {12, 13}},
    {"MT", "00130000019", {11}},
    {"MS", "283456787", {9}},
    {"PA", "159999995", {9}},
    {"PA", "750000023", {9}},   // later prefixes 75..79
    {"PA", "790000016", {9}},
    {"PB", "060000015", {9}},
    {"PR", "1234567850", {9, 10}},
    {"PE", "032141840", {8, 9}},
    {"PE", "18100100000049", {14}},
    {"PI", "012345679", {9}},
    {"RJ", "99999993", {8}},
    {"RN", "200400401", {9}},
    {"RN", "2000400400", {10}},
    {"RS", "2243658792", {10}},
    {"RO", "00000000625213", {14}},
    {"RO", "101625213", {9}},
    {"RR", "240066281", {9}},
    {"SC", "251040852", {9}},
    {"SP", "110042490114", {9, 12}},
    {"SP", "P011004243002", {10}},
    {"SE", "271234563", {9}},
    {"TO", "29010227836", {11}},
    {"TO", "290227836", {9}},
};

TEST(ValidaInscEst, AcceptsAValidNumberOfEveryUnit) {
  for (const auto& c : kValidos) EXPECT_TRUE(Valida(c.ie, c.uf)) << c.uf << " " << c.ie;
}

TEST(ValidaInscEst, RejectsEveryOtherValueOfEachCheckDigit) {
  for (const auto& c : kValidos) {
    for (size_t pos : c.verificadores) {
      for (char d = '0'; d <= '9'; ++d) {
        std::string ie = c.ie;
        if (ie[pos - 1] == d) continue;
        ie[pos - 1] = d;
        EXPECT_FALSE(Valida(ie, c.uf)) << c.uf << " " << ie;
      }
    }
  }
}

TEST(ValidaInscEst, RejectsWrongLengthsPrefixesAndCharacters) {
  const struct {
    const char* uf;
    const char* ie;
  } casos[] = {
      {"AC", "010048230011"},     // 12 digits
      {"AL", "250000048"},        // prefix must be 24
      {"AL", "24000004"},         // 8 digits
      {"MA", "130000385"},        // prefix must be 12
      {"MS", "293456787"},        // prefix must be 28
      {"PA", "169999995"},        // prefix must be 15 or 75..79
      {"PA", "740000012"},        // 74 is not a PA prefix
      {"PA", "800000013"},        // nor is 80
      {"RR", "250066281"},        // prefix must be 24
      {"GO", "129876547"},        // 12 is not a GO prefix
      {"GO", "1098765470"},       // 10 digits
      {"RS", "0003658792"},       // digits 1-3 must be at least 1
      {"TO", "29040227836"},      // digits 3-4 must be 01, 02, 03 or 99
      {"TO", "2901022783"},       // 10 digits
      {"BA", "1234566"},          // 7 digits
      {"CE", "0600000150"},       // more than 9 digits
      {"MT", "13000001"},         // fewer than 9 digits
      {"PE", "0321418400"},       // 10 digits
      {"RO", "1016252130"},       // neither 9 nor 14
      {"RN", "20040040"},         // 8 digits
      {"SP", "11004249011"},      // fewer than 12 digits
      {"SP", "11004249011A"},     // a letter among the 12
      {"MG", "062307904008A"},    // a letter
      {"PR", "12345678 50"},      // a blank is not removed
      {"AM", "000000000"},        // S = 0: 11 - S is no digit
  };
  for (const auto& c : casos) EXPECT_FALSE(Valida(c.ie, c.uf)) << c.uf << " " << c.ie;
}

TEST(ValidaInscEst, IgnoresPunctuationAnywhere) {
  EXPECT_TRUE(Valida("110.042.490.114", "SP"));
  EXPECT_TRUE(Valida("1,1-0/0.4,2-4/9.0,1-1/4", "SP"));
  EXPECT_FALSE(Valida("110.042.490.115", "SP"));
  EXPECT_TRUE(Valida("01.004.823/001-12", "AC"));
  EXPECT_TRUE(Valida("062.307.904/0081", "MG"));
  EXPECT_TRUE(Valida("P-01100424.3/002", "SP"));
  EXPECT_TRUE(Valida("18.1.001.0000004-9", "PE"));
}

TEST(ValidaInscEst, ExemptWordOnlyInUpperCase) {
  for (const char* uf : {"AC", "SP", "MG", "RO", "TO", "XX", ""}) {
    EXPECT_TRUE(Valida("ISENTO", uf)) << uf;
    EXPECT_TRUE(Valida("ISEN-TO", uf)) << uf;  // punctuation is removed first
  }
  EXPECT_FALSE(Valida("isento", "SP"));
  EXPECT_FALSE(Valida("Isento", "MG"));
}

TEST(ValidaInscEst, UnknownUnitAcceptsAnyNonEmptyNumber) {
  EXPECT_TRUE(Valida("110042490115", "sp"));  // units are compared case-sensitively
  EXPECT_TRUE(Valida("abc", "XX"));
  EXPECT_TRUE(Valida("1", ""));
  for (const char* uf : {"SP", "sp", "XX", ""}) {
    EXPECT_FALSE(Valida("", uf)) << uf;
    EXPECT_FALSE(Valida(".-/,", uf)) << uf;
  }
}

TEST(ValidaInscEst, ShortFormsArePaddedOrRewritten) {
  // CE: fewer than 9 digits are zero-padded on the left.
  EXPECT_TRUE(Valida("60000015", "CE"));
  EXPECT_TRUE(Valida("0", "CE"));  // 000000000: R11 of 0 is 0
  EXPECT_FALSE(Valida("6000001a", "CE"));
  // MT: 9 or 10 digits are zero-padded to 11; beyond 11 nothing is examined.
  EXPECT_TRUE(Valida("130000019", "MT"));
  EXPECT_TRUE(Valida("0130000019", "MT"));
  EXPECT_FALSE(Valida("130000018", "MT"));
  EXPECT_TRUE(Valida("00130000019XYZ", "MT"));
  // RO: the nine-character form keeps its last six characters.
  EXPECT_TRUE(Valida("101.62521-3", "RO"));
  EXPECT_TRUE(Valida("999625213", "RO"));
  EXPECT_FALSE(Valida("101625214", "RO"));
}

TEST(ValidaInscEst, GoiasSpecialNumberTakesZeroOrOne) {
  EXPECT_TRUE(Valida("110944020", "GO"));
  EXPECT_TRUE(Valida("110944021", "GO"));
  EXPECT_FALSE(Valida("110944022", "GO"));
}

TEST(ValidaInscEst, SaoPauloRuralProducerForm) {
  EXPECT_TRUE(Valida("P011004243002", "SP"));
  EXPECT_TRUE(Valida("p011004243", "SP"));         // upper-cased; nothing after the nine digits needed
  EXPECT_TRUE(Valida("P011004243XYZ", "SP"));      // characters after the tenth are not examined
  EXPECT_FALSE(Valida("P01100424", "SP"));         // eight digits after the P
  EXPECT_FALSE(Valida("P011004244002", "SP"));     // wrong check digit
  EXPECT_FALSE(Valida("P0110042A3002", "SP"));
  // Urban form: characters after the twelfth are not examined.
  EXPECT_TRUE(Valida("110042490114ABC", "SP"));
}

}  // namespace
}  // namespace dar
