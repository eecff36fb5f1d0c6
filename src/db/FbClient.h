// Internal to src/db: the Firebird client library's object-oriented API and
// the small helpers the connection and statement objects share. Nothing
// outside this folder includes this header.
//
// Thread safety: the helpers are safe from any thread; the objects they
// handle follow the rules of their connection.
#pragma once

#include <firebird/Interface.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Exception.h"
#include "db/SQLConnection.h"

namespace dar::fb {

using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IBlob;
using Firebird::IMaster;
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

// The process-wide master interface of the client library.
IMaster* Master();

// The status's text as the server formats it, every line, joined with "\n".
std::string FormatStatus(const Firebird::IStatus* status);

[[noreturn]] void RaiseFromStatus(const Firebird::IStatus* status);

// Whether the status reports only that the connection is gone: the network
// failed, or the server ended the attachment or shut the database down.
bool ConnectionLost(const Firebird::IStatus* status);

// How an object of the client library ends when its owner lets it go
// without ending it otherwise: a result set is closed, a statement freed, a
// transaction rolled back, an attachment detached, a BLOB cancelled. Other
// objects are only released.
template <typename T>
struct Ending {};
template <>
struct Ending<IResultSet> {
  static void Run(ThrowStatusWrapper* st, IResultSet* p) { p->close(st); }
};
template <>
struct Ending<IStatement> {
  static void Run(ThrowStatusWrapper* st, IStatement* p) { p->free(st); }
};
template <>
struct Ending<ITransaction> {
  static void Run(ThrowStatusWrapper* st, ITransaction* p) { p->rollback(st); }
};
template <>
struct Ending<IAttachment> {
  static void Run(ThrowStatusWrapper* st, IAttachment* p) { p->detach(st); }
};
template <>
struct Ending<IBlob> {
  static void Run(ThrowStatusWrapper* st, IBlob* p) { p->cancel(st); }
};

template <typename T>
class Handle;

// Runs `fn` (which receives a ThrowStatusWrapper*) and turns a client error
// into EDatabaseError carrying the server's formatted status.
template <typename Fn>
auto Call(Fn&& fn);

// Owns one object of the client library. The library releases an object by
// itself once a call that ends it (commit, rollback, close, free, detach)
// succeeds; an object whose ending failed, or that was never ended, must
// still be released. The handle does both: End() and Ended() for the first,
// its destructor for the second (ending the object as Ending<T> says, then
// releasing it when that fails).
template <typename T>
class Handle {
 public:
  Handle() = default;
  explicit Handle(T* object) : object_(object) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Ends the object with `ending` (receives the status and the object). The
  // handle is empty afterwards in every case; raises EDatabaseError when the
  // call failed (the object is released then).
  template <typename Fn>
  void End(Fn&& ending) {
    T* object = std::exchange(object_, nullptr);
    if (object == nullptr) return;
    try {
      Call([&](ThrowStatusWrapper* st) { ending(st, object); });
    } catch (...) {
      Free(object);
      throw;
    }
  }
  // Ends the object the default way (see Ending).
  void End() {
    End([](ThrowStatusWrapper* st, T* object) { Ending<T>::Run(st, object); });
  }
  // A call made through get() has ended the object (a commit succeeded):
  // the library has released it, the handle forgets it.
  void Ended() noexcept { object_ = nullptr; }
  // Ends the object quietly: nothing is raised, the object is gone.
  void Reset() noexcept {
    if (object_ == nullptr) return;
    if constexpr (requires(ThrowStatusWrapper* st, T* p) { Ending<T>::Run(st, p); }) {
      try {
        End();
      } catch (...) {
        // Released already; the server ends what is left.
      }
    } else {
      Free(std::exchange(object_, nullptr));
    }
  }

 private:
  static void Free(T* object) noexcept {
    if constexpr (std::is_base_of_v<Firebird::IReferenceCounted, T>)
      object->release();
    else
      object->dispose();
  }

  T* object_ = nullptr;
};

template <typename Fn>
auto Call(Fn&& fn) {
  const Handle<Firebird::IStatus> owned(Master()->getStatus());
  ThrowStatusWrapper status(owned.get());
  try {
    return fn(&status);
  } catch (const FbException& e) {
    RaiseFromStatus(e.getStatus());
  }
}

using Attachment = Handle<IAttachment>;
using Transaction = Handle<ITransaction>;

// Texts between the system (UTF-8) and the connection character set.
std::string ToConnectionText(std::string_view utf8, bool utf8Connection);
std::string FromConnectionText(std::string_view bytes, bool utf8Connection);

}  // namespace dar::fb

