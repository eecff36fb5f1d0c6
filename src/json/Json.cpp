/*
 * Implements the JSON node model: scalar nodes, name/value pairs, lists, and objects whose fields
 * are pairs kept in child order. An object can also look names up through a TBalTree index that
 * maps each name to a child position. The index is filled lazily: each lookup first enters only
 * the fields appended since the last one, and Delete keeps the stored positions in step with the
 * child list. Freeing a tree counts nesting per thread and switches from recursion to an explicit
 * stack once nesting is deep. Typed list reads return 0, empty or false when there is no node, and
 * raise EInvalidCast on a node of another kind.
 */
#include "json/Json.h"

#include <cmath>

#include "core/Encoding.h"
#include "core/Exception.h"

namespace dar {
namespace {

const char kInvalidCast[] = "Invalid class typecast";

// The position a numeric key selects, or -1 when it selects none.
int32_t KeyPosition(const Variant& key) {
  // The key is rounded in the current rounding mode (2.5 gives 2 under the default mode). The
  // negated test also sends NaN to -1, and so do negative values and values above INT32_MAX.
  const double d = std::nearbyint(key.AsDouble());
  if (!(d >= 0 && d <= INT32_MAX)) return -1;
  return static_cast<int32_t>(d);
}

// A tree is freed by recursion down to this many nested containers, and
// below that with an explicit stack, so no depth exhausts the thread's stack.
constexpr int kRecursiveFreeDepth = 128;
// Depth of list destructors now running on this thread; each thread frees its own trees, so the
// counter needs no locking.
thread_local int tFreeDepth = 0;

// Null for any node that is not a name/value pair.
const TJsonObjectMethod* AsPair(const TJsonBase* node) {
  return dynamic_cast<const TJsonObjectMethod*>(node);
}

template <class Node>
const Node* Expect(const TJsonBase* node) {
  // Compares the node's own kind tag, so a node of a derived class with another tag is rejected
  // too.
  if (node->SelfType() != Node::StaticSelfType()) throw EInvalidCast(kInvalidCast);
  return static_cast<const Node*>(node);
}

}  // namespace

// ---------------------------------------------------------------- scalars

TJsonBase* TJsonBase::GetField(const Variant&) const {
  // Reads hand out borrowed non-const nodes; the tree itself is not changed here.
  return const_cast<TJsonBase*>(this);
}

std::unique_ptr<TJsonNumber> TJsonNumber::Generate(double AValue) {
  auto n = std::make_unique<TJsonNumber>();
  n->FValue = AValue;
  return n;
}

std::unique_ptr<TJsonString> TJsonString::Generate(std::u16string wsValue) {
  return std::make_unique<TJsonString>(std::move(wsValue));
}

Variant TJsonString::GetValue() const { return Variant(Utf16ToUtf8(FValue)); }

void TJsonString::SetValue(const Variant& v) { FValue = Utf8ToUtf16(v.AsString()); }

std::unique_ptr<TJsonBoolean> TJsonBoolean::Generate(bool AValue) {
  auto n = std::make_unique<TJsonBoolean>();
  n->FValue = AValue;
  return n;
}

// ---------------------------------------------------------------- pairs

std::unique_ptr<TJsonObjectMethod> TJsonObjectMethod::Generate(std::u16string aname,
                                                              TJsonNode aobj) {
  return std::make_unique<TJsonObjectMethod>(std::move(aname), std::move(aobj));
}

TJsonNode TJsonObjectMethod::ReplaceValue(TJsonNode aobj) {
  // The new value goes in and the old one goes back to the caller.
  FValue.swap(aobj);
  return aobj;
}

void TJsonObjectMethod::TakeChildren(std::vector<TJsonNode>& out) {
  // Hands the pair's value to the freeing loop, so the pair's own destructor has nothing deep left
  // to free.
  if (FValue) out.push_back(std::move(FValue));
}

// ---------------------------------------------------------------- containers

TJsonCustomList::~TJsonCustomList() {
  // The counter stays raised while the children are freed, so nested destructors see the depth.
  // Past the limit, each child gives up its children before it is destroyed, and no destructor
  // recurses further.
  if (tFreeDepth < kRecursiveFreeDepth) {
    ++tFreeDepth;
    fList.clear();  // each child frees its own subtree
    --tFreeDepth;
    return;
  }
  std::vector<TJsonNode> pending;
  TakeChildren(pending);
  while (!pending.empty()) {
    TJsonNode node = std::move(pending.back());
    pending.pop_back();
    node->TakeChildren(pending);
  }
}

void TJsonCustomList::TakeChildren(std::vector<TJsonNode>& out) {
  // Pushed in reverse so that pop_back takes the children in their original order.
  for (auto it = fList.rbegin(); it != fList.rend(); ++it) out.push_back(std::move(*it));
  fList.clear();
}

TJsonBase* TJsonCustomList::GetChild(int32_t idx) const {
  // An index out of range, including one of -1 from KeyPosition, gives null.
  if (idx < 0 || idx >= GetCount()) return nullptr;
  return fList[static_cast<size_t>(idx)].get();
}

void TJsonCustomList::SetChild(int32_t idx, TJsonNode AValue) {
  // No node changes nothing, as for AddChild: a container never holds a
  // missing child, which its readers and the writer would meet.
  if (!AValue || idx < 0 || idx >= GetCount()) return;
  BeforeChildChange();
  fList[static_cast<size_t>(idx)] = std::move(AValue);
}

TJsonBase* TJsonCustomList::GetField(const Variant& AName) const {
  // A numeric key selects a child by position. Any other key gives the list itself.
  if (AName.IsNumeric()) return GetChild(KeyPosition(AName));
  return const_cast<TJsonCustomList*>(this);
}

TJsonBase* TJsonCustomList::ElementAt(int32_t idx, std::u16string& name) const {
  const std::string digits = std::to_string(idx);
  // The name is the decimal position: index 12 gives u"12".
  name.assign(digits.begin(), digits.end());
  return GetChild(idx);
}

void TJsonCustomList::DeleteChild(int32_t idx) {
  if (idx < 0 || idx >= GetCount()) return;
  BeforeChildChange();
  const size_t i = static_cast<size_t>(idx);
  fList[i].reset();
  // Order is not kept: the last child fills the gap. Deleting 1 from [a,b,c,d] gives [a,d,c].
  if (i != fList.size() - 1) fList[i] = std::move(fList.back());
  fList.pop_back();
  AfterChildRemoved();
}

// Keeps the order of the children. The caller must pass an index in range, as Delete does.
TJsonNode TJsonCustomList::ExtractShifting(int32_t idx) {
  BeforeChildChange();
  TJsonNode taken = std::move(fList[static_cast<size_t>(idx)]);
  fList.erase(fList.begin() + idx);
  AfterChildRemoved();
  return taken;
}

int32_t TJsonCustomList::IndexOfChild(const TJsonBase* obj) const {
  for (size_t i = 0; i < fList.size(); ++i)
    if (fList[i].get() == obj) return static_cast<int32_t>(i);
  return -1;
}

void TJsonCustomList::ForEach(const TJsonFuncEnum& fnCallBack, void* pUserData) const {
  if (!fnCallBack) return;
  bool Continue = true;
  const int32_t n = GetCount();
  std::u16string name;
  for (int32_t idx = 0; idx < n; ++idx) {
    TJsonBase* element = ElementAt(idx, name);
    // Children that ElementAt cannot name or find are skipped without a callback.
    if (!element) continue;
    fnCallBack(name, element, pUserData, Continue);
    if (!Continue) break;
  }
}

int32_t TJsonCustomList::getInt(int32_t idx) const {
  const TJsonBase* node = TypedReadNode(idx);
  if (!node) return 0;
  const double t = std::trunc(Expect<TJsonNumber>(node)->AsDouble());
  // Infinity and NaN cannot be cut to an integer.
  if (!std::isfinite(t)) throw EConvertError("Invalid floating point operation");
  // The low 32 bits of the truncated value, as a signed integer.
  const double low = std::fmod(t, 4294967296.0);
  // fmod keeps the sign, so -1 stays -1. 4294967297 gives 1 and 3000000000 gives -1294967296.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(low)));
}

std::string TJsonCustomList::getString(int32_t idx) const {
  const TJsonBase* node = TypedReadNode(idx);
  if (!node) return {};
  return Utf16ToUtf8(Expect<TJsonString>(node)->AsWideString());
}

std::u16string TJsonCustomList::getWideString(int32_t idx) const {
  const TJsonBase* node = TypedReadNode(idx);
  if (!node) return {};
  return Expect<TJsonString>(node)->AsWideString();
}

double TJsonCustomList::getDouble(int32_t idx) const {
  const TJsonBase* node = TypedReadNode(idx);
  if (!node) return 0;
  return Expect<TJsonNumber>(node)->AsDouble();
}

bool TJsonCustomList::getBoolean(int32_t idx) const {
  const TJsonBase* node = TypedReadNode(idx);
  if (!node) return false;
  return Expect<TJsonBoolean>(node)->AsBoolean();
}

int32_t TJsonList::Add(std::string_view s) {
  return AddChild(TJsonString::Generate(Utf8ToUtf16(s)));
}

// ---------------------------------------------------------------- objects

TJsonBase* TJsonObject::GetField(const Variant& AName) const {
  // Names are matched as UTF-16. A key of any other kind is handled as in a list.
  if (AName.kind() == Variant::Kind::String) return OldGetField(Utf8ToUtf16(AName.AsString()));
  return TJsonCustomList::GetField(AName);
}

TJsonBase* TJsonObject::ElementAt(int32_t idx, std::u16string& name) const {
  name = GetNameOf(idx);
  // The lookup is by name, so a later field with the same name yields the first field's value. A
  // field with an empty name is skipped.
  return name.empty() ? nullptr : OldGetField(name);
}

int32_t TJsonObject::Add(std::u16string aname, TJsonNode aobj) {
  // A missing value adds nothing and gives -1; a container never holds a missing child.
  if (!aobj) return -1;
  return AddChild(TJsonObjectMethod::Generate(std::move(aname), std::move(aobj)));
}

void TJsonObject::IndexPendingFields() const {
  if (!FUseHash) return;
  // fIndexed counts the children already entered. Insert refuses a name that is already present,
  // so the index keeps the first position of each name.
  for (; fIndexed < GetCount(); ++fIndexed)
    if (const TJsonObjectMethod* pair = AsPair(fList[static_cast<size_t>(fIndexed)].get()))
      ht.Insert(pair->Name(), fIndexed);
}

const TBalTree& TJsonObject::HashTable() const {
  IndexPendingFields();
  return ht;
}

int32_t TJsonObject::Add(std::u16string aname, std::string_view s) {
  return Add(std::move(aname), TJsonString::Generate(Utf8ToUtf16(s)));
}

int32_t TJsonObject::IndexOfName(std::u16string_view aname) const {
  // Both paths give the first field with the name, so the index and the linear scan agree on
  // duplicates.
  if (FUseHash) return HashTable().IndexOf(aname);
  for (size_t i = 0; i < fList.size(); ++i) {
    const TJsonObjectMethod* pair = AsPair(fList[i].get());
    if (pair && pair->Name() == aname) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TJsonObject::IndexOfObject(const TJsonBase* aobj) const {
  for (size_t i = 0; i < fList.size(); ++i) {
    const TJsonObjectMethod* pair = AsPair(fList[i].get());
    if (pair && pair->ObjValue() == aobj) return static_cast<int32_t>(i);
  }
  return -1;
}

const TJsonObjectMethod& TJsonObject::PairAt(int32_t idx) const {
  const TJsonObjectMethod* pair = AsPair(fList[static_cast<size_t>(idx)].get());
  if (!pair) throw EInvalidCast(kInvalidCast);
  return *pair;
}

TJsonBase* TJsonObject::OldGetField(std::u16string_view nm) const {
  const int32_t idx = IndexOfName(nm);
  if (idx < 0 || idx >= GetCount()) return nullptr;
  return PairAt(idx).ObjValue();
}

TJsonNode TJsonObject::OldSetField(std::u16string_view nm, TJsonNode AValue) {
  const int32_t idx = IndexOfName(nm);
  // When the name is absent the value goes back to the caller unchanged. Otherwise the caller gets
  // the old value.
  if (idx < 0 || idx >= GetCount()) return AValue;
  return const_cast<TJsonObjectMethod&>(PairAt(idx)).ReplaceValue(std::move(AValue));
}

std::u16string TJsonObject::GetNameOf(int32_t idx) const {
  if (idx < 0 || idx >= GetCount()) return {};
  return PairAt(idx).Name();
}

TJsonBase* TJsonObject::GetFieldByIndex(int32_t idx) const {
  const std::u16string name = GetNameOf(idx);
  // The lookup goes through the name, so for a duplicate name it reaches the first field with that
  // name, not necessarily the one at idx.
  return name.empty() ? nullptr : OldGetField(name);
}

TJsonNode TJsonObject::SetFieldByIndex(int32_t idx, TJsonNode AValue) {
  const std::u16string name = GetNameOf(idx);
  if (name.empty()) return AValue;
  return OldSetField(name, std::move(AValue));
}

void TJsonObject::Delete(int32_t idx) {
  if (idx < 0 || idx >= GetCount()) return;
  const TJsonNode removed = ExtractShifting(idx);  // indexes pending fields first
  if (!FUseHash) return;
  const TJsonObjectMethod* pair = AsPair(removed.get());
  // Also covers a removed child that is not a pair.
  if (!pair || ht.IndexOf(pair->Name()) != idx) {
    // Another field keeps the index entry of this name: only later positions move.
    ht.LowerKeysAbove(idx);
    return;
  }
  // Delete also lowers every position above idx. Fields [x,y,x] with x at 0 and y at 1: deleting 0
  // leaves y at 0, and the loop then finds the second x at 1.
  ht.Delete(pair->Name());
  // A later field of the same name becomes the one the index answers.
  for (int32_t j = idx; j < GetCount(); ++j) {
    const TJsonObjectMethod* other = AsPair(fList[static_cast<size_t>(j)].get());
    if (other && other->Name() == pair->Name()) {
      ht.Insert(other->Name(), j);
      break;
    }
  }
}

}  // namespace dar
