// The JSON text reader and writer: what the reader accepts and rejects, the
// escapes both ways, the number format, and the writer-reader round trip.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <limits>
#include <stdexcept>
#include <thread>

#include "core/Encoding.h"
#include "json/Json.h"
#include "CaseNames.h"
#include "support/TextoEmPedacos.h"

namespace dar {
namespace {

// Converts a UTF-8 literal to the UTF-16 text the reader takes, so cases can be written as narrow
// strings with \x escapes.
std::u16string U(std::string_view utf8) { return Utf8ToUtf16(utf8); }

// The compact text of what the reader made of txt, or "<none>".
std::string Reread(std::u16string_view txt) {
  // A null tree means the reader refused the text. Otherwise the tree is written back compactly,
  // so each case compares one normalized string instead of a tree shape.
  const TJsonNode tree = TJson::ParseText(txt);
  return tree ? Utf16ToUtf8(TJson::GenerateText(tree.get())) : "<none>";
}

using test::TTextoEmPedacos;

// Reread for txt arriving in pieces of `size` units.
std::string RereadInPieces(std::u16string_view txt, size_t size) {
  // The source overload of ParseText pulls the text from this source piece by piece as it needs
  // it, instead of getting the whole string at once.
  TTextoEmPedacos source(txt, size);
  const TJsonNode tree = TJson::ParseText(source);
  return tree ? Utf16ToUtf8(TJson::GenerateText(tree.get())) : "<none>";
}

// One acceptance case: the input as UTF-8 and what Reread must give for it.
struct ReadCase {
  const char* text;
  const char* expected;  // compact text of the tree, or "<none>"
};

// gtest finds this PrintTo by argument-dependent lookup whenever it prints a ReadCase, so reports
// show the input through PrintCaseName.
void PrintTo(const ReadCase& c, std::ostream* os) { PrintCaseName(c.text, os); }

class JsonReaderTest : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonReaderTest, ReadsAsExpected) {
  EXPECT_EQ(Reread(U(GetParam().text)), GetParam().expected) << "input: " << GetParam().text;
}

// Every cut of the text between pieces reads as the whole text does.
TEST_P(JsonReaderTest, ReadsTheSameInPieces) {
  for (const size_t size : {1, 2, 3, 5})
    EXPECT_EQ(RereadInPieces(U(GetParam().text), size), GetParam().expected)
        << "input: " << GetParam().text << " pieces of " << size;
}

// Text after the top value is ignored ("nullx" reads as null, "1 2" as 1), but inside a container
// it is refused ("[trueX]"). Commas between elements are optional and one trailing comma is
// allowed, while a leading or doubled comma is not. Repeated names are kept. Numbers take a
// leading plus and leading zeros, refuse a bare dot or exponent, and refuse overflow, while
// underflow becomes 0. Digits beyond fifteen are rounded away.
INSTANTIATE_TEST_SUITE_P(
    Acceptance, JsonReaderTest,
    testing::Values(
        ReadCase{"", "<none>"}, ReadCase{" \t\r\n ", "<none>"},
        ReadCase{"\xC3\xAF\xC2\xBB\xC2\xBF", "<none>"},  // the mark as three characters, alone
        ReadCase{"\xC3\xAF\xC2\xBB\xC2\xBF{}", "{}"},
        ReadCase{"\xEF\xBB\xBF{}", "<none>"},  // U+FEFF is not skipped
        ReadCase{" {\"a\" : 1 , \"b\":[true,false,null]} tail", "{\"a\":1,\"b\":[true,false,null]}"},
        ReadCase{"[1 2 3]", "[1,2,3]"}, ReadCase{"[1,]", "[1]"}, ReadCase{"[,1]", "<none>"},
        ReadCase{"[1,,2]", "<none>"}, ReadCase{"[]", "[]"}, ReadCase{"[", "<none>"},
        ReadCase{"[1", "<none>"}, ReadCase{"{a:1}", "<none>"}, ReadCase{"{\"a\":}", "<none>"},
        ReadCase{"{\"a\" 1}", "<none>"}, ReadCase{"{\"a\":1,}", "{\"a\":1}"},
        ReadCase{"{\"a\":1 \"b\":2}", "{\"a\":1,\"b\":2}"}, ReadCase{"{,\"a\":1}", "<none>"},
        ReadCase{"{\"a\":1", "<none>"}, ReadCase{"{\"a\":[1,{\"b\":tru}]}", "<none>"},
        ReadCase{"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},
        ReadCase{"True", "<none>"}, ReadCase{"tru", "<none>"}, ReadCase{"nul", "<none>"},
        ReadCase{"nullx", "null"}, ReadCase{"trueX", "true"}, ReadCase{"[trueX]", "<none>"},
        ReadCase{"false", "false"}, ReadCase{"x", "<none>"}, ReadCase{"1 2", "1"},
        ReadCase{"+2", "2"}, ReadCase{"00012", "12"}, ReadCase{"-1.5e3", "-1500"},
        ReadCase{"2.5E-1", "0.25"}, ReadCase{"1E+2", "100"}, ReadCase{"-0", "0"},
        ReadCase{"1.", "<none>"}, ReadCase{".5", "<none>"}, ReadCase{"1e", "<none>"},
        ReadCase{"-", "<none>"}, ReadCase{"[-]", "<none>"}, ReadCase{"1e400", "<none>"},
        ReadCase{"1e-400", "0"}, ReadCase{"-1e-400", "0"},
        ReadCase{"1.79769313486232E308", "1.79769313486232E308"},
        ReadCase{"1.79769313486233E308", "<none>"},
        ReadCase{"123456789012345678901234567890", "1.23456789012346E29"},
        ReadCase{"\"a\nb\"", "\"a\\nb\""},  // a raw line break is kept
        ReadCase{"\"\\'\\/\"", "\"'\\/\""},
        ReadCase{"\"a\\xb\"", "\"ab\""},  // an unknown escape yields nothing
        ReadCase{"\"\\u0041\"", "\"A\""}, ReadCase{"\"\\u00e7\"", "\"\xC3\xA7\""},
        ReadCase{"\"\\uD83D\\uDE00\"", "\"\xF0\x9F\x98\x80\""},
        ReadCase{"\"\\u41\"", "\"A\""},  // fewer than four at the end of the content
        ReadCase{"\"\\u\"", "<none>"}, ReadCase{"\"\\uZZZZ\"", "<none>"},
        ReadCase{"[\"ok\",\"\\u12G4\"]", "<none>"}, ReadCase{"\"abc", "<none>"},
        ReadCase{"\"a\\\"b\"", "\"a\\\"b\""}, ReadCase{"\"a\\\"", "<none>"},
        ReadCase{"\"\\\\\"", "\"\\\\\""}, ReadCase{"\"a\\", "<none>"},
        ReadCase{"{\"\":1}", "{\"\":1}"}));

// The value is 8 units long, so two pieces of 4 hold it. A limit of 16 delivered units allows at
// most one more piece, which shows the reader stops at the closing bracket instead of draining the
// 1000 trailing x's.
TEST(JsonReaderInPieces, AsksForTheTextOnlyUpToTheValue) {
  const std::u16string text = u"[1, \"a\"]" + std::u16string(1000, u'x');
  TTextoEmPedacos source(text, 4);
  EXPECT_TRUE(TJson::ParseText(source));
  EXPECT_LT(source.Entregue(), 16u);
}

TEST(JsonReaderInPieces, ReadsLongStringsAndEscapesAcrossPieces) {
  // Longer than a piece and than the reader's long-string threshold, with
  // escapes falling on every kind of cut.
  std::u16string content;
  for (int i = 0; content.size() < 300000; ++i)
    content += i % 7 == 0 ? u"\\u00e7\\\"" : u"abcdefghij";
  const std::u16string text = u"{\"valor\":\"" + content + u"\",\"n\":-12.5e-1}";
  // The whole-text read is the reference that every pieced read must match exactly.
  const std::string whole = Reread(text);
  ASSERT_NE(whole, "<none>");
  for (const size_t size : {1000, 4093, 65536}) EXPECT_EQ(RereadInPieces(text, size), whole) << size;
}

TEST(JsonReaderInPieces, ASourceThatRaisesGivesNoTree) {
  // The source gives an unfinished list when out arrives empty and throws when asked again with
  // out still holding text. ParseText must report no tree instead of letting the exception escape
  // the test.
  struct Falha : TJsonTextSource {
    bool Next(std::u16string& out) override {
      if (!out.empty()) throw std::runtime_error("read failed");
      out += u"[1,";
      return true;
    }
  } source;
  EXPECT_FALSE(TJson::ParseText(source));
}

TEST(JsonReader, ReadsTheMembersOfAQueueScript) {
  // A list of two name/type/value objects with a CRLF between them.
  const TJsonNode tree = TJson::ParseText(
      U("[{\"nome\":\"PCODIGO\",\"tipo\":\"I\",\"valor\":\"123\"},\r\n"
        " {\"nome\":\"SQLVELMORAOFFLINE\",\"tipo\":\"S\",\"valor\":\"UPDATE X SET A = :PCODIGO\"}]"));
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->SelfType(), jsList);
  ASSERT_EQ(tree->Count(), 2);
  // Child 1 is the second element. The cast relies on the reader building an object for each pair
  // of braces.
  const auto* second = static_cast<const TJsonObject*>(tree->Child(1));
  EXPECT_TRUE(second->UseHash());
  EXPECT_EQ(second->getString(u"valor"), "UPDATE X SET A = :PCODIGO");
  // IndexOfName gives the member's position: "tipo" is the second name, so 1.
  EXPECT_EQ(second->IndexOfName(u"tipo"), 1);
}

TEST(JsonReader, KeepsRepeatedNamesAndIndexesTheFirst) {
  // Both members are kept in order, and the name lookup and the hash table each resolve "a" to the
  // first, index 0.
  const TJsonNode tree = TJson::ParseText(u"{\"a\":1,\"a\":2}");
  ASSERT_TRUE(tree);
  const auto* obj = static_cast<const TJsonObject*>(tree.get());
  EXPECT_EQ(obj->Count(), 2);
  EXPECT_EQ(obj->IndexOfName(u"a"), 0);
  EXPECT_EQ(obj->HashTable().IndexOf(u"a"), 0);
}

TEST(JsonReader, KeepsCodeUnitsAboveAsciiAndControlCharacters) {
  // \x01 is a raw control character, and the other two units are above ASCII. All three must come
  // back as the same UTF-16 units.
  const std::u16string text = u"[\"\u00e7\u4e2d\x01\"]";
  const TJsonNode tree = TJson::ParseText(text);
  ASSERT_TRUE(tree);
  EXPECT_EQ(static_cast<const TJsonList*>(tree.get())->getWideString(0), u"\u00e7\u4e2d\x01");
}

// Nesting: the limit is accepted, one more level is refused cleanly, and
// text far deeper than any stack is refused without a crash, also on a
// worker thread.
std::u16string Nested(int depth, char16_t open, char16_t close) {
  // Gives depth opening marks, a 1, then depth closing marks; for example, Nested(2, '[', ']')
  // gives "[[1]]".
  return std::u16string(static_cast<size_t>(depth), open) + u"1" +
         std::u16string(static_cast<size_t>(depth), close);
}

TEST(JsonReader, AcceptsNestingUpToTheLimit) {
  // At exactly kMaxDepth levels the text parses and writes back unchanged.
  const TJsonNode tree = TJson::ParseText(Nested(TJson::kMaxDepth, u'[', u']'));
  ASSERT_TRUE(tree);
  EXPECT_EQ(TJson::GenerateText(tree.get()), Nested(TJson::kMaxDepth, u'[', u']'));
}

TEST(JsonReader, RefusesNestingBeyondTheLimit) {
  EXPECT_FALSE(TJson::ParseText(Nested(TJson::kMaxDepth + 1, u'[', u']')));
  std::u16string objects;
  // The loop runs kMaxDepth + 1 times, so the objects nest one level past the limit and are closed
  // by as many braces.
  for (int i = 0; i <= TJson::kMaxDepth; ++i) objects += u"{\"a\":";
  objects += u"1" + std::u16string(TJson::kMaxDepth + 1, u'}');
  EXPECT_FALSE(TJson::ParseText(objects));
}

TEST(JsonReader, RefusesVeryDeepTextOnAWorkerThread) {
  bool parsed = true;
  // A million levels would exhaust a recursive reader's stack. Running the parse on a separate
  // thread checks that the refusal does not depend on the main thread's stack size.
  std::thread worker([&] { parsed = static_cast<bool>(TJson::ParseText(Nested(1000000, u'[', u']'))); });
  worker.join();
  EXPECT_FALSE(parsed);
}

TEST(JsonModelDepth, WritesAndFreesATreeDeeperThanTheReaderAccepts) {
  auto root = TJsonList::Generate();
  TJsonList* level = root.get();
  // Builds the nesting through the model, not the reader, so no depth limit applies. level tracks
  // the innermost list because Add takes ownership of inner.
  for (int i = 0; i < 200000; ++i) {
    auto inner = TJsonList::Generate();
    TJsonList* next = inner.get();
    level->Add(std::move(inner));
    level = next;
  }
  const std::u16string text = TJson::GenerateText(root.get());
  // The root plus 200000 inner lists make 200001 lists, each written as "[" and "]", giving 400002
  // units.
  EXPECT_EQ(text.size(), 400002u);
  // Freeing the root frees every level. A recursive destructor at this depth would overflow the
  // stack.
  root.reset();  // must not exhaust the stack
}

// ---------------------------------------------------------------- writer

TEST(JsonWriter, WritesCompactText) {
  auto obj = TJsonObject::Generate(true);
  // Members are written in insertion order with no whitespace.
  obj->Add(u"a", 1);
  auto list = TJsonList::Generate();
  list->Add(true);
  list->Add(std::make_unique<TJsonNull>());
  list->Add("x");
  obj->Add(u"b", std::move(list));
  EXPECT_EQ(TJson::GenerateText(obj.get()), u"{\"a\":1,\"b\":[true,null,\"x\"]}");
  // A null node writes as empty text.
  EXPECT_EQ(TJson::GenerateText(nullptr), u"");
  // A name/value pair on its own writes as "name":value, with no braces.
  EXPECT_EQ(TJson::GenerateText(TJsonObjectMethod::Generate(u"n", TJsonBoolean::Generate(false)).get()),
            u"\"n\":false");
  TJsonBase bare;
  EXPECT_EQ(TJson::GenerateText(&bare), u"");
}

TEST(JsonWriter, EscapesStrings) {
  const auto s = TJsonString::Generate(u"\"\\/\t\x01\x1f\b\f\n\r\u00e7");
  EXPECT_EQ(TJson::GenerateText(s.get()), u"\"\\\"\\\\\\/\\t\\u0001\\u001F\\b\\f\\n\\r\u00e7\"");
}

struct NumberCase {
  double value;
  const char* text;
};

// Test names show the bits of the case's value.
void PrintTo(const NumberCase& c, std::ostream* os) {
  uint64_t bits = 0;
  // memcpy copies the double's bits into an integer without an aliasing cast. The hex name tells
  // apart 0 from -0 and the two NaNs, which would otherwise print alike.
  std::memcpy(&bits, &c.value, sizeof bits);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(bits));
  *os << "bits_" << hex;
}

class JsonNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumberTest, WritesFifteenSignificantDigits) {
  const auto n = TJsonNumber::Generate(GetParam().value);
  EXPECT_EQ(Utf16ToUtf8(TJson::GenerateText(n.get())), GetParam().text);
}

// At most fifteen significant digits are written, with no trailing zeros. An exponent uses
// uppercase E with no plus sign. 1e15 already takes an exponent, while the fifteen-digit
// 123456789012345 stays plain, and 0.0001 stays plain while 0.00001 becomes 1E-5.
// 12345678901234567 rounds to 1.23456789012346 with exponent 16. -0 writes as 0.
INSTANTIATE_TEST_SUITE_P(
    Format, JsonNumberTest,
    testing::Values(NumberCase{0, "0"}, NumberCase{-0.0, "0"}, NumberCase{-2.5, "-2.5"},
                    NumberCase{0.1, "0.1"}, NumberCase{100, "100"}, NumberCase{1e20, "1E20"},
                    NumberCase{0.00001, "1E-5"}, NumberCase{0.05, "0.05"}, NumberCase{0.0001, "0.0001"},
                    NumberCase{1.5, "1.5"}, NumberCase{1e15, "1E15"}, NumberCase{1.25e20, "1.25E20"},
                    NumberCase{123456789012345, "123456789012345"},
                    NumberCase{-999999999999999, "-999999999999999"},
                    NumberCase{12345678901234567.0, "1.23456789012346E16"},
                    NumberCase{1.0 / 3, "0.333333333333333"}, NumberCase{2.0 / 3, "0.666666666666667"},
                    NumberCase{std::numeric_limits<double>::infinity(), "INF"},
                    NumberCase{-std::numeric_limits<double>::infinity(), "-INF"},
                    NumberCase{std::numeric_limits<double>::quiet_NaN(), "NAN"},
                    NumberCase{-std::numeric_limits<double>::quiet_NaN(), "-NAN"}));

