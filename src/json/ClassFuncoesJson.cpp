#include "json/ClassFuncoesJson.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Encoding.h"
#include "core/NumberFormat.h"
#include "core/StrUtils.h"

namespace dar {
namespace {

const char kInvalidCast[] = "Invalid class typecast";

[[noreturn]] void InvalidPropertyType(const TPropInfo& p) {
  throw EPropertyError("Invalid property type: " + p.typeName);
}

[[noreturn]] void VariantCastError(const Variant& v, Variant::Kind target) {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") +
                              Variant::KindName(v.kind()) + ") into type (" +
                              Variant::KindName(target) + ")");
}

TClassCategory Category(const TClassInfo& cls) {
  for (const TClassInfo* c = &cls; c; c = c->parent)
    if (c->category != TClassCategory::Plain) return c->category;
  return TClassCategory::Plain;
}

bool CaseInsensitiveLess(const std::string& a, const std::string& b) {
  return UpperCase(a) < UpperCase(b);
}

// The published data properties of cls in name order.
std::vector<const TPropInfo*> SortedProperties(const TClassInfo& cls) {
  std::vector<const TPropInfo*> props;
  for (const TPropInfo* p : cls.Properties())
    if (p->kind != TTypeKind::Method) props.push_back(p);
  std::stable_sort(props.begin(), props.end(), [](const TPropInfo* a, const TPropInfo* b) {
    return CaseInsensitiveLess(a->name, b->name);
  });
  return props;
}

// The member key of a property: its name without a leading underscore.
std::string KeyOf(const TPropInfo& p) {
  return !p.name.empty() && p.name[0] == '_' ? p.name.substr(1) : p.name;
}

// Stores obj in a class-typed property when the property can take it;
// otherwise obj is freed.
void StoreObject(TPersistent& owner, const TPropInfo& p, std::unique_ptr<TPersistent> obj) {
  if (!p.setObject || !obj) return;
  if (p.classType && !obj->ClassInfo().InheritsFrom(*p.classType)) return;
  p.setObject(owner, obj.get());
  obj.release();  // the property holds it now
}

// ---------------------------------------------------------------- JSON to object

std::unique_ptr<TPersistent> ObjectFrom(const TJsonBase* node, const TClassInfo& cls, bool take);

// A text that must hold an integer, or any other value, as a Variant of the target kind.
Variant IntegerValue(const Variant& v, Variant::Kind target) {
  if (v.kind() == Variant::Kind::String) {
    int64_t i = 0;
    if (!TryStrToInt64(v.AsString(), i)) VariantCastError(v, target);
    return target == Variant::Kind::Int64 ? Variant(i) : Variant(Variant(i).AsInteger());
  }
  return target == Variant::Kind::Int64 ? Variant(v.AsInt64()) : Variant(v.AsInteger());
}

std::string LinesOf(const TJsonBase& list) {
  std::string text;
  for (int32_t i = 0; i < list.Count(); ++i) {
    text += list.Child(i)->Value().AsString();
    text += "\r\n";
  }
  return text;
}

// Assigns member to property p of obj. inPlainObject: obj is a plain object
// (not an item of an object list), where arrays also fill dynamic arrays and
// 8-bit text. take: the tree is the caller's to consume, and no other
// property reads this member, so a string's text is moved out of it.
void AssignMember(TPersistent& obj, const TPropInfo& p, TJsonBase& member, bool inPlainObject,
                  bool take) {
  switch (p.kind) {
    case TTypeKind::Class:
    case TTypeKind::Interface:
      if (!p.classType) InvalidPropertyType(p);
      if (p.setObject) StoreObject(obj, p, ObjectFrom(&member, *p.classType, take));
      return;
    case TTypeKind::DynArray: {
      if (!inPlainObject || !p.setArray || member.SelfType() != jsList) return;
      std::vector<Variant> elements;
      for (int32_t i = 0; i < member.Count(); ++i) elements.push_back(member.Child(i)->Value());
      p.setArray(obj, elements);
      return;
    }
    default: break;
  }
  if (!p.set) return;
  const bool isText = p.kind == TTypeKind::String || p.kind == TTypeKind::AnsiString;
  if (isText && p.setText && member.SelfType() == jsString) {
    // The string's text handed over whole: a script's value may be megabytes.
    auto& text = static_cast<TJsonString&>(member);
    p.setText(obj, take ? Utf16ToUtf8Releasing(text.TakeWideString()) : Utf16ToUtf8(text.AsWideString()));
    return;
  }
  const Variant value = member.Value();
  switch (p.kind) {
    case TTypeKind::String:
    case TTypeKind::AnsiString:
      if (p.kind == TTypeKind::AnsiString && inPlainObject && member.SelfType() == jsList &&
          member.Count() > 0)
        p.set(obj, Variant(LinesOf(member)));
      else
        p.set(obj, Variant(value.AsString()));
      return;
    case TTypeKind::Integer:
    case TTypeKind::Char: p.set(obj, IntegerValue(value, Variant::Kind::Int32)); return;
    case TTypeKind::Int64: p.set(obj, IntegerValue(value, Variant::Kind::Int64)); return;
    case TTypeKind::Enumeration:
      p.set(obj, p.IsBoolean() ? Variant(value.AsBoolean()) : value);
      return;
    case TTypeKind::Float:
      p.set(obj, Variant(StrToFloat(ReplaceAll(value.AsString(), ".", ","))));
      return;
    case TTypeKind::Set:
    case TTypeKind::Variant: p.set(obj, value); return;
    default: InvalidPropertyType(p);
  }
}

struct PropertyKey {
  const TPropInfo* prop;
  Variant key;
  bool shared = false;  // another property has the same key
};

std::vector<PropertyKey> KeysOf(const TClassInfo& cls) {
  std::vector<PropertyKey> keys;
  for (const TPropInfo* p : SortedProperties(cls)) keys.push_back({p, Variant(KeyOf(*p))});
  for (PropertyKey& k : keys)
    for (const PropertyKey& other : keys)
      if (&other != &k && other.key.AsString() == k.key.AsString()) k.shared = true;
  return keys;
}

// take: the tree is the caller's to consume. A value is moved out only when
// no other property reads it: a member of an object that no other property
// name reaches (a scalar answers every key with itself).
void FillObject(TPersistent& obj, const std::vector<PropertyKey>& keys, const TJsonBase& node,
                bool inPlainObject, bool take) {
  const bool own = take && node.SelfType() == jsObject;
  for (const PropertyKey& k : keys)
    if (TJsonBase* member = node.Field(k.key)) AssignMember(obj, *k.prop, *member, inPlainObject, own && !k.shared);
}

std::unique_ptr<TPersistent> StringListFrom(const TJsonBase& node) {
  auto list = std::make_unique<TStringList>();
  if (node.Child(0)->Value().AsString().empty()) return list;
  for (int32_t i = 0; i < node.Count(); ++i) list->Add(node.Child(i)->Value().AsString());
  return list;
}

// True when node's JSON text reads back as an equal tree: lists, objects
// whose children are all fields with a value, strings, Booleans, nulls and
// numbers whose text gives back the same number, no deeper than
// kShallowDepth (deeper trees are left to the reader's own depth rule).
constexpr int kShallowDepth = 64;

bool ReadsBackUnchanged(const TJsonBase& node, int depth) {
  switch (node.SelfType()) {
    case jsString:
    case jsBoolean:
    case jsNull: return true;
    case jsNumber: {
      const double v = static_cast<const TJsonNumber&>(node).AsDouble();
      const TJsonNode back = TJson::ParseText(TJson::GenerateText(&node));
      if (!back || back->SelfType() != jsNumber) return false;
      const double w = static_cast<const TJsonNumber&>(*back).AsDouble();
      return std::memcmp(&v, &w, sizeof v) == 0;  // -0 is written as 0
    }
    case jsList:
    case jsObject: {
      if (depth >= kShallowDepth) return false;
      const bool isObject = node.SelfType() == jsObject;
      for (int32_t i = 0; i < node.Count(); ++i) {
        const TJsonBase* child = node.Child(i);
        if (child && isObject) {
          const auto* pair = dynamic_cast<const TJsonObjectMethod*>(child);
          child = pair ? pair->ObjValue() : nullptr;
        }
        if (!child || child->SelfType() == jsBase || !ReadsBackUnchanged(*child, depth + 1))
          return false;
      }
      return true;
    }
    case jsBase: return false;
  }
  return false;
}

// The item class of an object-list class: its name with the first "Col" removed.
const TClassInfo& ItemClassOf(const TClassInfo& listClass) {
  std::string name = listClass.name;
  const size_t at = name.find("Col");
  if (at != std::string::npos) name.erase(at, 3);
  return GetClass(name);
}

void FillObjectList(TPersistent& obj, const TClassInfo& listClass, const TJsonBase& node, bool take) {
  TList* list = dynamic_cast<TList*>(&obj);
  if (!list) throw EInvalidCast(kInvalidCast);
  const TClassInfo& itemClass = ItemClassOf(listClass);
  // The array as the text reader sees it: node itself when its text would
  // read back unchanged (a big script is then not held three times over).
  TJsonNode reread;
  const TJsonBase* array = &node;
  if (!ReadsBackUnchanged(node, 0)) {
    reread = TJson::ParseText(TJson::GenerateText(&node));
    array = reread.get();
  }
  if (!array || array->SelfType() != jsList) throw EInvalidCast(kInvalidCast);
  const std::vector<PropertyKey> keys = KeysOf(itemClass);
  try {
    for (int32_t i = 0; i < array->Count(); ++i) {
      std::unique_ptr<TPersistent> item = itemClass.NewBlank();
      FillObject(*item, keys, *array->Child(i), false, take || reread);
      list->Add(std::move(item));
    }
  } catch (...) {
    list->Clear();
    throw;
  }
}

// ---------------------------------------------------------------- object to JSON

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '/') out += "\\/";
    else if (c == '\n') out += "\\n";
    else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else out += c;
  }
  out += '"';
  return out;
}

