#include "platform/ServiceUnit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"

namespace dar {
namespace {

constexpr const char* kPastaPadrao = "/etc/systemd/system/";
constexpr const char* kVariavelPasta = "DAROZED_SYSTEMD_DIR";

// systemd accepts letters, digits and ":-_.\" in unit names; the name also
// becomes a file name, so nothing else (above all no "/") may pass.
bool NomeUnidadeValido(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == ':' || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string CaminhoUnidade(const std::string& name) {
  if (!NomeUnidadeValido(name))
    throw EOSError("Invalid service name \"" + name +
                   "\": only letters, digits and \":-_.\" are allowed");
  return SystemdUnitFolder() + name + ".service";
}

// One word of an ExecStart line: double-quoted, with the characters systemd
// would interpret escaped.
std::string PalavraComando(const std::string& word) {
  std::string r = "\"";
  for (char c : word) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '%': r += "%%"; break;
      case '$': r += "$$"; break;
      default: r += c;
    }
  }
  r += '"';
  return r;
}

std::string Motivo() { return std::strerror(errno); }

}  // namespace

std::string SystemdUnitFolder() {
  const char* env = std::getenv(kVariavelPasta);
  std::string folder = env && *env ? env : kPastaPadrao;
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string SystemdUnitText(const std::string& name, const std::string& displayName,
                            const std::string& executable, const std::string& defaultName) {
  std::string command = PalavraComando(executable);
  if (name != defaultName) {
    command += ' ';
    command += PalavraComando(name);
  }
  const std::string folder = executable.substr(0, executable.rfind('/') + 1);
  std::string text;
  text += "[Unit]\n";
  text += "Description=" + displayName + "\n";
  text += "After=network-online.target firebird3.0.service\n";
  text += "Wants=network-online.target\n";
  text += "\n";
  text += "[Service]\n";
  text += "Type=simple\n";
  text += "ExecStart=" + command + "\n";
  if (!folder.empty()) text += "WorkingDirectory=" + PalavraComando(folder) + "\n";
  text += "Restart=on-failure\n";
  text += "RestartSec=5\n";
  text += "KillSignal=SIGTERM\n";
  text += "TimeoutStopSec=5\n";
  text += "\n";
  text += "[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

std::string InstallSystemdUnit(const std::string& name, const std::string& displayName,
                               const std::string& executable, const std::string& defaultName) {
  const std::string path = CaminhoUnidade(name);
  const std::string text = SystemdUnitText(name, displayName, executable, defaultName);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw EOSError("The service " + name + " already exists (" + path + ")");
    throw EOSError("Cannot create " + path + ": " + Motivo());
  }
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  const std::string reason = ok ? std::string() : Motivo();
  if (::close(fd) != 0 && ok) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    throw EOSError("Cannot write " + path + ": " + (reason.empty() ? Motivo() : reason));
  }
  return path;
}

std::string UninstallSystemdUnit(const std::string& name) {
  const std::string path = CaminhoUnidade(name);
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) throw EOSError("The service " + name + " is not installed (" + path + ")");
    throw EOSError("Cannot remove " + path + ": " + Motivo());
  }
  return path;
}

}  // namespace dar
