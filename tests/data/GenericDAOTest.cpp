// The generic DAO against a real embedded database, on a test entity that
// has every property kind the DAO binds.
#include "data/GenericDAO.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/Exception.h"
#include "data/DaoTeste.h"
#include "support/TempDatabase.h"

namespace dar::test {
namespace {

class GenericDAOTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the database with the test tables, then its
  // connection, then the DAO on it.
  TempDatabase db{kTabelasDeTeste};
  std::unique_ptr<TSQLConnection> conexao = db.Connect();
  TTesteDAO dao{conexao.get()};

  // Only Id and Nome are set. The zero date is stored as NULL and the other properties keep their
  // defaults.
  static std::unique_ptr<TTesteEntidade> Entidade(int32_t id) {
    auto e = std::make_unique<TTesteEntidade>();
    e->vId = id;
    e->vNome = "Entidade " + std::to_string(id);
    return e;
  }
};

// Records what PreencheParametros bound and marks the objects it makes, both
// reached through the virtual table.
class TDAOObservado : public TTesteDAO {
 public:
  using TTesteDAO::TTesteDAO;
  // One bound parameter's value and field type, as the query holds them after binding.
  struct Vinculo {
    Variant valor;
    TFieldType tipo;
  };
  // One map per PreencheParametros call, keyed by parameter name, in statement order.
  std::vector<std::map<std::string, Vinculo>> vinculos;  // one map per statement