std::string FloatText(double v) {
  std::string text = FloatToStr(v);
  const size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  return text;
}

std::string VariantText(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null: return "null";
    case Variant::Kind::Boolean: return v.AsBoolean() ? "true" : "false";
    case Variant::Kind::Int32:
    case Variant::Kind::Int64: return IntToStr(v.AsInt64());
    case Variant::Kind::Double:
    case Variant::Kind::DateTime: return FloatText(v.AsDouble());
    case Variant::Kind::String: return Quoted(v.AsString());
  }
  return "null";
}

// The JSON text of one value of kind `kind` (a property or an array element).
std::string ScalarText(const TPropInfo& p, TTypeKind kind, const Variant& v) {
  switch (kind) {
    case TTypeKind::String:
    case TTypeKind::AnsiString: {
      const std::string s = v.AsString();
      return s.empty() ? "null" : Quoted(s);
    }
    case TTypeKind::Integer:
    case TTypeKind::Int64: return IntToStr(v.AsInt64());
    case TTypeKind::Char: return std::string(1, '"').append(IntToStr(v.AsInt64())).append(1, '"');
    case TTypeKind::Enumeration: {
      if (v.kind() == Variant::Kind::Boolean) return v.AsBoolean() ? "true" : "false";
      const int32_t ord = v.AsInteger();
      if (ord >= 0 && static_cast<size_t>(ord) < p.enumNames.size())
        return Quoted(p.enumNames[static_cast<size_t>(ord)]);
      return IntToStr(ord);
    }
    case TTypeKind::Float: return FloatText(v.AsDouble());
    case TTypeKind::Set: return Quoted(v.AsString());
    case TTypeKind::Variant: return VariantText(v);
    default: InvalidPropertyType(p);
  }
}

