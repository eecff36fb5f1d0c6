// Internal to src/db: the Firebird client library's object-oriented API and
// the small helpers the connection and statement objects share. Nothing
// outside this folder includes this header.
//
// Thread safety: the helpers are safe from any thread; the objects they
// handle follow the rules of their connection.
#pragma once

#include <firebird/Interface.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/SQLConnection.h"

namespace dar::fb {

using Firebird::FbException;
using Firebird::IAttachment;
using Firebird::IMaster;
using Firebird::IMessageMetadata;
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

// Runs `fn` (which receives a ThrowStatusWrapper*) and turns a client error
// into EDatabaseError carrying the server's formatted status.
template <typename Fn>
auto Call(Fn&& fn) {
  ThrowStatusWrapper status(Master()->getStatus());
  struct Dispose {
    ThrowStatusWrapper& s;
    ~Dispose() { s.dispose(); }
  } dispose{status};
  try {
    return fn(&status);
  } catch (const FbException& e) {
    RaiseFromStatus(e.getStatus());
  }
}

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

struct TSQLConnection::Impl {
  std::vector<std::pair<std::string, std::string>> params;  // names upper-cased
  fb::IAttachment* attachment = nullptr;
  // Held while `attachment` changes and while another thread cancels on it.
  std::mutex cancelMutex;
  fb::ITransaction* transaction = nullptr;
  int dialect = 3;
  bool utf8 = false;  // connection character set is UTF8
  struct OpenResult {
    TSQLResultOwner* owner;
    fb::ITransaction* transaction;
  };
  std::vector<OpenResult> openResults;
  std::vector<TSQLResultOwner*> keptStatements;

  // Starts a read-committed transaction (record version, waiting on locks
  // unless "WaitOnLocks" is "False"). The caller owns and ends it.
  fb::ITransaction* NewTransaction();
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
  std::string Param(const std::string& upperName) const;
};

}  // namespace dar
