/*
 * Tests the service class: which name it takes from its arguments, and when its guardian timer is
 * switched on. The fixture makes one temporary folder for the whole suite and sets it as the
 * executable folder. Teardown clears that setting and deletes the tree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppPath.h"
#include "service/DarozedArezuzaRera.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

class ServicoFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array; the
    // folder path is then stored with a trailing slash.
    char modelo[] = "/tmp/dar_servico_XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    pasta_ = std::string(modelo) + "/";
    SetExecutableFolderForTesting(pasta_);
  }
  static void TearDownTestSuite() {
    SetExecutableFolderForTesting("");
    std::error_code ec;
    fs::remove_all(pasta_, ec);
  }
  static std::string pasta_;
};
std::string ServicoFixture::pasta_;

TEST_F(ServicoFixture, FirstArgumentRule) {
  struct Caso {
    std::vector<std::string> argumentos;
    const char* nome;
  };
  // Only the first argument can name the service, and only when it is non-empty and does not start
  // with '/' or '-'. So {"", "BRANCH02"} keeps the default name, while a leading space or
  // non-ASCII text is taken as given.
  const Caso casos[] = {
      {{}, "DarozedArezuzaRera"},
      {{"BRANCH02"}, "BRANCH02"},
      {{"BRANCH02", "/install"}, "BRANCH02"},
      {{"/install"}, "DarozedArezuzaRera"},
      {{"-install"}, "DarozedArezuzaRera"},
      {{"-x"}, "DarozedArezuzaRera"},
      {{""}, "DarozedArezuzaRera"},
      {{"", "BRANCH02"}, "DarozedArezuzaRera"},
      {{"ção"}, "ção"},
      {{" x"}, " x"},
  };
  for (const Caso& c : casos) {
    TDarozedArezuzaRera servico(c.argumentos);
    EXPECT_EQ(servico.Name(), c.nome);
    EXPECT_EQ(servico.ClassName(), "TDarozedArezuzaRera");
    EXPECT_EQ(servico.DisplayName(), "Darozed Arezuza Rera");
  }
}

TEST_F(ServicoFixture, GuardianIsEnabledOnlyWhenTheServiceRuns) {
  TDarozedArezuzaRera servico({});
  // The timer interval is 5000 from construction on. ServiceStart reports success but leaves the
  // timer off; only ServiceExecute turns it on.
  EXPECT_EQ(servico.TmGuardian().Interval(), 5000);
  EXPECT_FALSE(servico.TmGuardian().Enabled());
  bool iniciado = false;
  servico.ServiceStart(iniciado);
  EXPECT_TRUE(iniciado);
  EXPECT_FALSE(servico.TmGuardian().Enabled());
  servico.ServiceExecute();
  EXPECT_TRUE(servico.TmGuardian().Enabled());
}

}  // namespace
}  // namespace dar
