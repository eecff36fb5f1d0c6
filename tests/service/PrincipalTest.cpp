// The service executable run as a user or systemd would run it: from an
// installation folder of its own, with the working directory elsewhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string LeArquivo(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t Conta(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

// A copy of the executable in a temporary installation folder, a separate
// working directory and a unit folder for /install.
class InstalacaoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/dar_host_XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    raiz_ = modelo;
    instalacao_ = raiz_ / "instalacao";
    trabalho_ = raiz_ / "trabalho";
    unidades_ = raiz_ / "unidades";
    for (const auto& p : {instalacao_, trabalho_, unidades_}) fs::create_directories(p);
    executavel_ = instalacao_ / "darozed-arezuza-rera";
    fs::copy_file(DAR_EXECUTABLE, executavel_);
    ::setenv("DAROZED_SYSTEMD_DIR", unidades_.c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("DAROZED_SYSTEMD_DIR");
    std::error_code ec;
    fs::remove_all(raiz_, ec);
  }

  void Inicia(const std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    std::string programa = executavel_.string();
    argv.push_back(programa.data());
    std::vector<std::string> copia = argumentos;
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addchdir_np(&acoes, trabalho_.c_str());
    posix_spawn_file_actions_addopen(&acoes, 1, (raiz_ / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&acoes, 2, (raiz_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(posix_spawn(&pid_, argv[0], &acoes, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&acoes);
  }

  // Waits for the process to end; returns its exit status (-1 on timeout or
  // a death by signal).
  int Espera(milliseconds limite = milliseconds(60000)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return -1;
  }

  int Executa(const std::vector<std::string>& argumentos) {
    Inicia(argumentos);
    return Espera();
  }

  // Every log file of the installation, in name order.
  std::string Log() const {
    std::vector<fs::path> arquivos;
    if (fs::exists(instalacao_ / "log"))
      for (const auto& e : fs::directory_iterator(instalacao_ / "log")) arquivos.push_back(e.path());
    std::sort(arquivos.begin(), arquivos.end());
    std::string r;
    for (const auto& a : arquivos) r += LeArquivo(a);
    return r;
  }

  bool EsperaNoLog(const std::string& texto, milliseconds limite = milliseconds(30000)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (Log().find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  std::string Saida() const { return LeArquivo(raiz_ / "stdout"); }
  std::string Erros() const { return LeArquivo(raiz_ / "stderr"); }

  fs::path raiz_, instalacao_, trabalho_, unidades_, executavel_;
  pid_t pid_ = -1;
};

const std::string kFonte = "[TDarozedArezuzaRera             ] ";
const std::string kLinhaCriando = "DEBUG  : " + kFonte + "Criando Servi\xE7o.\r\n";
const std::string kLinhaStartando = "DEBUG  : " + kFonte + "Startando Servi\xE7o.\r\n";
const std::string kLinhaInicializando = "DEBUG  : " + kFonte + "Inicializando Servi\xE7o.\r\n";
const std::string kLinhaFinal =
    "INFO   : [TLogArquivo                     ] **** Log finalizado ****\r\n";

struct CasoPrimeiroPlano {
  const char* nome;
  std::vector<std::string> argumentos;
  int sinal;
};

void PrintTo(const CasoPrimeiroPlano& c, std::ostream* os) { *os << c.nome; }

class PrimeiroPlanoTest : public InstalacaoFixture,
                          public ::testing::WithParamInterface<CasoPrimeiroPlano> {};

TEST_P(PrimeiroPlanoTest, RunsUntilStoppedThenExitsZeroAfterTheClosingLine) {
  Inicia(GetParam().argumentos);
  ASSERT_TRUE(EsperaNoLog("Inicializando Servi\xE7o.")) << Erros();
  ASSERT_EQ(::kill(pid_, GetParam().sinal), 0);
  EXPECT_EQ(Espera(), 0) << Erros();

  const std::string log = Log();
  EXPECT_TRUE(fs::is_directory(instalacao_ / "log"));
  EXPECT_FALSE(fs::exists(trabalho_ / "log"));
  // Entries may reach the file in any order; the closing line comes last.
  EXPECT_EQ(Conta(log, kLinhaCriando), 1u) << log;
  EXPECT_EQ(Conta(log, kLinhaStartando), 1u) << log;
  EXPECT_EQ(Conta(log, kLinhaInicializando), 1u) << log;
  ASSERT_GE(log.size(), kLinhaFinal.size());
  EXPECT_EQ(log.substr(log.size() - kLinhaFinal.size()), kLinhaFinal);
  EXPECT_NE(log.find(" v.29.07zu0 "), std::string::npos);
  EXPECT_EQ(Erros(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Argumentos, PrimeiroPlanoTest,
    ::testing::Values(CasoPrimeiroPlano{"SemArgumento", {}, SIGTERM},
                      CasoPrimeiroPlano{"NomeDaFilial", {"BRANCH02"}, SIGTERM},
                      CasoPrimeiroPlano{"ChaveDesconhecida", {"-x"}, SIGTERM},
                      CasoPrimeiroPlano{"Interrompido", {}, SIGINT}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoInstalacao {
  const char* nome;
  std::vector<std::string> argumentos;
  const char* unidade;     // file expected in the unit folder
  const char* argumento;   // expected after the executable in ExecStart ("" for none)
  bool silencioso;
};

void PrintTo(const CasoInstalacao& c, std::ostream* os) { *os << c.nome; }

class InstalacaoTest : public InstalacaoFixture,
                       public ::testing::WithParamInterface<CasoInstalacao> {};

TEST_P(InstalacaoTest, FirstArgumentNamesTheInstalledService) {
  const CasoInstalacao& c = GetParam();
  ASSERT_EQ(Executa(c.argumentos), 0) << Erros();
  const fs::path unidade = unidades_ / c.unidade;
  ASSERT_TRUE(fs::exists(unidade)) << Saida();
  EXPECT_EQ(std::distance(fs::directory_iterator(unidades_), fs::directory_iterator()), 1);
  const std::string texto = LeArquivo(unidade);
  std::string execStart = "ExecStart=\"" + executavel_.string() + "\"";
  if (*c.argumento) execStart += std::string(" \"") + c.argumento + "\"";
  EXPECT_NE(texto.find(execStart + "\n"), std::string::npos) << texto;
  if (c.silencioso) {
    EXPECT_EQ(Saida(), "");
  } else {
    EXPECT_NE(Saida().find("Service installed successfully: " + unidade.string()), std::string::npos);
  }
  // Every start writes its creation line; only a service start the others.
  const std::string log = Log();
  EXPECT_EQ(Conta(log, kLinhaCriando), 1u) << log;
  EXPECT_EQ(Conta(log, "Startando Servi\xE7o."), 0u);
  EXPECT_EQ(Conta(log, "Inicializando Servi\xE7o."), 0u);
  EXPECT_NE(log.find("**** Log finalizado ****"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Argumentos, InstalacaoTest,
    ::testing::Values(
        CasoInstalacao{"Padrao", {"/install"}, "DarozedArezuzaRera.service", "", false},
        CasoInstalacao{"NomeDaFilial", {"BRANCH02", "/install"}, "BRANCH02.service", "BRANCH02", false},
        CasoInstalacao{"ChaveDesconhecida", {"-x", "-INSTALL"}, "DarozedArezuzaRera.service", "", false},
        CasoInstalacao{"PrimeiroVazio", {"", "/Install"}, "DarozedArezuzaRera.service", "", false},
        CasoInstalacao{"Silencioso", {"/install", "-Silent"}, "DarozedArezuzaRera.service", "", true}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(InstalacaoFixture, UninstallRemovesTheUnitAndReportsWhenThereIsNone) {
  ASSERT_EQ(Executa({"BRANCH02", "/install", "/silent"}), 0) << Erros();
  ASSERT_TRUE(fs::exists(unidades_ / "BRANCH02.service"));
  EXPECT_EQ(Executa({"BRANCH02", "-uninstall"}), 0) << Erros();
  EXPECT_FALSE(fs::exists(unidades_ / "BRANCH02.service"));
  EXPECT_NE(Saida().find("Service uninstalled successfully"), std::string::npos);

  EXPECT_EQ(Executa({"BRANCH02", "/UNINSTALL", "/silent"}), 1);
  EXPECT_NE(Erros().find("Service failed to uninstall with error: The service BRANCH02 is not installed"),
            std::string::npos)
      << Erros();
}

TEST_F(InstalacaoFixture, InstallFailureGoesToStandardError) {
  ASSERT_EQ(Executa({"/install", "/silent"}), 0);
  EXPECT_EQ(Executa({"/install"}), 1);
  EXPECT_NE(Erros().find("Service failed to install with error: The service DarozedArezuzaRera already exists"),
            std::string::npos)
      << Erros();
  EXPECT_EQ(Executa({"../fora", "/install"}), 1);
  EXPECT_NE(Erros().find("Invalid service name"), std::string::npos) << Erros();
}

TEST_F(InstalacaoFixture, VersionAndHelpPrintAndExit) {
  EXPECT_EQ(Executa({"--version"}), 0);
  EXPECT_EQ(Saida(), "v.29.07zu0\n");
  EXPECT_EQ(Executa({"--help"}), 0);
  EXPECT_NE(Saida().find("/install"), std::string::npos);
}

}  // namespace
