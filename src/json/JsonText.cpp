// TJson: the text reader and writer of the JSON model.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/NumberFormat.h"
#include "json/Json.h"

namespace dar {
namespace {

// ---------------------------------------------------------------- reader

// The first position at or after i in s[0, n) holding a double quote or a
// backslash, or n. Strings are most of a script's text.
size_t PlainRunEnd(const char16_t* s, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi16('"');
  const __m128i backslash = _mm_set1_epi16('\\');
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash));
    if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  while (i < n && s[i] != '"' && s[i] != '\\') ++i;
  return i;
}

// A whole text in memory.
class WholeText {
 public:
  static constexpr bool kStreamed = false;
  explicit WholeText(std::u16string_view txt) : txt_(txt) {}
  const char16_t* data() const { return txt_.data(); }
  size_t size() const { return txt_.size(); }
  bool Refill(size_t) { return false; }
  size_t RemainingHint() const { return 0; }

 private:
  std::u16string_view txt_;
};

// A text that arrives in pieces: a window over it that holds the units from
// the value being read onwards, so the whole text is never in memory.
class StreamedText {
 public:
  static constexpr bool kStreamed = true;
  explicit StreamedText(TJsonTextSource& source) : source_(source) {}
  const char16_t* data() const { return window_.data(); }
  size_t size() const { return window_.size(); }
  // Drops the units before `keep` (the window then starts there) and appends
  // the next piece. False at the end of the text.
  bool Refill(size_t keep) {
    window_.erase(0, keep);
    if (ended_) return false;
    const size_t before = window_.size();
    ended_ = !source_.Next(window_);
    return window_.size() > before;
  }
  size_t RemainingHint() const { return source_.RemainingHint(); }

 private:
  TJsonTextSource& source_;
  std::u16string window_;
  bool ended_ = false;
};

// One pass over the text with one position. Arrays and objects are read with
// an explicit stack of open containers, so nesting costs heap, not stack.
template <class Text>
class Reader {
 public:
  template <class Origin>
  explicit Reader(Origin&& origin) : text_(origin), s_(text_.data()), n_(text_.size()) {}

  TJsonNode Document() {
    Available(3);
    if (n_ - pos_ >= 3 && s_[pos_] == 0x00EF && s_[pos_ + 1] == 0x00BB && s_[pos_ + 2] == 0x00BF) {
      pos_ += 3;
      if (!Available(1)) return nullptr;
    }
    TJsonNode root;
    const Read read = Value(root);
    if (read == Read::kNone) return nullptr;
    if (read != Read::kScalar) {
      open_.push_back({static_cast<TJsonCustomList*>(root.get()), read == Read::kObject, false});
      if (!Containers()) return nullptr;
    }
    return root;
  }

 private:
  struct Open {
    TJsonCustomList* node;
    bool isObject;
    bool afterElement;
  };

  // A string longer than this while it is read from a stream is given room
  // for the rest of the text at once, so it never exists twice while it grows.
  static constexpr size_t kLongString = size_t{1} << 16;

  // What Value read.
  enum class Read { kNone, kScalar, kList, kObject };

  // Brings in more text, keeping the units from the position on. False at
  // the end of the text (and always for a whole text).
  bool More() {
    if constexpr (!Text::kStreamed) {
      return false;
    } else {
      const bool more = text_.Refill(pos_);
      pos_ = 0;
      s_ = text_.data();
      n_ = text_.size();
      return more;
    }
  }

  // True when `count` units from the position on are there.
  bool Available(size_t count) {
    while (n_ - pos_ < count)
      if (!More()) return false;
    return true;
  }

  void SkipWhitespace() {
    do {
      while (pos_ < n_ && s_[pos_] <= 32) ++pos_;
    } while (pos_ == n_ && More());
  }

  bool Follows(const char* word) {
    const size_t len = std::strlen(word);
    if (!Available(len)) return false;
    for (size_t i = 0; i < len; ++i)
      if (s_[pos_ + i] != static_cast<char16_t>(word[i])) return false;
    return true;
  }

  static bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
  static bool InNumber(char16_t c) {
    return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  }

