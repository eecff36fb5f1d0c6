// Published properties and the class registry.
//
// A class that the generic DAO or the JSON mapping handles derives from
// TPersistent and describes itself with a static TClassInfo: its name, its
// parent, its published properties (name, kind with the declared type name,
// getter, optional setter) and a way to make a blank instance (every field
// zero, empty or null; no construction logic). Code lists, reads and writes
// properties by name through this table at run time.
//
// The process-wide class registry maps class names to their TClassInfo. It is
// filled at start-up (RegisterClass) and only read afterwards.
//
// Thread safety: TClassInfo tables are immutable once built and may be read
// from any thread; the registry guards itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "core/Object.h"
#include "core/Variant.h"

namespace dar {

class TPersistent;
struct TClassInfo;

// Kinds of published properties, as the run-time type information names them.
enum class TTypeKind {
  Integer,      // 32-bit integer            -> Variant Int32
  Int64,        // 64-bit integer            -> Variant Int64
  Char,         // character (its code)      -> Variant Int32
  Enumeration,  // ordinal; Boolean is the enumeration whose typeName is "Boolean" -> Variant Boolean
  Float,        // floating; typeName "TDateTime" -> Variant DateTime, else Variant Double
  String,       // text (UTF-8)              -> Variant String
  AnsiString,   // 8-bit text                -> Variant String
  Set,          // not used by entities of this system
  Variant,      // -> the Variant itself
  Class,        // object reference: getObject / setObject
  DynArray,     // dynamic array: getArray / setArray
  Interface,    // interface reference: never written by the DAO
  Method,       // method reference: never listed as a published data property
  Record,       // not readable by the mapping
};

struct TPropInfo {
  std::string name;
  TTypeKind kind = TTypeKind::Integer;
  std::string typeName;                 // declared type: "Integer", "TDateTime", "string", ...
  std::vector<std::string> enumNames;   // Enumeration: identifiers by ordinal
  const TClassInfo* classType = nullptr;  // Class: declared class
  TTypeKind elementKind = TTypeKind::String;  // DynArray: element kind
  std::string elementTypeName;

  // Scalar kinds.
  std::function<dar::Variant(const TPersistent&)> get;
  std::function<void(TPersistent&, const dar::Variant&)> set;  // empty: read-only
  // Text kinds: stores a text taken over, as set would store it, without
  // copying it (texts may be megabytes). Empty: use set.
  std::function<void(TPersistent&, std::string&&)> setText;
  // Class kind. The setter hands the object to the property (ownership as the class defines).
  std::function<TPersistent*(const TPersistent&)> getObject;
  std::function<void(TPersistent&, TPersistent*)> setObject;
  // DynArray kind: elements as Variants of the element kind.
  std::function<std::vector<dar::Variant>(const TPersistent&)> getArray;
  std::function<void(TPersistent&, const std::vector<dar::Variant>&)> setArray;

  bool IsBoolean() const { return kind == TTypeKind::Enumeration && typeName == "Boolean"; }
  bool IsDateTime() const { return kind == TTypeKind::Float && typeName == "TDateTime"; }
  bool HasSetter() const {
    switch (kind) {
      case TTypeKind::Class:
      case TTypeKind::Interface: return static_cast<bool>(setObject);
      case TTypeKind::DynArray: return static_cast<bool>(setArray);
      default: return static_cast<bool>(set);
    }
  }
};

enum class TClassCategory {
  Plain,       // an object whose published properties are mapped one by one
  StringList,  // derives from TStringList
  ObjectList,  // derives from TList
};

struct TClassInfo {
  std::string name;
  const TClassInfo* parent = nullptr;
  TClassCategory category = TClassCategory::Plain;
  std::vector<TPropInfo> ownProperties;  // declaration order
  std::function<TPersistent*()> createBlank;  // new blank instance, owned by the caller; may be empty

