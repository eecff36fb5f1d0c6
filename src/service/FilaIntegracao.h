// TDMFilaIntegracao: the queue monitor. One instance per process, created on
// the main thread by the first call of getFilaIntegracao() and alive until the
// process ends.
// Thread safety: main (event loop) thread only.
#pragma once

#include <string>

#include "core/Object.h"

namespace dar {

class TDMFilaIntegracao : public TObject {
 public:
  // The process's monitor, created on the first call. REQUIRES: main thread.
  static TDMFilaIntegracao* getFilaIntegracao();

  std::string ClassName() const override { return "TDMFilaIntegracao"; }

 private:
  TDMFilaIntegracao() = default;
};

}  // namespace dar