std::string ObjectText(const TPersistent* obj, const std::string& indent);

// The member value text of p, or false when the member is left out.
bool MemberValue(const TPersistent& obj, const TPropInfo& p, const std::string& indent,
                 std::string& out) {
  switch (p.kind) {
    case TTypeKind::Class:
    case TTypeKind::Interface:
      out = ObjectText(p.getObject ? p.getObject(obj) : nullptr, indent + "\t");
      return !out.empty();
    case TTypeKind::DynArray: {
      out.assign(1, '[');
      if (p.getArray)
        for (const Variant& e : p.getArray(obj)) out += ScalarText(p, p.elementKind, e) + ",";
      if (out.back() == ',') out.pop_back();
      out += "]";
      return true;
    }
    default:
      if (!p.HasSetter()) return false;
      if (!p.get) InvalidPropertyType(p);
      out = ScalarText(p, p.kind, p.get(obj));
      return true;
  }
}

std::string PlainObjectText(const TPersistent& obj, const std::string& indent) {
  const std::string separator = ",\r\n" + indent;
  std::string members;
  std::string value;
  for (const TPropInfo* p : SortedProperties(obj.ClassInfo())) {
    if (!MemberValue(obj, *p, indent, value)) continue;
    members.append(1, '"').append(KeyOf(*p)).append("\":").append(value).append(separator);
  }
  if (members.empty()) return {};
  members.resize(members.size() - separator.size());
  const std::string closingIndent = indent.empty() ? indent : indent.substr(0, indent.size() - 1);
  return "{\r\n" + indent + members + "\r\n" + closingIndent + "}";
}

