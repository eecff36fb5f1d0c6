// Program entry: see service/Principal.h.
#include "service/Principal.h"

int main(int argc, char** argv) { return dar::ExecutaPrincipal(argc, argv); }
