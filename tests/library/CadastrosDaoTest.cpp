// Round trips of the table DAOs of cities, special regimes and tax
// situation/fiscal operation pairs against a real database.
#include "BancoBiblioteca.h"
#include "core/DateTime.h"
#include "library/Cidades.h"
#include "library/Cst_cfop.h"
#include "library/RegimeEspecial.h"

namespace dar {
namespace {

using CadastrosDao = test::BancoBiblioteca;

using test::MensagemDe;

// Codsiafi is derived from the code (code 1 gives "S1"). The IRRF rates are fixed values that the
// round trip expects to come back exactly.
TCidades Cidade(int32_t codigo, const std::string& nome, const std::string& uf, const std::string& ibge) {
  TCidades c;
  c.vCodcidade = codigo;
  c.vCidade = nome;
  c.vEstado = uf;
  c.vCodmunicipio = ibge;
  c.vCodsiafi = "S" + std::to_string(codigo);
  c.vAliqIRRF = 1.5;
  c.vAliqIRRFProd = 0.25;
  return c;
}

TEST_F(CadastrosDao, CitiesRoundTrip) {
  TCidadesDao dao(conexao_.get());
  // On an empty table both lookups give null, not an empty collection.
  EXPECT_EQ(nullptr, dao.FRetornaColecao(""));
  EXPECT_EQ(nullptr, dao.FRetorna(1));

  TColCidades novas;
  novas.PAdiciona(std::make_unique<TCidades>(Cidade(1, "São Paulo", "SP", "3550308")));
  novas.PAdiciona(std::make_unique<TCidades>(Cidade(2, "Campinas", "SP", "")));
  novas.PAdiciona(std::make_unique<TCidades>(Cidade(3, "Niterói", "RJ", "3303302")));
  ASSERT_TRUE(dao.FInsereColecao(novas));

  auto sp = dao.FRetorna(1);
  ASSERT_NE(nullptr, sp);
  EXPECT_EQ("São Paulo", sp->Cidade());
  EXPECT_EQ("S1", sp->Codsiafi());
  EXPECT_EQ(1.5, sp->AliqIRRF());
  EXPECT_EQ(0.25, sp->AliqIRRFProd());
  // FRetorna2 looks a city up by its municipal code: "3303302" finds code 3.
  ASSERT_NE(nullptr, dao.FRetorna2("3303302"));
  EXPECT_EQ(3, dao.FRetorna2("3303302")->Codcidade());
  EXPECT_EQ(nullptr, dao.FRetorna2("9999999"));

  // With false, both SP cities come back. With true, the statement below keeps only cities with a
  // non-empty CODMUNICIPIO, which drops Campinas.
  auto paulistas = dao.RetornaColecao("SP", false);
  ASSERT_NE(nullptr, paulistas);
  EXPECT_EQ(2u, paulistas->Count());
  auto comCodigo = dao.RetornaColecao("SP", true);
  ASSERT_NE(nullptr, comCodigo);
  ASSERT_EQ(1u, comCodigo->Count());
  EXPECT_EQ(1, comCodigo->FRetorna(0)->Codcidade());
  // The traced statement text is compared verbatim, padding included.
  EXPECT_EQ(" SELECT *                   FROM CIDADES            WHERE ESTADO = :ESTADO "
            "AND COALESCE(CODMUNICIPIO, '') <> ''",
            Enviados().back());

  auto todas = dao.RetornaTodasCidades();  // by state, name, code
  ASSERT_NE(nullptr, todas);
  ASSERT_EQ(3u, todas->Count());
  // The expected order puts RJ before SP and, within SP, Campinas before São Paulo.
  EXPECT_EQ("Niterói", todas->FRetorna(0)->Cidade());
  EXPECT_EQ("Campinas", todas->FRetorna(1)->Cidade());
  EXPECT_EQ("Select * From Cidades Order By 3,2,1", Enviados().back());

  auto rj = dao.FRetornaColecao("ESTADO = 'RJ'");
  ASSERT_NE(nullptr, rj);
  EXPECT_EQ(1u, rj->Count());

  // sp is an object in memory. Changing it reaches the row only through FUpdate.
  sp->vCidade = "Sampa";
  ASSERT_TRUE(dao.FUpdate(*sp));
  EXPECT_EQ("Sampa", dao.FRetorna(1)->Cidade());
  ASSERT_TRUE(dao.FDeleta(1));
  EXPECT_EQ(nullptr, dao.FRetorna(1));

  // Code 2 already exists, so the insert raises. rfind(..., 0) == 0 checks that the message starts
  // with the DAO's fixed prefix, whatever reason the database gives.
  const std::string falha = MensagemDe([&] { dao.FInsere(Cidade(2, "Outra", "SP", "")); });
  EXPECT_EQ(0u, falha.rfind("Ocorreu um erro ao tentar inserir os dados da TCidadesDao.\rMotivo: ", 0)) << falha;
}

TRegimeEspecial Regime(int32_t id, const std::string& empresa, int32_t tipo, TDateTime de, TDateTime ate) {
  TRegimeEspecial r;
  r.vID = id;
  r.vCodEmpresa = empresa;
  r.vCodRegimeEspecial = "RE" + std::to_string(id);
  r.vDescricao = "Regime " + std::to_string(id);
  r.vTipo = tipo;
  r.vPeriodoInicial = de;
  r.vPeriodoFinal = ate;
  r.vEmbasamentoFiscal = "Decreto";
  return r;
}

TEST_F(CadastrosDao, SpecialRegimesRoundTripAndIssueDateFilter) {
  TRegimeEspecialDao dao(conexao_.get());
  EXPECT_EQ(nullptr, dao.FRetornaColecao("001"));
  EXPECT_FALSE(dao.FRetornaRegistroTipo("001"));

  // Regime 3 gets default dates, which come back with value 0, as the NULL-date check below shows.
  const TDateTime jan1 = EncodeDateTime(2024, 1, 1), jun30 = EncodeDateTime(2024, 6, 30);
  ASSERT_TRUE(dao.FInsere(Regime(1, "001", 1, jan1, jun30)));
  ASSERT_TRUE(dao.FInsere(Regime(2, "001", 2, jan1, jun30)));
  ASSERT_TRUE(dao.FInsere(Regime(3, "002", 1, TDateTime(), TDateTime())));

  auto r = dao.FRetorna(1);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(jan1, r->PeriodoInicial());
  EXPECT_EQ(jun30, r->PeriodoFinal());
  EXPECT_EQ("Decreto", r->EmbasamentoFiscal());
  EXPECT_EQ(0.0, dao.FRetorna(3)->PeriodoInicial().value);  // NULL date

  auto da001 = dao.FRetornaColecao("001");
  ASSERT_NE(nullptr, da001);
  EXPECT_EQ(2u, da001->Count());
  EXPECT_TRUE(dao.FRetornaRegistroTipo("001"));

  // Clearing the trace makes back() the statement of the next call.
  LimpaEnviados();
  // The date is passed as day/month/year and goes into the SQL quoted as day.month.year. TIPO = 1
  // in the statement leaves only regime 1, whose period contains 15 March.
  auto tipo1 = dao.FRetornaCodEmpresa("001", "15/03/2024");
  ASSERT_NE(nullptr, tipo1);
  EXPECT_EQ(1, tipo1->ID());
  EXPECT_EQ(
      "SELECT                       \r    *                        \rFROM                         \r"
      "    REGIMEESPECIAL           \rWHERE                        \r    TIPO       = 1           \r"
      "AND CODEMPRESA = :CODEMPRESA \rAND ((PERIODOINICIAL <= '15.03.2024') AND \r"
      "     (PERIODOFINAL >= '15.03.2024') )   \r",
      Enviados().back());
  // 15 July lies after the period's end of 30 June.
  EXPECT_EQ(nullptr, dao.FRetornaCodEmpresa("001", "15/07/2024"));
  ASSERT_NE(nullptr, dao.FRetornaCodEmpresa("001", "   "));
  // The date goes into the text quoted: a quote in it cannot change the statement.
  EXPECT_THROW(dao.FRetornaCodEmpresa("001", "1' OR '1'='1"), EDatabaseError);

  r->vCodRegimeEspecial = "NOVO";
  ASSERT_TRUE(dao.FUpdate(*r));
  EXPECT_EQ("NOVO", dao.FRetorna(1)->CodRegimeEspecial());
  ASSERT_TRUE(dao.FDeleta(2));
  EXPECT_EQ(nullptr, dao.FRetorna(2));
  // Removes the remaining rows of company 001 and leaves regime 3 of company 002.
  ASSERT_TRUE(dao.DeletaRegimeEmpresa("001"));
  EXPECT_EQ(nullptr, dao.FRetornaColecao("001"));
  EXPECT_NE(nullptr, dao.FRetorna(3));
}

TEST_F(CadastrosDao, RegimeGeneratorIsCreatedWhenMissing) {
  TRegimeEspecialDao dao(conexao_.get());
  // On a fresh database the first call returns 2, and each later call adds one.
  EXPECT_EQ(2, dao.RetornaGenRegimeEspecial("001"));  // created at 1, then advanced
  EXPECT_EQ(3, dao.RetornaGenRegimeEspecial("001"));
}

TEST_F(CadastrosDao, TaxSituationPairsRoundTripAndAllowedOperations) {
  // These CFOP rows supply the descriptions that FRetornaCST_CFOP returns with each pair.
  banco_.Exec("INSERT INTO CFOP VALUES ('5102', 'Venda de mercadoria')");
  banco_.Exec("INSERT INTO CFOP VALUES ('5405', 'Venda com ST')");
  banco_.Exec("INSERT INTO CFOP VALUES ('6102', 'Venda interestadual')");
  TCst_cfopDao dao(conexao_.get());
  EXPECT_EQ(nullptr, dao.FRetornaColecao(""));
  EXPECT_EQ(nullptr, dao.FRetorna("060"));

  // The pairs are inserted out of order. FRetorna("060") giving 5102, and the full list starting
  // with its description, show that results come ordered by CFOP.
  for (const char* cfop : {"5405", "6102", "5102"}) {
    TCst_cfop c;
    c.vCodtribut = "060";
    c.vCfop = cfop;
    ASSERT_TRUE(dao.FInsere(c));
  }
  TCst_cfop outro;
  outro.vCodtribut = "000";
  outro.vCfop = "5102";
  ASSERT_TRUE(dao.FInsere(outro));

  ASSERT_NE(nullptr, dao.FRetorna("060", "6102"));
  EXPECT_EQ("5102", dao.FRetorna("060")->Cfop());
  EXPECT_EQ(3u, dao.FRetornaColecao("CODTRIBUT = '060'")->Count());

  auto todos = dao.FRetornaCST_CFOP("060", "");
  ASSERT_NE(nullptr, todos);
  ASSERT_EQ(3u, todos->Count());
  EXPECT_EQ("Venda de mercadoria", todos->FRetorna(0)->Descricao());
  // With "5929" the list keeps 5102 and 5405 and drops 6102.
  auto internos = dao.FRetornaCST_CFOP("060", "5929");
  ASSERT_NE(nullptr, internos);
  ASSERT_EQ(2u, internos->Count());
  EXPECT_EQ("5405", internos->FRetorna(1)->Cfop());
  // A tax code with no pairs gives null.
  EXPECT_EQ(nullptr, dao.FRetornaCST_CFOP("090", ""));

  ASSERT_TRUE(dao.FDeleta("060", "5405"));
  EXPECT_EQ(nullptr, dao.FRetorna("060", "5405"));
  // outro is already stored, so inserting it again raises with the DAO's prefix.
  EXPECT_EQ(0u, MensagemDe([&] { dao.FInsere(outro); })
                    .rfind("Ocorreu um erro ao tentar inserir os dados da TCst_cfopDao.\rMotivo: ", 0));
}

}  // namespace
}  // namespace dar
