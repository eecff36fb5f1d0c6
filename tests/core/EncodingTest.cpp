/*
 * Exercises the text conversions between UTF-8, UTF-16 and Windows-1252, including substitution
 * where the target cannot hold a character. It also covers cutting UTF-8 by character count,
 * choosing the source encoding from a byte order mark, and a streaming decoder that must match the
 * one-shot decode wherever its input is cut. The remaining tests cover a conversion that frees its
 * input as it works, and reading a file from disk together with its missing-file error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "core/Encoding.h"
#include "core/Exception.h"

namespace dar {
namespace {

// A character Windows-1252 lacks becomes a single ? whatever its UTF-8 length, and bytes that are
// not valid UTF-8 are replaced rather than copied.
TEST(EncodingTest, Utf8ToCp1252MapsTheCodePageAndSubstitutesTheRest) {
  struct Case {
    const char* utf8;
    std::string cp1252;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"ação", "a\xE7\xE3o"},
      {"Serviço.", "Servi\xE7o."},
      {"€ – “x”", "\x80 \x96 \x93x\x94"},
      {"ÿ", "\xFF"},
      {"Ω", "?"},            // Greek
      {"αβγ", "???"},
      {"😀", "?"},            // one character outside the BMP is one "?"
      {"\xC3", "?"},          // truncated sequence
      {"\xFF", "?"},          // not UTF-8 at all
      {"a\r\nb", "a\r\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(EncodingTest, Cp1252ToUtf8DecodesEveryByte) {
  EXPECT_EQ(Cp1252ToUtf8("a\xE7\xE3o"), "ação");
  EXPECT_EQ(Cp1252ToUtf8("\x80\x99"), "€™");
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");  // unassigned byte keeps its C1 code
  // Every one of the 256 bytes must come back unchanged after the trip to UTF-8 and back, so
  // substitution may never swallow a byte.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(byte)), byte) << b;
  }
}

TEST(EncodingTest, Utf16RoundTripKeepsSurrogatePairs) {
  const std::string text = "ação € 😀";
  const std::u16string u = Utf8ToUtf16(text);
  // The text has eight characters, but the emoji takes two UTF-16 units, so there are nine units
  // in all. An unpaired surrogate or an overlong UTF-8 sequence yields the replacement character.
  EXPECT_EQ(u.size(), 9u);
  EXPECT_EQ(Utf16ToUtf8(u), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), std::u16string(1, char16_t{0xFFFD}));  // overlong
}

// A text of megabytes, converted piece by piece while its memory is given
// back: the same bytes as the plain conversion, with surrogate pairs and
// unpaired surrogates on every side of a piece's end, and the text left empty.
TEST(EncodingTest, ReleasingConversionOfABigTextMatchesThePlainOne) {
  const std::u16string pecas[] = {u"a", u"\u00e7", u"\u20ac", u"\U0001F600", std::u16string(1, char16_t{0xD800}),
                                  std::u16string(1, char16_t{0xDC00})};
  // Offsets 0 to 3 shift the alignment of the repeating pattern, and the text grows to 5 << 19 =
  // 2621440 units before it is converted.
  for (size_t deslocamento : {0u, 1u, 2u, 3u}) {
    std::u16string texto(deslocamento, u'x');
    for (size_t i = 0; texto.size() < (size_t{5} << 19); ++i) texto += pecas[(i * 7 + i / 5) % 6];
    const std::string esperado = Utf16ToUtf8(texto);
    EXPECT_EQ(Utf16ToUtf8Releasing(std::move(texto)), esperado) << deslocamento;
    EXPECT_TRUE(texto.empty());  // NOLINT(bugprone-use-after-move): left empty, as documented
  }
  std::u16string pequeno = u"a\u00e7\U0001F600";
  EXPECT_EQ(Utf16ToUtf8Releasing(std::move(pequeno)), "a\xC3\xA7\xF0\x9F\x98\x80");
}

TEST(EncodingTest, Utf8PrefixCutsWhereACharacterBegins) {
  struct Caso {
    const char* texto;
    size_t caracteres;
    const char* esperado;
  } casos[] = {
      {"ação", 2, "aç"}, {"ação", 4, "ação"}, {"ação", 9, "ação"}, {"ação", 0, ""},
      {"€uro", 1, "€"},  {"a😀b", 2, "a😀"},  {"", 3, ""},
  };
  // The count is in characters, not bytes: a four-byte emoji counts as one, and a count beyond the
  // text returns the whole text.
  for (const Caso& c : casos) EXPECT_EQ(Utf8Prefix(c.texto, c.caracteres), c.esperado) << c.texto << " " << c.caracteres;
}

TEST(EncodingTest, ByteOrderMarkSelectsTheEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The UTF-16 strings give their byte length explicitly because they contain zero bytes, which
  // would end a plain C string early.
  const Case cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF" "a\xC3\xA7\xC3\xA3o"},
      {"UTF-16 LE", std::string("\xFF\xFE" "a\0\xE7\0\xE3\0o\0", 10)},
      {"UTF-16 BE", std::string("\xFE\xFF" "\0a\0\xE7\0\xE3\0o", 10)},
      {"Windows-1252", "a\xE7\xE3o"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeTextBytes(c.bytes), "ação") << c.name;
  // Without a mark even valid UTF-8 is read as Windows-1252.
  EXPECT_EQ(DecodeTextBytes("\xC3\xA7"), "Ã§");
  EXPECT_EQ(DecodeTextBytes(""), "");
}

// A file decoded piece by piece, whatever its cuts, gives what the whole
// file gives: characters cut between pieces, marks cut, invalid sequences.
TEST(EncodingTest, TextDecoderGivesTheSameTextWhereverThePiecesAreCut) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"UTF-8", "\xEF\xBB\xBF" "a\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80", u"aç€😀"},
      {"UTF-8 cut at the end", "\xEF\xBB\xBF" "a\xF0\x9F", u"a\uFFFD\uFFFD"},
      {"UTF-8 invalid", "\xEF\xBB\xBF" "\xE2\x82x\x80", u"\uFFFD\uFFFDx\uFFFD"},
      {"UTF-16 LE", std::string("\xFF\xFE" "a\0\x3D\xD8\x00\xDE", 8), u"a😀"},
      {"UTF-16 LE unpaired", std::string("\xFF\xFE" "\x3D\xD8" "a\0\x00\xDE" "b", 9), u"\uFFFDa\uFFFD"},
      {"UTF-16 BE", std::string("\xFE\xFF" "\0a\xD8\x3D", 6), u"a\uFFFD"},
      {"Windows-1252", "\x80\x81\xE7\x9F", u"€\u0081çŸ"},
      {"half a mark", "\xEF\xBB", u"ï»"},
      {"empty", "", u""},
  };
  // The lambda feeds slices that end at each cut, then calls Finish so that a sequence left
  // incomplete at the end still comes out as replacement characters.
  const auto decode = [](const std::string& bytes, const std::vector<size_t>& cuts) {
    TextDecoder decoder;
    std::u16string text;
    size_t from = 0;
    for (const size_t cut : cuts) {
      decoder.Decode(std::string_view(bytes).substr(from, cut - from), text);
      from = cut;
    }
    decoder.Decode(std::string_view(bytes).substr(from), text);
    decoder.Finish(text);
    return text;
  };
  // Each case is decoded whole, with one cut at every position including both ends, and one byte
  // at a time; the one-shot DecodeTextBytes must give the same text.
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, {}), c.text) << c.name;
    EXPECT_EQ(Utf8ToUtf16(DecodeTextBytes(c.bytes)), c.text) << c.name;
    std::vector<size_t> everyByte;
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      EXPECT_EQ(decode(c.bytes, {cut}), c.text) << c.name << " cut at " << cut;
      everyByte.push_back(cut);
    }
    EXPECT_EQ(decode(c.bytes, everyByte), c.text) << c.name << " byte by byte";
  }
}

TEST(EncodingTest, ReadTextFileDecodesAndReportsMissingFiles) {
  // The process ID in the name keeps parallel test runs from sharing one file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("enc_" + std::to_string(::getpid()) + ".txt")).string();
  {
    std::ofstream f(path, std::ios::binary);
    f << "\xFF\xFE" << std::string("x\0", 2);
  }
  // A UTF-16 LE mark followed by one character comes back as plain UTF-8. Once the file is
  // removed, reading the same path must raise EFOpenError naming it.
  EXPECT_EQ(ReadTextFile(path), "x");
  std::remove(path.c_str());
  try {
    ReadTextFile(path);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

}  // namespace
}  // namespace dar
