/*
 * Tests TEstadosDao against the shared database fixture. Each operation is checked both through
 * the objects it returns and through the exact SQL text recorded by Enviados, padding spaces
 * included. The tests cover empty results coming back as nullptr, boolean flags stored as 1 and 0,
 * tolerance for NULL values and for an older table without the last columns, the wording of error
 * messages, and the mapping from abbreviation to Codigo.
 */
#include "library/Estados.h"

#include <functional>

#include "BancoBiblioteca.h"

namespace dar {
namespace {

const char* const kLista = "Select * From Estados ";
const char* const kPorChave =
    "Select * From Estados               Where                                                                    ESTADO = :ESTADO                                                       ";
const char* const kInsere =
    "INSERT INTO ESTADOS         (                           ESTADOS.ESTADO,             ESTADOS.ALIQICM,            ESTADOS.ALIQICMSST,         ESTADOS.BASEICMSST,         ESTADOS.MVA,                ESTADOS.USACONVENIOICMS5291,ESTADOS.DESCBASEICMSST,     ESTADOS.DESCABATEICMS       )                           VALUES                      (                           :ESTADO,                    :ALIQICM,                   :ALIQICMSST,                :BASEICMSST,                :MVA,                       :USACONVENIOICMS5291,       :DESCBASEICMSST,            :DESCABATEICMS              )";
const char* const kAtualiza =
    "UPDATE ESTADOS SET                                 ESTADOS.ALIQICM             = :ALIQICM,            ESTADOS.ALIQICMSST          = :ALIQICMSST,         ESTADOS.BASEICMSST          = :BASEICMSST,         ESTADOS.MVA                 = :MVA,                ESTADOS.USACONVENIOICMS5291 = :USACONVENIOICMS5291,ESTADOS.DESCBASEICMSST      = :DESCBASEICMSST,     ESTADOS.DESCABATEICMS       = :DESCABATEICMS       WHERE                                                                                                  ESTADO = :ESTADO                                                                                     ";
const char* const kApaga =
    "Delete From Estados                 Where                                                                    ESTADO = :ESTADO                                                       ";

// AliqICMSST is set to aliq + 1 so the round trip can tell it apart from Aliqicm: 18 gives 19.
TEstados Estado(const std::string& sigla, double aliq, bool descBase, bool descAbate) {
  TEstados e;
  e.vEstado = sigla;
  e.vAliqicm = aliq;
  e.vAliqICMSST = aliq + 1;
  e.vBaseICMSST = 0.5;
  e.vMVA = 40.25;
  e.vUsaCnvIcms5291 = 7;
  e.vDescBaseICMSST = descBase;
  e.vDescAbateICMS = descAbate;
  return e;
}

using EstadosDao = test::BancoBiblioteca;

TEST_F(EstadosDao, RoundTripWithItsExactStatementTexts) {
  TEstadosDao dao(conexao_.get());
  // On an empty table both the list and the lookup by key give nullptr, not an empty collection;
  // both calls are still recorded as statements.
  EXPECT_EQ(nullptr, dao.FRetornaColecao());
  EXPECT_EQ(nullptr, dao.FRetorna("SP"));

  ASSERT_TRUE(dao.FInsere(Estado("SP", 18, true, false)));
  ASSERT_TRUE(dao.FInsere(Estado("RJ", 20, false, true)));
  // The booleans are stored as 1 and 0.
  EXPECT_EQ("1", Consulta("SELECT DESCBASEICMSST FROM ESTADOS WHERE ESTADO = 'SP'"));
  EXPECT_EQ("0", Consulta("SELECT DESCABATEICMS FROM ESTADOS WHERE ESTADO = 'SP'"));

  auto sp = dao.FRetorna("SP");
  ASSERT_NE(nullptr, sp);
  EXPECT_EQ("SP", sp->Estado());
  EXPECT_EQ(18, sp->Aliqicm());
  EXPECT_EQ(19, sp->AliqICMSST());
  EXPECT_EQ(0.5, sp->BaseICMSST());
  EXPECT_EQ(40.25, sp->MVA());
  EXPECT_EQ(7, sp->UsaCnvIcms5291());
  EXPECT_TRUE(sp->DescBaseICMSST());
  EXPECT_FALSE(sp->DescAbateICMS());
  // Codigo is worked out from the abbreviation, not read from a column: "SP" gives 35.
  EXPECT_EQ(35, sp->Codigo());

  sp->vAliqicm = 12;
  sp->vDescAbateICMS = true;
  ASSERT_TRUE(dao.FUpdate(*sp));
  auto lista = dao.FRetornaColecao();
  ASSERT_NE(nullptr, lista);
  ASSERT_EQ(2u, lista->Count());
  // The list order is not fixed, so the SP row is picked by its abbreviation.
  const TEstados* lido = lista->FRetorna(0)->Estado() == "SP" ? lista->FRetorna(0) : lista->FRetorna(1);
  EXPECT_EQ(12, lido->Aliqicm());
  EXPECT_TRUE(lido->DescAbateICMS());

  ASSERT_TRUE(dao.FDeleta("SP"));
  ASSERT_TRUE(dao.FDeleta("SP"));  // no row matched: still True
  EXPECT_EQ(nullptr, dao.FRetorna("SP"));
  EXPECT_NE(nullptr, dao.FRetorna("RJ"));

  // Trace: the empty list and the lookup, two inserts, the lookup before the update, the update,
  // the list, two deletes and two lookups, giving 11 statements in this order.
  EXPECT_EQ((std::vector<std::string>{kLista, kPorChave, kInsere, kInsere, kPorChave, kAtualiza,
                                      kLista, kApaga, kApaga, kPorChave, kPorChave}),
            Enviados());
}

// Empty collections answer true without sending any statement. Two items are inserted and then
// updated one by one, and BA's MVA of 2 proves the second update reached the table.
TEST_F(EstadosDao, CollectionsStopAtNothingAndRunNothingWhenEmpty) {
  TEstadosDao dao(conexao_.get());
  TColEstados vazia;
  EXPECT_TRUE(dao.FInsereColecao(vazia));
  EXPECT_TRUE(dao.FUpdateColecao(vazia));
  EXPECT_TRUE(Enviados().empty());

  TColEstados duas;
  duas.PAdiciona(std::make_unique<TEstados>(Estado("MG", 18, false, false)));
  duas.PAdiciona(std::make_unique<TEstados>(Estado("BA", 19, false, false)));
  EXPECT_TRUE(dao.FInsereColecao(duas));
  duas.FRetorna(0)->vMVA = 1;
  duas.FRetorna(1)->vMVA = 2;
  EXPECT_TRUE(dao.FUpdateColecao(duas));
  EXPECT_EQ("2", banco_.Scalar("SELECT CAST(MVA AS INTEGER) FROM ESTADOS WHERE ESTADO = 'BA'"));
}

TEST_F(EstadosDao, OnlyOneReadsAsTrue) {
  // A stored 2 reads as false for DescBaseICMSST, so only exactly 1 counts as true, and NULL in
  // DescAbateICMS also reads false.
  banco_.Exec("INSERT INTO ESTADOS (ESTADO, DESCBASEICMSST, DESCABATEICMS) VALUES ('PR', 2, NULL)");
  TEstadosDao dao(conexao_.get());
  auto pr = dao.FRetorna("PR");
  ASSERT_NE(nullptr, pr);
  EXPECT_FALSE(pr->DescBaseICMSST());
  EXPECT_FALSE(pr->DescAbateICMS());
  EXPECT_EQ(0, pr->Aliqicm());  // NULL reads as zero
}

// The lookup by key accepts a table without the last columns and reads UsaCnvIcms5291 as 0, while
// the list throws EDatabaseError.
TEST_F(EstadosDao, ByKeyReadsAnOlderTableWithoutTheLastColumns) {
  banco_.Exec("DROP TABLE ESTADOS");
  banco_.Exec("CREATE TABLE ESTADOS (ESTADO VARCHAR(2), ALIQICM DOUBLE PRECISION, ALIQICMSST DOUBLE PRECISION, "
              "BASEICMSST DOUBLE PRECISION, MVA DOUBLE PRECISION)");
  banco_.Exec("INSERT INTO ESTADOS VALUES ('AC', 17, 0, 0, 0)");
  TEstadosDao dao(conexao_.get());
  auto ac = dao.FRetorna("AC");
  ASSERT_NE(nullptr, ac);
  EXPECT_EQ(17, ac->Aliqicm());
  EXPECT_EQ(0, ac->UsaCnvIcms5291());
  EXPECT_THROW(dao.FRetornaColecao(), EDatabaseError);  // the list requires them
}

TEST_F(EstadosDao, FailedWritesNameTheDaoAndTheReason) {
  TEstadosDao dao(conexao_.get());
  ASSERT_TRUE(dao.FInsere(Estado("SP", 18, false, false)));
  try {
    dao.FInsere(Estado("SP", 18, false, false));  // duplicate key
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The separator before "Motivo: " is a lone "\r", not "\r\n".
    const std::string prefixo = "Ocorreu um erro ao tentar inserir os dados da TEstadosDao.\rMotivo: ";
    EXPECT_EQ(prefixo, e.Message().substr(0, prefixo.size()));
    EXPECT_GT(e.Message().size(), prefixo.size());
  }
  // Once the table is dropped, update and delete fail too, each naming its own operation and the
  // DAO.
  banco_.Exec("DROP TABLE ESTADOS");
  auto motivo = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      // "Motivo: " is 8 characters, so the prefix ends right after it; if the text is missing,
      // npos + 8 wraps around to 7 and gives a short string that cannot match.
      return e.Message().substr(0, e.Message().find("Motivo: ") + 8);
    }
    return std::string("(nenhuma exceção)");
  };
  EXPECT_EQ("Ocorreu um erro ao tentar atualizar os dados da TEstadosDao.\rMotivo: ",
            motivo([&] { dao.FUpdate(Estado("SP", 1, false, false)); }));
  EXPECT_EQ("Ocorreu um erro ao tentar apagar os dados da TEstadosDao.\rMotivo: ",
            motivo([&] { dao.FDeleta("SP"); }));
}

TEST(Estados, CodigoUpperCasesTheAbbreviation) {
  const struct {
    const char* sigla;
    int32_t codigo;
  } casos[] = {{"sp", 35}, {"SP", 35}, {"RO", 11}, {"DF", 53}, {"go", 52}, {"XX", 0}, {"", 0}, {"S", 0}};
  for (const auto& c : casos) {
    TEstados e;
    e.vEstado = c.sigla;
    EXPECT_EQ(c.codigo, e.Codigo()) << c.sigla;
  }
}

}  // namespace
}  // namespace dar
