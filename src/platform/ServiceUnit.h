// The service's registration with the system's service manager (systemd):
// a unit file "<name>.service" in the unit folder that runs the executable in
// the foreground as an unprivileged user, sandboxed: it may write only the
// folders log/, FILA/ and registry/ beside the executable (and the folder of
// an embedded database), reach the network over IPv4, IPv6 and Unix sockets
// only, and everything else a sandbox can take away is taken. The service
// reports readiness, status and liveness (Type=notify, WatchdogSec=).
//
// The unit folder is /etc/systemd/system/, or the folder in the environment
// variable DAROZED_SYSTEMD_DIR when it is set and not empty (used by tests
// and by packaging).
//
// Thread safety: all functions are safe from any thread; two installs of the
// same name at once are not.
#pragma once

#include <string>
#include <vector>

namespace dar {

// The unit folder, ending with "/".
std::string SystemdUnitFolder();

// What a unit is written for.
struct SystemdUnitOptions {
  std::string name;         // unit name without ".service"
  std::string displayName;  // Description=
  std::string executable;   // absolute path of the executable
  std::string defaultName;  // `name` is passed as the first argument unless it equals this
  std::string user = "darozed";  // the account the service runs as
  std::string group;             // empty: the user's own group
  // Further folders the service may write (the folder of an embedded
  // database); absolute paths. A folder missing at start is skipped.
  std::vector<std::string> extraWritableFolders;
};

// The folders beside `executable` the service writes: log/, FILA/ and
// registry/ (absolute, without a final "/").
std::vector<std::string> ServiceWritableFolders(const std::string& executable);

// The unit text. Raises EOSError when a path or account name cannot be
// written into a unit safely.
std::string SystemdUnitText(const SystemdUnitOptions& options);

// Writes the unit file (mode 0644) for `options.name`; returns its path.
// Raises EOSError when the name cannot be a unit name, the unit already
// exists or the file cannot be written (message with the system's reason).
std::string InstallSystemdUnit(const SystemdUnitOptions& options);

// Removes the unit file of `name`; returns its path. Raises EOSError when the
// name cannot be a unit name, there is no such unit or it cannot be removed.
std::string UninstallSystemdUnit(const std::string& name);

// Whether `name` can be a user or group name in a unit (letters, digits,
// "_", "-" and "."; not beginning with "-", "." or a digit; at most 32).
bool ValidAccountName(const std::string& name);

}  // namespace dar
