// Fuzz target of the JSON reader, writer, name index and object mapping.
//
// Input: the bytes are the text, one code unit per byte; an input whose
// first byte is 0xFF is instead read as UTF-16 LE code units after that byte.
// Checks, besides crashes, leaks and undefined behaviour: the text read in
// pieces reads as the whole text does; every accepted text written by the
// writer reads back to an equal tree (same kinds, names, order and values,
// numbers to 15 significant digits) and is written again to the same text; after field deletions an object's name index answers as a linear
// search; the object mapping fails only with the system's own errors.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/Exception.h"
#include "core/NumberFormat.h"
#include "core/Persistent.h"
#include "json/ClassFuncoesJson.h"
#include "json/Json.h"
#include "support/TextoEmPedacos.h"

namespace {

using namespace dar;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_json: %s\n", what);
  std::abort();
}

bool SameNumber(double a, double b) { return FormatFloatGeneral(a, '.') == FormatFloatGeneral(b, '.'); }

bool SameTree(const TJsonBase* a, const TJsonBase* b) {
  std::vector<std::pair<const TJsonBase*, const TJsonBase*>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    if (x->SelfType() != y->SelfType() || x->Count() != y->Count()) return false;
    switch (x->SelfType()) {
      case jsNumber:
        if (!SameNumber(static_cast<const TJsonNumber*>(x)->AsDouble(),
                        static_cast<const TJsonNumber*>(y)->AsDouble()))
          return false;
        break;
      case jsString:
        if (static_cast<const TJsonString*>(x)->AsWideString() !=
            static_cast<const TJsonString*>(y)->AsWideString())
          return false;
        break;
      case jsBoolean:
        if (x->Value().AsBoolean() != y->Value().AsBoolean()) return false;
        break;
      case jsObject: {
        const auto* ox = static_cast<const TJsonObject*>(x);
        const auto* oy = static_cast<const TJsonObject*>(y);
        for (int32_t i = 0; i < ox->Count(); ++i) {
          if (ox->NameOf(i) != oy->NameOf(i)) return false;
          pending.push_back({static_cast<const TJsonObjectMethod*>(ox->Child(i))->ObjValue(),
                             static_cast<const TJsonObjectMethod*>(oy->Child(i))->ObjValue()});
        }
        break;
      }
      case jsList:
        for (int32_t i = 0; i < x->Count(); ++i) pending.push_back({x->Child(i), y->Child(i)});
        break;
      default: break;
    }
  }
  return true;
}

int32_t LinearIndexOf(const TJsonObject& obj, const std::u16string& name) {
  for (int32_t i = 0; i < obj.Count(); ++i)
    if (obj.NameOf(i) == name) return i;
  return -1;
}

// Deletes fields of the first object of the tree at positions taken from the
// input and checks the name index after every deletion.
void CheckDeletions(TJsonBase* root, const uint8_t* data, size_t size) {
  TJsonObject* obj = nullptr;
  if (root->SelfType() == jsObject) obj = static_cast<TJsonObject*>(root);
  else if (root->SelfType() == jsList && root->Count() > 0 && root->Child(0)->SelfType() == jsObject)
    obj = static_cast<TJsonObject*>(root->Child(0));
  if (!obj) return;
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < obj->Count(); ++i) names.push_back(obj->NameOf(i));
  for (size_t k = 0; obj->Count() > 0 && k < 64; ++k) {
    obj->Delete(static_cast<int32_t>(data[k % size]) % obj->Count());
    for (const std::u16string& name : names)
      if (obj->IndexOfName(name) != LinearIndexOf(*obj, name)) Fail("name index disagrees after Delete");
  }
}

// Classes for the mapping: a list whose items have properties of several kinds.
class TFuzzCampo : public TClassJson {
  DAR_PERSISTENT_CLASS
 public:
  std::string FNome;
  int32_t FInteiro = 0;
  int64_t FGrande = 0;
  double FReal = 0;
  bool FLogico = false;
  std::vector<std::string> FLista;
};

class TColFuzzCampo : public TList {
  DAR_PERSISTENT_CLASS
};

const TClassInfo& TFuzzCampo::StaticClassInfo() {
  using T = TFuzzCampo;
  static const TClassInfo info = ClassInfoBuilder<T>("TFuzzCampo", &TClassJson::StaticClassInfo())
                                     .String("nome", &T::FNome)
                                     .Integer("inteiro", &T::FInteiro)
                                     .Int64("grande", &T::FGrande)
                                     .Float("real", &T::FReal)
                                     .Boolean("logico", &T::FLogico)
                                     .StringArray("lista", &T::FLista, "TArray<string>")
                                     .Build();
  return info;
}

const TClassInfo& TColFuzzCampo::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TColFuzzCampo>(
                                     "TColFuzzCampo", &TList::StaticClassInfo(), TClassCategory::ObjectList)
                                     .Build();
  return info;
}

void CheckMapping(const TJsonBase* root) {
  static const bool registered = (RegisterClass(TFuzzCampo::StaticClassInfo()), true);
  (void)registered;
  for (const TClassInfo* cls : {&TColFuzzCampo::StaticClassInfo(), &TFuzzCampo::StaticClassInfo(),
                                &TStringList::StaticClassInfo()}) {
    try {
      std::unique_ptr<TPersistent> obj = TFuncoesJson::JsonToObject(root, *cls);
      const std::u16string text = TFuncoesJson::ObjectToJson(obj.get(), u"\t");
      (void)text;
    } catch (const Exception&) {
      // Values that do not fit their properties fail with the system's errors.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  if (size > 0 && data[0] == 0xFF) {
    for (size_t i = 1; i + 1 < size; i += 2)
      text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    text.assign(data, data + size);
  }
  TJsonNode tree = TJson::ParseText(text);
  test::TTextoEmPedacos pieces(text, 1 + size % 13);
  const TJsonNode streamed = TJson::ParseText(pieces);
  if (static_cast<bool>(streamed) != static_cast<bool>(tree) ||
      (tree && !SameTree(tree.get(), streamed.get())))
    Fail("the text read in pieces reads to another tree");
  if (!tree) return 0;
  const std::u16string written = TJson::GenerateText(tree.get());
  const TJsonNode again = TJson::ParseText(written);
  if (!again) Fail("written text does not read back");
  if (!SameTree(tree.get(), again.get())) Fail("written text reads back to another tree");
  if (TJson::GenerateText(again.get()) != written) Fail("writing the reread tree gives other text");
  CheckMapping(tree.get());
  CheckDeletions(tree.get(), data, size);
  return 0;
}