  // Makes the units that may belong to the number at the position all
  // present in the window.
  void HoldNumber() {
    if constexpr (Text::kStreamed) {
      size_t i = pos_;
      while (true) {
        while (i < n_ && InNumber(s_[i])) ++i;
        if (i < n_) return;
        const size_t read = i - pos_;
        if (!More()) return;
        i = pos_ + read;
      }
    }
  }

  // Reads one value after whitespace: a scalar, or a new empty array or
  // object whose contents Containers() reads. kNone when none is there.
  Read Value(TJsonNode& out) {
    SkipWhitespace();
    if (pos_ >= n_) return Read::kNone;
    const char16_t c = s_[pos_];
    if (c == '"') {
      std::u16string text;
      if (!String(text)) return Read::kNone;
      out = std::make_unique<TJsonString>(std::move(text));
    } else if (c == '+' || c == '-' || IsDigit(c)) {
      HoldNumber();
      double v = 0;
      if (!Number(v)) return Read::kNone;
      out = TJsonNumber::Generate(v);
    } else if (c == '{') {
      ++pos_;
      out = TJsonObject::Generate(true);
      return Read::kObject;
    } else if (c == '[') {
      ++pos_;
      out = TJsonList::Generate();
      return Read::kList;
    } else if (c == 't' && Follows("true")) {
      pos_ += 4;
      out = TJsonBoolean::Generate(true);
    } else if (c == 'f' && Follows("false")) {
      pos_ += 5;
      out = TJsonBoolean::Generate(false);
    } else if (c == 'n' && Follows("null")) {
      pos_ += 4;
      out = std::make_unique<TJsonNull>();
    } else {
      return Read::kNone;
    }
    return Read::kScalar;
  }

  // Reads the contents of the open containers up to the closing of the
  // outermost one.
  bool Containers() {
    while (!open_.empty()) {
      Open& top = open_.back();
      if (top.afterElement) {
        SkipWhitespace();
        if (pos_ < n_ && s_[pos_] == ',') ++pos_;
      }
      SkipWhitespace();
      const char16_t closing = top.isObject ? '}' : ']';
      if (pos_ < n_ && s_[pos_] == closing) {
        ++pos_;
        open_.pop_back();
        if (!open_.empty()) open_.back().afterElement = true;
        continue;
      }
      TJsonNode element;
      std::u16string name;
      if (top.isObject) {
        if (pos_ >= n_ || s_[pos_] != '"' || !String(name)) return false;
        SkipWhitespace();
        if (pos_ >= n_ || s_[pos_] != ':') return false;
        ++pos_;
      }
      const Read read = Value(element);
      if (read == Read::kNone) return false;
      TJsonCustomList* opened =
          read == Read::kScalar ? nullptr : static_cast<TJsonCustomList*>(element.get());
      top.afterElement = true;
      if (top.isObject)
        top.node->AddChild(std::make_unique<TJsonObjectMethod>(std::move(name), std::move(element)));
      else
        top.node->AddChild(std::move(element));
      if (opened) {
        if (open_.size() >= static_cast<size_t>(TJson::kMaxDepth)) return false;
        open_.push_back({opened, read == Read::kObject, false});
      }
    }
    return true;
  }

