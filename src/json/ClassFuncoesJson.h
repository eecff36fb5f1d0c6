// TFuncoesJson: maps between JSON trees and objects with published
// properties (core/Persistent.h). Stateless; every operation may run on any
// thread (the class registry is only read).
//
// A property maps to the member whose key is the property's name without a
// leading underscore; keys match exactly. Properties are visited in name
// order. Three categories of class are told apart: string lists (TStringList),
// object lists (TList; the item class is the list class's name with its first
// "Col" removed, looked up in the class registry, so TColCampo holds TCampo)
// and plain objects. Floats are read from their text with every "." taken as
// the process's decimal comma.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/Exception.h"
#include "core/Persistent.h"
#include "json/Json.h"

namespace dar {

class TFuncoesJson {
 public:
  // A new object of class cls (owned by the caller) filled from node; a blank
  // instance when node is null or has no children. For an object list the
  // list owns its items. For a string-list class and a node with children the result
  // is a plain TStringList. Raises EInvalidCast "Invalid class typecast" when
  // an object list gets a node that is not an array, EClassNotFound when its
  // item class is not registered, the Variant or number conversion errors when
  // a value does not fit its property, and EPropertyError "Invalid property
  // type: <type>" for a property kind that cannot be set. On failure the
  // object and, for an object list, the items made so far are freed.
  static std::unique_ptr<TPersistent> JsonToObject(const TJsonBase* node, const TClassInfo& cls);

  // JsonToObject of a tree that is no longer needed: string values are moved
  // out of it as they are mapped, so a big text is not held twice.
  static std::unique_ptr<TPersistent> JsonToObject(TJsonNode node, const TClassInfo& cls);

  // JsonToObject for class T, of a borrowed tree or of one handed over.
  // Raises EInvalidCast when the result is not a T (a string-list class
  // other than TStringList itself).
  template <class T>
  static std::unique_ptr<T> JsonToObject(const TJsonBase* node) {
    return As<T>(JsonToObject(node, T::StaticClassInfo()));
  }
  template <class T>
  static std::unique_ptr<T> JsonToObject(TJsonNode node) {
    return As<T>(JsonToObject(std::move(node), T::StaticClassInfo()));
  }

  // The JSON text of object, laid out with CR LF line breaks and tabs: indent
  // is the text of tab characters of this level (one tab at the top). Empty
  // text for null or for an object with nothing to write. UTF-16, like every
  // text of the JSON model. Raises EPropertyError "Invalid property type:
  // <type>" for a settable property of a kind it cannot write.
  static std::u16string ObjectToJson(const TPersistent* object, std::u16string_view indent = u"\t");

  // A new blank instance of cls whose class-typed properties (plain objects
  // only) hold new instances of the registered classes "T" + the property's
  // key, made the same way. A class that cannot be found, made or stored
  // leaves its property empty; a class already being made further up is not
  // made again.
  static std::unique_ptr<TPersistent> CriaObjeto(const TClassInfo& cls);

 private:
  template <class T>
  static std::unique_ptr<T> As(std::unique_ptr<TPersistent> o) {
    T* typed = dynamic_cast<T*>(o.get());
    if (!typed) throw EInvalidCast("Invalid class typecast");
    o.release();
    return std::unique_ptr<T>(typed);
  }
};

}  // namespace dar
