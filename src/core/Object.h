// TObject: the root of every class of the system that can be named at run
// time. Log entries use it as their source: only ClassName() is read.
// Thread safety: ClassName() must be safe to call from any thread.
#pragma once

#include <string>

namespace dar {

class TObject {
 public:
  virtual ~TObject() = default;

  // The class name as the system knows it ("TThreadFila", "TDMFilaIntegracao").
  virtual std::string ClassName() const = 0;
};

}  // namespace dar
