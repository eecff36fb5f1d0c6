#include "support/FirebirdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "support/TempDatabase.h"

namespace dar::test {
namespace {

constexpr const char* kGuard = "/usr/sbin/fbguard";
constexpr const char* kRunFolder = "/run/firebird3.0";
constexpr const char* kPasswordFile = "/etc/firebird/3.0/SYSDBA.password";
constexpr const char* kLockFile = "/tmp/dar-fbserver.lock";
constexpr const char* kStateFile = "/tmp/dar-fbserver.state";
// Held shared by every test program that uses the server, exclusively by
// an ExclusiveServer.
constexpr const char* kUseLockFile = "/tmp/dar-fbserver.use.lock";
// Written by the guard that scripts/firebird-server.sh starts.
constexpr const char* kScriptPidFile = "/run/firebird3.0/dar-fbguard.pid";
constexpr int kPort = 3050;

bool Listening() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Whether `pid` runs; a process that has ended but was not yet reaped by its
// parent does not.
bool Alive(pid_t pid) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');  // the state follows the command name
  return name == std::string::npos || name + 2 >= line.size() || line[name + 2] != 'Z';
}

// Whether `pid` is a running server guard (and not a process that took the
// number of an ended one).
bool IsGuard(pid_t pid) {
  if (!Alive(pid)) return false;
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == kGuard;
}

// The guards scripts/firebird-server.sh started: their command line names its pid file.
std::vector<pid_t> ScriptGuards() {
  std::vector<pid_t> guards;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (!IsGuard(pid)) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    std::string arguments((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    if (arguments.find(std::string("-pidfile ") + kScriptPidFile) != std::string::npos) guards.push_back(pid);
  }
  return guards;
}

// Shared record of the test programs using the server: "started <pid>" when
// a test program started fbguard, "user <pid>" per program using it.
struct State {
  pid_t started = 0;
  std::vector<pid_t> users;

  static State Load() {
    State s;
    std::ifstream in(kStateFile);
    std::string word;
    pid_t pid = 0;
    while (in >> word >> pid) {
      if (word == "started") s.started = pid;
      if (word == "user" && Alive(pid)) s.users.push_back(pid);
    }
    return s;
  }

  void Save() const {
    std::ofstream out(kStateFile, std::ios::trunc);
    if (started > 0) out << "started " << started << "\n";
    for (pid_t pid : users) out << "user " << pid << "\n";
  }
};

int OpenLockFile(const char* path) { return ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666); }

// Holds the cross-process lock while alive.
class StateLock {
 public:
  StateLock() : fd_(OpenLockFile(kLockFile)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StateLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  int fd_;
};

pid_t StartGuard() {
  const passwd* user = ::getpwnam("firebird");
  if (user == nullptr) throw Exception("User firebird does not exist: is the Firebird server installed?");
  if (::geteuid() != 0) throw Exception("The local Firebird server is not running and starting it needs root");
  ::mkdir(kRunFolder, 0770);
  if (::chown(kRunFolder, user->pw_uid, user->pw_gid) != 0) throw Exception("Cannot prepare " + std::string(kRunFolder));
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  // Everything the child needs is made before fork: the child only makes
  // system calls. The server uses its installed configuration and lock folder
  // (no FIREBIRD, no FIREBIRD_LOCK).
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("FIREBIRD=", 0) != 0 && std::string_view(*e).rfind("FIREBIRD_LOCK=", 0) != 0)
      variables.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  char arg0[] = "fbguard";
  char arg1[] = "-forever";
  char* argv[] = {arg0, arg1, nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) throw Exception("Cannot start the Firebird server");
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    ::execve(kGuard, argv, envp.data());
    ::_exit(127);
  }
  for (int i = 0; i < 300 && !Listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!Listening()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    throw Exception("The Firebird server did not start listening on port 3050");
  }
  return pid;
}

void StopGuard(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::waitpid(pid, nullptr, WNOHANG);  // reaps it when it is our child
}

