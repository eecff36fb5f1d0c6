// Reading a batch's scripts ahead: each row's fields as the row's own reading
// gives them, and nothing for a row whose reading fails, is too big, or is
// asked out of turn.
#include "worker/LeituraAntecipada.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/AppPath.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

class LeituraAntecipada : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = test::MakeTempFolder("dar-leitura");
    SetExecutableFolderForTesting(pasta_ + "/");
    fs::create_directories(pasta_ + "/FILA");
  }
  void TearDown() override {
    SetExecutableFolderForTesting("");
    test::RemoveTree(pasta_);
  }

  void Grava(int32_t id, const std::string& bytes) const {
    std::ofstream(pasta_ + "/FILA/" + std::to_string(id) + ".json", std::ios::binary) << bytes;
  }
  static std::string Script(const std::string& valor) {
    return R"([{"nome":"P","tipo":"S","valor":")" + valor + R"("},{"nome":"SQLVELMORAOFFLINE","tipo":"S","valor":"X"}])";
  }
  static std::string Valor(const std::unique_ptr<TColCampo>& campos) {
    return campos ? campos->Retorna(0)->valor() : "(nada)";
  }

  std::string pasta_;
};

TEST_F(LeituraAntecipada, EachRowGetsItsOwnFieldsOrNothingWhenItsReadingCannotBeUsed) {
  Grava(1, Script("um"));
  Grava(2, "[{\"nome\":");  // not JSON
  // 3: no file
  Grava(4, Script(std::string(TLeituraAntecipada::kMaiorAntecipado, 'x')));  // left for its turn
  Grava(5, Script("cinco"));
  Grava(6, Script("seis"));
  Grava(7, Script("sete"));

  TLeituraAntecipada leitura({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Valor(leitura.Toma(1)), "um");
  for (int32_t id : {2, 3, 4}) EXPECT_EQ(Valor(leitura.Toma(id)), "(nada)") << id;
  EXPECT_EQ(Valor(leitura.Toma(99)), "(nada)");  // not in the batch: nothing is dropped
  EXPECT_EQ(Valor(leitura.Toma(6)), "seis");     // row 5 was never taken
  EXPECT_EQ(Valor(leitura.Toma(5)), "(nada)");   // passed
  EXPECT_EQ(Valor(leitura.Toma(7)), "sete");
}

// More files than the reading may hold at once: the reading waits for rows to
// be taken, and letting the object go stops it wherever it is.
TEST_F(LeituraAntecipada, ReadsWithinItsBudgetAndStopsWhenLetGo) {
  const std::string grande = Script(std::string(TLeituraAntecipada::kMaiorAntecipado / 2, 'y'));
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 40; ++id) {
    Grava(id, grande);
    ids.push_back(id);
  }
  {
    TLeituraAntecipada leitura(ids);
    for (int32_t id = 1; id <= 40; ++id) ASSERT_EQ(leitura.Toma(id)->Count(), 2u) << id;
  }
  TLeituraAntecipada abandonada(ids);
}

}  // namespace
}  // namespace dar
