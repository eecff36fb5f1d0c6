// Test fixtures over real Firebird databases.
//
// TempDatabase: a fresh embedded database made from the project's schema
// (sql/schema.sql) in a temporary folder, removed again at destruction.
// FirebirdServer: the local Firebird server (started when not running) for
// tests of the real login path, with the SYSDBA password of this machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/SQLConnection.h"

namespace dar::test {

// The folder of the embedded engine's configuration that lets several
// processes open one embedded database at once (ServerMode = Classic; its other
// entries link to the installed engine). Test programs that use the fixture
// export it as the environment variable FIREBIRD before the client library is
// first used; pass "FIREBIRD=<folder>" to child processes that share a database.
const std::string& EmbeddedFirebirdFolder();

// The project's schema script (sql/schema.sql).
std::string SchemaPath();

// Splits SQL script text into statements: a statement ends with the
// terminator (";", changed by "SET TERM x ;" lines) at the end of a line.
// Lines that begin with "--" are dropped; empty statements are skipped.
std::vector<std::string> SplitSqlScript(const std::string& script);

// Runs every statement of `script` on `connection`, each committed.
void RunSqlScript(TSQLConnection& connection, const std::string& script);

// The first column of the first row `sql` reads on `connection`, as text
// ("" when there is no row).
std::string Consulta(TSQLConnection& connection, const std::string& sql);
// Executes `sql` on `connection` (in its transaction, or one of its own).
void Executa(TSQLConnection& connection, const std::string& sql);

// Creates a database (WIN1252, no synchronous writes) at `location` (a path,
// or "host:path") as SYSDBA and runs the schema, then `extraSql`.
void CreateSchemaDatabase(const std::string& location, const std::string& password, const std::string& extraSql);
// A new open connection as SYSDBA, character set WIN1252.
std::unique_ptr<TSQLConnection> ConnectAsSysdba(const std::string& location, const std::string& password);

// A new temporary folder (created, absolute, ending without "/"), named
// after `prefix`; the caller removes it (RemoveTree).
std::string MakeTempFolder(const std::string& prefix);
void RemoveTree(const std::string& path);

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
