#include "service/Principal.h"

#include "logging/GlobalVar.h"

namespace dar {

int ExecutaPrincipal(int, char**) {
  SetVersao(kVersaoSistema);
  return 0;
}

}  // namespace dar
