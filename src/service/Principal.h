// Program entry of the service executable: sets the version text, creates
// the service object and either installs/uninstalls the service as a systemd
// unit or runs it in the foreground until SIGTERM or SIGINT.
//
// Command line: [name] [/install | /uninstall] [/silent] [--help] [--version]
// (switches with "-" or "/", in any letter case).
#pragma once

namespace dar {

// Runs the program for the command line given; returns the exit status
// (0 after a normal stop or a successful install/uninstall).
int ExecutaPrincipal(int argc, char** argv);

}  // namespace dar
