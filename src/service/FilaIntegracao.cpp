#include "service/FilaIntegracao.h"

namespace dar {

TDMFilaIntegracao* TDMFilaIntegracao::getFilaIntegracao() {
  static TDMFilaIntegracao* const instancia = new TDMFilaIntegracao();
  return instancia;
}

}  // namespace dar
