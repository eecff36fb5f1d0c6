// The benchmarks' view of the process's resident memory, from /proc/self.
// Thread safety: safe from any thread.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace dar::bench {

// Resets the peak resident size to the current one; false when not allowed.
inline bool ZeraPicoMemoria() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  refs.flush();
  return refs.good();
}

// A "VmXXX:   1234 kB" line of /proc/self/status (VmRSS, VmHWM, ...), in MiB.
inline double MemoriaMB(const std::string& campo) {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind(campo + ":", 0) == 0) return std::atof(linha.c_str() + campo.size() + 1) / 1024.0;
  return 0;
}

}  // namespace dar::bench
