// Transactions as scopes. TTransacao started by its constructor owns the
// connection's transaction for as long as the scope lives: the destructor
// rolls it back unless it was committed (Confirma) or rolled back (Cancela)
// before. A scope over a transaction someone else started (DaConexao) only
// borrows it: it commits or rolls back when told, and leaves it alone
// otherwise. TPontoSalvamento marks a point inside a transaction: its
// destructor undoes the work done since that point unless the point was
// released (Libera). Statements of the connection run in its active
// transaction.
//
// Thread safety: as the connection; one thread at a time.
#pragma once

#include <functional>
#include <string>

#include "db/SQLConnection.h"

namespace dar {

class TTransacao {
 public:
  // Starts a read-committed transaction on `conexao` (see
  // TSQLConnection::StartTransaction). Raises EDatabaseError.
  // REQUIRES: `conexao` is connected, no transaction active, and outlives
  // the scope.
  explicit TTransacao(TSQLConnection& conexao);
  // A scope that borrows the connection's active transaction. Raises
  // EDatabaseError when none is active.
  static TTransacao DaConexao(TSQLConnection& conexao);
  // An owning scope rolls back unless ended; never raises.
  ~TTransacao();
  TTransacao(TTransacao&& other) noexcept;
  TTransacao(const TTransacao&) = delete;
  TTransacao& operator=(const TTransacao&) = delete;
  TTransacao& operator=(TTransacao&&) = delete;

  // Commits. Raises EDatabaseError; the transaction then stays active, and
  // the scope still rolls it back.
  void Confirma();
  // Rolls back now. Raises EDatabaseError; the transaction has ended either way.
  void Cancela();
  // Gives the transaction up: it stays active on the connection after the
  // scope, for a caller that ends it later (through DaConexao).
  void Mantem() noexcept;
  // Whether this scope's transaction is still the connection's active one.
  bool Ativa() const;

  TSQLConnection& Conexao() const { return *conexao_; }

 private:
  struct JaAtiva {};
  TTransacao(TSQLConnection& conexao, JaAtiva);
  friend class TPontoSalvamento;

  TSQLConnection* conexao_;
  bool dono_;               // rolls back at the end of the scope
  unsigned serie_;          // which transaction of the connection this is
  unsigned pontos_ = 0;     // savepoints alive, for their names (by depth)
};

// A point is named by its depth ("SP_1" for the outermost), so the points a
// transaction makes one after another share their names and the statements
// behind them are prepared once per connection; a name given again replaces
// a point of that name kept after an undo.
class TPontoSalvamento {
 public:
  // Marks the point ("SAVEPOINT <name>"). Raises EDatabaseError.
  // REQUIRES: `transacao` is active and outlives the scope; points of a
  // transaction end in the reverse order of their making.
  explicit TPontoSalvamento(TTransacao& transacao);
  // Undoes the work since the point unless released; never raises.
  ~TPontoSalvamento();
  TPontoSalvamento(const TPontoSalvamento&) = delete;
  TPontoSalvamento& operator=(const TPontoSalvamento&) = delete;

  // Keeps the work since the point ("RELEASE SAVEPOINT"). Raises EDatabaseError.
  void Libera();
  // Undoes the work since the point now ("ROLLBACK TO SAVEPOINT"), and
  // releases it. Raises EDatabaseError.
  void Desfaz();

 private:
  TTransacao& transacao_;
  std::string nome_;
  bool ativo_ = true;
};

// Runs `passo`, a start, commit or rollback done for the system's own
// callers: an error of the system's family becomes Exception "Não foi
// possível <pAcao> a transação. \r\n" followed by its message (`pAcao`:
// "iniciar", "confirmar" or "cancelar"); other errors pass unchanged.
void PassoDeTransacao(const char* pAcao, const std::function<void()>& passo);

}  // namespace dar
