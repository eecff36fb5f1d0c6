/*
 * Checks the ciphers of the TCriptografia singleton. It covers a two-characters-per-character
 * string cipher with optional fill, a form made of three-digit character codes, Base64 with line
 * breaks, and a repeating-key XOR over files. Round-trip tests build every Windows-1252 character
 * as UTF-8 text, so multi-byte input passes through each cipher. The file tests share a fixture
 * that makes a temporary folder per test and removes it in TearDown.
 */
#include "data/Criptografia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

// Every test goes through this one accessor, so they all share the instance that
// GetReturnsOneInstance checks is unique.
const TCriptografia& Cifra() { return TCriptografia::get(); }

// Every character of Windows-1252, codes 1 to 255, as UTF-8 text.
std::string TodosOsCaracteres() {
  std::string bytes;
  // Starts at 1, so code 0 is left out; the string cipher uses U+0000 as its fill character.
  for (int c = 1; c <= 255; ++c) bytes += static_cast<char>(c);
  // Codes from 128 up become two or three UTF-8 bytes here, so "all" is longer in bytes than its
  // 255 characters.
  return Cp1252ToUtf8(bytes);
}

TEST(CriptografiaTest, GetReturnsOneInstance) { EXPECT_EQ(&TCriptografia::get(), &TCriptografia::get()); }

TEST(CriptografiaTest, KnownVectorsWorkedOutFromTheAlgorithm) {
  // "A" (65), state 0: c = 0, v = 65 -> digits 1 then 4.
  EXPECT_EQ(Cifra().encriptaString("A"), "14");
  // Then s = 65, updated with key "O" (position 1): (79 + 65) * 17 mod 75997 = 2448;
  // "B" (66): c = 2448 >> 8 = 9, v = (66 xor 2448) and 255 = 210 -> digits 9+2, 9+13.
  EXPECT_EQ(Cifra().encriptaString("AB"), "14BM");
  // Decoding reads two output characters per input character, so the four characters of "14BM"
  // give back "AB".
  EXPECT_EQ(Cifra().decriptaString("14BM"), "AB");
  // A fill character U+0000 in first place enciphers as "00".
  EXPECT_EQ(Cifra().encriptaString("", 1), "00");
}

// The second argument is a minimum length in characters; the output always has two characters for
// each character.
TEST(CriptografiaTest, EdgeCasesOfTheStringCipher) {
  // Empty text with no fill gives empty output, and decoding empty text gives empty text.
  EXPECT_EQ(Cifra().encriptaString("", 0), "");
  EXPECT_EQ(Cifra().decriptaString(""), "");
  const std::string padded = Cifra().encriptaString("abc", 8);
  // "abc" is filled with U+0000 up to 8 characters, and 8 × 2 = 16.
  EXPECT_EQ(padded.size(), 16u);
  // The trailing fill characters are cut on decoding, so only "abc" comes back.
  EXPECT_EQ(Cifra().decriptaString(padded), "abc");
  const std::string longer = Cifra().encriptaString("abcdefghij", 4);
  // A minimum below the text length does not truncate: 10 characters give 10 × 2 = 20.
  EXPECT_EQ(longer.size(), 20u);
  EXPECT_EQ(Cifra().decriptaString(longer), "abcdefghij");
  // An odd length: the last single character decodes to U+0000 and is cut.
  EXPECT_EQ(Cifra().decriptaString(Cifra().encriptaString("xyz") + "7"), "xyz");
  // Characters outside the alphabet count as digit 0: wrong text, no error.
  EXPECT_NO_THROW(Cifra().decriptaString("zz!?ab"));
}

