// The operator's commands of the executable, beside the service itself:
//   --fila [--json]                                    the queue at a glance
//   --falhas [FILIAL[:MAQUINA]] [--limite N] [--json]  the failed rows
//   --reprocessa ID...                                 failed rows back to pending
//   --reprocessa-falhas FILIAL[:MAQUINA]               every failed row of a pair
//   --verifica                                         checks the installation
// Each reads caminho.ini beside the executable and works while the service
// runs (a server database, or an embedded database shared in Classic mode).
//
// Exit status: 0 done; 1 the database could not be opened or the command
// could not do all it was asked (the reason is printed); 2 a wrong command
// line (the usage is printed on standard error).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dar {

// The lines of the usage that describe the operator's commands.
const char* AjudaComandosOperador();

// Runs the operator's command of `pArgs` (the arguments after the program
// name; a service name may come first) and returns its exit status. Any other
// argument beginning with "--" that is not `pOpcoesConhecidas` prints
// `pUso` on standard error and gives 2. Null when the command line holds
// neither: the program goes on as before.
std::optional<int> ExecutaComandoOperador(const std::vector<std::string>& pArgs,
                                          const std::vector<std::string>& pOpcoesConhecidas,
                                          const std::string& pUso);

}  // namespace dar
