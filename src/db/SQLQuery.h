// TSQLQuery: the statement object. It holds SQL text with named parameters
// (a colon followed by the name, outside quoted strings and comments), binds
// values to them, executes the statement or opens its result rows, and reads
// columns by name.
//
// Parameters are found by name without regard to case. Bound values stay
// bound between executions until bound again or cleared; a parameter never
// bound is sent as NULL. A statement that reads or changes rows is prepared
// on its first execution and stays prepared for the next ones of the same
// text on the same connection. When the query goes or takes another text or
// connection, a connection set to keep statements (SetGuardaPreparados)
// keeps it for the next query that prepares the same text there (the 16 most
// recent); every one is released when the connection closes or runs a
// definition statement. Other statements are prepared for each execution.
//
// Thread safety: one thread at a time, like its connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Variant.h"
#include "db/SQLConnection.h"

namespace dar {

enum class TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftLargeint, ftFloat, ftBCD,
  ftDate, ftTime, ftDateTime, ftBlob, ftMemo, ftBoolean,
};

class TParam {
 public:
  explicit TParam(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  void SetString(std::string text);   // text (UTF-8); sent in the connection character set
  void SetInteger(int32_t value);
  void SetDouble(double value);
  void SetBlob(std::string bytes);    // a byte block, sent as a BLOB unchanged
  // NULL with a declared type (ftDate for "no date", ftBlob, ...).
  void SetNull(TFieldType type = TFieldType::ftUnknown);
  // Binds a Variant by its kind: text, Int32, Int64 (as 64-bit), Double,
  // DateTime (as a timestamp), Boolean (as 1/0), Null/Empty (as NULL).
  void SetValue(const Variant& value);
  // Unbinds: the parameter goes as NULL until bound again.
  void Clear();
  void SetDataType(TFieldType type) { type_ = type; }

  TFieldType DataType() const { return type_; }
  bool IsBound() const { return bound_; }
  bool IsNull() const { return value_.IsClear(); }
  // The bound value (Null when unbound or NULL; a BLOB's bytes as text).
  const Variant& Value() const { return value_; }

 private:
  std::string name_;
  TFieldType type_ = TFieldType::ftUnknown;
  Variant value_ = Variant::Null();
  bool bound_ = false;
};

// Tests observe the exact statement texts the system sends: when set, the
// function receives the text of every statement executed or opened, on the
// thread that runs it. Null turns it off.
using StatementTrace = void (*)(const std::string& sql);
void SetStatementTraceForTesting(StatementTrace trace);

// Number of statements prepared by this process so far (for measurements).
int64_t StatementsPrepared();

class TSQLQuery {
 public:
  // `connection` is not owned; it may be given later with SetConnection.
  explicit TSQLQuery(TSQLConnection* connection = nullptr);
  // Closes an open result.
  ~TSQLQuery();
  TSQLQuery(const TSQLQuery&) = delete;
  TSQLQuery& operator=(const TSQLQuery&) = delete;

  void SetConnection(TSQLConnection* connection);
  TSQLConnection* Connection() const { return connection_; }

  // Sets the text and parses its named parameters (in order of first
  // appearance; a name used twice is one parameter). Closes an open result.
  void SetSQL(const std::string& text);
  const std::string& SQL() const { return sql_; }

  int ParamCount() const { return static_cast<int>(params_.size()); }
  TParam& Param(int index);
  // Raises EDatabaseError "Parameter 'NAME' not found".
  TParam& ParamByName(const std::string& name);
  // Null when the statement has no such parameter.
  TParam* FindParam(const std::string& name);
  // Unbinds every parameter (each goes as NULL until bound again).
  void ClearParamValues();

  // Executes a statement that returns no rows (a statement with RETURNING
  // yields its row through Open instead), prepared if it is not already.
  // Returns the number of rows affected. Raises EDatabaseError.
  int64_t ExecSQL();
  // Executes the statement (prepared if it is not already) and positions on
  // its first row.
  void Open();
  bool Active() const;
  // True when the result has no (more) rows.
  bool Eof() const;
  void Next();
  // Releases the result (the preparation stays); harmless when not open.
  void Close();

  // Columns of the open result, in order.
  int FieldCount() const;
  const std::string& FieldName(int index) const;
  TFieldType FieldType(int index) const;
  // Value of a column of the current row: Null for NULL; CHAR/VARCHAR and text
  // BLOBs as text, binary BLOBs as their bytes, SMALLINT/INTEGER as Int32,
  // BIGINT as Int64, NUMERIC/DECIMAL with a scale and FLOAT/DOUBLE as Double,
  // DATE/TIME/TIMESTAMP as DateTime, BOOLEAN as Boolean.
  Variant Field(int index) const;
  // Raises EDatabaseError "Field 'NAME' not found". Names compare without regard to case.
  Variant FieldByName(const std::string& name) const;
  bool HasField(const std::string& name) const;

  struct Impl;

 private:
  TSQLConnection* connection_ = nullptr;
  std::string sql_;
  std::vector<TParam> params_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dar