  // Number: [sign] digits [. digits] [(e|E) [sign] digits].
  bool Number(double& out) {
    const size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '+' || s_[pos_] == '-') negative = s_[pos_++] == '-';
    const size_t intStart = pos_;
    while (pos_ < n_ && IsDigit(s_[pos_])) ++pos_;
    if (pos_ == intStart) return Reject(start);
    const size_t intEnd = pos_;
    bool plainInteger = true;
    if (pos_ < n_ && s_[pos_] == '.') {
      const size_t fracStart = ++pos_;
      while (pos_ < n_ && IsDigit(s_[pos_])) ++pos_;
      if (pos_ == fracStart) return Reject(start);
      plainInteger = false;
    }
    if (pos_ < n_ && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < n_ && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      const size_t expStart = pos_;
      while (pos_ < n_ && IsDigit(s_[pos_])) ++pos_;
      if (pos_ == expStart) return Reject(start);
      plainInteger = false;
    }
    if (plainInteger && intEnd - intStart <= 15) {
      // Exact without a general conversion.
      uint64_t v = 0;
      for (size_t i = intStart; i < intEnd; ++i) v = v * 10 + static_cast<uint64_t>(s_[i] - '0');
      out = negative ? -static_cast<double>(v) : static_cast<double>(v);
      return true;
    }
    return Convert(intStart, pos_, negative, out);
  }

  bool Reject(size_t start) {
    pos_ = start;
    return false;
  }

  // Converts the unsigned number text s_[b, e) (ASCII only, already checked).
  // Magnitudes below the smallest double read as zero; magnitudes above the
  // largest one are rejected, except texts up to the largest double written
  // with 15 significant digits, which read as the largest double.
  bool Convert(size_t b, size_t e, bool negative, double& out) {
    std::string text(e - b, '\0');
    for (size_t i = b; i < e; ++i) text[i - b] = static_cast<char>(s_[i]);
    const char* first = text.data();
    const char* last = first + text.size();
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec == std::errc::result_out_of_range) {
      if (DecimalExponent(text) <= 0) {
        v = 0;
      } else {
        long double lv = 0;
        const auto lr = std::from_chars(first, last, lv);
        if (lr.ec != std::errc() || lv > 1.79769313486232e308L) return false;
        v = DBL_MAX;
      }
    } else if (r.ec != std::errc() || r.ptr != last) {
      return false;
    }
    out = negative ? -v : v;
    return true;
  }

  // The power of ten of the first significant digit of a number text
  // (1 for "1"), saturated; a text of zeros gives 0.
  static long long DecimalExponent(const std::string& text) {
    long long intDigits = 0, leadingFracZeros = 0, exponent = 0;
    size_t i = 0;
    bool significant = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (text[i] != '0') significant = true;
      if (significant) ++intDigits;
    }
    if (i < text.size() && text[i] == '.') {
      for (++i; i < text.size() && IsDigit(text[i]); ++i) {
        if (!significant && text[i] == '0') ++leadingFracZeros;
        else significant = true;
      }
    }
    if (!significant) return 0;
    if (i < text.size()) {  // exponent
      ++i;
      bool negExp = false;
      if (text[i] == '+' || text[i] == '-') negExp = text[i++] == '-';
      for (; i < text.size(); ++i)
        if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
      if (negExp) exponent = -exponent;
    }
    return (intDigits > 0 ? intDigits : -leadingFracZeros) + exponent;
  }

  static int HexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // String at a double quote. It closes at the first double quote not
  // preceded by an escaping backslash; the content between is decoded.
  bool String(std::u16string& out) {
    ++pos_;
    bool roomGiven = false;
    while (true) {
      const size_t run = pos_;
      pos_ = PlainRunEnd(s_, pos_, n_);
      if (pos_ < n_ && s_[pos_] == '"') {
        out.append(s_ + run, pos_ - run);
        ++pos_;
        return true;
      }
      out.append(s_ + run, pos_ - run);
      if (pos_ < n_) {
        if (!Escape(out)) return false;
        continue;
      }
      if (!More()) return false;
      if (!roomGiven && out.size() >= kLongString) {
        out.reserve(out.size() + n_ + text_.RemainingHint());
        roomGiven = true;
      }
    }
  }

  // The escape at the backslash at the position, appended to out.
  bool Escape(std::u16string& out) {
    if (!Available(2)) return false;
    const char16_t c = s_[pos_ + 1];
    pos_ += 2;
    switch (c) {
      case '"': out += u'"'; break;
      case '\'': out += u'\''; break;
      case '/': out += u'/'; break;
      case '\\': out += u'\\'; break;
      case 'b': out += u'\b'; break;
      case 'f': out += u'\f'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'u': {
        // Four hexadecimal characters; fewer when the string closes sooner.
        Available(4);
        unsigned unit = 0;
        size_t count = 0;
        for (; count < 4 && pos_ + count < n_ && s_[pos_ + count] != '"'; ++count) {
          const int d = HexDigit(s_[pos_ + count]);
          if (d < 0) return false;
          unit = unit * 16 + static_cast<unsigned>(d);
        }
        if (count == 0) return false;
        out += static_cast<char16_t>(unit);
        pos_ += count;
        break;
      }
      default: break;  // an unknown escape yields nothing
    }
    return true;
  }

  Text text_;
  const char16_t* s_;
  size_t n_;
  size_t pos_ = 0;
  std::vector<Open> open_;
};

