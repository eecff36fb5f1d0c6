// TSQLConnection: one connection to a Firebird database through the client
// library's object-oriented API, with at most one active transaction.
//
// Texts cross the connection in the connection character set (WIN1252 as the
// system configures it): statement texts, parameters and column values are
// converted between UTF-8 and that character set here, nowhere else.
//
// A statement executed while no transaction is active runs in a transaction
// of its own that is committed at once (for a result set: when it is closed).
//
// Thread safety: a connection and its statements are used by one thread at a
// time; different connections may be used from different threads.
// CancelaOperacao() alone may be called from any thread at any time.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace dar {

class TSQLConnection {
 public:
  TSQLConnection();
  // Rolls back an active transaction and closes the connection.
  ~TSQLConnection();
  TSQLConnection(const TSQLConnection&) = delete;
  TSQLConnection& operator=(const TSQLConnection&) = delete;

  // Connection parameters, names compared without regard to case:
  //   "Database"       database path or "host:/path" (required)
  //   "User_Name", "Password"
  //   "ServerCharSet"  connection character set (default "WIN1252")
  //   "SQLDialect"     client dialect; empty or absent: the database's own
  //   "WaitOnLocks"    "True" (default) or "False"
  //   "LockTimeout"    seconds a waiting transaction waits for a lock before
  //                    it fails (see EsperaDeBloqueioEsgotada); empty or 0:
  //                    without limit
  //   "ForcedWrites"   "False" creates a database without synchronous writes
  //                    (CreateDatabase only; for throw-away test databases)
  // Any other name is kept and ignored (driver-layer settings of other platforms).
  void SetParam(const std::string& name, const std::string& value);
  // The value set for `name`, or empty text.
  std::string Param(const std::string& name) const;

  // Attaches to the database. Raises EDatabaseError carrying the server's
  // formatted status (every line) when it cannot.
  void Open();
  // Creates the database named by "Database" (dialect 3, default page size,
  // `defaultCharSet` as the database's default character set) with the
  // user and password set, and leaves the connection open on it.
  // REQUIRES: not connected. Raises EDatabaseError.
  void CreateDatabase(const std::string& defaultCharSet = "WIN1252");
  // Rolls back an active transaction and detaches; does nothing when closed.
  void Close();
  bool Connected() const;
  // Cancels the statement (or lock wait) running on this connection, from
  // any thread: it fails with the server's "operation was cancelled" and the
  // connection stays usable. Does nothing when nothing runs or the
  // connection is closed; never raises.
  void CancelaOperacao() noexcept;
  // The SQL dialect in use (the database's own unless "SQLDialect" is set).
  int Dialect() const;
  // Whether the statements of queries that go (or take another text) are kept
  // for the next query of the same text on this connection, until it closes
  // or runs a definition (off by default). A kept statement holds on to the
  // tables it names: another connection that alters or drops one of them
  // waits until this one closes, so it is for connections that live for a
  // bounded task, such as one cycle of the queue worker.
  void SetGuardaPreparados(bool guarda);

  bool InTransaction() const;
  // Starts a read-committed transaction. REQUIRES: connected, none active.
  void StartTransaction();
  // REQUIRES: a transaction is active. Raise EDatabaseError on failure (the
  // transaction is then no longer active after a failed rollback, and stays
  // active after a failed commit so that it can be rolled back). A rollback
  // on a connection the server has ended or lost succeeds: the server has
  // already discarded that transaction.
  void Commit();
  void Rollback();

  struct Impl;

 private:
  friend class TSQLQuery;
  friend class TTransacao;
  friend class TPontoSalvamento;
  friend class TReserva;
  Impl& impl() { return *impl_; }

  // Attaches, or creates the database when `createWithCharSet` is not empty.
  void Attach(const std::string& createWithCharSet);

  std::unique_ptr<Impl> impl_;
};

class EDatabaseError;

// What a database failure says about row locks, read from its error codes
// (not its text, which is the server's and may name a deadlock either way).
// A waiting transaction gave up on a lock held by another one ("LockTimeout")
// instead of meeting a change the other one committed.
bool EsperaDeBloqueioEsgotada(const EDatabaseError& e);
// A transaction that does not wait met a lock held by another one (or, like
// any write conflict, a change committed after it started).
bool BloqueioSemEspera(const EDatabaseError& e);

}  // namespace dar
