#include "db/SQLQuery.h"

#include <chrono>

#include <atomic>
#include <cmath>
#include <memory>
#include <cstring>

#include "core/Exception.h"
#include "core/StrUtils.h"
#include "db/FbClient.h"
#include "db/SqlParams.h"

namespace dar {
namespace {

using fb::Call;
using fb::ThrowStatusWrapper;

std::atomic<StatementTrace> g_trace{nullptr};
std::atomic<int64_t> g_preparations{0};

// Days between the client's day zero (17 November 1858) and TDateTime's (30 December 1899).
constexpr int kDateOffset = 15018;
constexpr double kTimeUnitsPerDay = 864000000.0;  // ISC_TIME counts 1/10000 s
// Longest text a VARCHAR parameter carries; longer text goes as a text BLOB,
// which the server converts to the declared type.
constexpr size_t kMaxVarchar = 32765;
constexpr unsigned kCharSetOctets = 1;  // binary text, passed through unchanged

// A message buffer aligned for any field of a message.
class MessageBuffer {
 public:
  void Resize(unsigned bytes) { words_.assign((bytes + 7) / 8, 0); }
  unsigned char* data() { return reinterpret_cast<unsigned char*>(words_.data()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(words_.data()); }

 private:
  std::vector<int64_t> words_;
};

template <typename T>
T ReadAt(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
std::string Bytes(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

TFieldType FieldTypeOf(unsigned type, int subType, int scale) {
  if (scale < 0 && (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64)) return TFieldType::ftBCD;
  switch (type) {
    case SQL_TEXT:
    case SQL_VARYING: return TFieldType::ftString;
    case SQL_SHORT: return TFieldType::ftSmallint;
    case SQL_LONG: return TFieldType::ftInteger;
    case SQL_INT64: return TFieldType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return TFieldType::ftFloat;
    case SQL_TYPE_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: return TFieldType::ftTime;
    case SQL_TIMESTAMP: return TFieldType::ftDateTime;
    case SQL_BLOB: return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    case SQL_BOOLEAN: return TFieldType::ftBoolean;
    default: return TFieldType::ftUnknown;
  }
}

TDateTime FromIscDate(ISC_DATE date, ISC_TIME time) {
  const double days = static_cast<double>(date) - kDateOffset;
  const double fraction = time / kTimeUnitsPerDay;
  // Before day zero the fraction counts away from zero, as TDateTime does.
  return TDateTime(days >= 0 ? days + fraction : days - fraction);
}

ISC_TIMESTAMP ToIscTimestamp(TDateTime dt) {
  const DateParts p = DecodeDateTime(dt);
  Firebird::IUtil* util = fb::Master()->getUtilInterface();
  ISC_TIMESTAMP ts;
  ts.timestamp_date = util->encodeDate(p.year, p.month, p.day);
  ts.timestamp_time = util->encodeTime(p.hour, p.minute, p.second, p.millisecond * 10);
  return ts;
}

// The type of one input field and the bytes of its value.
struct FieldImage {
  unsigned type = SQL_NULL;
  int subType = 0;
  unsigned length = 0;
  int scale = 0;
  unsigned charSet = 0;
  bool null = true;
  std::string data;  // exactly the field's bytes (for VARYING with its length prefix)
};

FieldImage Varying(std::string bytes, unsigned charSet) {
  FieldImage f;
  f.type = SQL_VARYING;
  // Rounded up, so that texts of similar lengths give the same message
  // layout and an execution can reuse the previous one's.
  constexpr size_t kStep = 64;
  f.length = static_cast<unsigned>(
      std::min(kMaxVarchar, std::max<size_t>((bytes.size() + kStep - 1) / kStep * kStep, kStep)));
  f.charSet = charSet;
  f.null = false;
  const uint16_t n = static_cast<uint16_t>(bytes.size());
  f.data = Bytes(n) + bytes;
  f.data.resize(2 + f.length, '\0');
  return f;
}

template <typename T>
FieldImage Native(unsigned type, const T& value) {
  FieldImage f;
  f.type = type;
  f.length = sizeof(T);
  f.null = false;
  f.data = Bytes(value);
  return f;
}

}  // namespace

// ---------------------------------------------------------------- TParam

void TParam::SetString(std::string text) {
  value_ = Variant(std::move(text));
  type_ = TFieldType::ftString;
  bound_ = true;
}

void TParam::SetInteger(int32_t value) {
  value_ = Variant(value);
  type_ = TFieldType::ftInteger;
  bound_ = true;
}

void TParam::SetDouble(double value) {
  value_ = Variant(value);
  type_ = TFieldType::ftFloat;
  bound_ = true;
}

void TParam::SetBlob(std::string bytes) {
  value_ = Variant(std::move(bytes));
  type_ = TFieldType::ftBlob;
  bound_ = true;
}

void TParam::SetNull(TFieldType type) {
  value_ = Variant::Null();
  type_ = type;
  bound_ = true;
}

void TParam::SetValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::String: SetString(value.AsString()); return;
    case Variant::Kind::Int32: SetInteger(value.AsInteger()); return;
    case Variant::Kind::Int64:
      value_ = value;
      type_ = TFieldType::ftLargeint;
      break;
    case Variant::Kind::Double: SetDouble(value.AsDouble()); return;
    case Variant::Kind::DateTime:
      value_ = value;
      type_ = TFieldType::ftDateTime;
      break;
    case Variant::Kind::Boolean:
      value_ = value;
      type_ = TFieldType::ftBoolean;
      break;
    case Variant::Kind::Null:
    case Variant::Kind::Empty: SetNull(type_); return;
  }
  bound_ = true;
}

void TParam::Clear() {
  value_ = Variant::Null();
  bound_ = false;
}

void SetStatementTraceForTesting(StatementTrace trace) { g_trace.store(trace); }

int64_t StatementsPrepared() { return g_preparations.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------- TSQLQuery::Impl

struct TSQLQuery::Impl : TSQLResultOwner {
  struct Column {
    std::string name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
  };

  // Text for the server: each named parameter replaced by "?", and which
  // parameter each "?" stands for.
  std::string serverSql;
  std::vector<int> positions;

  // The prepared statement. A statement that reads or changes rows stays
  // prepared after its execution, registered with its connection, until the
  // text or the connection changes, the query goes, or the connection
  // releases it (before it detaches or runs a definition statement).
  fb::Handle<fb::IStatement> statement;
  TSQLConnection::Impl* statementConn = nullptr;
  unsigned statementType = 0;
  bool statementKept = false;

  // The execution in progress or the open result. It runs in the
  // connection's transaction (borrowed) or, when none is active, in one of
  // its own (owned), ended with the execution.
  TSQLConnection::Impl* conn = nullptr;
  fb::Transaction owned;
  fb::ITransaction* transaction = nullptr;
  fb::Handle<fb::IResultSet> cursor;
  bool registered = false;

  bool active = false;
  bool eof = true;
  std::vector<Column> columns;
  MessageBuffer row;

  ~Impl() {
    try {
      Finish(false);
    } catch (...) {
      // Nothing is left to end.
    }
    ParkStatement();
  }

  // Closes the result on behalf of the connection, before its transaction ends.
  void ReleaseResult() noexcept override {
    try {
      Finish(true);
    } catch (...) {
      // The transaction of our own could not commit; it was rolled back.
    }
  }

  // Frees the kept statement on behalf of the connection; one with an open
  // result stays until the result is released.
  void ReleaseStatement() noexcept override {
    if (!cursor && !active) FreeStatement();
  }

  // A statement this query keeps but no longer needs (the query goes or takes
  // another text or connection): parked with its connection for the next
  // query of the same text there. One with a result open is freed.
  void ParkStatement() noexcept;

  void FreeStatement() noexcept {
    if (statementKept) statementConn->RemoveStatement(this);
    statementKept = false;
    statementConn = nullptr;
    input = InputLayout{};
    output = OutputKind{};
    statement.Reset();
  }

  // Ends a failed execution: a transaction of our own is rolled back, and
  // the statement is prepared afresh next time.
  void Abort() noexcept {
    try {
      Finish(false);
    } catch (...) {
      // Nothing is left to end.
    }
    FreeStatement();
  }

  // Starts an execution on `connection`: its transaction, or one of our own.
  void Begin(TSQLConnection& connection) {
    conn = &connection.impl();
    if (!conn->attachment) throw EDatabaseError("Database not connected");
    if (conn->transaction) {
      transaction = conn->transaction.get();
    } else {
      owned = conn->NewTransaction();
      transaction = owned.get();
    }
  }

  // Ends the execution: releases the result (and the statement unless it is
  // kept), and commits (`commit`) or rolls back a transaction of our own.
  // Raises when the commit fails.
  void Finish(bool commit) {
    if (registered) {
      conn->RemoveResult(this);
      registered = false;
    }
    active = false;
    eof = true;
    columns.clear();
    cursor.Reset();
    if (!statementKept) FreeStatement();
    transaction = nullptr;
    if (!owned) return;
    if (commit) {
      try {
        Call([&](ThrowStatusWrapper* st) { owned->commit(st); });
        owned.Ended();
        return;
      } catch (const EDatabaseError&) {
        owned.Reset();  // rolled back
        throw;
      }
    }
    owned.Reset();
  }

  // Prepares the text unless it is still prepared on this connection.
  void Prepare(const std::string& sql) {
    if (StatementTrace trace = g_trace.load()) trace(sql);
    if (statement && statementConn == conn) return;
    FreeStatement();
    if (std::unique_ptr<TSQLPreparado> parked = conn->TakeParked(serverSql)) {
      auto& p = static_cast<Parked&>(*parked);
      statement = std::move(p.statement);
      statementType = p.type;
      input = std::move(p.input);
      output = p.output;
      statementConn = conn;
      conn->AddStatement(this);
      statementKept = true;
      return;
    }
    const std::string text = fb::ToConnectionText(serverSql, conn->utf8);
    statement = fb::Handle<fb::IStatement>(Call([&](ThrowStatusWrapper* st) {
      return conn->attachment->prepare(st, transaction, static_cast<unsigned>(text.size()), text.c_str(),
                                       static_cast<unsigned>(conn->dialect),
                                       fb::IStatement::PREPARE_PREFETCH_METADATA);
    }));
    g_preparations.fetch_add(1, std::memory_order_relaxed);
    statementConn = conn;
    statementType = Call([&](ThrowStatusWrapper* st) { return statement->getType(st); });
    switch (statementType) {
      case isc_info_sql_stmt_select:
      case isc_info_sql_stmt_select_for_upd:
      case isc_info_sql_stmt_insert:
      case isc_info_sql_stmt_update:
      case isc_info_sql_stmt_delete:
      case isc_info_sql_stmt_exec_procedure:
        conn->AddStatement(this);
        statementKept = true;
        break;
      case isc_info_sql_stmt_ddl:
        // A definition may change or drop what kept statements use.
        conn->ReleaseStatements(this);
        break;
      default:
        break;
    }
  }

  std::string WriteBlob(const std::string& bytes) {
    ISC_QUAD id{};
    fb::Handle<fb::IBlob> blob(
        Call([&](ThrowStatusWrapper* st) { return conn->attachment->createBlob(st, transaction, &id, 0, nullptr); }));
    Call([&](ThrowStatusWrapper* st) {
      for (size_t at = 0; at < bytes.size(); at += 32768) {
        const size_t n = std::min<size_t>(32768, bytes.size() - at);
        blob->putSegment(st, static_cast<unsigned>(n), bytes.data() + at);
      }
    });
    blob.End([](ThrowStatusWrapper* st, fb::IBlob* b) { b->close(st); });
    FieldImage f = Native(SQL_BLOB, id);
    return f.data;
  }

  FieldImage BlobImage(const std::string& bytes, int subType) {
    FieldImage f;
    f.type = SQL_BLOB;
    f.subType = subType;
    f.length = sizeof(ISC_QUAD);
    f.null = false;
    f.data = WriteBlob(bytes);
    return f;
  }

  // The field to send for `param`, given the type the statement declares.
  FieldImage Encode(const TParam& param, const FieldImage& declared) {
    const Variant& v = param.Value();
    if (!param.IsBound() || v.IsClear()) return declared;  // NULL of the declared type
    const unsigned type = declared.type;
    const bool toBlob = type == SQL_BLOB;
    const bool toText = type == SQL_TEXT || type == SQL_VARYING;
    auto asText = [&](const std::string& bytes, unsigned charSet) {
      if (toBlob || bytes.size() > kMaxVarchar) return BlobImage(bytes, toBlob ? declared.subType : 1);
      return Varying(bytes, charSet);
    };
    switch (v.kind()) {
      case Variant::Kind::String:
        if (param.DataType() == TFieldType::ftBlob) return asText(v.AsString(), toText ? declared.charSet : 0);
        return asText(fb::ToConnectionText(v.AsString(), conn->utf8), toText ? declared.charSet : 0);
      case Variant::Kind::Int32:
        if (toBlob) return asText(v.AsString(), 0);
        if (type == SQL_BOOLEAN) return Native<FB_BOOLEAN>(SQL_BOOLEAN, v.AsInteger() != 0);
        return Native<int32_t>(SQL_LONG, v.AsInteger());
      case Variant::Kind::Int64:
        if (toBlob) return asText(v.AsString(), 0);
        return Native<int64_t>(SQL_INT64, v.AsInt64());
      case Variant::Kind::Double:
        if (toBlob) return asText(v.AsString(), 0);
        return Native<double>(SQL_DOUBLE, v.AsDouble());
      case Variant::Kind::DateTime:
        if (toBlob) return asText(FormatDateTime("dd.mm.yyyy hh:nn:ss", v.AsDateTime()), 0);
        return Native(SQL_TIMESTAMP, ToIscTimestamp(v.AsDateTime()));
      case Variant::Kind::Boolean:
        if (type == SQL_BOOLEAN) return Native<FB_BOOLEAN>(SQL_BOOLEAN, v.AsBoolean());
        if (toBlob) return asText(v.AsBoolean() ? "1" : "0", 0);
        return Native<int32_t>(SQL_LONG, v.AsBoolean() ? 1 : 0);
      default: return declared;
    }
  }

  // Builds the input message: our own metadata (each value in its natural
  // type; the server converts to the declared one) and its buffer. The
  // metadata belongs to the query (see `input`); null when there are no
  // parameters.
  struct Input {
    fb::IMessageMetadata* meta = nullptr;
    MessageBuffer buffer;
  };

  // The input fields as the prepared statement declares them (read once per
  // preparation), and the last input layout built, reused while the bound
  // values keep their types and sizes.
  struct InputLayout {
    bool declaredRead = false;
    std::vector<FieldImage> declared;
    std::vector<FieldImage> shapes;  // type, sub-type, length, scale, character set
    fb::Handle<fb::IMessageMetadata> meta;
    unsigned length = 0;
    std::vector<std::pair<unsigned, unsigned>> offsets;  // value, null indicator
  } input;

  // Whether the prepared statement returns values (read once per
  // preparation): an execution of one that returns none skips describing them.
  struct OutputKind {
    bool known = false;
    bool none = false;
  } output;

  // A statement parked with the connection, with what was read of it.
  struct Parked final : TSQLPreparado {
    fb::Handle<fb::IStatement> statement;
    unsigned type = 0;
    InputLayout input;
    OutputKind output;
  };

  static bool SameShape(const FieldImage& a, const FieldImage& b) {
    return a.type == b.type && a.subType == b.subType && a.length == b.length && a.scale == b.scale &&
           a.charSet == b.charSet;
  }

  void ReadDeclaredInput() {
    input = InputLayout{};
    fb::Handle<fb::IMessageMetadata> declaredMeta(Call([&](ThrowStatusWrapper* st) { return statement->getInputMetadata(st); }));
    Call([&](ThrowStatusWrapper* st) {
      const unsigned count = declaredMeta->getCount(st);
      for (unsigned i = 0; i < count; ++i) {
        FieldImage d;
        d.type = declaredMeta->getType(st, i) & ~1u;
        d.subType = declaredMeta->getSubType(st, i);
        d.length = declaredMeta->getLength(st, i);
        d.scale = declaredMeta->getScale(st, i);
        d.charSet = declaredMeta->getCharSet(st, i);
        input.declared.push_back(d);
      }
    });
    input.declaredRead = true;
  }

  // Builds the metadata for the fields of `images` and notes their offsets.
  void BuildLayout(const std::vector<FieldImage>& images) {
    input.meta.Reset();
    input.shapes.clear();
    fb::Handle<fb::IMessageMetadata> declaredMeta(Call([&](ThrowStatusWrapper* st) { return statement->getInputMetadata(st); }));
    input.meta = fb::Handle<fb::IMessageMetadata>(Call([&](ThrowStatusWrapper* st) {
      const fb::Handle<Firebird::IMetadataBuilder> builder(declaredMeta->getBuilder(st));
      for (unsigned i = 0; i < images.size(); ++i) {
        const FieldImage& f = images[i];
        builder->setType(st, i, f.type | 1u);
        builder->setSubType(st, i, f.subType);
        builder->setLength(st, i, f.length);
        builder->setScale(st, i, f.scale);
        builder->setCharSet(st, i, f.charSet);
      }
      return builder->getMetadata(st);
    }));
    Call([&](ThrowStatusWrapper* st) {
      input.length = input.meta->getMessageLength(st);
      input.offsets.clear();
      for (unsigned i = 0; i < images.size(); ++i)
        input.offsets.emplace_back(input.meta->getOffset(st, i), input.meta->getNullOffset(st, i));
    });
    for (const FieldImage& f : images) {
      FieldImage shape = f;
      shape.data.clear();
      input.shapes.push_back(std::move(shape));
    }
  }

  Input BuildInput(std::vector<TParam>& params) {
    Input in;
    if (!input.declaredRead) ReadDeclaredInput();
    const size_t count = input.declared.size();
    if (count == 0) return in;
    if (count != positions.size())
      throw EDatabaseError("The statement has " + IntToStr(static_cast<int64_t>(count)) +
                           " parameters, the text names " + IntToStr(static_cast<int64_t>(positions.size())));
    std::vector<FieldImage> images;
    images.reserve(count);
    bool sameLayout = static_cast<bool>(input.meta);
    for (size_t i = 0; i < count; ++i) {
      images.push_back(Encode(params[positions[i]], input.declared[i]));
      sameLayout = sameLayout && SameShape(images.back(), input.shapes[i]);
    }
    if (!sameLayout) BuildLayout(images);
    in.meta = input.meta.get();
    in.buffer.Resize(input.length);
    for (size_t i = 0; i < count; ++i) {
      const FieldImage& f = images[i];
      const int16_t indicator = f.null ? -1 : 0;
      std::memcpy(in.buffer.data() + input.offsets[i].second, &indicator, sizeof indicator);
      if (!f.null) std::memcpy(in.buffer.data() + input.offsets[i].first, f.data.data(), f.data.size());
    }
    return in;
  }

  // Describes the result columns and sizes the row buffer. Returns the metadata.
  fb::Handle<fb::IMessageMetadata> DescribeOutput() {
    fb::Handle<fb::IMessageMetadata> meta(Call([&](ThrowStatusWrapper* st) { return statement->getOutputMetadata(st); }));
    Call([&](ThrowStatusWrapper* st) {
      const unsigned count = meta->getCount(st);
      columns.clear();
      for (unsigned i = 0; i < count; ++i) {
        Column c;
        c.name = meta->getAlias(st, i);
        if (c.name.empty()) c.name = meta->getField(st, i);
        c.name = fb::FromConnectionText(c.name, conn->utf8);
        c.type = meta->getType(st, i) & ~1u;
        c.subType = meta->getSubType(st, i);
        c.scale = meta->getScale(st, i);
        c.length = meta->getLength(st, i);
        c.charSet = meta->getCharSet(st, i);
        c.offset = meta->getOffset(st, i);
        c.nullOffset = meta->getNullOffset(st, i);
        columns.push_back(std::move(c));
      }
      row.Resize(meta->getMessageLength(st));
    });
    return meta;
  }

  std::string ReadBlob(ISC_QUAD id) const {
    std::string bytes;
    fb::Handle<fb::IBlob> blob(
        Call([&](ThrowStatusWrapper* st) { return conn->attachment->openBlob(st, transaction, &id, 0, nullptr); }));
    Call([&](ThrowStatusWrapper* st) {
      // Not zero-filled: every row of a batch reads a BLOB.
      constexpr unsigned kSegmento = 65535;
      const std::unique_ptr<char[]> chunk(new char[kSegmento]);
      for (;;) {
        unsigned n = 0;
        const int rc = blob->getSegment(st, kSegmento, chunk.get(), &n);
        if (rc != Firebird::IStatus::RESULT_OK && rc != Firebird::IStatus::RESULT_SEGMENT) break;
        bytes.append(chunk.get(), n);
      }
    });
    blob.End([](ThrowStatusWrapper* st, fb::IBlob* b) { b->close(st); });
    return bytes;
  }

  Variant Value(const Column& c) const {
    const unsigned char* p = row.data() + c.offset;
    if (ReadAt<int16_t>(row.data() + c.nullOffset) != 0) return Variant::Null();
    auto scaled = [&](int64_t v) -> Variant {
      return c.scale < 0 ? Variant(static_cast<double>(v) / std::pow(10.0, -c.scale)) : Variant();
    };
    auto text = [&](const char* bytes, size_t n) {
      const std::string raw(bytes, n);
      return Variant(c.charSet == kCharSetOctets ? raw : fb::FromConnectionText(raw, conn->utf8));
    };
    switch (c.type) {
      case SQL_TEXT: return text(reinterpret_cast<const char*>(p), c.length);
      case SQL_VARYING: return text(reinterpret_cast<const char*>(p) + 2, ReadAt<uint16_t>(p));
      case SQL_SHORT: {
        const int16_t v = ReadAt<int16_t>(p);
        return c.scale < 0 ? scaled(v) : Variant(static_cast<int32_t>(v));
      }
      case SQL_LONG: {
        const int32_t v = ReadAt<int32_t>(p);
        return c.scale < 0 ? scaled(v) : Variant(v);
      }
      case SQL_INT64: {
        const int64_t v = ReadAt<int64_t>(p);
        return c.scale < 0 ? scaled(v) : Variant(v);
      }
      case SQL_FLOAT: return Variant(static_cast<double>(ReadAt<float>(p)));
      case SQL_DOUBLE:
      case SQL_D_FLOAT: return Variant(ReadAt<double>(p));
      case SQL_TYPE_DATE: return Variant(FromIscDate(ReadAt<ISC_DATE>(p), 0));
      case SQL_TYPE_TIME: return Variant(TDateTime(ReadAt<ISC_TIME>(p) / kTimeUnitsPerDay));
      case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP ts = ReadAt<ISC_TIMESTAMP>(p);
        return Variant(FromIscDate(ts.timestamp_date, ts.timestamp_time));
      }
      case SQL_BLOB: {
        const std::string bytes = ReadBlob(ReadAt<ISC_QUAD>(p));
        return Variant(c.subType == 1 ? fb::FromConnectionText(bytes, conn->utf8) : bytes);
      }
      case SQL_BOOLEAN: return Variant(ReadAt<FB_BOOLEAN>(p) != 0);
      default: return Variant::Null();
    }
  }

  // Begins an execution of `sql` on `connection`: prepared, parameters bound.
  Input Start(TSQLConnection* connection, const std::string& sql, std::vector<TParam>& params) {
    if (connection == nullptr) throw EDatabaseError("No connection assigned");
    Begin(*connection);
    Prepare(sql);
    return BuildInput(params);
  }

  bool IsSelect() const {
    return statementType == isc_info_sql_stmt_select || statementType == isc_info_sql_stmt_select_for_upd;
  }

  void Fetch() {
    if (!cursor) {  // a single row (RETURNING) has been read already
      eof = true;
      return;
    }
    const int rc = Call([&](ThrowStatusWrapper* st) { return cursor->fetchNext(st, row.data()); });
    eof = rc != Firebird::IStatus::RESULT_OK;
  }
};

void TSQLQuery::Impl::ParkStatement() noexcept {
  if (!statementKept || !statement || cursor || active || !statementConn->parkStatements) return FreeStatement();
  std::unique_ptr<Parked> parked;
  try {
    parked = std::make_unique<Parked>();
  } catch (...) {
    return FreeStatement();
  }
  parked->statement = std::move(statement);
  parked->type = statementType;
  parked->input = std::move(input);
  parked->output = output;
  TSQLConnection::Impl* owner = statementConn;
  FreeStatement();  // unregisters this query; its statement has moved
  owner->Park(serverSql, std::move(parked));
}

// ---------------------------------------------------------------- TSQLQuery

TSQLQuery::TSQLQuery(TSQLConnection* connection) : connection_(connection), impl_(std::make_unique<Impl>()) {}

TSQLQuery::~TSQLQuery() {
  try {
    Close();
  } catch (...) {
    // A failed commit of a transaction of our own was rolled back.
  }
}

void TSQLQuery::SetConnection(TSQLConnection* connection) {
  Close();
  if (connection != connection_) impl_->ParkStatement();
  connection_ = connection;
}

void TSQLQuery::SetSQL(const std::string& text) {
  Close();
  if (text == sql_) {
    // The same text, set again for the next row: the parameters start
    // unbound, as after a new text, without reading the text again.
    for (TParam& p : params_) p = TParam(p.Name());
    return;
  }
  impl_->ParkStatement();
  sql_ = text;
  ParsedSql parsed = ParseSqlParams(text);
  impl_->serverSql = std::move(parsed.text);
  impl_->positions.clear();
  params_.clear();
  for (const std::string& name : parsed.names) {
    int index = -1;
    for (size_t i = 0; i < params_.size(); ++i)
      if (SameText(params_[i].Name(), name)) index = static_cast<int>(i);
    if (index < 0) {
      index = static_cast<int>(params_.size());
      params_.emplace_back(name);
    }
    impl_->positions.push_back(index);
  }
}

TParam& TSQLQuery::Param(int index) {
  if (index < 0 || index >= ParamCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return params_[static_cast<size_t>(index)];
}

TParam& TSQLQuery::ParamByName(const std::string& name) {
  TParam* p = FindParam(name);
  if (p == nullptr) throw EDatabaseError("Parameter '" + name + "' not found");
  return *p;
}

TParam* TSQLQuery::FindParam(const std::string& name) {
  for (TParam& p : params_)
    if (SameText(p.Name(), name)) return &p;
  return nullptr;
}

void TSQLQuery::ClearParamValues() {
  for (TParam& p : params_) p.Clear();
}

int64_t TSQLQuery::ExecSQL() {
  Close();
  Impl& q = *impl_;
  const auto inicio = std::chrono::steady_clock::now();
  try {
    Impl::Input in = q.Start(connection_, sql_, params_);
    int64_t rows = 0;
    if (q.IsSelect()) {
      q.cursor = fb::Handle<fb::IResultSet>(Call([&](ThrowStatusWrapper* st) {
        return q.statement->openCursor(st, q.transaction, in.meta, in.buffer.data(), nullptr, 0);
      }));
    } else {
      fb::Handle<fb::IMessageMetadata> out;
      if (!q.output.known || !q.output.none) {
        out = q.DescribeOutput();
        q.output = {true, q.columns.empty()};
      }
      const bool hasOutput = !q.columns.empty();
      Call([&](ThrowStatusWrapper* st) {
        q.statement->execute(st, q.transaction, in.meta, in.buffer.data(), hasOutput ? out.get() : nullptr,
                             hasOutput ? q.row.data() : nullptr);
        rows = static_cast<int64_t>(q.statement->getAffectedRecords(st));
      });
    }
    q.Finish(true);
    return rows;
  } catch (const EDatabaseError& e) {
    q.Abort();
    connection_->impl().RaiseLockWait(e, inicio);
  } catch (...) {
    q.Abort();
    throw;
  }
}

void TSQLQuery::Open() {
  Close();
  Impl& q = *impl_;
  const auto inicio = std::chrono::steady_clock::now();
  try {
    Impl::Input in = q.Start(connection_, sql_, params_);
    fb::Handle<fb::IMessageMetadata> out = q.DescribeOutput();
    if (q.columns.empty()) throw EDatabaseError("Cursor not returned from Query");
    if (q.IsSelect()) {
      q.cursor = fb::Handle<fb::IResultSet>(Call([&](ThrowStatusWrapper* st) {
        return q.statement->openCursor(st, q.transaction, in.meta, in.buffer.data(), out.get(), 0);
      }));
      q.Fetch();
    } else {  // a statement with RETURNING: its single row
      Call([&](ThrowStatusWrapper* st) {
        q.statement->execute(st, q.transaction, in.meta, in.buffer.data(), out.get(), q.row.data());
      });
      q.eof = false;
    }
    q.conn->AddResult(&q, q.transaction);
    q.registered = true;
    q.active = true;
  } catch (const EDatabaseError& e) {
    q.Abort();
    connection_->impl().RaiseLockWait(e, inicio);
  } catch (...) {
    q.Abort();
    throw;
  }
}

bool TSQLQuery::Active() const { return impl_->active; }

bool TSQLQuery::Eof() const { return impl_->eof; }

void TSQLQuery::Next() {
  if (!impl_->active || impl_->eof) return;
  impl_->Fetch();
}

void TSQLQuery::Close() {
  if (impl_->transaction == nullptr) return;  // nothing is executing or open
  impl_->Finish(true);
}

int TSQLQuery::FieldCount() const { return static_cast<int>(impl_->columns.size()); }

const std::string& TSQLQuery::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return impl_->columns[static_cast<size_t>(index)].name;
}

TFieldType TSQLQuery::FieldType(int index) const {
  if (index < 0 || index >= FieldCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  const Impl::Column& c = impl_->columns[static_cast<size_t>(index)];
  return FieldTypeOf(c.type, c.subType, c.scale);
}

Variant TSQLQuery::Field(int index) const {
  if (index < 0 || index >= FieldCount()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  if (impl_->eof) return Variant::Null();
  return impl_->Value(impl_->columns[static_cast<size_t>(index)]);
}

Variant TSQLQuery::FieldByName(const std::string& name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (SameText(impl_->columns[static_cast<size_t>(i)].name, name)) return Field(i);
  throw EDatabaseError("Field '" + name + "' not found");
}

bool TSQLQuery::HasField(const std::string& name) const {
  for (const Impl::Column& c : impl_->columns)
    if (SameText(c.name, name)) return true;
  return false;
}

}  // namespace dar
