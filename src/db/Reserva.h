// TReserva: rows claimed for one holder by the database itself. The rows a
// "SELECT ... WITH LOCK" returns are locked by a second transaction of the
// same attachment, which never waits for a lock; the claim lasts while the
// object lives and ends when it goes (that transaction is rolled back, and
// changes nothing). Another holder that tries to claim one of the rows
// meanwhile, from this process or any other, is refused at once; when a
// holder's process dies, the server ends its claim with its attachment.
//
// Thread safety: as the connection; one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/SQLConnection.h"

namespace dar {

class TReserva {
 public:
  // REQUIRES: `conexao` is connected and outlives the claim.
  explicit TReserva(TSQLConnection& conexao);
  // Ends the claim; never raises.
  ~TReserva();
  TReserva(const TReserva&) = delete;
  TReserva& operator=(const TReserva&) = delete;

  // Locks every row `pSelectWithLock` returns, its "?" parameters bound to
  // `pValores` in order, as texts. The statement is prepared once per
  // connection. False when another transaction holds one of the rows:
  // nothing is claimed then. Raises EDatabaseError on other failures.
  // REQUIRES: no claim held by this object.
  bool Toma(const std::string& pSelectWithLock, const std::vector<std::string>& pValores = {});
  // Ends the claim now; does nothing when none is held. Never raises.
  void Libera() noexcept;

 private:
  struct Impl;
  TSQLConnection& conexao_;
  std::unique_ptr<Impl> impl_;  // while a claim is held
};

}  // namespace dar
