/*
 * Implements the connection over the client library. Each client call goes through Call, which
 * turns client errors into EDatabaseError carrying the server's codes. Parameters set by name
 * configure Attach, which builds the attachment block and fixes the dialect and text conversion,
 * while StartTransaction, Commit and Rollback manage one active transaction. Open result sets are
 * released through their owners before their transaction ends, and kept, parked and once-prepared
 * statements are released before detaching. The attachment changes only under cancelMutex, which
 * CancelaOperacao also holds.
 */
#include "db/SQLConnection.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "db/FbClient.h"

namespace dar {
namespace fb {

IMaster* Master() {
  // Fetched once; the language guarantees the static is initialized only once, even across
  // threads.
  static IMaster* const master = Firebird::fb_get_master_interface();
  return master;
}

std::string FormatStatus(const Firebird::IStatus* status) {
  std::vector<char> buffer(8192);
  Master()->getUtilInterface()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()),
                                             const_cast<Firebird::IStatus*>(status));
  std::string text(buffer.data());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Collects the primary error codes in the order the server reported them and skips every other
// argument kind; HasCode searches this list.
std::vector<long> ErrorCodes(const Firebird::IStatus* status) {
  std::vector<long> codes;
  // Each argument is its kind followed by its value; a counted string takes two slots.
  for (const intptr_t* p = status->getErrors(); *p != isc_arg_end;) {
    const intptr_t kind = *p++;
    if (kind == isc_arg_gds) codes.push_back(static_cast<long>(*p));
    p += kind == isc_arg_cstring ? 2 : 1;
  }
  return codes;
}

void RaiseFromStatus(const Firebird::IStatus* status) {
  // The server's messages are in the connection character set; the client
  // library's own ones are ASCII.
  throw EDatabaseError(Cp1252ToUtf8(FormatStatus(status)), ErrorCodes(status));
}

bool ConnectionLost(const Firebird::IStatus* status) {
  const intptr_t* errors = status->getErrors();
  // Only the first reported code decides; a lost-connection code listed later is not recognized.
  if (errors[0] != isc_arg_gds) return false;
  switch (errors[1]) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_shutdown:
    case isc_att_shutdown:
      return true;
    default:
      return false;
  }
}

std::string ToConnectionText(std::string_view utf8, bool utf8Connection) {
  return utf8Connection ? std::string(utf8) : Utf8ToCp1252(utf8);
}

std::string FromConnectionText(std::string_view bytes, bool utf8Connection) {
  return utf8Connection ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

}  // namespace fb

