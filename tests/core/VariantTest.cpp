/*
 * Tests Variant. It covers text output for each kind, numeric, boolean and date conversions, the
 * cast error raised when a conversion is impossible, and the difference between Empty and Null. It
 * also tests the helpers that turn exceptions into log text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/Exception.h"
#include "core/Variant.h"

namespace dar {
namespace {

TEST(VariantTest, AsStringOfEveryKind) {
  struct Case {
    Variant value;
    const char* text;
  };
  const Case cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(int32_t{-12}), "-12"},
      {Variant(int64_t{9000000000}), "9000000000"},
      {Variant(2.5), "2,5"},
      {Variant(EncodeDateTime(2024, 1, 31)), "31.01.2024"},
      {Variant(EncodeDateTime(2024, 1, 31, 14, 5, 9)), "31.01.2024 14:05:09"},
      {Variant("ação"), "ação"},
  };
  // The kind name in the failure output identifies which case failed. Dates print as
  // day.month.year, and a time part is added in the second date case.
  for (const Case& c : cases) EXPECT_EQ(c.value.AsString(), c.text) << Variant::KindName(c.value.kind());
}

TEST(VariantTest, NumericConversions) {
  // Rounding goes half to even: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2.
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant(-2.5).AsInteger(), -2);
  EXPECT_EQ(Variant("17").AsInteger(), 17);
  EXPECT_EQ(Variant("1,5").AsDouble(), 1.5);
  EXPECT_EQ(Variant(true).AsInteger(), 1);
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(Variant().AsDouble(), 0.0);
  EXPECT_EQ(Variant(int64_t{5}).AsDouble(), 5.0);
  EXPECT_EQ(Variant("9000000000").AsInt64(), int64_t{9000000000});
  // Boolean text matches without regard to case or surrounding spaces. Numeric text such as "2"
  // counts as true because it is nonzero.
  EXPECT_TRUE(Variant(" true ").AsBoolean());
  EXPECT_FALSE(Variant("False").AsBoolean());
  EXPECT_TRUE(Variant("2").AsBoolean());
  EXPECT_FALSE(Variant(0.0).AsBoolean());
}

TEST(VariantTest, DateConversions) {
  EXPECT_EQ(Variant("31.01.2024 14:05:09").AsDateTime(), EncodeDateTime(2024, 1, 31, 14, 5, 9));
  // Dates are day counts held in a double. 45322 is 31 Jan 2024, and noon adds the half day,
  // giving 45322.5.
  EXPECT_EQ(Variant(45322.0).AsDateTime(), EncodeDateTime(2024, 1, 31));
  EXPECT_EQ(Variant(EncodeDateTime(2024, 1, 31, 12)).AsDouble(), 45322.5);
  // Empty converts to the zero date, while Null raises the cast error (see below).
  EXPECT_EQ(Variant().AsDateTime(), TDateTime(0));
}

TEST(VariantTest, ImpossibleConversionsRaiseTheCastError) {
  struct Case {
    std::function<void()> convert;
    const char* message;
  };
  // Null converts to none of these kinds. "1.5" fails because the separator is the comma.
  // 3000000000 exceeds the Int32 range and 1e300 exceeds the Int64 range. The target name for
  // dates is "Date".
  const Case cases[] = {
      {[] { Variant::Null().AsInteger(); }, "Could not convert variant of type (Null) into type (Integer)"},
      {[] { Variant::Null().AsDouble(); }, "Could not convert variant of type (Null) into type (Double)"},
      {[] { Variant::Null().AsBoolean(); }, "Could not convert variant of type (Null) into type (Boolean)"},
      {[] { Variant::Null().AsDateTime(); }, "Could not convert variant of type (Null) into type (Date)"},
      {[] { Variant("abc").AsInteger(); }, "Could not convert variant of type (String) into type (Integer)"},
      {[] { Variant("abc").AsDouble(); }, "Could not convert variant of type (String) into type (Double)"},
      {[] { Variant("abc").AsBoolean(); }, "Could not convert variant of type (String) into type (Boolean)"},
      {[] { Variant("1.5").AsDouble(); }, "Could not convert variant of type (String) into type (Double)"},
      {[] { Variant(int64_t{3000000000}).AsInteger(); }, "Could not convert variant of type (Int64) into type (Integer)"},
      {[] { Variant(1e300).AsInt64(); }, "Could not convert variant of type (Double) into type (Int64)"},
  };
  for (const Case& c : cases) {
    try {
      c.convert();
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const EVariantTypeCastError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_STREQ(e.ClassName(), "EVariantTypeCastError");
    }
  }
}

TEST(VariantTest, NullIsDistinctFromEmpty) {
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_FALSE(Variant().IsNull());
  EXPECT_TRUE(Variant::Null().IsNull());
  // Equality compares kinds first, so Empty and Null differ, and so do Int32 1 and Int64 1.
  EXPECT_FALSE(Variant() == Variant::Null());
  EXPECT_TRUE(Variant::Null().IsClear());
  EXPECT_TRUE(Variant(int32_t{1}) == Variant(int32_t{1}));
  EXPECT_FALSE(Variant(int32_t{1}) == Variant(int64_t{1}));
}

TEST(ExceptionTest, LogTextNamesTheClassAndMessage) {
  // Library exceptions are prefixed with their class name. A std::exception gives only its what()
  // text, and a thrown non-exception gives a fixed text.
  EXPECT_EQ(ExceptionText(EDatabaseError("falhou")), "Exceção EDatabaseError: falhou");
  EXPECT_EQ(ExceptionText(Exception("x")), "Exceção Exception: x");
  EXPECT_EQ(DescribeException(std::make_exception_ptr(EConvertError("y"))),
            "Exceção EConvertError: y");
  EXPECT_EQ(DescribeException(std::make_exception_ptr(std::runtime_error("z"))), "z");
  EXPECT_EQ(DescribeException(std::make_exception_ptr(42)), "exceção desconhecida");
}

}  // namespace
}  // namespace dar