TEST(JsonWriter, NumbersReadBackToFifteenDigits) {
  // The values include the smallest subnormal, the smallest normal and both largest doubles.
  // Fifteen digits lose bits, so the test checks that the text rereads to itself and that the
  // value lies within a relative 1e-14.
  for (double v : {0.1, -2.5, 1e20, 1e-5, 1.0 / 3, 123456.789, 5e-324, 2.2250738585072014e-308,
                   std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
    const auto n = TJsonNumber::Generate(v);
    const std::u16string text = TJson::GenerateText(n.get());
    const TJsonNode back = TJson::ParseText(text);
    ASSERT_TRUE(back) << Utf16ToUtf8(text);
    EXPECT_EQ(TJson::GenerateText(back.get()), text);
    EXPECT_NEAR(back->Value().AsDouble(), v, std::fabs(v) * 1e-14) << Utf16ToUtf8(text);
  }
}

TEST(JsonWriter, WhatItWritesReadsBackToTheSameTree) {
  // The text is already in the writer's form: compact, with the writer's escapes and number
  // format, a repeated name, an empty name and empty containers. Reading and writing must give it
  // back unchanged.
  const std::u16string text =
      u"{\"a\":[1,-2.5,1E-5,\"x\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\u00e7\",true,false,null,{},[]],"
      u"\"a\":{\"\":{\"c\":[[[]]]}},\"d\":\"\"}";
  const TJsonNode tree = TJson::ParseText(text);
  ASSERT_TRUE(tree);
  EXPECT_EQ(TJson::GenerateText(tree.get()), text);
}

}  // namespace
}  // namespace dar
