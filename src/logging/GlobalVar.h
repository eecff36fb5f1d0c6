// The process-wide version text, set first thing at start-up and written on
// every log line.
#pragma once

#include <string>

namespace dar {

inline constexpr const char* kVersaoSistema = "v.29.07zu0";

void SetVersao(const std::string& versao);
std::string Versao();

}  // namespace dar
