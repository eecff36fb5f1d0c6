// Program entry of the service executable.
#pragma once

namespace dar {

// Runs the program for the command line given; returns the exit status.
int ExecutaPrincipal(int argc, char** argv);

}  // namespace dar
