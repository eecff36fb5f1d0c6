// The JSON document model and its text reader and writer.
//
// A document is a tree of nodes, one class per JSON kind: TJsonNumber,
// TJsonString, TJsonBoolean, TJsonNull, TJsonList and TJsonObject. An object
// holds its fields as TJsonObjectMethod pairs (name and owned value) and may
// index their names in a TBalTree. Texts inside the model are UTF-16
// (std::u16string); Value converts a string node's text to UTF-8 because the
// system's Variant holds UTF-8 text.
//
// Ownership: a container owns its children and a pair owns its value; freeing
// a node frees its whole subtree. Operations that take a std::unique_ptr take
// the node over; reads (Child, Field, FieldByIndex, ElementAt, ObjValue)
// return borrowed pointers, valid while the tree holds the node.
//
// TJson::ParseText reads text, whole or arriving in pieces, into a new tree
// (never raises); TJson::GenerateText writes a tree as compact JSON text.
//
// Thread safety: a tree is used by one thread at a time, reads included (a
// name lookup may complete an object's name index); different trees may be
// used on different threads at once, and a tree may be freed on any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Variant.h"
#include "json/BalTree.h"

namespace dar {

enum TJsonTypes { jsBase, jsNumber, jsString, jsBoolean, jsNull, jsList, jsObject };

class TJsonBase;
using TJsonNode = std::unique_ptr<TJsonBase>;

// Memory for nodes and for the child lists of containers, from the calling
// thread's cache of freed blocks (see NodeMemory.cpp). A block may be given
// back on any thread.
void* AllocateNodeMemory(size_t size);
void FreeNodeMemory(void* p, size_t size) noexcept;

// The allocator of containers' child lists: NodeMemory blocks.
template <class T>
struct TNodeAllocator {
  using value_type = T;
  TNodeAllocator() = default;
  template <class U>
  TNodeAllocator(const TNodeAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateNodeMemory(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { FreeNodeMemory(p, n * sizeof(T)); }
  friend bool operator==(const TNodeAllocator&, const TNodeAllocator&) { return true; }
};

// Callback of ForEach. Setting Continue to false stops the walk.
using TJsonFuncEnum = std::function<void(const std::u16string& ElName, TJsonBase* Elem,
                                         void* data, bool& Continue)>;

class TJsonBase {
 public:
  TJsonBase() = default;
  virtual ~TJsonBase() = default;
  TJsonBase(const TJsonBase&) = delete;
  TJsonBase& operator=(const TJsonBase&) = delete;

  // Nodes come from a small per-thread cache of freed node blocks (see
  // NodeMemory.cpp): trees are built and freed node by node, many at a time.
  static void* operator new(size_t size) { return AllocateNodeMemory(size); }
  static void operator delete(void* p, size_t size) noexcept { FreeNodeMemory(p, size); }

  // The node's scalar value: Null, a double, UTF-8 text or a Boolean.
  virtual Variant GetValue() const { return Variant::Null(); }
  // Stores a converted value (scalar nodes). Raises the Variant's conversion
  // error when the value cannot be converted; the node then keeps its value.
  virtual void SetValue(const Variant&) {}
  // The child at idx (borrowed), or null when there is none.
  virtual TJsonBase* GetChild(int32_t) const { return nullptr; }
  // Frees the child at idx and stores AValue there; out of range (AValue is
  // freed) or with no AValue, the tree is unchanged.
  virtual void SetChild(int32_t, TJsonNode) {}
  virtual int32_t GetCount() const { return 0; }
  // For a scalar or a pair: the node itself, whatever the key.
  virtual TJsonBase* GetField(const Variant& AName) const;

  virtual TJsonTypes SelfType() const { return jsBase; }
  virtual const char* SelfTypeName() const { return "jsBase"; }
  static constexpr TJsonTypes StaticSelfType() { return jsBase; }
  static constexpr const char* StaticSelfTypeName() { return "jsBase"; }

  // Property-style accessors.
  int32_t Count() const { return GetCount(); }
  Variant Value() const { return GetValue(); }
  void Value(const Variant& v) { SetValue(v); }
  TJsonBase* Field(const Variant& AName) const { return GetField(AName); }
  TJsonBase* Child(int32_t idx) const { return GetChild(idx); }

 protected:
  friend class TJsonCustomList;
  // Moves the nodes this node owns into out (used to free deep trees
  // without recursion).
  virtual void TakeChildren(std::vector<TJsonNode>&) {}
};

class TJsonNumber : public TJsonBase {
 public:
  static std::unique_ptr<TJsonNumber> Generate(double AValue);

  Variant GetValue() const override { return Variant(FValue); }
  void SetValue(const Variant& v) override { FValue = v.AsDouble(); }
  TJsonTypes SelfType() const override { return jsNumber; }
  const char* SelfTypeName() const override { return "jsNumber"; }
  static constexpr TJsonTypes StaticSelfType() { return jsNumber; }
  static constexpr const char* StaticSelfTypeName() { return "jsNumber"; }

  double AsDouble() const { return FValue; }

 private:
  double FValue = 0;
};

class TJsonString : public TJsonBase {
 public:
  TJsonString() = default;
  explicit TJsonString(std::u16string&& wsValue) : FValue(std::move(wsValue)) {}
  static std::unique_ptr<TJsonString> Generate(std::u16string wsValue);

  Variant GetValue() const override;
  void SetValue(const Variant& v) override;
  TJsonTypes SelfType() const override { return jsString; }
  const char* SelfTypeName() const override { return "jsString"; }
  static constexpr TJsonTypes StaticSelfType() { return jsString; }
  static constexpr const char* StaticSelfTypeName() { return "jsString"; }

  const std::u16string& AsWideString() const { return FValue; }
  // Moves the text out; the node is left with empty text.
  std::u16string TakeWideString() { return std::exchange(FValue, std::u16string()); }

 private:
  std::u16string FValue;
};

class TJsonBoolean : public TJsonBase {
 public:
  static std::unique_ptr<TJsonBoolean> Generate(bool AValue);

  Variant GetValue() const override { return Variant(FValue); }
  void SetValue(const Variant& v) override { FValue = v.AsBoolean(); }
  TJsonTypes SelfType() const override { return jsBoolean; }
  const char* SelfTypeName() const override { return "jsBoolean"; }
  static constexpr TJsonTypes StaticSelfType() { return jsBoolean; }
  static constexpr const char* StaticSelfTypeName() { return "jsBoolean"; }

  bool AsBoolean() const { return FValue; }

 private:
  bool FValue = false;
};

class TJsonNull : public TJsonBase {
 public:
  TJsonTypes SelfType() const override { return jsNull; }
  const char* SelfTypeName() const override { return "jsNull"; }
  static constexpr TJsonTypes StaticSelfType() { return jsNull; }
  static constexpr const char* StaticSelfTypeName() { return "jsNull"; }
};

// Base of lists and objects: an ordered list of owned children.
class TJsonCustomList : public TJsonBase {
 public:
  TJsonCustomList() = default;
  // Frees the whole subtree; any depth is safe (deep subtrees are freed
  // without recursion).
  ~TJsonCustomList() override;

  TJsonBase* GetChild(int32_t idx) const override;
  void SetChild(int32_t idx, TJsonNode AValue) override;
  int32_t GetCount() const override { return static_cast<int32_t>(fList.size()); }
  // A numeric key (integer, float or Boolean; fractions rounded to nearest)
  // selects a child by position; any other key gives the container itself.
  TJsonBase* GetField(const Variant& AName) const override;

  // The child at idx with its name (the position in decimal for a list).
  virtual TJsonBase* ElementAt(int32_t idx, std::u16string& name) const;
  // Appends obj; returns its position, or -1 (nothing added) for null.
  int32_t AddChild(TJsonNode obj) {
    if (!obj) return -1;
    if (fList.capacity() == 0) fList.reserve(4);  // objects mostly have a few fields
    fList.push_back(std::move(obj));
    return static_cast<int32_t>(fList.size()) - 1;
  }
  // Frees the child at idx and moves the last child into its place (constant
  // time; the order changes). Out of range: nothing.
  void DeleteChild(int32_t idx);
  // First position holding exactly obj, or -1.
  int32_t IndexOfChild(const TJsonBase* obj) const;
  // Calls fnCallBack for every element with a name (see ElementAt) in
  // position order until it clears Continue.
  void ForEach(const TJsonFuncEnum& fnCallBack, void* pUserData) const;

  // Typed reads by position. Absent node: 0, 0.0, empty text, false. A node
  // of another kind raises EInvalidCast "Invalid class typecast". getInt
  // truncates toward zero and keeps the low 32 bits.
  int32_t getInt(int32_t idx) const;
  std::string getString(int32_t idx) const;  // UTF-8
  std::u16string getWideString(int32_t idx) const;
  double getDouble(int32_t idx) const;
  bool getBoolean(int32_t idx) const;

 protected:
  // The node the typed reads look at: Child[idx] here, FieldByIndex[idx] in objects.
  virtual TJsonBase* TypedReadNode(int32_t idx) const { return GetChild(idx); }
  // Called before a child is replaced or removed and after a child was
  // removed (objects keep their name index in step).
  virtual void BeforeChildChange() {}
  virtual void AfterChildRemoved() {}

  // Takes the child at idx out of the list, shifting the later ones down.
  TJsonNode ExtractShifting(int32_t idx);
  void TakeChildren(std::vector<TJsonNode>& out) override;

  std::vector<TJsonNode, TNodeAllocator<TJsonNode>> fList;
};

class TJsonList : public TJsonCustomList {
 public:
  static std::unique_ptr<TJsonList> Generate() { return std::make_unique<TJsonList>(); }

  TJsonTypes SelfType() const override { return jsList; }
  const char* SelfTypeName() const override { return "jsList"; }
  static constexpr TJsonTypes StaticSelfType() { return jsList; }
  static constexpr const char* StaticSelfTypeName() { return "jsList"; }

  // Each returns the new element's position (-1 for a null node).
  int32_t Add(TJsonNode obj) { return AddChild(std::move(obj)); }
  template <class B>
    requires std::same_as<B, bool>
  int32_t Add(B aboolean) { return AddChild(TJsonBoolean::Generate(aboolean)); }
  int32_t Add(double nmb) { return AddChild(TJsonNumber::Generate(nmb)); }
  int32_t Add(int32_t inmb) { return AddChild(TJsonNumber::Generate(inmb)); }
  int32_t Add(std::string_view s);  // UTF-8
  int32_t Add(std::u16string_view ws) { return AddChild(TJsonString::Generate(std::u16string(ws))); }
  void Delete(int32_t idx) { DeleteChild(idx); }
  int32_t IndexOf(const TJsonBase* obj) const { return IndexOfChild(obj); }
};

// A field of an object: a name and an owned value.
class TJsonObjectMethod : public TJsonBase {
 public:
  TJsonObjectMethod() = default;
  TJsonObjectMethod(std::u16string&& aname, TJsonNode&& aobj)
      : FValue(std::move(aobj)), FName(std::move(aname)) {}
  static std::unique_ptr<TJsonObjectMethod> Generate(std::u16string aname, TJsonNode aobj);

  TJsonBase* ObjValue() const { return FValue.get(); }
  const std::u16string& Name() const { return FName; }
  void Name(std::u16string aname) { FName = std::move(aname); }
  // Replaces the value; returns the previous one, which is no longer in the tree.
  TJsonNode ReplaceValue(TJsonNode aobj);

 protected:
  void TakeChildren(std::vector<TJsonNode>& out) override;

 private:
  TJsonNode FValue;
  std::u16string FName;
};

class TJsonObject : public TJsonCustomList {
 public:
  explicit TJsonObject(bool bUseHash = true) : FUseHash(bUseHash) {}
  static std::unique_ptr<TJsonObject> Generate(bool AUseHash = true) {
    return std::make_unique<TJsonObject>(AUseHash);
  }

  TJsonTypes SelfType() const override { return jsObject; }
  const char* SelfTypeName() const override { return "jsObject"; }
  static constexpr TJsonTypes StaticSelfType() { return jsObject; }
  static constexpr const char* StaticSelfTypeName() { return "jsObject"; }

  // A text key is a field name (OldGetField); other keys as for any container.
  TJsonBase* GetField(const Variant& AName) const override;
  // The field's value at idx with the field's name.
  TJsonBase* ElementAt(int32_t idx, std::u16string& name) const override;

  bool UseHash() const { return FUseHash; }
  // The name index (empty when UseHash is false). It is brought up to date
  // on first use after fields were added, so adding fields costs no index
  // work until a name is looked up.
  const TBalTree& HashTable() const;
  const TBalTree& GetHashTable() const { return HashTable(); }

  // Appends the field (aname, aobj); a repeated name is appended all the same
  // and the index keeps the first. Returns the position, or -1 for a null node.
  int32_t Add(std::u16string aname, TJsonNode aobj);
  template <class B>
    requires std::same_as<B, bool>
  int32_t Add(std::u16string aname, B aboolean) {
    return Add(std::move(aname), TJsonBoolean::Generate(aboolean));
  }
  int32_t Add(std::u16string aname, double nmb) {
    return Add(std::move(aname), TJsonNumber::Generate(nmb));
  }
  int32_t Add(std::u16string aname, int32_t inmb) {
    return Add(std::move(aname), TJsonNumber::Generate(inmb));
  }
  int32_t Add(std::u16string aname, std::string_view s);  // UTF-8 text
  int32_t Add(std::u16string aname, std::u16string_view ws) {
    return Add(std::move(aname), TJsonString::Generate(std::u16string(ws)));
  }

  // Position of the first field named aname (exact match), or -1.
  int32_t IndexOfName(std::u16string_view aname) const;
  // Position of the first field whose value is exactly aobj, or -1.
  int32_t IndexOfObject(const TJsonBase* aobj) const;
  // The value of the first field named nm, or null.
  TJsonBase* OldGetField(std::u16string_view nm) const;
  // Makes AValue the value of the first field named nm. Returns the node that
  // is not in the tree afterwards: the previous value, or AValue itself when
  // no field has that name.
  TJsonNode OldSetField(std::u16string_view nm, TJsonNode AValue);
  // The field name at idx; empty text out of range. A child that is not a
  // field raises EInvalidCast.
  std::u16string GetNameOf(int32_t idx) const;
  std::u16string NameOf(int32_t idx) const { return GetNameOf(idx); }
  // The value of the first field bearing the name at idx; null for an empty name.
  TJsonBase* GetFieldByIndex(int32_t idx) const;
  TJsonBase* FieldByIndex(int32_t idx) const { return GetFieldByIndex(idx); }
  TJsonNode SetFieldByIndex(int32_t idx, TJsonNode AValue);
  // Removes the field at idx with its value; later fields move down one place.
  void Delete(int32_t idx);

  using TJsonCustomList::getBoolean;
  using TJsonCustomList::getDouble;
  using TJsonCustomList::getInt;
  using TJsonCustomList::getString;
  using TJsonCustomList::getWideString;
  // Typed reads by name: the typed read at IndexOfName(nm).
  int32_t getInt(std::u16string_view nm) const { return getInt(IndexOfName(nm)); }
  std::string getString(std::u16string_view nm) const { return getString(IndexOfName(nm)); }
  std::u16string getWideString(std::u16string_view nm) const {
    return getWideString(IndexOfName(nm));
  }
  double getDouble(std::u16string_view nm) const { return getDouble(IndexOfName(nm)); }
  bool getBoolean(std::u16string_view nm) const { return getBoolean(IndexOfName(nm)); }

 protected:
  TJsonBase* TypedReadNode(int32_t idx) const override { return GetFieldByIndex(idx); }
  void BeforeChildChange() override { IndexPendingFields(); }
  void AfterChildRemoved() override { fIndexed = GetCount(); }

 private:
  const TJsonObjectMethod& PairAt(int32_t idx) const;
  // Enters the fields added since the last lookup into the name index.
  void IndexPendingFields() const;

  bool FUseHash;
  mutable TBalTree ht;
  mutable int32_t fIndexed = 0;  // fields [0, fIndexed) are in ht
};

// A text that arrives in pieces (a file being read), for TJson::ParseText.
class TJsonTextSource {
 public:
  virtual ~TJsonTextSource() = default;
  // Appends the next piece of the text to `out`. False at the end of the
  // text (nothing appended then, nor on any later call).
  virtual bool Next(std::u16string& out) = 0;
  // About how many units are still to come (a hint; 0 when unknown).
  virtual size_t RemainingHint() const { return 0; }
};

// Reads and writes JSON text. Stateless; safe from any thread.
class TJson {
 public:
  // Deepest nesting of arrays and objects the reader accepts; deeper text is
  // not accepted.
  static constexpr int kMaxDepth = 2000;

  // Reads the first JSON value of txt (lenient: optional commas, any text
  // after the value ignored, a leading UTF-8 mark read as three characters is
  // skipped). Returns a new tree, or null when the text is not accepted.
  // Never raises.
  static TJsonNode ParseText(std::u16string_view txt);
  // The same reading of the text `source` delivers, taking its pieces only as
  // the value needs them: the whole text is never held, only the tree and the
  // piece being read. Text after the value is not asked for. A source that
  // raises ends the reading as not accepted; never raises.
  static TJsonNode ParseText(TJsonTextSource& source);
  // Compact JSON text of obj (empty for null). Numbers with 15 significant
  // digits and the full stop.
  static std::u16string GenerateText(const TJsonBase* obj);
};

}  // namespace dar