std::string ObjectText(const TPersistent* obj, const std::string& indent) {
  if (!obj) return {};
  std::string out;
  switch (Category(obj->ClassInfo())) {
    case TClassCategory::StringList: {
      const auto* list = dynamic_cast<const TStringList*>(obj);
      if (!list) throw EInvalidCast(kInvalidCast);
      out.assign(1, '[');
      for (const std::string& line : list->lines) out += (line.empty() ? "\"\"" : Quoted(line)) + ",";
      break;
    }
    case TClassCategory::ObjectList: {
      const auto* list = dynamic_cast<const TList*>(obj);
      if (!list) throw EInvalidCast(kInvalidCast);
      out.assign(1, '[');
      for (const TPersistent* item : list->Items()) {
        const std::string text = ObjectText(item, indent + "\t");
        if (!text.empty()) out += text + ",";
      }
      break;
    }
    case TClassCategory::Plain: return PlainObjectText(*obj, indent);
  }
  if (out.back() == ',') out.pop_back();
  return out + "]";
}

// ---------------------------------------------------------------- factory

std::unique_ptr<TPersistent> MakeObject(const TClassInfo& cls, std::vector<const TClassInfo*>& making) {
  std::unique_ptr<TPersistent> obj = cls.NewBlank();
  if (Category(cls) != TClassCategory::Plain) return obj;
  making.push_back(&cls);
  for (const TPropInfo* p : SortedProperties(cls)) {
    if (p->kind != TTypeKind::Class && p->kind != TTypeKind::Interface) continue;
    try {
      const TClassInfo* c = FindClass(std::string("T").append(KeyOf(*p)));
      if (!c || std::find(making.begin(), making.end(), c) != making.end()) continue;
      StoreObject(*obj, *p, MakeObject(*c, making));
    } catch (const Exception&) {
      // The property stays empty.
    }
  }
  making.pop_back();
  return obj;
}

// JsonToObject; take: the tree is the caller's to consume.
std::unique_ptr<TPersistent> ObjectFrom(const TJsonBase* node, const TClassInfo& cls, bool take) {
  std::unique_ptr<TPersistent> obj = cls.NewBlank();
  if (!node || node->Count() == 0) return obj;
  switch (Category(cls)) {
    case TClassCategory::StringList: return StringListFrom(*node);
    case TClassCategory::ObjectList: FillObjectList(*obj, cls, *node, take); break;
    case TClassCategory::Plain: FillObject(*obj, KeysOf(cls), *node, true, take); break;
  }
  return obj;
}

}  // namespace

std::unique_ptr<TPersistent> TFuncoesJson::JsonToObject(const TJsonBase* node,
                                                        const TClassInfo& cls) {
  return ObjectFrom(node, cls, false);
}

std::unique_ptr<TPersistent> TFuncoesJson::JsonToObject(TJsonNode node, const TClassInfo& cls) {
  return ObjectFrom(node.get(), cls, true);
}

std::u16string TFuncoesJson::ObjectToJson(const TPersistent* object, std::u16string_view indent) {
  return Utf8ToUtf16(ObjectText(object, Utf16ToUtf8(indent)));
}

std::unique_ptr<TPersistent> TFuncoesJson::CriaObjeto(const TClassInfo& cls) {
  std::vector<const TClassInfo*> making;
  return MakeObject(cls, making);
}

}  // namespace dar
