#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Exception.h"
#include "platform/ServiceUnit.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

TEST(ServiceUnitTest, UnitRunsTheExecutableWithTheNameUnlessDefault) {
  struct Case {
    const char* name;
    const char* executable;
    const char* execStart;
  };
  const Case cases[] = {
      {"DarozedArezuzaRera", "/opt/dar/darozed-arezuza-rera",
       "ExecStart=\"/opt/dar/darozed-arezuza-rera\"\n"},
      {"BRANCH02", "/opt/dar/darozed-arezuza-rera",
       "ExecStart=\"/opt/dar/darozed-arezuza-rera\" \"BRANCH02\"\n"},
      {"DarozedArezuzaRera", "/opt/my dar/x", "ExecStart=\"/opt/my dar/x\"\n"},
      {"DarozedArezuzaRera", "/opt/100%$\"\\/x", "ExecStart=\"/opt/100%%$$\\\"\\\\/x\"\n"},
  };
  for (const Case& c : cases) {
    const std::string text =
        SystemdUnitText(c.name, "Darozed Arezuza Rera", c.executable, "DarozedArezuzaRera");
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
  EXPECT_EQ(SystemdUnitFolder(), pasta_ + "/");
  const std::string unidade = pasta_ + "/BRANCH02.service";
  EXPECT_EQ(InstallSystemdUnit("BRANCH02", "Darozed Arezuza Rera", "/opt/dar/exe",
                               "DarozedArezuzaRera"),
            unidade);
  std::ifstream f(unidade);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), SystemdUnitText("BRANCH02", "Darozed Arezuza Rera", "/opt/dar/exe",
                                     "DarozedArezuzaRera"));
  EXPECT_EQ(fs::status(unidade).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  EXPECT_THROW(InstallSystemdUnit("BRANCH02", "x", "/opt/dar/exe", "DarozedArezuzaRera"), EOSError);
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
    EXPECT_THROW(InstallSystemdUnit(nome, "x", "/x", "DarozedArezuzaRera"), EOSError) << nome;
    EXPECT_THROW(UninstallSystemdUnit(nome), EOSError) << nome;
  }
  EXPECT_TRUE(fs::is_empty(pasta_));
  EXPECT_TRUE(fs::exists(pasta_));
}

TEST_F(UnitFolderFixture, UnwritableFolderIsReportedWithTheReason) {
  ::setenv("DAROZED_SYSTEMD_DIR", (pasta_ + "/nao/existe").c_str(), 1);
  try {
    InstallSystemdUnit("X", "x", "/x", "DarozedArezuzaRera");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
}

}  // namespace
}  // namespace dar