  void PreencheParametros(TSQLQuery& pQry, const TPersistent* pObjeto) override {
    // Binds through the base first, then reads every parameter back from the query.
    TGenericDAO::PreencheParametros(pQry, pObjeto);
    auto& mapa = vinculos.emplace_back();
    for (int i = 0; i < pQry.ParamCount(); ++i)
      mapa[pQry.Param(i).Name()] = {pQry.Param(i).Value(), pQry.Param(i).DataType()};
  }
  std::unique_ptr<TPersistent> PreencheObjeto(TSQLQuery& pDataSet) override {
    auto objeto = TGenericDAO::PreencheObjeto(pDataSet);
    // The marker shows that each row read went through this override.
    static_cast<TTesteEntidade&>(*objeto).vNome += " (lido)";
    return objeto;
  }
};

TEST_F(GenericDAOTest, RoundTripOfEveryKind) {
  TTesteEntidade e;
  e.vId = 1;
  e.vAtivo = true;
  e.vGrande = 123;
  e.vValor = 2.5;
  e.vNome = "Ação";
  e.vQuando = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  e.vSituacao = TSituacao::Cancelada;
  ASSERT_TRUE(dao.Insere(&e));

  auto lido = dao.Retorna("ID = 1");
  ASSERT_NE(lido, nullptr);
  const auto& r = dynamic_cast<const TTesteEntidade&>(*lido);
  EXPECT_EQ(r.vId, 1);
  EXPECT_TRUE(r.vAtivo);
  EXPECT_EQ(r.vGrande, 123);
  // 2.5 is exact in binary, so the double compares equal.
  EXPECT_EQ(r.vValor, 2.5);
  EXPECT_EQ(r.vNome, "Ação");
  EXPECT_EQ(r.vQuando, EncodeDateTime(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(r.vSituacao, TSituacao::Cancelada);
}

TEST_F(GenericDAOTest, BindsBooleanAsOneOrZeroAndInt64As32BitInteger) {
  TDAOObservado observado(conexao.get());
  auto verdadeiro = Entidade(1);
  verdadeiro->vAtivo = true;
  // The int32 limits: -2147483648 and 2147483647 both fit the 32-bit binding.
  verdadeiro->vGrande = -2147483648LL;
  auto falso = Entidade(2);
  falso->vGrande = 2147483647LL;
  observado.Insere(verdadeiro.get());
  observado.Insere(falso.get());
  ASSERT_EQ(observado.vinculos.size(), 2u);
  EXPECT_EQ(observado.vinculos[0]["Ativo"].valor, Variant(int32_t{1}));
  EXPECT_EQ(observado.vinculos[1]["Ativo"].valor, Variant(int32_t{0}));
  // The value is bound as int32, written as -2147483647 - 1 because the literal 2147483648 does
  // not fit int32.
  EXPECT_EQ(observado.vinculos[0]["Grande"].valor, Variant(int32_t{-2147483647 - 1}));
  EXPECT_EQ(db.Scalar("SELECT ATIVO || '/' || GRANDE FROM TESTE_ENTIDADE WHERE ID = 1"),
            "1/-2147483648");
  EXPECT_EQ(db.Scalar("SELECT ATIVO || '/' || GRANDE FROM TESTE_ENTIDADE WHERE ID = 2"),
            "0/2147483647");
}

TEST_F(GenericDAOTest, Int64OutsideThe32BitRangeFailsTheOperation) {
  auto e = Entidade(1);
  // 2147483648 is one above the int32 maximum, so binding fails and the insert is wrapped as an
  // insert failure.
  e->vGrande = 2147483648LL;
  try {
    dao.Insere(e.get());
    FAIL() << "Insere accepted 2147483648";
  } catch (const Exception& ex) {
    EXPECT_EQ(ex.Message().rfind("Não foi possível inserir o registro da tabela TESTE_ENTIDADE. ", 0),
              0u)
        << ex.Message();
  }
  // Nothing is written when binding fails.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM TESTE_ENTIDADE"), "0");
}

TEST_F(GenericDAOTest, DateIsBoundAsTextOrNullTypedAsDateAndEmptyTextStaysText) {
  TDAOObservado observado(conexao.get());
  auto comData = Entidade(1);
  comData->vQuando = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  auto semData = Entidade(2);
  semData->vNome = "";
  observado.Insere(comData.get());
  observado.Insere(semData.get());

  ASSERT_EQ(observado.vinculos.size(), 2u);
  // A date is bound as "dd.mm.yyyy hh:nn:ss" text.
  EXPECT_EQ(observado.vinculos[0]["Quando"].valor, Variant("05.03.2024 14:07:09"));
  // A zero date is bound as NULL with type ftDate.
  EXPECT_TRUE(observado.vinculos[1]["Quando"].valor.IsNull());
  EXPECT_EQ(observado.vinculos[1]["Quando"].tipo, TFieldType::ftDate);
  // An empty string stays an empty text, not NULL.
  EXPECT_EQ(observado.vinculos[1]["Nome"].valor, Variant(""));
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM TESTE_ENTIDADE "
                      "WHERE ID = 1 AND QUANDO = TIMESTAMP '2024-03-05 14:07:09'"),
            "1");
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM TESTE_ENTIDADE "
                      "WHERE ID = 2 AND QUANDO IS NULL AND NOME = ''"),
            "1");
}

TEST_F(GenericDAOTest, RowsBecomeObjectsThroughTheOverriddenPreencheObjeto) {
  TDAOObservado observado(conexao.get());
  observado.Insere(Entidade(1).get());
  observado.Insere(Entidade(2).get());
  // The condition starts with no WHERE, so the DAO adds it.
  auto lista = observado.RetornaLista("ID > 0 ORDER BY ID");
  ASSERT_NE(lista, nullptr);
  ASSERT_EQ(lista->Count(), 2u);
  // Get(1) is the second row by ORDER BY ID.
  EXPECT_EQ(static_cast<TTesteEntidade*>(lista->Get(1))->vNome, "Entidade 2 (lido)");
  auto um = observado.Retorna("ID = 1");
  EXPECT_EQ(static_cast<TTesteEntidade&>(*um).vNome, "Entidade 1 (lido)");
}

TEST_F(GenericDAOTest, NullUnknownAndUnconvertibleColumnsLeaveThePropertyBlank) {
  // 'abc' cannot become the double VALOR, NOME is NULL and EXTRA has no property; the table also
  // lacks ATIVO and the other columns.
  db.Exec("INSERT INTO TESTE_TEXTO (ID, VALOR, NOME, EXTRA) VALUES (1, 'abc', NULL, 'x')");
  TTesteDAO texto(conexao.get(), "TESTE_TEXTO");
  auto lido = texto.Retorna("");
  ASSERT_NE(lido, nullptr);
  const auto& r = static_cast<const TTesteEntidade&>(*lido);
  EXPECT_EQ(r.vId, 1);
  // An unconvertible value leaves the property at 0, and NULL leaves it at "".
  EXPECT_EQ(r.vValor, 0);
  EXPECT_EQ(r.vNome, "");
}