  // Inherited properties first (parent's order), then own ones.
  std::vector<const TPropInfo*> Properties() const;
  // Finds a published property by name ignoring ASCII letter case; null if none.
  const TPropInfo* FindProperty(std::string_view propName) const;
  bool InheritsFrom(const TClassInfo& other) const;
  // A new blank instance. Raises EClassNotFound when the class cannot be made.
  std::unique_ptr<TPersistent> NewBlank() const;
};

// Base of every class with published properties.
class TPersistent : public TObject {
 public:
  ~TPersistent() override = default;
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  std::string ClassName() const override { return ClassInfo().name; }
};

// Inside a class body: declares the class's static description.
#define DAR_PERSISTENT_CLASS                                              \
 public:                                                                  \
  static const ::dar::TClassInfo& StaticClassInfo();                      \
  const ::dar::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

// Base class of JSON-mapped entities: adds nothing to TPersistent.
class TClassJson : public TPersistent {
  DAR_PERSISTENT_CLASS
};

// Raises EListError "List index out of bounds (<index>)".
[[noreturn]] void ForaDosLimites(int64_t index);

// The general object list: ordered, indexed from 0, and it owns its
// elements. Adding hands an element to the list; deleting, clearing or
// freeing the list frees its elements; Retira moves one out to the caller.
// A null element may be held. Typed lists derive from it; a list that only
// refers to elements owned elsewhere is a TVisaoLista.
class TList : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  TList() = default;
  ~TList() override { Clear(); }
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  size_t Count() const { return items_.size(); }
  // The element at `index`, still owned by the list.
  // REQUIRES: index < Count(); otherwise raises EListError "List index out of bounds (%d)".
  TPersistent* Get(int64_t index) const;
  void Add(std::unique_ptr<TPersistent> item) { items_.push_back(item.release()); }
  // Frees the element at `index` and removes it. REQUIRES as Get.
  void Delete(int64_t index);
  // Removes the element at `index` and hands it to the caller. REQUIRES as Get.
  std::unique_ptr<TPersistent> Retira(int64_t index);
  // Frees every element and empties the list.
  void Clear();
  // The elements in order, still owned by the list.
  const std::vector<TPersistent*>& Items() const { return items_; }

 private:
  std::vector<TPersistent*> items_;  // owned
};

// A list that only refers to elements that an owning list holds: they must
// outlive their entries here. Clearing it frees nothing.
template <class T>
class TVisaoLista {
 public:
  size_t Count() const { return items_.size(); }
  // REQUIRES: pIndex < Count(); otherwise raises as TList::Get.
  T* Retorna(int32_t pIndex) const {
    if (pIndex < 0 || static_cast<size_t>(pIndex) >= items_.size()) ForaDosLimites(pIndex);
    return items_[static_cast<size_t>(pIndex)];
  }
  void Adiciona(T* pItem) { items_.push_back(pItem); }
  // Forgets every reference to `pItem`.
  void Remove(const T* pItem) { std::erase(items_, pItem); }
  void Clear() { items_.clear(); }
  const std::vector<T*>& Items() const { return items_; }

 private:
  std::vector<T*> items_;
};

// The general string list.
class TStringList : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::vector<std::string> lines;
  size_t Count() const { return lines.size(); }
  void Add(std::string s) { lines.push_back(std::move(s)); }
};

// Class registry.
void RegisterClass(const TClassInfo& info);
// Null when no class of that name is registered (exact, case-sensitive).
const TClassInfo* FindClass(std::string_view name);
// Raises EClassNotFound "Class <name> not found".
const TClassInfo& GetClass(std::string_view name);

// Builds a TClassInfo for class T from pointers to its fields.
template <class T>
class ClassInfoBuilder {
 public:
  ClassInfoBuilder(std::string name, const TClassInfo* parent,
                   TClassCategory category = TClassCategory::Plain) {
    info_.name = std::move(name);
    info_.parent = parent;
    info_.category = category;
    info_.createBlank = [] { return static_cast<TPersistent*>(new T()); };
  }

