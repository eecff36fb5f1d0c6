// One running service process per install folder. The process holds an
// exclusive lock on its own executable file, opened read-only, so the lock
// needs no writable place in the folder (the service manager's sandbox
// leaves the folder read-only). The system drops the lock when the process
// ends, however it ends.
//
// Thread safety: call once, from the main thread.
#pragma once

#include <string>

namespace dar {

// Takes the lock on `pArquivo` for the rest of the process's life. False when
// another process holds it. Raises EOSError, with the system's reason, when
// the file cannot be opened or locked for another reason.
bool TravaInstancia(const std::string& pArquivo);

}  // namespace dar
