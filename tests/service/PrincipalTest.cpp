// The service executable run as a user or systemd would run it: from an
// installation folder of its own, with the working directory elsewhere.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/InstalacaoServico.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the "\r\n" line ends, so the log can be compared byte for byte with the
// constants below.
std::string LeArquivo(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The next search starts at p + 1, so overlapping matches count: "aaa" holds "aa" twice.
size_t Conta(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

// The executable in an installation folder of its own, and a unit folder for
// /install in place of /etc/systemd/system.
class InstalacaoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The unit folder sits beside the installation folder, not inside it, so the checks on the
    // installation folder never see unit files.
    unidades_ = instalacao_.Pasta().parent_path() / "unidades";
    fs::create_directories(unidades_);
    ::setenv("DAROZED_SYSTEMD_DIR", unidades_.c_str(), 1);
  }
  // Unsetting the variable keeps this fixture's unit folder out of any later test in the same
  // binary.
  void TearDown() override { ::unsetenv("DAROZED_SYSTEMD_DIR"); }

  // Returns the exit status of one complete run, for commands that end by themselves; runs stopped
  // by a signal use Inicia and Sinaliza directly.
  int Executa(const std::vector<std::string>& argumentos) {
    instalacao_.Inicia(argumentos);
    return instalacao_.Espera();
  }

  dar::test::InstalacaoServico instalacao_;
  fs::path unidades_;
};

// The source tag is padded to a fixed width, and "\xE7" is a single byte, so these constants match
// the log's raw bytes only with that exact spacing and encoding.
const std::string kFonte = "[TDarozedArezuzaRera             ] ";
const std::string kLinhaCriando = "DEBUG  : " + kFonte + "Criando Servi\xE7o.\r\n";
const std::string kLinhaStartando = "DEBUG  : " + kFonte + "Startando Servi\xE7o.\r\n";
const std::string kLinhaInicializando = "DEBUG  : " + kFonte + "Inicializando Servi\xE7o.\r\n";
const std::string kLinhaFinal =
    "INFO   : [TLogArquivo                     ] **** Log finalizado ****\r\n";

struct CasoPrimeiroPlano {
  const char* nome;
  std::vector<std::string> argumentos;
  // Signal sent to stop the run once startup is logged.
  int sinal;
};

// Lets gtest print the case by its name.
void PrintTo(const CasoPrimeiroPlano& c, std::ostream* os) { *os << c.nome; }

class PrimeiroPlanoTest : public InstalacaoFixture,
                          public ::testing::WithParamInterface<CasoPrimeiroPlano> {};

TEST_P(PrimeiroPlanoTest, RunsUntilStoppedThenExitsZeroAfterTheClosingLine) {
  instalacao_.Inicia(GetParam().argumentos);
  // The signal goes out only after the third startup line is logged, so each startup line below is
  // expected exactly once.
  ASSERT_TRUE(instalacao_.EsperaNoLog("Inicializando Servi\xE7o.")) << instalacao_.Erros();
  instalacao_.Sinaliza(GetParam().sinal);
  EXPECT_EQ(instalacao_.Espera(), 0) << instalacao_.Erros();

  const std::string log = instalacao_.Log();
  EXPECT_TRUE(fs::is_directory(instalacao_.Pasta() / "log"));
  EXPECT_EQ(Conta(log, kLinhaCriando), 1u) << log;
  EXPECT_EQ(Conta(log, kLinhaStartando), 1u) << log;
  EXPECT_EQ(Conta(log, kLinhaInicializando), 1u) << log;
  // A missing line gives npos, which no position is less than; the counts above catch the case
  // where the earlier line is the one missing.
  EXPECT_LT(log.find(kLinhaCriando), log.find(kLinhaStartando));
  EXPECT_LT(log.find(kLinhaStartando), log.find(kLinhaInicializando));
  // Without this, the size_t subtraction on the next line would wrap on a short log and substr
  // would throw.
  ASSERT_GE(log.size(), kLinhaFinal.size());
  EXPECT_EQ(log.substr(log.size() - kLinhaFinal.size()), kLinhaFinal);
  // The same version string that --version prints, surrounded by spaces.
  EXPECT_NE(log.find(" v.29.07zu0 "), std::string::npos);
  EXPECT_EQ(instalacao_.Erros(), "");
  // What the service creates is out of reach of other users.
  for (const auto& e : fs::recursive_directory_iterator(instalacao_.Pasta() / "log"))
    EXPECT_EQ(e.status().permissions() & fs::perms::others_all, fs::perms::none) << e.path();
  // The recursive iterator skips its root, so the log folder itself is checked here.
  EXPECT_EQ(fs::status(instalacao_.Pasta() / "log").permissions() & fs::perms::others_all, fs::perms::none);
}

