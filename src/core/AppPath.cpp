/*
 * Reads the executable's path from /proc/self/exe, falling back to "./", and splits it into folder
 * and base name. A mutex-guarded override replaces only the folder; the other two functions always
 * read the link.
 */
#include "core/AppPath.h"

#include <climits>
#include <mutex>
#include <unistd.h>

namespace dar {
namespace {

std::mutex g_mutex;
std::string g_override;

}  // namespace

std::string ExecutablePath() {
  char buf[PATH_MAX + 1];
  // readlink writes no terminating zero, so the string is built from the count n.
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "./";
  return std::string(buf, static_cast<size_t>(n));
}

std::string ExecutableFolder() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  const std::string path = ExecutablePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string ExecutableBaseName() {
  const std::string path = ExecutablePath();
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // dot > 0 keeps a name that starts with its only dot whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void SetExecutableFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = folder;
}

}  // namespace dar
