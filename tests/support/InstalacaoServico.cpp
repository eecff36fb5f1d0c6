/*
 * Runs a copy of the service executable as a child process inside a throwaway folder tree and lets
 * tests drive and watch it. The constructor builds raiz_/instalacao, which holds the copied binary
 * and the files written by EscreveArquivo, and raiz_/trabalho, the working directory of every
 * spawn. Inicia keeps one long-lived child in pid_, appending its output to raiz_/stdout and
 * raiz_/stderr. Executa runs a separate short-lived child and always reaps it before returning.
 * The log readers poll instalacao/log, and the destructor kills whatever child pid_ still names
 * before deleting the tree.
 */
#include "support/InstalacaoServico.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/TempDatabase.h"

extern char** environ;

namespace dar::test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// A file that is missing or cannot be opened gives an empty string rather than an error.
std::string LeArquivo(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

std::string SqlLinhaFila(int id, const std::string& filial, const std::string& maquina,
                         const std::string& tabela) {
  // For example, id 3 gives ID 3 and ID_ORIGEM 503.
  return "INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, "
         "DATA_INCLUSAO) VALUES (" +
         std::to_string(id) + ", " + std::to_string(500 + id) + ", '" + filial + "', '" + maquina +
         "', 'I', 0, '" + tabela + "', CURRENT_TIMESTAMP)";
}

// The condition is tested before the deadline is checked, so a limit of zero still tests it once.
// A condition that becomes true during the last 50 ms sleep is still seen.
bool EsperaAte(const std::function<bool()>& condicao, milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (true) {
    if (condicao()) return true;
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
}

// Copying the binary into instalacao_ makes that folder its installation folder, apart from
// trabalho_, where it is run.
InstalacaoServico::InstalacaoServico() {
  raiz_ = MakeTempFolder("dar_instalacao");
  instalacao_ = raiz_ / "instalacao";
  trabalho_ = raiz_ / "trabalho";
  fs::create_directories(instalacao_);
  fs::create_directories(trabalho_);
  executavel_ = instalacao_ / "darozed-arezuza-rera";
  fs::copy_file(DAR_EXECUTABLE, executavel_);
}

// Reaping after SIGKILL leaves no zombie and no process writing into the tree being removed.
InstalacaoServico::~InstalacaoServico() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  RemoveTree(raiz_.string());
}

// `nome` may hold subfolders, such as "FILA/1.json", so the parent is created first; an existing
// file is replaced whole.
void InstalacaoServico::EscreveArquivo(const std::string& nome, const std::string& conteudo) const {
  const fs::path caminho = instalacao_ / nome;
  fs::create_directories(caminho.parent_path());
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f << conteudo;
  if (!f) throw std::runtime_error("cannot write " + caminho.string());
}

void InstalacaoServico::EscreveScript(int id, const std::string& conteudo) const {
  EscreveArquivo("FILA/" + std::to_string(id) + ".json", conteudo);
}

bool InstalacaoServico::ScriptExiste(int id) const {
  return fs::exists(instalacao_ / "FILA" / (std::to_string(id) + ".json"));
}

namespace {

// Starts `executavel` with `argumentos` in `pasta`, standard output and error
// appended to the files given. Returns the child's process id.
pid_t Dispara(const fs::path& executavel, const std::vector<std::string>& argumentos, const fs::path& pasta,
              const fs::path& saida, const fs::path& erros) {
  // The child shares embedded databases with this process.
  ::setenv("FIREBIRD", EmbeddedFirebirdFolder().c_str(), 1);
  // argv points into the strings of copia, so copia must outlive posix_spawn; argv[0] is the
  // executable's path.
  std::vector<std::string> copia;
  copia.push_back(executavel.string());
  copia.insert(copia.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (auto& a : copia) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
  posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  // posix_spawn takes argv[0] as a path without searching PATH; the environment passed includes
  // the FIREBIRD value set above.
  const int rc = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (rc != 0) throw std::runtime_error("cannot start the service executable");
  return pid;
}

// Waits for `pid` to end; its exit status, or -1 on timeout (pid left running)
// or death by signal. `pid` becomes -1 once it has ended.
int EsperaProcesso(pid_t& pid, milliseconds limite) {
  // Polls every 20 ms without blocking. Taking pid by reference lets the caller see whether the
  // child still runs: if it is still above 0 afterwards, the wait timed out. A child ending with
  // exit(3) gives 3.
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (pid > 0 && std::chrono::steady_clock::now() < fim) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  return -1;
}

}  // namespace

// Does not wait for the child. Output is appended, so after Espera a second Inicia adds to the
// same stdout and stderr files.
void InstalacaoServico::Inicia(const std::vector<std::string>& argumentos) {
  if (pid_ > 0) throw std::logic_error("the service is already running");
  pid_ = Dispara(executavel_, argumentos, trabalho_, raiz_ / "stdout", raiz_ / "stderr");
}

InstalacaoServico::Resultado InstalacaoServico::Executa(const std::vector<std::string>& argumentos,
                                                         milliseconds limite) const {
  // The files are opened with O_APPEND, so removing them first keeps an earlier command's output
  // out of this result.
  const fs::path saida = raiz_ / "comando.stdout";
  const fs::path erros = raiz_ / "comando.stderr";
  fs::remove(saida);
  fs::remove(erros);
  pid_t pid = Dispara(executavel_, argumentos, trabalho_, saida, erros);
  Resultado r;
  r.status = EsperaProcesso(pid, limite);
  // A pid still above 0 means the wait timed out. The child is killed and reaped so that its
  // output files are final, and status stays -1.
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  r.saida = LeArquivo(saida);
  r.erros = LeArquivo(erros);
  return r;
}

// Does not reap; after a signal that ends the child, Espera collects it and clears pid_.
void InstalacaoServico::Sinaliza(int sinal) const {
  if (pid_ > 0) ::kill(pid_, sinal);
}

// pid_ becomes -1 once the child has ended, which lets Inicia run again; on timeout it stays set.
int InstalacaoServico::Espera(milliseconds limite) { return EsperaProcesso(pid_, limite); }

std::string InstalacaoServico::Log() const {
  std::vector<fs::path> arquivos;
  std::error_code ec;
  // The error_code overloads make a missing log folder give an empty string instead of raising.
  if (fs::exists(instalacao_ / "log", ec))
    for (const auto& e : fs::directory_iterator(instalacao_ / "log", ec)) arquivos.push_back(e.path());
  std::sort(arquivos.begin(), arquivos.end());
  std::string r;
  for (const auto& a : arquivos) r += LeArquivo(a);
  return r;
}

bool InstalacaoServico::EsperaLog(const std::function<bool(const std::string&)>& condicao,
                                  milliseconds limite) const {
  // The log files are read afresh on every poll.
  return EsperaAte([&] { return condicao(Log()); }, limite);
}

bool InstalacaoServico::EsperaNoLog(const std::string& texto, milliseconds limite) const {
  return EsperaLog([&](const std::string& log) { return log.find(texto) != std::string::npos; },
                   limite);
}

std::string InstalacaoServico::Saida() const { return LeArquivo(raiz_ / "stdout"); }
std::string InstalacaoServico::Erros() const { return LeArquivo(raiz_ / "stderr"); }

}  // namespace dar::test
