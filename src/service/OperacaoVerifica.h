// "--verifica": checks an installation before (or while) it runs, one line
// per check, "OK" or "FALHA" and the reason, in this order:
//   1. caminho.ini beside the executable is present and readable, CAMINHO set;
//   2. the credentials decipher and the database opens;
//   3. the tables and columns the service uses exist with usable types, and
//      the generator G_IntegErro exists;
//   4. FILA/ and log/ exist and the current user can write them;
//   5. the settings of the section [SERVICO] are valid.
// A check that depends on an earlier one that failed fails as "não verificado".
// Nothing is written to the log.
//
// Thread safety: runs once, on the main thread.
#pragma once

#include <string>
#include <vector>

namespace dar {

struct TVerificacao {
  bool Ok = false;
  std::string Texto;  // "caminho.ini: ..." without the OK/FALHA word

  // "OK    <texto>" or "FALHA <texto>".
  std::string Linha() const;
};

// Runs the checks of the installation of this executable, in order.
std::vector<TVerificacao> VerificaInstalacao();

// The command: prints one line per check; 0 only when every check passed.
int ExecutaVerifica();

}  // namespace dar
