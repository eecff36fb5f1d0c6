/*
 * Converts a Variant to each target type by switching on its active kind. Every path that cannot
 * convert ends in CastError, which is [[noreturn]] and names both kinds, so the non-void functions
 * need no return after it. AsInteger and AsDateTime build on AsInt64 and AsDouble, catching their
 * errors to re-raise or fall through with their own target kind.
 */
#include "core/Variant.h"

#include <cmath>

#include "core/Exception.h"
#include "core/NumberFormat.h"
#include "core/StrUtils.h"

namespace dar {

const char* Variant::KindName(Kind k) {
  switch (k) {
    case Kind::Empty: return "Empty";
    case Kind::Null: return "Null";
    case Kind::Boolean: return "Boolean";
    case Kind::Int32: return "Integer";
    case Kind::Int64: return "Int64";
    case Kind::Double: return "Double";
    case Kind::DateTime: return "Date";
    case Kind::String: return "String";
  }
  // Reached only for a Kind value outside the enumerators.
  return "Unknown";
}

void Variant::CastError(Kind target) const {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") +
                              KindName(kind()) + ") into type (" + KindName(target) + ")");
}

// Boolean counts as numeric, so a Boolean converts to 1 or 0.
bool Variant::IsNumeric() const {
  const Kind k = kind();
  return k == Kind::Boolean || k == Kind::Int32 || k == Kind::Int64 || k == Kind::Double;
}

bool Variant::AsBoolean() const {
  switch (kind()) {
    case Kind::Empty: return false;
    case Kind::Boolean: return std::get<bool>(data_);
    case Kind::Int32: return std::get<int32_t>(data_) != 0;
    case Kind::Int64: return std::get<int64_t>(data_) != 0;
    case Kind::Double: return std::get<double>(data_) != 0;
    case Kind::DateTime: return std::get<TDateTime>(data_).value != 0;
    case Kind::String: {
      const std::string& s = std::get<std::string>(data_);
      // Surrounding blanks and letter case are ignored for "true"/"false"; otherwise any numeric
      // text is true when non-zero, and other text raises.
      if (SameText(Trim(s), "true")) return true;
      if (SameText(Trim(s), "false")) return false;
      double d = 0;
      if (TryStrToFloat(s, d)) return d != 0;
      break;
    }
    case Kind::Null: break;
  }
  CastError(Kind::Boolean);
}

int64_t Variant::AsInt64() const {
  auto fromDouble = [this](double d) -> int64_t {
    // nearbyint uses the current rounding mode, which by default is half to even: 2.5 gives 2 and
    // 3.5 gives 4.
    const double r = std::nearbyint(d);
    // The negated test also rejects NaN, for which every comparison is false. The bounds are -2^63
    // inclusive and 2^63 exclusive, the exact range of int64_t.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) CastError(Kind::Int64);
    return static_cast<int64_t>(r);
  };
  switch (kind()) {
    case Kind::Empty: return 0;
    case Kind::Boolean: return std::get<bool>(data_) ? 1 : 0;
    case Kind::Int32: return std::get<int32_t>(data_);
    case Kind::Int64: return std::get<int64_t>(data_);
    case Kind::Double: return fromDouble(std::get<double>(data_));
    case Kind::DateTime: return fromDouble(std::get<TDateTime>(data_).value);
    case Kind::String: {
      const std::string& s = std::get<std::string>(data_);
      int64_t v = 0;
      // Integer text is tried first so that large values keep full precision; only otherwise is
      // the text parsed as a float and rounded.
      if (TryStrToInt64(s, v)) return v;
      double d = 0;
      if (TryStrToFloat(s, d)) return fromDouble(d);
      break;
    }
    case Kind::Null: break;
  }
  CastError(Kind::Int64);
}

int32_t Variant::AsInteger() const {
  int64_t v = 0;
  try {
    v = AsInt64();
  } catch (const EVariantTypeCastError&) {
    // Re-raised so that the message names "Integer" rather than "Int64" as the target.
    CastError(Kind::Int32);
  }
  // For example, 3000000000 fits Int64 but raises here.
  if (v < INT32_MIN || v > INT32_MAX) CastError(Kind::Int32);
  return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
  switch (kind()) {
    case Kind::Empty: return 0;
    case Kind::Boolean: return std::get<bool>(data_) ? 1 : 0;
    case Kind::Int32: return std::get<int32_t>(data_);
    case Kind::Int64: return static_cast<double>(std::get<int64_t>(data_));
    case Kind::Double: return std::get<double>(data_);
    case Kind::DateTime: return std::get<TDateTime>(data_).value;
    case Kind::String: {
      double d = 0;
      if (TryStrToFloat(std::get<std::string>(data_), d)) return d;
      break;
    }
    case Kind::Null: break;
  }
  CastError(Kind::Double);
}

TDateTime Variant::AsDateTime() const {
  switch (kind()) {
    // Text is tried as a date first; only text that is not a date is read as a number of days.
    case Kind::DateTime: return std::get<TDateTime>(data_);
    case Kind::String: {
      TDateTime dt;
      if (TryStrToDateTime(std::get<std::string>(data_), dt)) return dt;
      double d = 0;
      if (TryStrToFloat(std::get<std::string>(data_), d)) return TDateTime(d);
      break;
    }
    case Kind::Null: break;
    // Empty, Boolean and the numeric kinds become a date-time whose value is AsDouble, so Empty
    // becomes 0. The catch below cannot fire for these kinds, since AsDouble converts them all.
    default:
      try {
        return TDateTime(AsDouble());
      } catch (const EVariantTypeCastError&) {
      }
      break;
  }
  CastError(Kind::DateTime);
}

std::string Variant::AsString() const {
  switch (kind()) {
    case Kind::Empty:
    case Kind::Null: return "";
    case Kind::Boolean: return std::get<bool>(data_) ? "True" : "False";
    case Kind::Int32: return std::to_string(std::get<int32_t>(data_));
    case Kind::Int64: return std::to_string(std::get<int64_t>(data_));
    case Kind::Double: return FloatToStr(std::get<double>(data_));
    case Kind::DateTime: {
      const TDateTime dt = std::get<TDateTime>(data_);
      // A value with no time of day is shown as the date only, for example 05.03.2024.
      if (TimeOf(dt).value == 0) return FormatDateTime("dd.mm.yyyy", dt);
      return FormatDateTime("dd.mm.yyyy hh:mm:ss", dt);
    }
    case Kind::String: return std::get<std::string>(data_);
  }
  return "";
}

}  // namespace dar