TEST(CriptografiaTest, OnlyDigitsUpToXAreWritten) {
  const std::string all = TodosOsCaracteres();
  for (int tamanho : {0, 300}) {
    const std::string cifrado = Cifra().encriptaString(all + all + all, tamanho);
    // The alphabet has 34 symbols, 0 to 9 then A to X. The 765 characters of three copies keep the
    // key state changing across a long run, and a minimum of 300 adds no fill because it is below
    // 765.
    EXPECT_EQ(cifrado.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWX"), std::string::npos);
  }
}

TEST(CriptografiaTest, EveryCharacterRoundTrips) {
  const std::string all = TodosOsCaracteres();
  // Round trips with no fill and with 400, which is above the 255 characters, so fill is added and
  // then cut.
  EXPECT_EQ(Cifra().decriptaString(Cifra().encriptaString(all, 0)), all);
  EXPECT_EQ(Cifra().decriptaString(Cifra().encriptaString(all, 400)), all);
  // Each character is placed between "a" and "z", so it is enciphered with a state already changed
  // by a preceding character.
  for (int c = 1; c <= 255; ++c) {
    const std::string one = Cp1252ToUtf8(std::string(1, static_cast<char>(c)));
    // ASSERT stops at the first failing code, and the streamed c names it.
    ASSERT_EQ(Cifra().decriptaString(Cifra().encriptaString("a" + one + "z", 10)), "a" + one + "z") << c;
  }
  // The euro sign and ç/ã are multi-byte in UTF-8 but single Windows-1252 characters, and they
  // come back unchanged.
  EXPECT_EQ(Cifra().decriptaString(Cifra().encriptaString("Senha€ção", 32)), "Senha€ção");
  // A character outside Windows-1252 counts as "?".
  EXPECT_EQ(Cifra().decriptaString(Cifra().encriptaString("a\u0101b")), "a?b");
}

TEST(CriptografiaTest, AsciiCodes) {
  // Each character becomes its three-digit code in reverse character order: 'c' = 099, 'b' = 098,
  // 'a' = 097.
  EXPECT_EQ(Cifra().EncriptaASCII("abc", 3), "099098097");
  EXPECT_EQ(Cifra().DecriptaASCII("099098097", 3), "abc");
  // Short texts are padded with blanks to 11 characters first.
  EXPECT_EQ(Cifra().EncriptaASCII("ab", 4), "032032098097");
  // Decoding reverses the order again and keeps the blanks: "  ba" read backwards is "ab  ".
  EXPECT_EQ(Cifra().DecriptaASCII("032032098097", 4), "ab  ");
  // The codes are Windows-1252 codes, not UTF-8 bytes. "é€" reversed gives € (128) then é (233).
  EXPECT_EQ(Cifra().EncriptaASCII("é€", 2), "128233");
  const std::string all = TodosOsCaracteres();
  // With 255 groups, none of the padding blanks reach the output, so the full text round-trips.
  EXPECT_EQ(Cifra().DecriptaASCII(Cifra().EncriptaASCII(all, 255), 255), all);
  // A count above 11 pads the text to 12 characters: nine blanks come first after reversal, then
  // "cba".
  EXPECT_EQ(Cifra().EncriptaASCII("abc", 12), std::string("032032032032032032032032032") + "099098097");
}

TEST(CriptografiaTest, DecriptaAsciiRejectsGroupsThatAreNotNumbers) {
  // A letter inside a group, too few digits for three groups ("099098"), and a sign-led group all
  // fail to convert.
  for (const char* texto : {"09a098097", "099098", "-01098097"}) {
    EXPECT_THROW(Cifra().DecriptaASCII(texto, 3), EConvertError) << texto;
  }
  try {
    Cifra().DecriptaASCII("0x1", 1);
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the whole three-character group that failed.
    EXPECT_EQ(e.Message(), "'0x1' is not a valid integer value");
  }
}

TEST(CriptografiaTest, Base64) {
  EXPECT_EQ(Cifra().EncriptaBase64(""), "");
  // Standard padding: one byte gives two symbols and "==", two bytes give three symbols and "=".
  EXPECT_EQ(Cifra().EncriptaBase64("f"), "Zg==");
  EXPECT_EQ(Cifra().EncriptaBase64("fo"), "Zm8=");
  EXPECT_EQ(Cifra().EncriptaBase64("foobar"), "Zm9vYmFy");
  // Base64 encodes the UTF-8 bytes as they are: the six bytes of "ação" give 8 symbols.
  EXPECT_EQ(Cifra().EncriptaBase64("ação"), "YcOnw6Nv");
  const std::string longo(100, 'a');
  const std::string cifrado = Cifra().EncriptaBase64(longo);
  // Lines are broken with CR LF after 76 symbols.
  ASSERT_EQ(cifrado.find("\r\n"), 76u);
  // 100 bytes take ceil(100/3) = 34 groups of 4, so 136 symbols, plus the one CR LF after the
  // first 76.
  EXPECT_EQ(cifrado.size(), 136u + 2u);
  EXPECT_EQ(Cifra().DecriptaBase64(cifrado), longo);
  EXPECT_EQ(Cifra().DecriptaBase64("YcOnw6Nv"), "ação");
  // The decoder skips the CR LF inside the text.
  EXPECT_EQ(Cifra().DecriptaBase64("Zm9v\r\nYmFy"), "foobar");
  const std::string all = TodosOsCaracteres();
  EXPECT_EQ(Cifra().DecriptaBase64(Cifra().EncriptaBase64(all)), all);
}

class CriptografiaArquivoTest : public ::testing::Test {
 protected:
  // Removes the whole folder and anything the ciphers wrote into it.
  void TearDown() override { test::RemoveTree(pasta_); }

  // Writes in binary mode so bytes above 127 and CR/LF are stored unchanged, and returns the full
  // path.
  std::string Escreve(const std::string& nome, const std::string& bytes) {
    std::ofstream(pasta_ + "/" + nome, std::ios::binary) << bytes;
    return pasta_ + "/" + nome;
  }
  std::string Le(const std::string& nome) { return ReadFileBytes(pasta_ + "/" + nome); }

  // Each test gets a new temporary folder, because gtest builds a new fixture object per test.
  std::string pasta_ = test::MakeTempFolder("dar-cripto");
};

TEST_F(CriptografiaArquivoTest, XorRoundTripWithKeyStreamOfPasswordPlusOne) {
  std::string bytes;
  // i * 7 wraps when narrowed to char, which spreads the bytes over the whole 0–255 range.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  const std::string origem = Escreve("dados.txt", bytes);
  // The output is written next to the source with the extension replaced by .crv.
  Cifra().encriptaArquivo(origem, "ab", nullptr);
  const std::string cifrado = Le("dados.crv");
  ASSERT_EQ(cifrado.size(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The key stream has length 3 for a password of length 2: a zero byte, then 'a', then 'b',
    // repeating. Every third byte is therefore stored unchanged.
    const char chave = i % 3 == 0 ? 0 : (i % 3 == 1 ? 'a' : 'b');
    ASSERT_EQ(cifrado[i], static_cast<char>(bytes[i] ^ chave)) << i;
  }
  // The last argument names the output extension, so dados.crv decodes into dados.out.
  Cifra().decriptaArquivo(pasta_ + "/dados.crv", "ab", "out", nullptr);
  EXPECT_EQ(Le("dados.out"), bytes);
}

TEST_F(CriptografiaArquivoTest, OneCharacterPasswordLeavesEveryOtherByte) {
  const std::string origem = Escreve("x.bin", "ABCDEF");
  Cifra().encriptaArquivo(origem, " ", nullptr);
  // The stream for " " is zero then 0x20, so every second byte has its 0x20 bit flipped: B→b, D→d,
  // F→f.
  EXPECT_EQ(Le("x.crv"), "AbCdEf");
}

TEST_F(CriptografiaArquivoTest, FileErrorsPassToTheCaller) {
  // A missing source raises the open error, not a create error.
  EXPECT_THROW(Cifra().encriptaArquivo(pasta_ + "/falta.txt", "x", nullptr), EFOpenError);
  const std::string origem = Escreve("mesmo.txt", "conteudo");
  // With extension "txt", the output path is the source itself, and creating it fails.
  EXPECT_THROW(Cifra().decriptaArquivo(origem, "x", "txt", nullptr), EFCreateError);
  EXPECT_EQ(Le("mesmo.txt"), "conteudo");  // the source is left untouched
  // A directory already named d.crv blocks creation of the output file.
  std::filesystem::create_directory(pasta_ + "/d.crv");
  EXPECT_THROW(Cifra().encriptaArquivo(Escreve("d.txt", "x"), "x", nullptr), EFCreateError);
}

}  // namespace
}  // namespace dar
