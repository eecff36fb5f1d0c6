// The local Firebird server for tests of the real login path (embedded
// databases check no password).
//
// FirebirdServer::Instance() makes sure the server listens on localhost:3050:
// when it does not, it is started as user "firebird" (fbguard, no systemd
// needed; requires root). Test programs running at the same time share it
// through a lock file: the last program to finish stops the server, and
// only when a test program started it.
//
// Thread safety: Instance() is safe from any thread; ServerDatabase follows
// the rules of TempDatabase.
#pragma once

#include <memory>
#include <string>

#include "db/SQLConnection.h"

namespace dar::test {

class FirebirdServer {
 public:
  // The running server. Raises dar::Exception when it cannot be started.
  static FirebirdServer& Instance();
  FirebirdServer(const FirebirdServer&) = delete;
  FirebirdServer& operator=(const FirebirdServer&) = delete;

  // The SYSDBA password of this machine (/etc/firebird/3.0/SYSDBA.password).
  const std::string& SysdbaPassword() const { return password_; }

 private:
  FirebirdServer();
  ~FirebirdServer();

  std::string password_;
};

// A fresh database made from the project's schema through the local server,
// in a temporary folder that user "firebird" can read and write; removed at
// destruction.
class ServerDatabase {
 public:
  explicit ServerDatabase(const std::string& extraSql = "");
  ~ServerDatabase();
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;

  // "localhost:<path>": what CAMINHO holds to use the server.
  std::string Location() const { return "localhost:" + path_; }
  const std::string& Path() const { return path_; }
  // A new open connection through the server (SYSDBA, its password, WIN1252).
  std::unique_ptr<TSQLConnection> Connect() const;

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace dar::test