namespace {

using fb::Call;
using fb::ThrowStatusWrapper;

constexpr const char* kNotConnected = "Database not connected";
constexpr const char* kNoTransaction = "No transaction is active";
// The server counts a lock wait in whole seconds of its clock: a wait of N
// seconds ends after more than N - 1 of them. A conflict that ends later than
// that is taken for a wait that ran out; taking a late conflict for one is
// safe (the row is tried again in the next cycle), the reverse is not.
constexpr std::chrono::milliseconds kLockTimerSlack(1100);

// Builds a parameter block with the client's builder and hands its bytes to `use`.
template <typename Fill, typename Use>
auto WithXpb(unsigned kind, Fill&& fill, Use&& use) {
  // The builder lives only inside Call, so `use` must consume the bytes before returning; its
  // client errors become EDatabaseError as well.
  return Call([&](ThrowStatusWrapper* st) {
    const fb::Handle<Firebird::IXpbBuilder> xpb(fb::Master()->getUtilInterface()->getXpbBuilder(st, kind, nullptr, 0));
    fill(st, xpb.get());
    return use(st, xpb->getBufferLength(st), xpb->getBuffer(st));
  });
}

int ReadDialect(fb::IAttachment* att) {
  const unsigned char items[] = {isc_info_db_sql_dialect, isc_info_end};
  unsigned char buffer[64] = {};
  Call([&](ThrowStatusWrapper* st) { att->getInfo(st, sizeof items, items, sizeof buffer, buffer); });
  // Each answer: item, 2-byte length (little endian), value.
  for (const unsigned char* p = buffer; p < buffer + sizeof buffer && *p != isc_info_end;) {
    const unsigned char item = *p++;
    const int length = p[0] | (p[1] << 8);
    p += 2;
    if (item == isc_info_db_sql_dialect && length > 0) return *p;
    p += length;
  }
  return 3;
}

bool HasCode(const EDatabaseError& e, long code) {
  const std::vector<long>& codes = e.Codigos();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

// A code anywhere in the list counts, including the isc_lock_timeout that RaiseLockWait puts
// first.
bool EsperaDeBloqueioEsgotada(const EDatabaseError& e) { return HasCode(e, isc_lock_timeout); }

// True when either conflict code appears anywhere in the list; TReserva takes this as a refused
// claim.
bool BloqueioSemEspera(const EDatabaseError& e) {
  return HasCode(e, isc_lock_conflict) || HasCode(e, isc_update_conflict);
}

fb::Transaction TSQLConnection::Impl::NewTransaction(bool noWait) {
  if (!attachment) throw EDatabaseError(kNotConnected);
  // Waiting is the default: only noWait, or a case-insensitive "False" for WaitOnLocks, turns it
  // off. A missing or non-numeric LockTimeout reads as 0, and then no timeout is sent.
  const bool wait = !noWait && !SameText(Param("WAITONLOCKS"), "False");
  const int lockTimeout = std::atoi(Param("LOCKTIMEOUT").c_str());
  return fb::Transaction(WithXpb(
      Firebird::IXpbBuilder::TPB,
      [&](ThrowStatusWrapper* st, Firebird::IXpbBuilder* tpb) {
        tpb->insertTag(st, isc_tpb_write);
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
        tpb->insertTag(st, wait ? isc_tpb_wait : isc_tpb_nowait);
        if (wait && lockTimeout > 0) tpb->insertInt(st, isc_tpb_lock_timeout, lockTimeout);
      },
      [&](ThrowStatusWrapper* st, unsigned length, const unsigned char* buffer) {
        return attachment->startTransaction(st, length, buffer);
      }));
}

fb::IStatement* TSQLConnection::Impl::PreparedOnce(const std::string& sql, fb::ITransaction* tra) {
  // A hit returns the cached statement whatever transaction is passed and does not move it. When
  // the cache is full, the entry prepared longest ago is dropped.
  auto it = std::find_if(immediate.begin(), immediate.end(), [&](const auto& e) { return e.first == sql; });
  if (it != immediate.end()) return it->second.get();
  // Only the prepared text is converted to the connection character set; the cache key stays the
  // UTF-8 text.
  const std::string text = fb::ToConnectionText(sql, utf8);
  fb::Handle<fb::IStatement> statement(Call([&](ThrowStatusWrapper* st) {
    return attachment->prepare(st, tra, static_cast<unsigned>(text.size()), text.c_str(),
                               static_cast<unsigned>(dialect), 0);
  }));
  if (immediate.size() >= kMaxImmediate) immediate.erase(immediate.begin());
  immediate.emplace_back(sql, std::move(statement));
  return immediate.back().second.get();
}

void TSQLConnection::Impl::ForgetPrepared(const std::string& sql) noexcept {
  std::erase_if(immediate, [&](const auto& e) { return e.first == sql; });
}

void TSQLConnection::Impl::ExecuteImmediate(const std::string& sql) {
  if (!transaction) throw EDatabaseError(kNoTransaction);
  fb::IStatement* statement = PreparedOnce(sql, transaction.get());
  try {
    Call([&](ThrowStatusWrapper* st) { statement->execute(st, transaction.get(), nullptr, nullptr, nullptr, nullptr); });
  } catch (const EDatabaseError&) {
    ForgetPrepared(sql);  // prepared afresh next time
    throw;
  }
}

void TSQLConnection::Impl::ReleaseResults(fb::ITransaction* tra) noexcept {
  // Each owner removes itself from the list while releasing.
  for (size_t i = openResults.size(); i-- > 0;) {
    // An owner's removal erases every entry it has, so the list can shrink by more than one; the
    // bound check skips indexes already past the end.
    if (i < openResults.size() && (tra == nullptr || openResults[i].transaction == tra))
      openResults[i].owner->ReleaseResult();
  }
}

void TSQLConnection::Impl::AddResult(TSQLResultOwner* owner, fb::ITransaction* tra) {
  openResults.push_back({owner, tra});
}

void TSQLConnection::Impl::RemoveResult(TSQLResultOwner* owner) noexcept {
  std::erase_if(openResults, [owner](const OpenResult& r) { return r.owner == owner; });
}

void TSQLConnection::Impl::ReleaseStatements(TSQLResultOwner* except) noexcept {
  // Each owner removes itself from the list while releasing.
  for (size_t i = keptStatements.size(); i-- > 0;) {
    if (i < keptStatements.size() && keptStatements[i] != except) keptStatements[i]->ReleaseStatement();
  }
  // Parked and once-prepared statements are dropped even for the `except` owner.
  parked.clear();
  immediate.clear();
}

void TSQLConnection::SetGuardaPreparados(bool guarda) {
  impl_->parkStatements = guarda;
  // Turning parking off frees every parked statement at once.
  if (!guarda) impl_->parked.clear();
}

// The statement is freed by its unique_ptr when parking is off or storing fails; with 16 parked,
// the oldest is dropped first.
void TSQLConnection::Impl::Park(const std::string& text, std::unique_ptr<TSQLPreparado> statement) noexcept {
  if (!parkStatements) return;  // freed
  try {
    if (parked.size() >= kMaxParked) parked.erase(parked.begin());
    parked.emplace_back(text, std::move(statement));
  } catch (...) {
    // Not parked: the statement is freed.
  }
}

std::unique_ptr<TSQLPreparado> TSQLConnection::Impl::TakeParked(const std::string& text) noexcept {
  // The oldest statement of that text is taken first and leaves the store, so no two queries share
  // one.
  for (auto it = parked.begin(); it != parked.end(); ++it) {
    if (it->first != text) continue;
    std::unique_ptr<TSQLPreparado> statement = std::move(it->second);
    parked.erase(it);
    return statement;
  }
  return nullptr;
}

void TSQLConnection::Impl::AddStatement(TSQLResultOwner* owner) { keptStatements.push_back(owner); }

void TSQLConnection::Impl::RemoveStatement(TSQLResultOwner* owner) noexcept {
  std::erase(keptStatements, owner);
}

// A linear search by exact upper-cased name; a missing parameter reads as empty text.
std::string TSQLConnection::Impl::Param(const std::string& upperName) const {
  for (const auto& [name, value] : params)
    if (name == upperName) return value;
  return "";
}

void TSQLConnection::Impl::RaiseLockWait(const EDatabaseError& error,
                                         std::chrono::steady_clock::time_point started) const {
  // Example: with LockTimeout 5 the threshold is 5 s less 1.1 s, which is 3.9 s. An update
  // conflict after 4.2 s is raised again with isc_lock_timeout before its codes. A conflict after
  // 1 s is raised unchanged, as is every other error, and every error when waiting is off or no
  // timeout is set.
  const int timeout = std::atoi(Param("LOCKTIMEOUT").c_str());
  const std::vector<long>& codes = error.Codigos();
  const bool conflict = HasCode(error, isc_update_conflict);
  if (!conflict || timeout <= 0 || SameText(Param("WAITONLOCKS"), "False") ||
      std::chrono::steady_clock::now() - started < std::chrono::seconds(timeout) - kLockTimerSlack)
    throw error;
  std::vector<long> withTimeout{isc_lock_timeout};
  withTimeout.insert(withTimeout.end(), codes.begin(), codes.end());
  throw EDatabaseError(error.Message(), std::move(withTimeout));
}

TSQLConnection::TSQLConnection() : impl_(std::make_unique<Impl>()) {}

TSQLConnection::~TSQLConnection() {
  try {
    Close();
  } catch (...) {
    // Closing never raises from a destructor; the server ends what is left.
  }
}

void TSQLConnection::SetParam(const std::string& name, const std::string& value) {
  // Names are upper-cased, so "user_name" and "User_Name" set the same entry; setting it again
  // replaces the value in place.
  const std::string key = UpperCase(name);
  for (auto& [n, v] : impl_->params) {
    if (n == key) {
      v = value;
      return;
    }
  }
  impl_->params.emplace_back(key, value);
}

std::string TSQLConnection::Param(const std::string& name) const { return impl_->Param(UpperCase(name)); }

void TSQLConnection::Open() {
  if (Connected()) return;
  Attach("");
}

void TSQLConnection::CreateDatabase(const std::string& defaultCharSet) {
  if (Connected()) throw EDatabaseError("The connection is already open");
  // A new database knows no character set until it is created: create it
  // with the NONE connection character set, then attach as configured.
  Attach(defaultCharSet.empty() ? "NONE" : defaultCharSet);
  Close();
  // The second attach uses the configured character set and reads the dialect, as Open does.
  Attach("");
}

void TSQLConnection::Attach(const std::string& createWithCharSet) {
  const bool create = !createWithCharSet.empty();
  const std::string database = Param("Database");
  const std::string user = Param("User_Name");
  const std::string password = Param("Password");
  // When ServerCharSet is missing, WIN1252 is used, so texts are converted to and from
  // Windows-1252.
  std::string charset = Param("ServerCharSet");
  if (charset.empty()) charset = "WIN1252";

  const fb::Handle<Firebird::IProvider> provider(fb::Master()->getDispatcher());
  fb::Attachment att(WithXpb(
      Firebird::IXpbBuilder::DPB,
      [&](ThrowStatusWrapper* st, Firebird::IXpbBuilder* dpb) {
        if (!user.empty()) dpb->insertString(st, isc_dpb_user_name, user.c_str());
        if (!password.empty()) dpb->insertString(st, isc_dpb_password, password.c_str());
        // When creating, the attachment itself uses NONE, and the new database gets the requested
        // default character set and dialect 3.
        dpb->insertString(st, isc_dpb_lc_ctype, create ? "NONE" : charset.c_str());
        if (create) {
          dpb->insertString(st, isc_dpb_set_db_charset, createWithCharSet.c_str());
          dpb->insertInt(st, isc_dpb_sql_dialect, 3);
          if (SameText(Param("ForcedWrites"), "False")) dpb->insertInt(st, isc_dpb_force_write, 0);
        }
      },
      [&](ThrowStatusWrapper* st, unsigned length, const unsigned char* buffer) {
        return create ? provider->createDatabase(st, database.c_str(), length, buffer)
                      : provider->attachDatabase(st, database.c_str(), length, buffer);
      }));
  // A failure below detaches `att` on the way out.
  const std::string dialect = Trim(Param("SQLDialect"));
  // An empty SQLDialect takes the database's own dialect, while "1" to "3" are used as given.
  // Anything else raises before the attachment is stored, so `att` is detached.
  if (dialect.empty()) {
    impl_->dialect = ReadDialect(att.get());
  } else if (dialect == "1" || dialect == "2" || dialect == "3") {
    impl_->dialect = dialect[0] - '0';
  } else {
    throw EDatabaseError("Invalid SQL dialect: " + dialect);
  }
  {
    // Stored under the mutex, so a concurrent CancelaOperacao sees either no attachment or a
    // complete one.
    std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    impl_->attachment = std::move(att);
  }
  // Set only after the attach succeeds; only UTF8 and UNICODE_FSS leave texts unconverted.
  impl_->utf8 = SameText(charset, "UTF8") || SameText(charset, "UNICODE_FSS");
}

void TSQLConnection::Close() {
  if (!Connected()) return;
  // Order matters. Result sets go while their transaction exists and statements while the
  // attachment exists; then the transaction is rolled back, and only after that is the attachment
  // detached.
  impl_->ReleaseResults(nullptr);
  impl_->ReleaseStatements();
  if (InTransaction()) {
    try {
      Rollback();
    } catch (const EDatabaseError&) {
      // Detaching below ends the transaction on the server all the same.
    }
  }
  fb::Attachment att;
  {
    std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    att = std::move(impl_->attachment);
  }
  // Detached outside the lock, so a cancel request does not wait for the detach. End raises when
  // the detach fails, releasing the object then.
  att.End();
}

bool TSQLConnection::Connected() const { return static_cast<bool>(impl_->attachment); }

void TSQLConnection::CancelaOperacao() noexcept {
  std::lock_guard<std::mutex> lock(impl_->cancelMutex);
  // The lock keeps Close and Attach from replacing the attachment during the call; a closed
  // connection is left alone.
  if (!impl_->attachment) return;
  try {
    Call([&](ThrowStatusWrapper* st) { impl_->attachment->cancelOperation(st, fb_cancel_raise); });
  } catch (...) {
    // Nothing running ("nothing to cancel"), or the connection is already gone.
  }
}

int TSQLConnection::Dialect() const { return impl_->dialect; }

bool TSQLConnection::InTransaction() const { return static_cast<bool>(impl_->transaction); }

void TSQLConnection::StartTransaction() {
  if (InTransaction()) throw EDatabaseError("A transaction is already active");
  impl_->transaction = impl_->NewTransaction();
  // Counts only successful starts; a raising NewTransaction leaves the serial unchanged.
  ++impl_->transactionSerial;
}

void TSQLConnection::Commit() {
  if (!InTransaction()) throw EDatabaseError(kNoTransaction);
  // This transaction's result sets are released first because they cannot outlive it.
  impl_->ReleaseResults(impl_->transaction.get());
  // A failed commit leaves the transaction active, to be rolled back.
  Call([&](ThrowStatusWrapper* st) { impl_->transaction->commit(st); });
  impl_->transaction.Ended();
}

void TSQLConnection::Rollback() {
  if (!InTransaction()) throw EDatabaseError(kNoTransaction);
  impl_->ReleaseResults(impl_->transaction.get());
  // Moved out first, so the connection counts as out of transaction even when the rollback raises.
  fb::Transaction tra = std::move(impl_->transaction);
  tra.End([](ThrowStatusWrapper* st, fb::ITransaction* t) {
    try {
      t->rollback(st);
    } catch (const fb::FbException& e) {
      // The server discards the transactions of an attachment that has
      // ended: nothing is left to roll back.
      if (!fb::ConnectionLost(e.getStatus())) throw;
      // With the connection gone, the object is released here and the call returns normally, so
      // End sees no error and frees nothing more.
      t->release();
    }
  });
}

}  // namespace dar