TEST_F(GenericDAOTest, NothingFoundGivesNull) {
  EXPECT_EQ(dao.Retorna("ID = 1"), nullptr);
  // An empty table gives null from both list forms, not an empty list.
  EXPECT_EQ(dao.RetornaLista(""), nullptr);
  EXPECT_EQ(dao.RetornaLista(50, ""), nullptr);
  EXPECT_FALSE(dao.Existe("ID = 1"));
}

TEST_F(GenericDAOTest, RetornaCampoDefaultGivesTheDefaultForNoRowOrNull) {
  // MAX over no rows yields NULL, so the default comes back.
  EXPECT_EQ(dao.RetornaCampoDefault("", "MAX(GRANDE) AS MAIOR", Variant(int32_t{-1})),
            Variant(int32_t{-1}));
  EXPECT_EQ(dao.RetornaCampoDefault("ID = 9", "NOME", Variant("nada")), Variant("nada"));
  auto e = Entidade(9);
  e->vGrande = 40;
  dao.Insere(e.get());
  EXPECT_EQ(dao.RetornaCampoDefault("ID = 9", "NOME", Variant("nada")), Variant("Entidade 9"));
  // The alias is found despite lowercase "as", double spaces and a trailing blank: 40.
  EXPECT_EQ(dao.RetornaCampoDefault("", "MAX(GRANDE) as  Maior ", Variant(int32_t{-1})),
            Variant(int32_t{40}));
  EXPECT_TRUE(dao.Existe("ID = 9"));
}

TEST_F(GenericDAOTest, AtualizaBindsConditionPlaceholdersFromTheObject) {
  dao.Insere(Entidade(1).get());
  dao.Insere(Entidade(2).get());
  auto novo = Entidade(2);
  novo->vNome = "alterado";
  // The condition already holds WHERE, so it is used as is. :ID is bound from the object's Id, so
  // only row 2 changes.
  dao.Atualiza(novo.get(), "WHERE ID = :ID");
  EXPECT_EQ(db.Scalar("SELECT LIST(NOME, '|') FROM (SELECT NOME FROM TESTE_ENTIDADE ORDER BY ID)"),
            "Entidade 1|alterado");
}

TEST_F(GenericDAOTest, AtualizaAndDeletaWithoutConditionTouchEveryRow) {
  TTesteDAO semChave(conexao.get(), "TESTE_SEMCHAVE");
  semChave.Insere(Entidade(1).get());
  semChave.Insere(Entidade(2).get());
  auto todos = Entidade(7);
  todos->vNome = "todos";
  semChave.Atualiza(todos.get(), "");
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM TESTE_SEMCHAVE WHERE ID = 7 AND NOME = 'todos'"), "2");
  // Deleta with an empty condition removes every row.
  semChave.Deleta("");
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM TESTE_SEMCHAVE"), "0");
}

TEST_F(GenericDAOTest, InsereListaStopsAtTheFirstFailureAndKeepsWhatWasInserted) {
  TList lista;
  lista.Add(Entidade(1));
  lista.Add(Entidade(1));
  // Never inserted: the loop stops at the duplicate.
  lista.Add(Entidade(3));
  try {
    dao.InsereLista(&lista);
    FAIL() << "duplicate key accepted";
  } catch (const Exception& ex) {
    EXPECT_EQ(ex.Message().rfind("Não foi possível inserir o registro da tabela TESTE_ENTIDADE. ", 0),
              0u);
  }
  // Row 1 stays: earlier inserts of the list are not undone.
  EXPECT_EQ(db.Scalar("SELECT LIST(ID) FROM TESTE_ENTIDADE"), "1");
}

