// "--reprocessa ID..." and "--reprocessa-falhas FILIAL[:MAQUINA]": failed
// queue rows (STATUS 3) set back to pending (STATUS 0, MSG_ERRO and
// DATA_EXECUCAO cleared) at an operator's request, so that the service
// integrates them again with their script files.
//
// All rows are reset in one transaction, which waits for no lock: a row that
// another connection holds at that moment (the service integrating it) is
// left alone, as are rows without their script file; rows not at STATUS 3
// are refused. What was done is printed and written to the log (source
// TReprocessamento).
//
// Thread safety: one call at a time per connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Object.h"
#include "db/SQLConnection.h"
#include "service/OperacaoComum.h"

namespace dar {

enum class TDesfechoReprocesso {
  Reposto,         // now pending
  NaoEncontrado,   // no such row: refused
  NaoEhFalha,      // STATUS other than 3: refused
  SemArquivo,      // no script file: left alone
  EmUso,           // held by another connection, or changed meanwhile: left alone
};

struct TItemReprocesso {
  int32_t Id = 0;
  TDesfechoReprocesso Desfecho = TDesfechoReprocesso::NaoEncontrado;
  std::string Motivo;  // for every outcome but Reposto
};

class TReprocessamento : public TObject {
 public:
  std::string ClassName() const override { return "TReprocessamento"; }

  // Resets the rows `pIds` (repeats ignored) in one transaction and commits.
  // REQUIRES: `pConexao` open without waiting on locks, no transaction active.
  // Raises EDatabaseError when the transaction cannot be committed (nothing
  // changed then).
  std::vector<TItemReprocesso> Reprocessa(TSQLConnection& pConexao, std::vector<int32_t> pIds) const;
  // Resets every failed row of the pair (or branch), in the same way.
  std::vector<TItemReprocesso> ReprocessaFalhas(TSQLConnection& pConexao, const TFiltroPar& pFiltro) const;

  // One line per row and a closing count, as printed; each row is logged.
  std::string Relata(const std::vector<TItemReprocesso>& pItens) const;
};

// The commands; each returns the exit status: 0 only when every row asked
// for was reset. Raise EOperacao when the database cannot be opened.
int ExecutaReprocessa(const std::vector<int32_t>& pIds);
int ExecutaReprocessaFalhas(const TFiltroPar& pFiltro);

}  // namespace dar
