// TJson: the text reader and writer of the JSON model.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/NumberFormat.h"
#include "json/Json.h"

namespace dar {
namespace {

// ---------------------------------------------------------------- reader

// One pass over the text with one position. Arrays and objects are read with
// an explicit stack of open containers, so nesting costs heap, not stack.
class Reader {
 public:
  explicit Reader(std::u16string_view txt) : s_(txt.data()), n_(txt.size()) {}

  TJsonNode Document() {
    if (n_ >= 3 && s_[0] == 0x00EF && s_[1] == 0x00BB && s_[2] == 0x00BF) {
      pos_ = 3;
      if (pos_ == n_) return nullptr;
    }
    TJsonNode root;
    if (!Value(root)) return nullptr;
    if (TJsonCustomList* c = AsContainer(root.get())) {
      open_.push_back({c, IsObject(root.get()), false});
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

  static TJsonCustomList* AsContainer(TJsonBase* n) {
    const TJsonTypes t = n->SelfType();
    return t == jsList || t == jsObject ? static_cast<TJsonCustomList*>(n) : nullptr;
  }
  static bool IsObject(const TJsonBase* n) { return n->SelfType() == jsObject; }

  void SkipWhitespace() {
    while (pos_ < n_ && s_[pos_] <= 32) ++pos_;
  }

  bool Follows(const char* word) const {
    const size_t len = std::strlen(word);
    if (n_ - pos_ < len) return false;
    for (size_t i = 0; i < len; ++i)
      if (s_[pos_ + i] != static_cast<char16_t>(word[i])) return false;
    return true;
  }

  static bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

  // Reads one value after whitespace: a scalar, or a new empty array or
  // object whose contents Containers() reads. False when none is there.
  bool Value(TJsonNode& out) {
    SkipWhitespace();
    if (pos_ >= n_) return false;
    const char16_t c = s_[pos_];
    if (c == 't' && Follows("true")) {
      pos_ += 4;
      out = TJsonBoolean::Generate(true);
    } else if (c == 'f' && Follows("false")) {
      pos_ += 5;
      out = TJsonBoolean::Generate(false);
    } else if (c == 'n' && Follows("null")) {
      pos_ += 4;
      out = std::make_unique<TJsonNull>();
    } else if (c == '+' || c == '-' || IsDigit(c)) {
      double v = 0;
      if (!Number(v)) return false;
      out = TJsonNumber::Generate(v);
    } else if (c == '"') {
      std::u16string text;
      if (!String(text)) return false;
      out = TJsonString::Generate(std::move(text));
    } else if (c == '[') {
      ++pos_;
      out = TJsonList::Generate();
    } else if (c == '{') {
      ++pos_;
      out = TJsonObject::Generate(true);
    } else {
      return false;
    }
    return true;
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
      if (!Value(element)) return false;
      TJsonCustomList* opened = AsContainer(element.get());
      top.afterElement = true;
      if (top.isObject)
        static_cast<TJsonObject*>(top.node)->Add(std::move(name), std::move(element));
      else
        top.node->AddChild(std::move(element));
      if (opened) {
        if (open_.size() >= static_cast<size_t>(TJson::kMaxDepth)) return false;
        open_.push_back({opened, IsObject(opened), false});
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

  // String at a double quote. The closing quote is the first one not
  // preceded by an escaping backslash; the content between is decoded.
  bool String(std::u16string& out) {
    const size_t content = pos_ + 1;
    size_t close = content;
    bool escaped = false;
    while (true) {
      while (close < n_ && s_[close] != '"' && s_[close] != '\\') ++close;
      if (close >= n_) return false;
      if (s_[close] == '"') break;
      escaped = true;
      close += 2;
    }
    if (!escaped) {
      out = std::u16string(s_ + content, close - content);
    } else if (!Unescape(content, close, out)) {
      return false;
    }
    pos_ = close + 1;
    return true;
  }

  bool Unescape(size_t b, size_t e, std::u16string& out) {
    out.reserve(e - b);
    size_t i = b;
    while (i < e) {
      const size_t run = i;
      while (i < e && s_[i] != '\\') ++i;
      out.append(s_ + run, i - run);
      if (i >= e) break;
      const char16_t c = s_[i + 1];
      i += 2;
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
          // Four hexadecimal characters, fewer at the very end of the content.
          const size_t count = e - i < 4 ? e - i : 4;
          if (count == 0) return false;
          unsigned unit = 0;
          for (size_t k = 0; k < count; ++k) {
            const int d = HexDigit(s_[i + k]);
            if (d < 0) return false;
            unit = unit * 16 + static_cast<unsigned>(d);
          }
          out += static_cast<char16_t>(unit);
          i += count;
          break;
        }
        default: break;  // an unknown escape yields nothing
      }
    }
    return true;
  }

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
    return Reader(txt).Document();
  } catch (...) {
    // Exhausted memory or any other failure: nothing was accepted.
    return nullptr;
  }
}

std::u16string TJson::GenerateText(const TJsonBase* obj) { return Writer().Text(obj); }

}  // namespace dar
