/*
 * Covers the systemd unit that SystemdUnitText builds from SystemdUnitOptions, and the install and
 * uninstall functions that write it to, and remove it from, a unit folder. A fixture points
 * DAROZED_SYSTEMD_DIR at a fresh temporary folder, so installs never touch the system's own
 * folder. Text tests check ExecStart quoting, sandbox and account lines, and the refusal of bad
 * names and paths. Folder tests check file contents, permissions and errors. One test runs
 * systemd-analyze on installed units to confirm systemd accepts them and rates their exposure at
 * most 2.0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <fstream>
#include <sstream>

#include "core/Exception.h"
#include "platform/ServiceUnit.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

// Every unit built here shares the same display and default names, so only the name and the
// executable vary between cases.
SystemdUnitOptions Opcoes(const std::string& name, const std::string& executable) {
  SystemdUnitOptions o;
  o.name = name;
  o.displayName = "Darozed Arezuza Rera";
  o.executable = executable;
  o.defaultName = "DarozedArezuzaRera";
  return o;
}

TEST(ServiceUnitTest, UnitRunsTheExecutableWithTheNameUnlessDefault) {
  struct Case {
    const char* name;
    const char* executable;
    const char* execStart;
  };
  // The name is added as a quoted argument only when it differs from the default name. The last
  // case shows the escaping: % becomes %%, $ becomes $$, and each quote and backslash gets a
  // preceding backslash.
  const Case cases[] = {
      {"DarozedArezuzaRera", "/opt/dar/darozed-arezuza-rera",
       "ExecStart=\"/opt/dar/darozed-arezuza-rera\"\n"},
      {"BRANCH02", "/opt/dar/darozed-arezuza-rera",
       "ExecStart=\"/opt/dar/darozed-arezuza-rera\" \"BRANCH02\"\n"},
      {"DarozedArezuzaRera", "/opt/my dar/x", "ExecStart=\"/opt/my dar/x\"\n"},
      {"DarozedArezuzaRera", "/opt/100%$\"\\/x", "ExecStart=\"/opt/100%%$$\\\"\\\\/x\"\n"},
  };
  for (const Case& c : cases) {
    const std::string text = SystemdUnitText(Opcoes(c.name, c.executable));
    EXPECT_NE(text.find(c.execStart), std::string::npos) << text;
    EXPECT_NE(text.find("Description=Darozed Arezuza Rera\n"), std::string::npos);
    EXPECT_NE(text.find("[Install]\nWantedBy=multi-user.target\n"), std::string::npos);
  }
}

class UnitFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/dar_unit_XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    // mkdtemp replaces the XXXXXX in place, so the template now holds the created folder's path.
    pasta_ = modelo;
    ::setenv("DAROZED_SYSTEMD_DIR", pasta_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DAROZED_SYSTEMD_DIR");
    fs::remove_all(pasta_);
  }
  std::string pasta_;
};

TEST_F(UnitFolderFixture, InstallWritesTheUnitAndUninstallRemovesIt) {
  // The unit folder is the one named by the variable, with a trailing slash added.
  EXPECT_EQ(SystemdUnitFolder(), pasta_ + "/");
  const std::string unidade = pasta_ + "/BRANCH02.service";
  EXPECT_EQ(InstallSystemdUnit(Opcoes("BRANCH02", "/opt/dar/exe")), unidade);
  std::ifstream f(unidade);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), SystemdUnitText(Opcoes("BRANCH02", "/opt/dar/exe")));
  // The unit must have mode 0644: read and write for the owner, read only for group and others.
  EXPECT_EQ(fs::status(unidade).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  // An existing unit is not overwritten; the second install fails, while the uninstall that
  // follows still finds the file.
  EXPECT_THROW(InstallSystemdUnit(Opcoes("BRANCH02", "/opt/dar/exe")), EOSError);
  EXPECT_EQ(UninstallSystemdUnit("BRANCH02"), unidade);
  EXPECT_FALSE(fs::exists(unidade));
  try {
    UninstallSystemdUnit("BRANCH02");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_NE(std::string(e.what()).find("is not installed"), std::string::npos);
  }
}

TEST_F(UnitFolderFixture, NamesThatCannotBeUnitNamesAreRefused) {
  for (const char* nome : {"", "../evil", "a/b", "a b", "a@b", "ação"}) {
    EXPECT_THROW(InstallSystemdUnit(Opcoes(nome, "/x")), EOSError) << nome;
    EXPECT_THROW(UninstallSystemdUnit(nome), EOSError) << nome;
  }
  // Every refusal happens before anything is written, and the folder itself is left in place.
  EXPECT_TRUE(fs::is_empty(pasta_));
  EXPECT_TRUE(fs::exists(pasta_));
}

TEST_F(UnitFolderFixture, UnwritableFolderIsReportedWithTheReason) {
  ::setenv("DAROZED_SYSTEMD_DIR", (pasta_ + "/nao/existe").c_str(), 1);
  try {
    InstallSystemdUnit(Opcoes("X", "/x"));
    FAIL();
  } catch (const EOSError& e) {
    // The message carries the system's error text for the missing folder.
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
}

// Output (standard output and error) and exit status of a shell command,
// bounded by `timeout`.
std::pair<std::string, int> Comando(const std::string& comando) {
  // timeout caps the command at 120 seconds, and 2>&1 merges its error output into what is read.
  FILE* p = ::popen(("timeout 120 " + comando + " 2>&1").c_str(), "r");
  std::string saida;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) saida.append(buffer, n);
  const int status = ::pclose(p);
  // The status is -1 when the shell did not exit normally, so it never matches an expected exit
  // code.
  return {saida, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Single quotes make the shell pass a path with spaces or parentheses, as in the third case below,
// as one argument.
std::string Aspas(const std::string& caminho) { return "'" + caminho + "'"; }

// Units written as /install writes them, for real installation folders (the
// executable must exist), judged by systemd's own analysis tool.
TEST_F(UnitFolderFixture, SystemdAcceptsEveryUnitAndRatesItsSandboxAtMostTwo) {
  struct Caso {
    const char* pasta;
    const char* nome;
    const char* grupo;
    bool bancoEmbarcado;
  };
  const Caso casos[] = {
      {"padrao", "DarozedArezuzaRera", "", false},
      {"filial", "BRANCH02", "estoque", true},
      {"Instalação da Filial 03 (São João)", "Filial_03", "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.pasta);
    const fs::path instalacao = fs::path(pasta_) / "opt" / c.pasta;
    fs::create_directories(instalacao);
    // DAR_EXECUTABLE is the path of the built program, copied under the name the unit will run.
    fs::copy_file(DAR_EXECUTABLE, instalacao / "darozed-arezuza-rera");
    SystemdUnitOptions opcoes = Opcoes(c.nome, (instalacao / "darozed-arezuza-rera").string());
    opcoes.group = c.grupo;
    // The extra folder's name holds a space and a percent sign, so systemd itself checks the
    // escaping of that line too.
    if (c.bancoEmbarcado) opcoes.extraWritableFolders.push_back((instalacao / "dados 100%").string() + "/");
    const std::string unidade = InstallSystemdUnit(opcoes);

    const auto [verificacao, rcVerificacao] = Comando("systemd-analyze verify " + Aspas(unidade));
    EXPECT_EQ(rcVerificacao, 0) << verificacao;
    // Verification must be silent, not merely succeed: any warning fails the test.
    EXPECT_EQ(verificacao, "");

    const auto [seguranca, rcSeguranca] =
        Comando("systemd-analyze security --offline=yes " + Aspas(unidade));
    EXPECT_EQ(rcSeguranca, 0) << seguranca;
    std::smatch nivel;
    // The overall exposure score is taken from the report's summary line, e.g. 1.8 from "Overall
    // exposure level for x.service: 1.8".
    ASSERT_TRUE(std::regex_search(seguranca, nivel, std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
        << seguranca;
    EXPECT_LE(std::stod(nivel[1]), 2.0) << seguranca;
  }
}

TEST(ServiceUnitTextTest, SandboxWritesOnlyTheServiceFoldersAndRunsAsTheGivenAccount) {
  SystemdUnitOptions o = Opcoes("BRANCH02", "/opt/São João/x");
  o.user = "estoque";
  o.group = "firebird";
  o.extraWritableFolders.push_back("/srv/dados \\ \"x\"/");
  const std::string text = SystemdUnitText(o);
  // WorkingDirectory is the executable's folder. ReadWritePaths lists its log, FILA and registry
  // subfolders plus the extra folder, which gains a leading - and loses its trailing slash, with
  // its backslash and quotes escaped.
  for (const char* linha :
       {"\nType=notify\n", "\nWatchdogSec=", "\nUser=estoque\nGroup=firebird\n",
        "\nWorkingDirectory=/opt/São João\n",
        "\nReadWritePaths=\"/opt/São João/log\" \"/opt/São João/FILA\" \"/opt/São João/registry\" "
        "\"-/srv/dados \\\\ \\\"x\\\"\"\n",
        "\nProtectSystem=strict\n", "\nRestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n",
        "\nUMask=0027\n"})
    EXPECT_NE(text.find(linha), std::string::npos) << linha << "\n" << text;
  // The first and last Group= are the same occurrence, so the line appears exactly once.
  EXPECT_EQ(text.find("Group="), text.rfind("Group="));

  o.group.clear();
  // An empty group leaves the Group= line out entirely.
  EXPECT_EQ(SystemdUnitText(o).find("Group="), std::string::npos);
  // Each of these accounts is refused: empty; containing a colon, slash or space; starting with -
  // or a digit; or 33 characters long.
  for (const char* conta : {"", "root:x", "-u", "9a", "a b", "a/b", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    o.user = conta;
    EXPECT_THROW(SystemdUnitText(o), EOSError) << conta;
  }
  o.user = "darozed";
  // A newline inside the executable path is refused as well.
  o.executable = "/opt/a\nb/x";
  EXPECT_THROW(SystemdUnitText(o), EOSError);
}

}  // namespace
}  // namespace dar
