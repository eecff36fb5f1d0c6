#include "support/TempDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "db/SQLQuery.h"

namespace dar::test {
namespace fs = std::filesystem;
namespace {

constexpr const char* kEngineFolder = "/usr/lib/x86_64-linux-gnu/firebird/3.0/";
constexpr const char* kEngineEntries[] = {"plugins", "lib", "UDF", "firebird.msg", "plugins.conf", "databases.conf",
                                          "fbtrace.conf"};

// Builds the configuration folder once per machine and user: made under a
// temporary name and renamed into place, so parallel test programs agree.
// The character-set module finds its definitions only when "intl" is a real
// folder holding real files, so that folder is copied, not linked.
std::string BuildEmbeddedFolder() {
  const fs::path folder = fs::temp_directory_path() / ("dar-firebird-classic-" + std::to_string(::getuid()));
  if (fs::exists(folder / "firebird.conf") && !fs::is_symlink(folder / "intl")) return folder.string();
  std::error_code ignored;
  fs::remove_all(folder, ignored);  // left by an older layout
  const fs::path staging = MakeTempFolder("dar-firebird-conf");
  {
    std::ofstream conf(staging / "firebird.conf");
    conf << "# Embedded engine shared by several processes at once.\n"
            "ServerMode = Classic\n";
  }
  for (const char* entry : kEngineEntries) {
    std::error_code ignored;
    fs::create_symlink(fs::path(kEngineFolder) / entry, staging / entry, ignored);
  }
  fs::create_directory(staging / "intl");
  for (const auto& entry : fs::directory_iterator(fs::path(kEngineFolder) / "intl"))
    fs::copy_file(fs::canonical(entry.path()), staging / "intl" / entry.path().filename());
  fs::permissions(staging, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  std::error_code renamed;
  fs::rename(staging, folder, renamed);
  if (renamed) fs::remove_all(staging);  // another program was first
  return folder.string();
}

// The engine's lock and mapping files of this test program, in a folder of
// its own that the processes it starts inherit (they share its databases).
// A process that dies inside the engine while holding one of those files'
// locks can then block only its own test, never the tests beside it or the
// local server.
void UsaPastaDeTravasPropria() {
  if (::getenv("FIREBIRD_LOCK") != nullptr) return;  // a test program's child keeps its parent's
  static const std::string pasta = MakeTempFolder("dar-fblock");
  ::chmod(pasta.c_str(), 01777);  // a child may run as another user
  ::setenv("FIREBIRD_LOCK", pasta.c_str(), 1);
  std::atexit([] { RemoveTree(pasta); });
}

// Exported before main() runs, before anything uses the client library.
const bool g_exported = [] {
  ::setenv("FIREBIRD", EmbeddedFirebirdFolder().c_str(), 1);
  UsaPastaDeTravasPropria();
  return true;
}();

}  // namespace

std::string SchemaPath() { return std::string(DAR_SOURCE_DIR) + "/sql/schema.sql"; }

const std::string& EmbeddedFirebirdFolder() {
  static const std::string folder = BuildEmbeddedFolder();
  return folder;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw Exception("Cannot create a temporary folder for " + prefix);
  return pattern;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::vector<std::string> SplitSqlScript(const std::string& script) {
  std::vector<std::string> statements;
  std::string terminator = ";";
  std::string current;
  auto flush = [&] {
    const std::string text = Trim(current);
    if (!text.empty()) statements.push_back(text);
    current.clear();
  };
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::string line = TrimRight(script.substr(start, end - start));
    start = end + 1;
    const std::string trimmed = Trim(line);
    if (trimmed.rfind("--", 0) == 0) continue;
    if (UpperCase(trimmed).rfind("SET TERM ", 0) == 0) {
      flush();
      std::string rest = Trim(trimmed.substr(9));
      if (rest.size() > terminator.size() && rest.compare(rest.size() - terminator.size(), std::string::npos,
                                                           terminator) == 0)
        rest = Trim(rest.substr(0, rest.size() - terminator.size()));
      terminator = rest;
      continue;
    }
    if (line.size() >= terminator.size() &&
        line.compare(line.size() - terminator.size(), std::string::npos, terminator) == 0) {
      current += line.substr(0, line.size() - terminator.size());
      flush();
    } else {
      current += line + "\n";
    }
  }
  flush();
  return statements;
}

std::string Consulta(TSQLConnection& connection, const std::string& sql) {
  TSQLQuery q(&connection);
  q.SetSQL(sql);
  q.Open();
  return q.Eof() ? "" : q.Field(0).AsString();
}

void Executa(TSQLConnection& connection, const std::string& sql) {
  TSQLQuery q(&connection);
  q.SetSQL(sql);
  q.ExecSQL();
}

void RunSqlScript(TSQLConnection& connection, const std::string& script) {
  TSQLQuery query(&connection);
  for (const std::string& statement : SplitSqlScript(script)) {
    query.SetSQL(statement);
    query.ExecSQL();
  }
}

void CreateSchemaDatabase(const std::string& location, const std::string& password, const std::string& extraSql) {
  TSQLConnection connection;
  connection.SetParam("Database", location);
  connection.SetParam("User_Name", "SYSDBA");
  connection.SetParam("Password", password);
  connection.SetParam("ForcedWrites", "False");
  connection.CreateDatabase("WIN1252");
  RunSqlScript(connection, ReadTextFile(SchemaPath()));
  RunSqlScript(connection, extraSql);
}

std::unique_ptr<TSQLConnection> ConnectAsSysdba(const std::string& location, const std::string& password) {
  auto connection = std::make_unique<TSQLConnection>();
  connection->SetParam("Database", location);
  connection->SetParam("User_Name", "SYSDBA");
  connection->SetParam("Password", password);
  connection->SetParam("ServerCharSet", "WIN1252");
  connection->Open();
  return connection;
}

TempDatabase::TempDatabase(const std::string& extraSql) {
  (void)g_exported;
  dir_ = MakeTempFolder("dar-db");
  path_ = dir_ + "/test.fdb";
  try {
    CreateSchemaDatabase(path_, "", extraSql);
  } catch (...) {
    RemoveTree(dir_);
    throw;
  }
}

TempDatabase::~TempDatabase() { RemoveTree(dir_); }

std::unique_ptr<TSQLConnection> TempDatabase::Connect() const { return ConnectAsSysdba(path_, ""); }

void TempDatabase::Exec(const std::string& sql) const {
  auto connection = Connect();
  TSQLQuery query(connection.get());
  query.SetSQL(sql);
  query.ExecSQL();
}

std::string TempDatabase::Scalar(const std::string& sql) const {
  auto connection = Connect();
  TSQLQuery query(connection.get());
  query.SetSQL(sql);
  query.Open();
  if (query.Eof() || query.FieldCount() == 0) return "";
  return query.Field(0).AsString();
}

}  // namespace dar::test