// None of these cases holds an install switch, so each runs in the foreground: no argument, a
// branch name, an unknown switch, and a stop by SIGINT. The name generator uses nome, so names
// must be unique identifiers.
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
  // With "BRANCH02", for example, the expected line is ExecStart="<executable>" "BRANCH02"
  // followed by "\n".
  const char* argumento;   // expected after the executable in ExecStart ("" for none)
  // True when the run must print nothing on standard output.
  bool silencioso;
};

void PrintTo(const CasoInstalacao& c, std::ostream* os) { *os << c.nome; }

class InstalacaoTest : public InstalacaoFixture,
                       public ::testing::WithParamInterface<CasoInstalacao> {};

TEST_P(InstalacaoTest, FirstArgumentNamesTheInstalledService) {
  const CasoInstalacao& c = GetParam();
  ASSERT_EQ(Executa(c.argumentos), 0) << instalacao_.Erros();
  const fs::path unidade = unidades_ / c.unidade;
  ASSERT_TRUE(fs::exists(unidade)) << instalacao_.Saida();
  // Exactly one entry: the named unit and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(unidades_), fs::directory_iterator()), 1);
  const std::string texto = LeArquivo(unidade);
  std::string execStart = "ExecStart=\"" + instalacao_.Executavel().string() + "\"";
  // An empty argumento means nothing follows the quoted executable.
  if (*c.argumento) execStart += std::string(" \"") + c.argumento + "\"";
  EXPECT_NE(texto.find(execStart + "\n"), std::string::npos) << texto;
  if (c.silencioso) {
    EXPECT_EQ(instalacao_.Saida(), "");
  } else {
    EXPECT_NE(instalacao_.Saida().find("Service installed successfully: " + unidade.string()), std::string::npos);
  }
  // Every start writes its creation line; only a service start the others.
  const std::string log = instalacao_.Log();
  EXPECT_EQ(Conta(log, kLinhaCriando), 1u) << log;
  EXPECT_EQ(Conta(log, "Startando Servi\xE7o."), 0u);
  EXPECT_EQ(Conta(log, "Inicializando Servi\xE7o."), 0u);
  EXPECT_NE(log.find("**** Log finalizado ****"), std::string::npos);
}

// The switch is recognised with a "/" or "-" prefix in any letter case. An unknown switch or an
// empty first argument falls back to the default name DarozedArezuzaRera, and "-Silent" may follow
// the switch.
INSTANTIATE_TEST_SUITE_P(
    Argumentos, InstalacaoTest,
    ::testing::Values(
        CasoInstalacao{"Padrao", {"/install"}, "DarozedArezuzaRera.service", "", false},
        CasoInstalacao{"NomeDaFilial", {"BRANCH02", "/install"}, "BRANCH02.service", "BRANCH02", false},
        CasoInstalacao{"ChaveDesconhecida", {"-x", "-INSTALL"}, "DarozedArezuzaRera.service", "", false},
        CasoInstalacao{"PrimeiroVazio", {"", "/Install"}, "DarozedArezuzaRera.service", "", false},
        CasoInstalacao{"Silencioso", {"/install", "-Silent"}, "DarozedArezuzaRera.service", "", true}),
    [](const auto& info) { return std::string(info.param.nome); });