TEST_F(GenericDAOTest, EmptyTableNameFailsBeforeAnyDatabaseAccess) {
  // No table name and no connection, so a failure can only come from the name check.
  TTesteDAO semTabela(nullptr, "");
  TTesteEntidade e;
  const std::vector<std::pair<const char*, std::function<void()>>> operacoes = {
      {"Insere", [&] { semTabela.Insere(&e, "ID"); }},
      {"AtualizaOuInsere", [&] { semTabela.AtualizaOuInsere(&e, "ID"); }},
      {"Atualiza", [&] { semTabela.Atualiza(&e, ""); }},
      {"Deleta", [&] { semTabela.Deleta(""); }},
      {"Retorna", [&] { semTabela.Retorna(""); }},
      {"RetornaLista", [&] { semTabela.RetornaLista(""); }},
      {"RetornaLista com limite", [&] { semTabela.RetornaLista(50, ""); }},
      {"RetornaCampoDefault", [&] { semTabela.RetornaCampoDefault("", "*", Variant(false)); }},
      {"Existe", [&] { semTabela.Existe(""); }},
  };
  CapturaSQL captura;
  for (const auto& [nome, operacao] : operacoes) {
    try {
      operacao();
      ADD_FAILURE() << nome << " did not fail";
    } catch (const Exception& ex) {
      // A plain Exception, not wrapped in an operation message.
      EXPECT_EQ(ex.Message(), "Entidade não definida.") << nome;
      EXPECT_STREQ(ex.ClassName(), "Exception") << nome;
    }
  }
  // Nothing reaches the database.
  EXPECT_TRUE(captura.Todos().empty());
  // The field list is not built either, since the check runs before it.
  EXPECT_TRUE(semTabela.CamposParametros().empty());
}

// A binary text column of the order table: the text goes as raw bytes.
class TPedidoC : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t vId = 0;
  std::string vObservacao;
};

// Two properties, so the DAO binds just Id and Observacao.
const TClassInfo& TPedidoC::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TPedidoC>("TPedidoC", &TPersistent::StaticClassInfo())
          .Integer("Id", &TPedidoC::vId)
          .String("Observacao", &TPedidoC::vObservacao)
          .Build();
  return info;
}

class TPedidoCDAO : public TGenericDAO {
 public:
  explicit TPedidoCDAO(TSQLConnection* pConexao) {
    // Mixed case, while the table is created as PEDIDOC; the unquoted name matches either way.
    vEntidade = "PedidoC";
    vConexao = pConexao;
    vClass = &TPedidoC::StaticClassInfo();
  }
};

TEST(GenericDAORawBytes, OrderObservationIsStoredAsWindows1252Bytes) {
  TempDatabase db("CREATE TABLE PEDIDOC (ID INTEGER NOT NULL PRIMARY KEY, OBSERVACAO BLOB SUB_TYPE 0);\n");
  auto conexao = db.Connect();
  TPedidoCDAO dao(conexao.get());
  TPedidoC pedido;
  pedido.vId = 1;
  pedido.vObservacao = "Ação €";
  dao.Insere(&pedido);

  TSQLQuery qry(conexao.get());
  qry.SetSQL("SELECT OBSERVACAO FROM PEDIDOC");
  qry.Open();
  // Six single bytes for six characters where UTF-8 needs ten, so the text is converted to
  // Windows-1252 before it is stored.
  EXPECT_EQ(qry.Field(0), Variant(std::string("A\xE7\xE3o \x80")));
}

