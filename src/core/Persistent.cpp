/*
 * Implements lookups over TClassInfo tables, the owning object list and the process-wide class
 * registry. Lookups walk the parent chain. Each class's table is built once, on the first
 * StaticClassInfo call, into a function-local static. The registry maps exact names to table
 * pointers under a mutex, so registered tables must outlive every lookup.
 */
#include "core/Persistent.h"

#include <map>
#include <mutex>

#include "core/Exception.h"
#include "core/StrUtils.h"

namespace dar {

std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<const TPropInfo*> r;
  // Recursion puts the root's properties first; a name declared again in a child appears twice.
  if (parent) r = parent->Properties();
  for (const auto& p : ownProperties) r.push_back(&p);
  return r;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view propName) const {
  // Searching from this class upward lets a child's property hide a parent's of the same name.
  for (const TClassInfo* c = this; c; c = c->parent)
    for (const auto& p : c->ownProperties)
      if (SameText(p.name, propName)) return &p;
  return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->parent)
    if (c == &other) return true;
  return false;
}

std::unique_ptr<TPersistent> TClassInfo::NewBlank() const {
  if (!createBlank) throw EClassNotFound("Cannot create an instance of class " + name);
  return std::unique_ptr<TPersistent>(createBlank());
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo i;
    i.name = "TPersistent";
    i.createBlank = [] { return new TPersistent(); };
    return i;
  }();
  return info;
}

const TClassInfo& TClassJson::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TClassJson>("TClassJson", &TPersistent::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TList::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TList>("TList", &TPersistent::StaticClassInfo(), TClassCategory::ObjectList)
          .Build();
  return info;
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TStringList>("TStringList", &TPersistent::StaticClassInfo(),
                                    TClassCategory::StringList)
          .Build();
  return info;
}

void ForaDosLimites(int64_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

TPersistent* TList::Get(int64_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) ForaDosLimites(index);
  return items_[static_cast<size_t>(index)];
}

void TList::Delete(int64_t index) { Retira(index).reset(); }

std::unique_ptr<TPersistent> TList::Retira(int64_t index) {
  // Get checks the index before the pointer is taken over, so a bad index raises with nothing
  // removed.
  std::unique_ptr<TPersistent> item(Get(index));
  items_.erase(items_.begin() + index);
  return item;
}

void TList::Clear() {
  // Elements leave the list before they are freed, first to last.
  std::vector<TPersistent*> items = std::move(items_);
  // A moved-from vector is valid but not surely empty; clear makes it empty, so an element's
  // destructor that reaches this list finds no entries.
  items_.clear();
  for (TPersistent* item : items) delete item;
}

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, const TClassInfo*, std::less<>> classes;
};

Registry& TheRegistry() {
  // Built on first use, so RegisterClass works even when called during other files' static
  // initialization.
  static Registry r;
  return r;
}

}  // namespace

void RegisterClass(const TClassInfo& info) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Registering a name again replaces the earlier table.
  r.classes[info.name] = &info;
}

const TClassInfo* FindClass(std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}

const TClassInfo& GetClass(std::string_view name) {
  const TClassInfo* c = FindClass(name);
  if (!c) throw EClassNotFound("Class " + std::string(name) + " not found");
  return *c;
}

}  // namespace dar
