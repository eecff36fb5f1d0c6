// TFuncoes: the property operations by which the generic DAO lists, reads and
// writes the published properties of an entity by name.
//
// Class-level operations only; they hold no state and are safe from any
// thread as long as the object they are given is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/Persistent.h"
#include "core/Variant.h"

namespace dar {

class TFuncoes {
 public:
  TFuncoes() = delete;

  // The names of every published property of pObjeto's class (inherited ones
  // included, method references excluded), sorted by name: an ASCII letter
  // compares by its upper-case code, every other character by its own code,
  // and a name that is a prefix of another comes first.
  // Null when pObjeto is null or its class publishes no property.
  static std::unique_ptr<TStringList> RetornaListaPropriedades(const TPersistent* pObjeto);

  // The value of the published property pPropriedade (found ignoring letter
  // case) by its declared kind: TDateTime -> date-time, Boolean -> Boolean,
  // other enumerations -> ordinal (Int32), integer and character -> Int32,
  // Int64 -> Int64, other floating types -> Double, strings -> text.
  // Null when pObjeto is null. Raises EPropertyError when the class has no
  // published property of that name or its kind cannot be read as a value.
  static Variant ValorPropriedade(const TPersistent* pObjeto, std::string_view pPropriedade);

  // Writes pValor into the property pPropriedade, converted to its kind. Does
  // nothing when pObjeto is null, when no published property has that name,
  // when the property is read-only or an interface reference, or when the
  // value cannot be converted (the property keeps what it held).
  static void PreenchePropriedade(TPersistent* pObjeto, std::string_view pPropriedade,
                                  const Variant& pValor);

  // The order of RetornaListaPropriedades: negative, zero or positive.
  static int ComparaNomes(std::string_view a, std::string_view b);
};

}  // namespace dar