TEST(GenericDAOCatalog, DictionaryAndDescriptionComeFromTheCatalogOnce) {
  TempDatabase db(std::string(kTabelasDeTeste) +
                  "COMMENT ON TABLE TESTE_ENTIDADE IS 'Entidades de teste';\n"
                  "COMMENT ON COLUMN TESTE_ENTIDADE.NOME IS 'Nome da entidade';\n"
                  "COMMENT ON COLUMN TESTE_ENTIDADE.VALOR IS '  ';\n");
  auto conexao = db.Connect();
  TTesteDAO dao(conexao.get());
  TStringList* dicionario = dao.Dicionario();
  ASSERT_NE(dicionario, nullptr);
  // Only columns with a non-blank comment appear, as NAME=text; the blanks-only VALOR comment is
  // dropped.
  EXPECT_EQ(dicionario->lines, (std::vector<std::string>{"NOME=Nome da entidade"}));
  EXPECT_EQ(dao.DescricaoTabela(), "Entidades de teste");

  // Comments changed after the first read must not show up.
  db.Exec("COMMENT ON TABLE TESTE_ENTIDADE IS 'Outra'");
  db.Exec("COMMENT ON COLUMN TESTE_ENTIDADE.ATIVO IS 'Ativa'");
  CapturaSQL captura;
  // Same pointer, count and description, and no statement captured, so both values are cached per
  // DAO after the first call.
  EXPECT_EQ(dao.Dicionario(), dicionario);
  EXPECT_EQ(dicionario->Count(), 1u);
  EXPECT_EQ(dao.DescricaoTabela(), "Entidades de teste");
  EXPECT_TRUE(captura.Todos().empty());

  TTesteDAO semDescricao(conexao.get(), "TESTE_TEXTO");
  // With no table comment, the description falls back to the table name, and the dictionary is
  // empty.
  EXPECT_EQ(semDescricao.DescricaoTabela(), "TESTE_TEXTO");
  EXPECT_EQ(semDescricao.Dicionario()->Count(), 0u);
}

TEST_F(GenericDAOTest, CarregaListaRefillsTheDatasetWithColumnsAndRows) {
  dao.Insere(Entidade(1).get());
  dao.Insere(Entidade(2).get());
  TDadosMemoria dados;
  dados.aberto = true;
  // An old column and row that CarregaLista must replace.
  dados.colunas.push_back({"ANTIGA", TFieldType::ftString});
  dados.linhas.push_back({Variant("x")});

  CapturaSQL captura;
  dao.CarregaLista(dados, "ID = 2");
  EXPECT_EQ(captura.Ultimo(),
            Linhas({" SELECT *           FROM TESTE_ENTIDADE", " WHERE ID = 2"}));
  EXPECT_TRUE(dados.aberto);
  // Seven property columns plus EXTRA, in table order; the old ANTIGA column is gone.
  ASSERT_EQ(dados.colunas.size(), 8u);
  EXPECT_EQ(dados.colunas[0].nome, "ID");
  EXPECT_EQ(dados.colunas[0].tipo, TFieldType::ftInteger);
  EXPECT_EQ(dados.colunas[4].nome, "NOME");
  ASSERT_EQ(dados.linhas.size(), 1u);
  EXPECT_EQ(dados.linhas[0][4], Variant("Entidade 2"));
  // Index 7 is EXTRA, which nothing wrote, so it is NULL.
  EXPECT_TRUE(dados.linhas[0][7].IsNull());
}

TEST_F(GenericDAOTest, StatementTextsAreBuiltOncePerDAO) {
  auto e = Entidade(1);
  dao.Insere(e.get());
  const std::string campos = dao.CamposParametros();
  // The field list starts with Ativo because properties are listed alphabetically.
  EXPECT_EQ(campos.rfind("(\r\n       Ativo,\r\n", 0), 0u);
  dao.Atualiza(e.get(), "ID = 1");
  const std::string update = dao.SQLUpdate();
  EXPECT_EQ(update.rfind("UPDATE TESTE_ENTIDADE SET\r\n       Ativo = :Ativo,\r\n", 0), 0u);

  // Texts captured after both caches exist, to show later calls reuse them.
  CapturaSQL captura;
  dao.Atualiza(e.get(), "ID = 2");
  dao.AtualizaOuInsere(e.get(), "ID");
  EXPECT_EQ(captura.Todos()[0], update + " WHERE ID = 2\r\n");
  // Without a returning field there is no RETURNING line, only MATCHING(ID).
  EXPECT_EQ(captura.Todos()[1], "UPDATE OR INSERT INTO TESTE_ENTIDADE" + campos + "MATCHING(ID)\r\n");
  EXPECT_EQ(dao.CamposParametros(), campos);
}

}  // namespace
}  // namespace dar::test
