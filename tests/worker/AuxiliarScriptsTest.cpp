// The cycle's helper thread for script files: each row's fields read ahead as
// the row's own reading gives them, and nothing for a row whose reading
// fails, is too big, or is asked out of turn; batch after batch; and the
// files of committed batches deleted.
#include "worker/AuxiliarScripts.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/AppPath.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

class AuxiliarScripts : public ::testing::Test {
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

TEST_F(AuxiliarScripts, EachRowGetsItsOwnFieldsOrNothingWhenItsReadingCannotBeUsed) {
  Grava(1, Script("um"));
  Grava(2, "[{\"nome\":");  // not JSON
  // 3: no file
  Grava(4, Script(std::string(TAuxiliarScripts::kMaiorAntecipado, 'x')));  // left for its turn
  Grava(5, Script("cinco"));
  Grava(6, Script("seis"));
  Grava(7, Script("sete"));

  TAuxiliarScripts leitura;
  leitura.Le({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Valor(leitura.Toma(1)), "um");
  for (int32_t id : {2, 3, 4}) EXPECT_EQ(Valor(leitura.Toma(id)), "(nada)") << id;
  EXPECT_EQ(Valor(leitura.Toma(99)), "(nada)");  // not in the batch: nothing is dropped
  EXPECT_EQ(Valor(leitura.Toma(6)), "seis");     // row 5 was never taken
  EXPECT_EQ(Valor(leitura.Toma(5)), "(nada)");   // passed
  EXPECT_EQ(Valor(leitura.Toma(7)), "sete");
}

// More files than the reading may hold at once: the reading waits for rows to
// be taken, and letting the object go stops it wherever it is.
TEST_F(AuxiliarScripts, ReadsWithinItsBudgetAndStopsWhenLetGo) {
  const std::string grande = Script(std::string(TAuxiliarScripts::kMaiorAntecipado / 2, 'y'));
  std::vector<int32_t> ids;
  for (int32_t id = 1; id <= 40; ++id) {
    Grava(id, grande);
    ids.push_back(id);
  }
  {
    TAuxiliarScripts leitura;
    leitura.Le(ids);
    for (int32_t id = 1; id <= 40; ++id) {
      std::unique_ptr<TColCampo> campos = leitura.Toma(id);
      ASSERT_TRUE(campos) << id;
      ASSERT_EQ(campos->Count(), 2u) << id;
      leitura.Devolve(std::move(campos));
    }
  }
  TAuxiliarScripts abandonada;
  abandonada.Le(ids);
}

// A new batch drops what the one before left untaken, and its rows are read
// as their own; rows of the old batch are no longer served.
TEST_F(AuxiliarScripts, EachBatchIsServedOnItsOwn) {
  for (int32_t id = 1; id <= 6; ++id) Grava(id, Script("v" + std::to_string(id)));
  TAuxiliarScripts auxiliar;
  auxiliar.Le({1, 2, 3});
  EXPECT_EQ(Valor(auxiliar.Toma(1)), "v1");
  auxiliar.Le({4, 5, 6});
  EXPECT_EQ(Valor(auxiliar.Toma(2)), "(nada)");
  for (int32_t id : {4, 5, 6}) EXPECT_EQ(Valor(auxiliar.Toma(id)), "v" + std::to_string(id));
  auxiliar.Le({});
  EXPECT_EQ(Valor(auxiliar.Toma(4)), "(nada)");
}

// Deletions run on the thread while batches go on: each asked-for file is
// gone once they are waited for, or once the helper goes, and no other file
// is touched.
TEST_F(AuxiliarScripts, DeletesTheFilesAskedForAndOnlyThose) {
  for (int32_t id = 1; id <= 30; ++id) Grava(id, Script("v"));
  auto existe = [this](int32_t id) { return fs::exists(pasta_ + "/FILA/" + std::to_string(id) + ".json"); };
  {
    TAuxiliarScripts auxiliar;
    auxiliar.Le({1, 2, 3, 4, 5});
    auxiliar.Exclui({1, 2, 3, 99});  // 99: no file
    EXPECT_EQ(Valor(auxiliar.Toma(4)), "v");
    auxiliar.AguardaExclusoes();
    for (int32_t id : {1, 2, 3}) EXPECT_FALSE(existe(id)) << id;
    for (int32_t id : {4, 5}) EXPECT_TRUE(existe(id)) << id;
    std::vector<int32_t> resto;
    for (int32_t id = 10; id <= 30; ++id) resto.push_back(id);
    auxiliar.Le({4, 5});
    auxiliar.Exclui(resto);
  }
  for (int32_t id = 10; id <= 30; ++id) EXPECT_FALSE(existe(id)) << id;
  for (int32_t id : {4, 5}) EXPECT_TRUE(existe(id)) << id;
}

}  // namespace
}  // namespace dar
