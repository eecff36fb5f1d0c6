/*
 * Lists, reads and writes the properties of a TPersistent by name through its class's TPropInfo
 * table. Method-kind entries are excluded by EhPropriedadeDeDados everywhere except
 * PreenchePropriedade, which excludes them by its kind switch. ComparaNomes supplies the
 * case-insensitive order used for sorting and de-duplicating the list.
 */
#include "data/ClassFuncoes.h"

#include <algorithm>

#include "core/Exception.h"

namespace dar {

namespace {

// Only a-z is folded, so names differing in a non-ASCII letter's case compare as different.
int OrdemCaractere(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - ('a' - 'A');
  return c;
}

// Whether the property holds data that can be listed, read and written by name.
bool EhPropriedadeDeDados(const TPropInfo& p) { return p.kind != TTypeKind::Method; }

}  // namespace

// Example: "id" against "ID_X": "id" matches the first two characters, then, being shorter, comes
// first (-1).
int TFuncoes::ComparaNomes(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = OrdemCaractere(static_cast<unsigned char>(a[i]));
    const int y = OrdemCaractere(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::unique_ptr<TStringList> TFuncoes::RetornaListaPropriedades(const TPersistent* pObjeto) {
  if (!pObjeto) return nullptr;
  std::vector<std::string> nomes;
  for (const TPropInfo* p : pObjeto->ClassInfo().Properties())
    if (EhPropriedadeDeDados(*p)) nomes.push_back(p->name);
  if (nomes.empty()) return nullptr;

  // A property redeclared by a descendant is listed once.
  std::stable_sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
    return ComparaNomes(a, b) < 0;
  });
  nomes.erase(std::unique(nomes.begin(), nomes.end(),
                          [](const std::string& a, const std::string& b) {
                            return ComparaNomes(a, b) == 0;
                          }),
              nomes.end());

  auto lista = std::make_unique<TStringList>();
  lista->lines = std::move(nomes);
  return lista;
}

Variant TFuncoes::ValorPropriedade(const TPersistent* pObjeto, std::string_view pPropriedade) {
  if (!pObjeto) return Variant::Null();
  const TPropInfo* p = pObjeto->ClassInfo().FindProperty(pPropriedade);
  // A method-kind property is reported as nonexistent, the same as a missing name.
  if (!p || !EhPropriedadeDeDados(*p))
    throw EPropertyError("Property " + std::string(pPropriedade) + " does not exist");
  if (!p->get) throw EPropertyError("Property " + p->name + " cannot be read");

  // The getter's Variant is converted to the declared kind, so a conversion failure raises
  // EVariantTypeCastError from here.
  const Variant v = p->get(*pObjeto);
  switch (p->kind) {
    case TTypeKind::Float:
      if (p->IsDateTime()) return Variant(v.AsDateTime());
      return Variant(v.AsDouble());
    case TTypeKind::Enumeration:
      if (p->IsBoolean()) return Variant(v.AsBoolean());
      return Variant(v.AsInteger());
    case TTypeKind::Integer:
    case TTypeKind::Char: return Variant(v.AsInteger());
    case TTypeKind::Int64: return Variant(v.AsInt64());
    case TTypeKind::String:
    case TTypeKind::AnsiString: return Variant(v.AsString());
    case TTypeKind::Set:
    // Set and Variant properties are returned as the getter produced them; every kind not listed
    // reaches the throw below.
    case TTypeKind::Variant: return v;
    default: break;
  }
  throw EPropertyError("Invalid property type: " + p->typeName);
}

void TFuncoes::PreenchePropriedade(TPersistent* pObjeto, std::string_view pPropriedade,
                                   const Variant& pValor) {
  if (!pObjeto) return;
  const TPropInfo* p = pObjeto->ClassInfo().FindProperty(pPropriedade);
  if (!p || !p->set) return;
  switch (p->kind) {
    case TTypeKind::Interface:
    case TTypeKind::Class:
    case TTypeKind::DynArray:
    case TTypeKind::Method:
    case TTypeKind::Record: return;  // no value of a row can become one of these
    default: break;
  }
  // Only exceptions derived from Exception are swallowed; any other exception from the setter
  // propagates.
  try {
    p->set(*pObjeto, pValor);
  } catch (const Exception&) {
    // A value that cannot be converted to the property's kind is dropped; the
    // property keeps what it held.
  }
}

}  // namespace dar
