// Test fixtures over real Firebird databases.
//
// TempDatabase: a fresh embedded database made from the project's schema
// (sql/schema.sql) in a temporary folder, removed again at destruction.
// FirebirdServer: the local Firebird server (started when not running) for
// tests of the real login path, with the SYSDBA password of this machine.
#pragma once

#include <memory>
#include <string>

#include "db/SQLConnection.h"

namespace dar::test {

class TempDatabase {
 public:
  // Creates the database and runs the schema, then `extraSql` (statements
  // separated by ";" on their own at a line end), committed.
  explicit TempDatabase(const std::string& extraSql = "");
  ~TempDatabase();
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  // Absolute path of the database file (what CAMINHO holds for embedded use).
  const std::string& Path() const { return path_; }
  // A new open connection (SYSDBA, WIN1252) to the database.
  std::unique_ptr<TSQLConnection> Connect() const;
  // Runs one statement on a fresh connection, committed.
  void Exec(const std::string& sql) const;
  // Runs a query and returns the first column of the first row as text ("" when no row).
  std::string Scalar(const std::string& sql) const;

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace dar::test