  ClassInfoBuilder& Integer(std::string name, int32_t T::*field) {
    return Scalar(std::move(name), TTypeKind::Integer, "Integer", field,
                  [](const dar::Variant& v) { return v.AsInteger(); });
  }
  ClassInfoBuilder& Int64(std::string name, int64_t T::*field) {
    return Scalar(std::move(name), TTypeKind::Int64, "Int64", field,
                  [](const dar::Variant& v) { return v.AsInt64(); });
  }
  ClassInfoBuilder& Float(std::string name, double T::*field, std::string typeName = "Double") {
    return Scalar(std::move(name), TTypeKind::Float, std::move(typeName), field,
                  [](const dar::Variant& v) { return v.AsDouble(); });
  }
  ClassInfoBuilder& DateTime(std::string name, TDateTime T::*field) {
    return Scalar(std::move(name), TTypeKind::Float, "TDateTime", field,
                  [](const dar::Variant& v) { return v.AsDateTime(); });
  }
  ClassInfoBuilder& String(std::string name, std::string T::*field,
                           std::string typeName = "string") {
    ClassInfoBuilder& b = Scalar(std::move(name), TTypeKind::String, std::move(typeName), field,
                                 [](const dar::Variant& v) { return v.AsString(); });
    info_.ownProperties.back().setText = [field](TPersistent& o, std::string&& text) {
      static_cast<T&>(o).*field = std::move(text);
    };
    return b;
  }
  ClassInfoBuilder& Boolean(std::string name, bool T::*field) {
    ClassInfoBuilder& b = Scalar(std::move(name), TTypeKind::Enumeration, "Boolean", field,
                                 [](const dar::Variant& v) { return v.AsBoolean(); });
    info_.ownProperties.back().enumNames = {"False", "True"};
    return b;
  }
  // An enumeration stored as E; identifiers in ordinal order.
  template <class E>
  ClassInfoBuilder& Enumeration(std::string name, E T::*field, std::string typeName,
                                std::vector<std::string> names) {
    TPropInfo p;
    p.name = std::move(name);
    p.kind = TTypeKind::Enumeration;
    p.typeName = std::move(typeName);
    p.enumNames = names;
    const int32_t count = static_cast<int32_t>(names.size());
    p.get = [field](const TPersistent& o) {
      return dar::Variant(static_cast<int32_t>(static_cast<const T&>(o).*field));
    };
    p.set = [field, names, count](TPersistent& o, const dar::Variant& v) {
      int32_t ord = -1;
      if (v.kind() == dar::Variant::Kind::String) {
        for (int32_t i = 0; i < count; ++i)
          if (SameIdent(names[static_cast<size_t>(i)], v.AsString())) ord = i;
        if (ord < 0)
          throw EPropertyConvertError("Invalid property element: " + v.AsString());
      } else {
        ord = v.AsInteger();
      }
      if (ord < 0 || ord >= count) throw ERangeError("Range check error");
      static_cast<T&>(o).*field = static_cast<E>(ord);
    };
    info_.ownProperties.push_back(std::move(p));
    return *this;
  }
  // An object reference of class C (C derives from TPersistent).
  template <class C>
  ClassInfoBuilder& Object(std::string name, C* T::*field) {
    TPropInfo p;
    p.name = std::move(name);
    p.kind = TTypeKind::Class;
    p.classType = &C::StaticClassInfo();
    p.typeName = p.classType->name;
    p.getObject = [field](const TPersistent& o) -> TPersistent* {
      return static_cast<const T&>(o).*field;
    };
    p.setObject = [field](TPersistent& o, TPersistent* value) {
      static_cast<T&>(o).*field = dynamic_cast<C*>(value);
    };
    info_.ownProperties.push_back(std::move(p));
    return *this;
  }
  // A dynamic array of text.
  ClassInfoBuilder& StringArray(std::string name, std::vector<std::string> T::*field,
                                std::string typeName) {
    TPropInfo p;
    p.name = std::move(name);
    p.kind = TTypeKind::DynArray;
    p.typeName = std::move(typeName);
    p.elementKind = TTypeKind::String;
    p.elementTypeName = "string";
    p.getArray = [field](const TPersistent& o) {
      std::vector<dar::Variant> r;
      for (const auto& s : static_cast<const T&>(o).*field) r.emplace_back(s);
      return r;
    };
    p.setArray = [field](TPersistent& o, const std::vector<dar::Variant>& values) {
      std::vector<std::string> r;
      for (const auto& v : values) r.push_back(v.AsString());
      static_cast<T&>(o).*field = std::move(r);
    };
    info_.ownProperties.push_back(std::move(p));
    return *this;
  }
  // Any property described by hand.
  ClassInfoBuilder& Custom(TPropInfo p) {
    info_.ownProperties.push_back(std::move(p));
    return *this;
  }
  // Makes the property added last read-only.
  ClassInfoBuilder& ReadOnly() {
    TPropInfo& p = info_.ownProperties.back();
    p.set = nullptr;
    p.setObject = nullptr;
    p.setArray = nullptr;
    return *this;
  }
  // A class that cannot be made blank by the mapping (abstract).
  ClassInfoBuilder& NoBlankInstance() {
    info_.createBlank = nullptr;
    return *this;
  }

  TClassInfo Build() { return std::move(info_); }

 private:
  static bool SameIdent(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      if (x != y) return false;
    }
    return true;
  }

  template <class F, class Conv>
  ClassInfoBuilder& Scalar(std::string name, TTypeKind kind, std::string typeName, F T::*field,
                           Conv conv) {
    TPropInfo p;
    p.name = std::move(name);
    p.kind = kind;
    p.typeName = std::move(typeName);
    p.get = [field](const TPersistent& o) { return dar::Variant(static_cast<const T&>(o).*field); };
    p.set = [field, conv](TPersistent& o, const dar::Variant& v) {
      static_cast<T&>(o).*field = conv(v);
    };
    info_.ownProperties.push_back(std::move(p));
    return *this;
  }

  TClassInfo info_;
};

}  // namespace dar