// ---------------------------------------------------------------- writer

class Writer {
 public:
  Writer() { out_.reserve(500); }  // grows geometrically

  std::u16string Text(const TJsonBase* root) {
    if (!root) return {};
    Node(root);
    while (!open_.empty()) {
      Open& top = open_.back();
      if (top.next < top.node->GetCount()) {
        const TJsonBase* child = top.node->GetChild(top.next);
        if (top.next++ > 0) out_ += u',';
        Node(child);  // may open another container
      } else {
        out_ += top.closing;
        open_.pop_back();
      }
    }
    return std::move(out_);
  }

 private:
  struct Open {
    const TJsonCustomList* node;
    int32_t next;
    char16_t closing;
  };

  void Node(const TJsonBase* n) {
    switch (n->SelfType()) {
      case jsNumber: Number(static_cast<const TJsonNumber*>(n)->AsDouble()); break;
      case jsString: String(static_cast<const TJsonString*>(n)->AsWideString()); break;
      case jsBoolean:
        out_ += static_cast<const TJsonBoolean*>(n)->AsBoolean() ? u"true" : u"false";
        break;
      case jsNull: out_ += u"null"; break;
      case jsList:
        out_ += u'[';
        open_.push_back({static_cast<const TJsonCustomList*>(n), 0, u']'});
        break;
      case jsObject:
        out_ += u'{';
        open_.push_back({static_cast<const TJsonCustomList*>(n), 0, u'}'});
        break;
      case jsBase:
        if (const auto* pair = dynamic_cast<const TJsonObjectMethod*>(n)) {
          String(pair->Name());
          out_ += u':';
          if (pair->ObjValue()) Node(pair->ObjValue());
        }
        break;
    }
  }

  void Number(double v) {
    if (v == 0) {
      out_ += u'0';
      return;
    }
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
      // Integers of up to 15 digits: the general format writes their digits.
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
      out_.append(buf, r.ptr);
      return;
    }
    const std::string text = FormatFloatGeneral(v, '.');
    out_.append(text.begin(), text.end());
  }

  void String(const std::u16string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    out_ += u'"';
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const char16_t c = s[i];
      if (c >= 32 && c != '"' && c != '\\' && c != '/') continue;
      out_.append(s, run, i - run);
      run = i + 1;
      switch (c) {
        case '"': out_ += u"\\\""; break;
        case '\\': out_ += u"\\\\"; break;
        case '/': out_ += u"\\/"; break;
        case '\b': out_ += u"\\b"; break;
        case '\t': out_ += u"\\t"; break;
        case '\n': out_ += u"\\n"; break;
        case '\f': out_ += u"\\f"; break;
        case '\r': out_ += u"\\r"; break;
        default:
          out_ += u"\\u00";
          out_ += static_cast<char16_t>(kHex[c >> 4]);
          out_ += static_cast<char16_t>(kHex[c & 15]);
      }
    }
    out_.append(s, run, s.size() - run);
    out_ += u'"';
  }

  std::u16string out_;
  std::vector<Open> open_;
};

}  // namespace

TJsonNode TJson::ParseText(std::u16string_view txt) {
  if (txt.empty()) return nullptr;
  try {
    return Reader<WholeText>(txt).Document();
  } catch (...) {
    // Exhausted memory or any other failure: nothing was accepted.
    return nullptr;
  }
}

TJsonNode TJson::ParseText(TJsonTextSource& source) {
  try {
    return Reader<StreamedText>(source).Document();
  } catch (...) {
    return nullptr;
  }
}

std::u16string TJson::GenerateText(const TJsonBase* obj) { return Writer().Text(obj); }

}  // namespace dar
