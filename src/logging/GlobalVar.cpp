/*
 * Holds the process-wide version text behind one mutex, so any thread may set or read it.
 */
#include "logging/GlobalVar.h"

#include <mutex>

namespace dar {
namespace {
std::mutex g_mutex;
std::string g_versao;
}  // namespace

void SetVersao(const std::string& versao) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_versao = versao;
}

std::string Versao() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The copy is made while the lock is held, so a concurrent SetVersao never tears it.
  return g_versao;
}

}  // namespace dar
