// The service's registration with the system's service manager (systemd):
// a unit file "<name>.service" in the unit folder that runs the executable in
// the foreground. The unit folder is /etc/systemd/system/, or the folder in
// the environment variable DAROZED_SYSTEMD_DIR when it is set and not empty
// (used by tests and by packaging).
//
// Thread safety: all functions are safe from any thread; two installs of the
// same name at once are not.
#pragma once

#include <string>

namespace dar {

// The unit folder, ending with "/".
std::string SystemdUnitFolder();

// The unit text for service `name` (shown as `displayName`) running
// `executable`; `name` is passed as the first argument unless it equals
// `defaultName`.
std::string SystemdUnitText(const std::string& name, const std::string& displayName,
                            const std::string& executable, const std::string& defaultName);

// Writes the unit file for `name`; returns its path. Raises EOSError when the
// name cannot be a unit name, the unit already exists or the file cannot be
// written (message with the system's reason).
std::string InstallSystemdUnit(const std::string& name, const std::string& displayName,
                               const std::string& executable, const std::string& defaultName);

// Removes the unit file of `name`; returns its path. Raises EOSError when the
// name cannot be a unit name, there is no such unit or it cannot be removed.
std::string UninstallSystemdUnit(const std::string& name);

}  // namespace dar
