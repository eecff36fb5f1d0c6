// The local Firebird server for tests of the real login path (embedded
// databases check no password).
//
// FirebirdServer::Instance() makes sure the server listens on localhost:3050:
// when it does not, it is started as user "firebird" (fbguard, no systemd
// needed; requires root). Test programs running at the same time share it
// through a lock file: the last program to finish stops the server, and
// only when a test program started it. An ExclusiveServer keeps the server
// from every other test program while it lives.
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
  friend class ExclusiveServer;
  FirebirdServer();
  ~FirebirdServer();

  std::string password_;
  int useLock_ = -1;  // held shared while this program may use the server
};

// Sole use of the local server for one test, which may stop the server and
// start it again. Construction waits until no other test program uses the
// server; programs that start using it meanwhile wait in Instance() until
// this object is gone. The destructor starts a stopped server again and lets
// the other test programs in.
// REQUIRES: one at a time in a program.
class ExclusiveServer {
 public:
  ExclusiveServer();
  ~ExclusiveServer();
  ExclusiveServer(const ExclusiveServer&) = delete;
  ExclusiveServer& operator=(const ExclusiveServer&) = delete;

  // Stops the server the way it was started: the guard a test program
  // started, or scripts/firebird-server.sh. Returns false, leaving the server
  // running, when it was started any other way. Raises dar::Exception when
  // the port stays open all the same (a server started otherwise listens).
  bool Stop();
  // Starts the stopped server again the same way; does nothing when it was
  // not stopped. Raises dar::Exception when it does not start.
  void Start();

 private:
  enum class How { kRunning, kTestGuard, kScript };

  How stopped_ = How::kRunning;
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
