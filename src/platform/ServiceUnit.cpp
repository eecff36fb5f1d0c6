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

// Paths and names go into the unit as they are; control characters could
// break its lines, so they are refused.
void ExigeSemControle(const std::string& text, const char* what) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F)
      throw EOSError(std::string("The ") + what + " cannot be written into a unit: \"" + text + "\"");
}

// `%` starts a specifier in every setting used here.
std::string SemEspecificadores(const std::string& text) {
  std::string r;
  for (char c : text) {
    if (c == '%') r += '%';
    r += c;
  }
  return r;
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

// One path of a space-separated path list (ReadWritePaths=): double-quoted,
// so blanks stay inside it; `optional` marks a path that may be missing.
std::string PalavraCaminho(const std::string& path, bool optional) {
  std::string r = optional ? "\"-" : "\"";
  for (char c : SemEspecificadores(path)) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  r += '"';
  return r;
}

std::string Motivo() { return std::strerror(errno); }

std::string SemBarraFinal(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string PastaDo(const std::string& executable) {
  return SemBarraFinal(executable.substr(0, executable.rfind('/') + 1));
}

// What the sandbox takes away. Everything a sandbox can take that the
// service does not need: it reads files anywhere, writes only the folders
// listed in ReadWritePaths=, talks to a Firebird server over IPv4, IPv6 or a
// Unix socket, and creates files no other user may read (UMask=).
constexpr const char* kSandbox =
    "UMask=0027\n"
    "NoNewPrivileges=yes\n"
    "CapabilityBoundingSet=\n"
    "AmbientCapabilities=\n"
    "ProtectSystem=strict\n"
    "ProtectHome=yes\n"
    "PrivateTmp=yes\n"
    "PrivateDevices=yes\n"
    "DevicePolicy=closed\n"
    "PrivateUsers=yes\n"
    "PrivateMounts=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "ProtectProc=invisible\n"
    "ProcSubset=pid\n"
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "KeyringMode=private\n"
    "RemoveIPC=yes\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged @resources\n"
    "SystemCallErrorNumber=EPERM\n";

}  // namespace

std::string SystemdUnitFolder() {
  const char* env = std::getenv(kVariavelPasta);
  std::string folder = env && *env ? env : kPastaPadrao;
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool ValidAccountName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  if (name[0] == '-' || name[0] == '.' || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> ServiceWritableFolders(const std::string& executable) {
  const std::string folder = PastaDo(executable);
  const std::string base = folder == "/" ? "" : folder;
  return {base + "/log", base + "/FILA", base + "/registry"};
}

std::string SystemdUnitText(const SystemdUnitOptions& o) {
  ExigeSemControle(o.executable, "executable path");
  for (const std::string& f : o.extraWritableFolders) ExigeSemControle(f, "folder");
  if (!ValidAccountName(o.user)) throw EOSError("Invalid user name \"" + o.user + "\"");
  if (!o.group.empty() && !ValidAccountName(o.group))
    throw EOSError("Invalid group name \"" + o.group + "\"");

  std::string command = PalavraComando(o.executable);
  if (o.name != o.defaultName) {
    command += ' ';
    command += PalavraComando(o.name);
  }
  std::string writable;
  for (const std::string& f : ServiceWritableFolders(o.executable))
    writable += (writable.empty() ? "" : " ") + PalavraCaminho(f, false);
  for (const std::string& f : o.extraWritableFolders)
    writable += " " + PalavraCaminho(SemBarraFinal(f), true);

  std::string text;
  text += "[Unit]\n";
  text += "Description=" + o.displayName + "\n";
  text += "After=network-online.target firebird3.0.service\n";
  text += "Wants=network-online.target\n";
  text += "\n";
  text += "[Service]\n";
  text += "Type=notify\n";
  text += "NotifyAccess=main\n";
  text += "ExecStart=" + command + "\n";
  text += "WorkingDirectory=" + SemEspecificadores(PastaDo(o.executable)) + "\n";
  text += "User=" + o.user + "\n";
  if (!o.group.empty()) text += "Group=" + o.group + "\n";
  text += "Restart=on-failure\n";
  text += "RestartSec=5\n";
  text += "KillSignal=SIGTERM\n";
  text += "TimeoutStopSec=5\n";
  // Longer than the longest wait of a queue check for an unreachable server.
  text += "WatchdogSec=300\n";
  text += "ReadWritePaths=" + writable + "\n";
  text += kSandbox;
  text += "\n";
  text += "[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

std::string InstallSystemdUnit(const SystemdUnitOptions& options) {
  const std::string path = CaminhoUnidade(options.name);
  const std::string text = SystemdUnitText(options);
  const std::string& name = options.name;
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
  // The service manager reads it whatever the umask of the installing shell.
  if (ok && ::fchmod(fd, 0644) != 0) ok = false;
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
