// Variant: the dynamically typed value in which the DAO, the JSON model and
// the object mapping move values: empty, null, Boolean, 32-bit and 64-bit
// integer, double, date-time or text (UTF-8). Null is distinct from empty.
// Conversions follow the system's rules: numbers as text use the process's
// number format (decimal comma); a conversion that cannot be made raises
// EVariantTypeCastError "Could not convert variant of type (X) into type (Y)".
// Thread safety: a value type; distinct values may be used from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/DateTime.h"

namespace dar {

class Variant {
 public:
  enum class Kind { Empty, Null, Boolean, Int32, Int64, Double, DateTime, String };

  Variant() = default;
  Variant(bool v) : data_(v) {}
  Variant(int32_t v) : data_(v) {}
  Variant(int64_t v) : data_(v) {}
  Variant(double v) : data_(v) {}
  Variant(TDateTime v) : data_(v) {}
  Variant(std::string v) : data_(std::move(v)) {}
  Variant(const char* v) : data_(std::string(v)) {}

  static Variant Null() {
    Variant v;
    v.data_ = NullTag{};
    return v;
  }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool IsEmpty() const { return kind() == Kind::Empty; }
  bool IsNull() const { return kind() == Kind::Null; }
  // Empty or null.
  bool IsClear() const { return IsEmpty() || IsNull(); }
  bool IsNumeric() const;  // Int32, Int64, Double, Boolean

  // Conversions. Empty converts to 0 / false / "" ; Null to "" for text and
  // raises for every other target.
  bool AsBoolean() const;
  int32_t AsInteger() const;  // doubles rounded half to even; range checked
  int64_t AsInt64() const;
  double AsDouble() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;

  // "Empty", "Null", "Boolean", "Integer", "Int64", "Double", "Date", "String".
  static const char* KindName(Kind k);

  friend bool operator==(const Variant& a, const Variant& b) { return a.data_ == b.data_; }

 private:
  struct EmptyTag {
    friend bool operator==(EmptyTag, EmptyTag) { return true; }
  };
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  [[noreturn]] void CastError(Kind target) const;

  std::variant<EmptyTag, NullTag, bool, int32_t, int64_t, double, TDateTime, std::string> data_;
};

}  // namespace dar