namespace dar {

// Notified by the connection before its transaction ends or it detaches, so
// that an open result set is released while its transaction still exists,
// and a prepared statement kept for later executions while its attachment
// still exists.
class TSQLResultOwner {
 public:
  virtual void ReleaseResult() noexcept = 0;
  virtual void ReleaseStatement() noexcept = 0;

 protected:
  ~TSQLResultOwner() = default;
};

// A prepared statement a query no longer needs, parked with its connection
// for the next query that prepares the same text there.
class TSQLPreparado {
 public:
  virtual ~TSQLPreparado() = default;
};

struct TSQLConnection::Impl {
  std::vector<std::pair<std::string, std::string>> params;  // names upper-cased
  fb::Attachment attachment;
  // Held while `attachment` changes and while another thread cancels on it.
  std::mutex cancelMutex;
  // The connection's active transaction (StartTransaction .. Commit/Rollback).
  fb::Transaction transaction;
  unsigned transactionSerial = 0;  // counts the transactions started
  int dialect = 3;
  bool utf8 = false;  // connection character set is UTF8
  struct OpenResult {
    TSQLResultOwner* owner;
    fb::ITransaction* transaction;
  };
  std::vector<OpenResult> openResults;
  std::vector<TSQLResultOwner*> keptStatements;
  // Statements parked by queries that went or took another text, by the text
  // they were prepared from, oldest first (at most kMaxParked); released with
  // the kept ones. A batch's per-pair statements are prepared once per
  // connection instead of once per pair.
  bool parkStatements = false;  // SetGuardaPreparados
  static constexpr size_t kMaxParked = 16;
  std::vector<std::pair<std::string, std::unique_ptr<TSQLPreparado>>> parked;
  // Statements prepared once (PreparedOnce), most recent last.
  static constexpr size_t kMaxImmediate = 8;
  std::vector<std::pair<std::string, fb::Handle<fb::IStatement>>> immediate;

  // Starts a read-committed transaction (record version, waiting on locks
  // unless "WaitOnLocks" is "False" or `noWait`), owned by the caller.
  fb::Transaction NewTransaction(bool noWait = false);
  // Executes a statement without parameters or result rows (SAVEPOINT ...)
  // in the active transaction, prepared once per connection for the 8 texts
  // most recently run (released with the kept statements). Raises
  // EDatabaseError.
  void ExecuteImmediate(const std::string& sql);
  // `sql` prepared (in `transaction`) once per connection for the 8 texts
  // most recently asked for; owned by the connection, released with the kept
  // statements. Raises EDatabaseError.
  fb::IStatement* PreparedOnce(const std::string& sql, fb::ITransaction* transaction);
  // Drops `sql`'s statement after a failure: prepared afresh next time.
  void ForgetPrepared(const std::string& sql) noexcept;
  // Releases the open result sets of `transaction` (every one when null)
  // before that transaction ends.
  void ReleaseResults(fb::ITransaction* transaction) noexcept;
  void AddResult(TSQLResultOwner* owner, fb::ITransaction* transaction);
  void RemoveResult(TSQLResultOwner* owner) noexcept;
  // Statements kept prepared by their owners between executions; released
  // before the attachment ends, or before a definition statement runs
  // (`except` keeps its own).
  void ReleaseStatements(TSQLResultOwner* except = nullptr) noexcept;
  void AddStatement(TSQLResultOwner* owner);
  void RemoveStatement(TSQLResultOwner* owner) noexcept;
  // Parks `statement`, prepared from `text` (dropping the oldest beyond
  // kMaxParked), and takes it back out: null when none of that text is parked.
  void Park(const std::string& text, std::unique_ptr<TSQLPreparado> statement) noexcept;
  std::unique_ptr<TSQLPreparado> TakeParked(const std::string& text) noexcept;
  std::string Param(const std::string& upperName) const;
  // Raises `error`, the failure of a statement started at `started`. The
  // server reports a write conflict the same way whether the other
  // transaction committed or the wait for its lock ran out ("LockTimeout"):
  // a conflict that lasted the whole wait is raised with isc_lock_timeout as
  // its first code, so callers can tell the two apart.
  [[noreturn]] void RaiseLockWait(const EDatabaseError& error,
                                  std::chrono::steady_clock::time_point started) const;
};

}  // namespace dar
