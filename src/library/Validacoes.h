// Validations of business records that need no database: the check digits of
// the state tax registration number (inscrição estadual) of each of the 27
// federative units.
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <string>

namespace dar {

class TValidacoes {
 public:
  // Whether the registration number `IE` is well formed for the unit `UF`
  // (length, fixed prefixes, check digits). ".", "-", "/" and "," in `IE` are
  // ignored; "ISENTO" is valid everywhere; an empty number is invalid; a `UF`
  // that is not one of the 27 upper-case codes accepts any non-empty number.
  // Never raises.
  static bool ValidaInscEst(const std::string& IE, const std::string& UF);
};

}  // namespace dar