// Waits until the port is open (`listening`) or closed; false on timeout.
bool WaitListening(bool listening, int tenthsOfSecond) {
  for (int i = 0; i < tenthsOfSecond && Listening() != listening; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return Listening() == listening;
}

// Runs scripts/firebird-server.sh `command`. The server uses its installed
// configuration and lock folder (no FIREBIRD, no FIREBIRD_LOCK).
void RunServerScript(const std::string& command) {
  const std::string line =
      "env -u FIREBIRD -u FIREBIRD_LOCK '" + std::string(DAR_SOURCE_DIR) + "/scripts/firebird-server.sh' " + command + " 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) throw Exception("Cannot run scripts/firebird-server.sh " + command);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (::pclose(pipe) != 0) throw Exception("scripts/firebird-server.sh " + command + " failed: " + output);
}

std::string ReadSysdbaPassword() {
  std::string text;
  try {
    text = ReadTextFile(kPasswordFile);
  } catch (const Exception&) {
    throw Exception(std::string("Cannot read the SYSDBA password from ") + kPasswordFile);
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.rfind("ISC_PASSWORD=", 0) != 0) continue;
    std::string value = line.substr(13);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  throw Exception(std::string("No ISC_PASSWORD in ") + kPasswordFile);
}

}  // namespace

FirebirdServer& FirebirdServer::Instance() {
  static FirebirdServer* server = new FirebirdServer();
  static const bool registered = [] {
    std::atexit([] { delete server; });
    return true;
  }();
  (void)registered;
  return *server;
}

FirebirdServer::FirebirdServer() : password_(ReadSysdbaPassword()), useLock_(OpenLockFile(kUseLockFile)) {
  // Taken before the state: while another program has sole use of the
  // server (and may have stopped it), this waits.
  if (useLock_ >= 0) ::flock(useLock_, LOCK_SH);
  StateLock lock;
  State state = State::Load();
  if (!Listening()) {
    state.started = StartGuard();
  } else if (!IsGuard(state.started)) {
    state.started = 0;  // running, but not started by a test program
  }
  state.users.push_back(::getpid());
  state.Save();
}

FirebirdServer::~FirebirdServer() {
  StateLock lock;
  State state = State::Load();
  std::erase(state.users, ::getpid());
  if (state.users.empty() && IsGuard(state.started)) {
    StopGuard(state.started);
    state.started = 0;
  }
  state.Save();
  if (useLock_ >= 0) ::close(useLock_);
}

ExclusiveServer::ExclusiveServer() {
  // Turning this program's shared hold into an exclusive one waits until
  // every other test program has finished with the server.
  const int lock = FirebirdServer::Instance().useLock_;
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
    throw Exception("Cannot take the Firebird server from other test programs");
}

ExclusiveServer::~ExclusiveServer() {
  try {
    Start();
  } catch (const Exception&) {
    // A test that needs the server again calls Start() itself and fails there.
  }
  ::flock(FirebirdServer::Instance().useLock_, LOCK_SH);
}

bool ExclusiveServer::Stop() {
  if (stopped_ != How::kRunning) return true;
  {
    StateLock lock;
    State state = State::Load();
    if (IsGuard(state.started)) {
      StopGuard(state.started);
      state.started = 0;
      state.Save();
      stopped_ = How::kTestGuard;
    }
  }
  // A server of the script may run beside (or instead of) one of a test program.
  const std::vector<pid_t> scriptGuards = ScriptGuards();
  for (pid_t guard : scriptGuards) StopGuard(guard);
  if (!scriptGuards.empty()) {
    std::error_code ignored;
    std::filesystem::remove(kScriptPidFile, ignored);
    stopped_ = How::kScript;
  }
  if (stopped_ == How::kRunning) return false;
  if (!WaitListening(false, 100)) {
    stopped_ = How::kRunning;  // the server that still listens serves the tests
    throw Exception("The Firebird server still listens after being stopped");
  }
  return true;
}

void ExclusiveServer::Start() {
  const How how = std::exchange(stopped_, How::kRunning);  // one attempt only
  if (how == How::kTestGuard) {
    StateLock lock;
    State state = State::Load();
    state.started = StartGuard();
    state.Save();
  } else if (how == How::kScript) {
    RunServerScript("start");
  }
}

ServerDatabase::ServerDatabase(const std::string& extraSql) {
  const FirebirdServer& server = FirebirdServer::Instance();
  dir_ = MakeTempFolder("dar-srvdb");
  ::chmod(dir_.c_str(), 0777);  // the server runs as user firebird
  path_ = dir_ + "/test.fdb";
  try {
    CreateSchemaDatabase(Location(), server.SysdbaPassword(), extraSql);
  } catch (...) {
    RemoveTree(dir_);
    throw;
  }
}

ServerDatabase::~ServerDatabase() { RemoveTree(dir_); }

std::unique_ptr<TSQLConnection> ServerDatabase::Connect() const {
  return ConnectAsSysdba(Location(), FirebirdServer::Instance().SysdbaPassword());
}

}  // namespace dar::test
