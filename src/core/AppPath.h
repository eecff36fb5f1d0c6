// The running executable's folder and name: configuration, script and log
// files live beside the executable.
// Thread safety: safe from any thread.
#pragma once

#include <string>

namespace dar {

// The running executable's full path (the target of /proc/self/exe).
std::string ExecutablePath();
// The executable's folder, ending with "/" (the folder of /proc/self/exe).
std::string ExecutableFolder();
// The executable's file name without folder and without extension.
std::string ExecutableBaseName();

// Tests run the system's classes inside a test program; this makes them look
// for their files in `folder` (which must end with "/"). Empty restores.
void SetExecutableFolderForTesting(const std::string& folder);

}  // namespace dar