// The account comes from /user=NAME[:GROUP] (default darozed); the folders
// the sandbox lets the service write exist after the install, and the folder
// of an embedded database is writable too.
TEST_F(InstalacaoFixture, InstallNamesTheAccountAndPreparesTheWritableFolders) {
  const fs::path unidade = unidades_ / "DarozedArezuzaRera.service";
  ASSERT_EQ(Executa({"/install", "/silent"}), 0) << instalacao_.Erros();
  std::string texto = LeArquivo(unidade);
  // Without /user the account is darozed and no Group line is written.
  EXPECT_NE(texto.find("\nUser=darozed\n"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("Group="), std::string::npos) << texto;
  for (const char* pasta : {"log", "FILA", "registry"}) {
    EXPECT_TRUE(fs::is_directory(instalacao_.Pasta() / pasta)) << pasta;
    // Each folder appears quoted in the unit, with its full path.
    EXPECT_NE(texto.find("\"" + (instalacao_.Pasta() / pasta).string() + "\""), std::string::npos) << texto;
  }
  // perms::all masks only the permission bits, so registry must be exactly 0750.
  EXPECT_EQ(fs::status(instalacao_.Pasta() / "registry").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  // A database path with a space makes the unit quote the folder holding the database file.
  instalacao_.EscreveArquivo("caminho.ini", "[DATABASEESTOQUE]\r\nCAMINHO=/srv/dados firebird/estoque.fdb\r\n");
  // Installing over an existing unit fails, as InstallFailureGoesToStandardError shows, so each
  // reinstall follows an uninstall.
  ASSERT_EQ(Executa({"-uninstall", "/silent"}), 0);
  ASSERT_EQ(Executa({"/install", "/USER=estoque:firebird"}), 0) << instalacao_.Erros();
  texto = LeArquivo(unidade);
  EXPECT_NE(texto.find("\nUser=estoque\nGroup=firebird\n"), std::string::npos) << texto;
  // The database folder is written with a leading "-", quoted, and ends its line.
  EXPECT_NE(texto.find(" \"-/srv/dados firebird\"\n"), std::string::npos) << texto;
  EXPECT_NE(instalacao_.Saida().find("It runs as user estoque, group firebird."), std::string::npos)
      << instalacao_.Saida();

  ASSERT_EQ(Executa({"-uninstall", "/silent"}), 0);
  // These cover an empty name, a name starting with a digit, an empty group after the colon, and a
  // space. Each exits with 2 and leaves no unit behind.
  for (const char* errado : {"/user=", "/user=9x", "/user=a:", "/user=a b"}) {
    EXPECT_EQ(Executa({"/install", errado}), 2) << errado;
    EXPECT_NE(instalacao_.Erros().find("Invalid /user value"), std::string::npos) << instalacao_.Erros();
    EXPECT_FALSE(fs::exists(unidade)) << errado;
  }
}

TEST_F(InstalacaoFixture, UninstallRemovesTheUnitAndReportsWhenThereIsNone) {
  ASSERT_EQ(Executa({"BRANCH02", "/install", "/silent"}), 0) << instalacao_.Erros();
  ASSERT_TRUE(fs::exists(unidades_ / "BRANCH02.service"));
  EXPECT_EQ(Executa({"BRANCH02", "-uninstall"}), 0) << instalacao_.Erros();
  EXPECT_FALSE(fs::exists(unidades_ / "BRANCH02.service"));
  EXPECT_NE(instalacao_.Saida().find("Service uninstalled successfully"), std::string::npos);

  // A second uninstall has nothing to remove, so it exits with 1 even with /silent, and the error
  // still reaches standard error.
  EXPECT_EQ(Executa({"BRANCH02", "/UNINSTALL", "/silent"}), 1);
  EXPECT_NE(instalacao_.Erros().find("Service failed to uninstall with error: The service BRANCH02 is not installed"),
            std::string::npos)
      << instalacao_.Erros();
}

TEST_F(InstalacaoFixture, InstallFailureGoesToStandardError) {
  ASSERT_EQ(Executa({"/install", "/silent"}), 0);
  // Status 1 marks a failed install, while the invalid /user values above give 2.
  EXPECT_EQ(Executa({"/install"}), 1);
  EXPECT_NE(instalacao_.Erros().find("Service failed to install with error: The service DarozedArezuzaRera already exists"),
            std::string::npos)
      << instalacao_.Erros();
  // A name holding a path is rejected before any unit is written.
  EXPECT_EQ(Executa({"../fora", "/install"}), 1);
  EXPECT_NE(instalacao_.Erros().find("Invalid service name"), std::string::npos) << instalacao_.Erros();
}

TEST_F(InstalacaoFixture, VersionAndHelpPrintAndExit) {
  EXPECT_EQ(Executa({"--version"}), 0);
  // Exactly the version and a newline, with nothing else on standard output.
  EXPECT_EQ(instalacao_.Saida(), "v.29.07zu0\n");
  EXPECT_EQ(Executa({"--help"}), 0);
  EXPECT_NE(instalacao_.Saida().find("/install"), std::string::npos);
}

}  // namespace
