// Program entry of the service executable: sets the version text, creates
// the service object and either installs/uninstalls the service as a systemd
// unit or runs it in the foreground until SIGTERM or SIGINT.
//
// Command line: [name] [/install | /uninstall] [/silent] [--help] [--version],
// or one of the operator's commands of service/Operacao.h
// (switches with "-" or "/", in any letter case).
#pragma once

namespace dar {

// Runs the program for the command line given and returns the exit status
// (0 after a successful install/uninstall or --help/--version). A service run
// does not return: after SIGTERM or SIGINT the process ends with status 0 once
// the log's closing line is written, without waiting for a running worker.
int ExecutaPrincipal(int argc, char** argv);

}  // namespace dar
