// The queue DAO on a real embedded database made from the project's schema:
// the statement texts it sends, the condition rule, round trips of queue
// records and every failure message.
#include "data/FilaintegofflineDAO.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/Exception.h"
#include "data/ClassFuncoes.h"
#include "data/DaoTeste.h"
#include "support/TempDatabase.h"

namespace dar::test {
namespace {

// Column and VALUES lists as the generic DAO writes them: property names in alphabetical order,
// seven spaces of indent, each line ending in CR LF. INSERT and UPDATE OR INSERT share this text.
const std::string kColunas = Linhas({
    "(",
    "       Acao,",
    "       Codempresa,",
    "       Data_execucao,",
    "       Data_inclusao,",
    "       Id,",
    "       Id_origem,",
    "       Maquina,",
    "       Msg_erro,",
    "       Script,",
    "       Status,",
    "       Tabela",
    ")",
    "VALUES(",
    "       :Acao,",
    "       :Codempresa,",
    "       :Data_execucao,",
    "       :Data_inclusao,",
    "       :Id,",
    "       :Id_origem,",
    "       :Maquina,",
    "       :Msg_erro,",
    "       :Script,",
    "       :Status,",
    "       :Tabela",
    ")",
});

// The SET part of the update, which also sets Id. The condition line is appended per call as "
// WHERE …".
const std::string kUpdate = Linhas({
    "UPDATE FILAINTEGOFFLINE SET",
    "       Acao = :Acao,",
    "       Codempresa = :Codempresa,",
    "       Data_execucao = :Data_execucao,",
    "       Data_inclusao = :Data_inclusao,",
    "       Id = :Id,",
    "       Id_origem = :Id_origem,",
    "       Maquina = :Maquina,",
    "       Msg_erro = :Msg_erro,",
    "       Script = :Script,",
    "       Status = :Status,",
    "       Tabela = :Tabela",
});

// The ORDER BY rides inside the condition text, so it lands after WHERE in the statement.
const char kCondicaoLote[] =
    "CODEMPRESA = '001' AND MAQUINA = 'CX01' AND STATUS = 0 ORDER BY ID";

class FilaintegofflineDAOTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the database with the extra SQL, then its connection,
  // then the DAO on that connection. They are destroyed in reverse, so the DAO goes before the
  // connection.
  explicit FilaintegofflineDAOTest(const std::string& extraSql = "")
      : db(extraSql), conexao(db.Connect()), dao(conexao.get()) {}

  TempDatabase db;
  std::unique_ptr<TSQLConnection> conexao;
  TFilaintegofflineDAO dao;

  // Id_origem is 1000 + id, so each row can be traced. Data_execucao and Msg_erro keep their
  // defaults.
  static std::unique_ptr<TFilaintegoffline> Registro(int32_t id, int32_t status = 0,
                                                     const std::string& maquina = "CX01") {
    auto r = std::make_unique<TFilaintegoffline>();
    r->vId = id;
    r->vId_origem = 1000 + id;
    r->vCodempresa = "001";
    r->vMaquina = maquina;
    r->vAcao = "I";
    r->vStatus = status;
    r->vTabela = "SANGRIA";
    r->vScript = "INSERT INTO SANGRIA ...";
    r->vData_inclusao = EncodeDateTime(2024, 3, 5, 14, 7, 9);
    return r;
  }

  void InsereRegistros(std::initializer_list<int32_t> ids, int32_t status = 0) {
    // Each record is freed right after its insert; the DAO keeps no pointer to it.
    for (int32_t id : ids) dao.Insere(Registro(id, status).get());
  }
};

TEST_F(FilaintegofflineDAOTest, WritesAndReadsTheStatementTextsOfTheGenericDAO) {
  auto r = Registro(1);
  // Created after Registro so only DAO statements are captured, in the order sent.
  CapturaSQL captura;
  dao.Insere(r.get());
  dao.Atualiza(r.get(), "ID = 1");
  dao.AtualizaOuInsere(r.get(), "ID", "ID");
  dao.Deleta("ID = 1");
  dao.RetornaLista("STATUS = 0");
  dao.RetornaLista(50, kCondicaoLote);
  // A limit of 0 or below adds no FIRST clause, and an empty condition adds no WHERE line.
  dao.RetornaLista(0, "");
  dao.RetornaLista(-1, "");
  // Retorna sends the same text as RetornaLista without a limit.
  dao.Retorna("ID = 1");

  const std::vector<std::string> esperados = {
      "INSERT INTO FILAINTEGOFFLINE" + kColunas,
      kUpdate + Linhas({" WHERE ID = 1"}),
      "UPDATE OR INSERT INTO FILAINTEGOFFLINE" + kColunas + Linhas({"MATCHING(ID)", "RETURNING ID"}),
      Linhas({"DELETE FROM FILAINTEGOFFLINE", " WHERE ID = 1"}),
      Linhas({"SELECT *       ", "  FROM FILAINTEGOFFLINE", " WHERE STATUS = 0"}),
      Linhas({"SELECT  FIRST 50  * ", "  FROM FILAINTEGOFFLINE",
              std::string(" WHERE ") + kCondicaoLote}),
      Linhas({"SELECT  * ", "  FROM FILAINTEGOFFLINE"}),
      Linhas({"SELECT  * ", "  FROM FILAINTEGOFFLINE"}),
      Linhas({"SELECT *       ", "  FROM FILAINTEGOFFLINE", " WHERE ID = 1"}),
  };
  EXPECT_EQ(captura.Todos(), esperados);
}

TEST_F(FilaintegofflineDAOTest, CountsPendingRowsThroughTheAliasOfTheColumnExpression) {
  // Rows 1 to 3 are pending and row 4 is integrated. Row 4 is the only row that STATUS = 1 finds
  // below, and the only row that Existe("ID = 4") sees.
  InsereRegistros({1, 2, 3});
  InsereRegistros({4}, kStatusIntegrado);
  CapturaSQL captura;
  // The value is read through the alias QTD: 3 pending rows.
  EXPECT_EQ(dao.RetornaCampoDefault("STATUS = 0", "COUNT(ID) as QTD", Variant(int32_t{0})).AsInteger(),
            3);
  EXPECT_EQ(captura.Ultimo(),
            Linhas({"SELECT FIRST 1 COUNT(ID) as QTD", "  FROM FILAINTEGOFFLINE", " WHERE STATUS = 0"}));

  // With "*", the result is true when a row exists, and the given default when none does.
  EXPECT_EQ(dao.RetornaCampoDefault("STATUS = 1", "*", Variant(false)), Variant(true));
  EXPECT_EQ(captura.Ultimo(),
            Linhas({"SELECT FIRST 1 *", "  FROM FILAINTEGOFFLINE", " WHERE STATUS = 1"}));
  EXPECT_EQ(dao.RetornaCampoDefault("STATUS = 3", "*", Variant(false)), Variant(false));
  EXPECT_TRUE(dao.Existe("ID = 4"));
  EXPECT_FALSE(dao.Existe("ID = 5"));
}

// A condition that contains WHERE in any case, anywhere, is appended as it is; any other non-empty
// condition gets " WHERE " in front. 'NOWHERE' shows the match is not limited to the start.
TEST_F(FilaintegofflineDAOTest, ConditionRule) {
  InsereRegistros({1, 2});
  struct Caso {
    std::string condicao;
    std::string linha;  // what follows the FROM line
    bool falha;
  };
  const Caso casos[] = {
      {"", "", false},
      {"STATUS = 0", " WHERE STATUS = 0\r\n", false},
      {"where STATUS = 0", "where STATUS = 0\r\n", false},
      {"  WHERE ID > 0 ORDER BY ID", "  WHERE ID > 0 ORDER BY ID\r\n", false},
      {"TABELA = 'NOWHERE'", "TABELA = 'NOWHERE'\r\n", true},
      {"ORDER BY ID", " WHERE ORDER BY ID\r\n", true},
  };
  for (const Caso& c : casos) {
    CapturaSQL captura;
    try {
      auto lista = dao.RetornaLista(c.condicao);
      EXPECT_FALSE(c.falha) << c.condicao;
      EXPECT_NE(lista, nullptr) << c.condicao;
    } catch (const Exception& ex) {
      EXPECT_TRUE(c.falha) << c.condicao << ": " << ex.Message();
      // Failures are wrapped with a message that names the operation and the table.
      EXPECT_EQ(ex.Message().rfind("Não foi possível retornar os registros da tabela FILAINTEGOFFLINE. ",
                                   0),
                0u)
          << ex.Message();
    }
    // The text is captured even when the statement then fails.
    EXPECT_EQ(captura.Ultimo(), Linhas({"SELECT *       ", "  FROM FILAINTEGOFFLINE"}) + c.linha)
        << c.condicao;
  }
}

class FilaComIdGerado : public FilaintegofflineDAOTest {
 protected:
  // The trigger gives ID 41 to a row inserted with ID 0, which stands in for a generated key.
  FilaComIdGerado()
      : FilaintegofflineDAOTest(
            "CREATE TRIGGER FILA_ID FOR FILAINTEGOFFLINE BEFORE INSERT AS BEGIN "
            "IF (NEW.ID = 0) THEN NEW.ID = 41; END;\n") {}
};

TEST_F(FilaComIdGerado, InsereWritesTheReturnedIdIntoTheRecord) {
  auto r = Registro(0);
  CapturaSQL captura;
  // Naming a field appends "RETURNING ID", and the returned value is written back into the record.
  EXPECT_TRUE(dao.Insere(r.get(), "ID"));
  EXPECT_EQ(captura.Ultimo(), "INSERT INTO FILAINTEGOFFLINE" + kColunas + "RETURNING ID\r\n");
  EXPECT_EQ(r->Id(), 41);
  // Registro(0) sets Id_origem to 1000 + 0, which confirms the row written is this record.
  EXPECT_EQ(db.Scalar("SELECT ID_ORIGEM FROM FILAINTEGOFFLINE WHERE ID = 41"), "1000");
}

TEST_F(FilaintegofflineDAOTest, RecordsComeBackAsTheyWereStored) {
  auto r = Registro(7);
  r->vMsg_erro = "nenhum";
  r->vData_execucao = EncodeDateTime(2024, 3, 6, 8, 0, 1);
  dao.Insere(r.get());
  auto semDatas = Registro(8);
  // A zero date and an empty script check how blanks are stored.
  semDatas->vData_inclusao = TDateTime();
  semDatas->vScript = "";
  dao.Insere(semDatas.get());

  auto lido = dao.Retorna("ID = 7");
  ASSERT_NE(lido, nullptr);
  EXPECT_EQ(lido->Id(), 7);
  EXPECT_EQ(lido->Id_origem(), 1007);
  EXPECT_EQ(lido->Codempresa(), "001");
  EXPECT_EQ(lido->Maquina(), "CX01");
  EXPECT_EQ(lido->Acao(), "I");
  EXPECT_EQ(lido->Status(), 0);
  EXPECT_EQ(lido->Tabela(), "SANGRIA");
  EXPECT_EQ(lido->Script(), "INSERT INTO SANGRIA ...");
  EXPECT_EQ(lido->Data_inclusao(), EncodeDateTime(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(lido->Data_execucao(), EncodeDateTime(2024, 3, 6, 8, 0, 1));
  EXPECT_EQ(lido->Msg_erro(), "nenhum");

  auto oito = dao.Retorna("ID = 8");
  ASSERT_NE(oito, nullptr);
  // Zero dates are stored as NULL, but the empty script is stored as '' and not NULL.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE ID = 8 AND DATA_INCLUSAO IS NULL "
                      "AND DATA_EXECUCAO IS NULL AND SCRIPT = ''"),
            "1");
  // NULL dates read back as the zero TDateTime.
  EXPECT_EQ(oito->Data_inclusao(), TDateTime());
  EXPECT_EQ(oito->Data_execucao(), TDateTime());
}

TEST_F(FilaintegofflineDAOTest, RetornaListaLoadsABatchInIdOrderUpToTheLimit) {
  // Inserted out of order, so only ORDER BY in the condition gives the order 1, 3, 5.
  for (int32_t id : {5, 3, 9, 1}) dao.Insere(Registro(id).get());
  // Row 2 is on another machine and row 4 is integrated, so kCondicaoLote selects 1, 3, 5 and 9.
  dao.Insere(Registro(2, 0, "CX02").get());
  dao.Insere(Registro(4, kStatusIntegrado).get());

  auto lote = dao.RetornaLista(3, kCondicaoLote);
  ASSERT_NE(lote, nullptr);
  // The limit of 3 cuts 9 from the batch.
  ASSERT_EQ(lote->Count(), 3u);
  EXPECT_EQ(lote->Retorna(0)->Id(), 1);
  EXPECT_EQ(lote->Retorna(1)->Id(), 3);
  EXPECT_EQ(lote->Retorna(2)->Id(), 5);

  auto todos = dao.RetornaLista(kCondicaoLote);
  ASSERT_NE(todos, nullptr);
  EXPECT_EQ(todos->Count(), 4u);
  // No matching rows gives null, not an empty list.
  EXPECT_EQ(dao.RetornaLista(50, "CODEMPRESA = '002' AND STATUS = 0 ORDER BY ID"), nullptr);
  EXPECT_EQ(dao.RetornaLista("ID = 99"), nullptr);
  EXPECT_EQ(dao.Retorna("ID = 99"), nullptr);

  // The worker's form, the branch and machine bound: the same batch, and on
  // a connection that keeps statements, as the worker's does, every pair
  // runs the one statement.
  conexao->SetGuardaPreparados(true);
  auto pendentes = dao.RetornaPendentes(3, "001", "CX01");
  ASSERT_NE(pendentes, nullptr);
  ASSERT_EQ(pendentes->Count(), 3u);
  EXPECT_EQ(pendentes->Retorna(0)->Id(), 1);
  EXPECT_EQ(pendentes->Retorna(2)->Id(), 5);
  // Every column but the script, which is read apart when needed.
  EXPECT_EQ(pendentes->Retorna(0)->Id_origem(), 1001);
  EXPECT_EQ(pendentes->Retorna(0)->Tabela(), "SANGRIA");
  EXPECT_EQ(pendentes->Retorna(0)->Data_inclusao(), EncodeDateTime(2024, 3, 5, 14, 7, 9));
  // RetornaPendentes leaves the script empty, and ScriptDoId fetches it per id, giving "" for an
  // unknown id.
  EXPECT_EQ(pendentes->Retorna(0)->Script(), "");
  EXPECT_EQ(dao.ScriptDoId(1), "INSERT INTO SANGRIA ...");
  EXPECT_EQ(dao.ScriptDoId(99), "");
  // Counted after the first pair and ScriptDoId have prepared their statements.
  const int64_t preparadas = StatementsPrepared();
  auto outroPar = dao.RetornaPendentes(3, "001", "CX02");
  ASSERT_NE(outroPar, nullptr);
  ASSERT_EQ(outroPar->Count(), 1u);
  EXPECT_EQ(outroPar->Retorna(0)->Id(), 2);
  EXPECT_EQ(dao.RetornaPendentes(3, "002", "CX01"), nullptr);
  // With statements kept, a new branch/machine pair only rebinds and prepares nothing new.
  EXPECT_EQ(StatementsPrepared() - preparadas, 0);
}

TEST_F(FilaintegofflineDAOTest, AtualizaStatusWritesTheOutcomeOfOneRow) {
  InsereRegistros({16, 17, 18});
  auto falha = Registro(17, kStatusFalha);
  falha->vMsg_erro = "Tabela inexistente";
  CapturaSQL captura;
  // The condition is pasted after the padded WHERE; its leading blank is kept.
  EXPECT_TRUE(dao.AtualizaStatus(falha.get(), " ID = 17"));
  EXPECT_EQ(captura.Ultimo(),
            "UPDATE FILAINTEGOFFLINE                                      "
            "set FILAINTEGOFFLINE.STATUS = :STATUS,                       "
            "FILAINTEGOFFLINE.DATA_EXECUCAO = :DATAEXECUCAO,          "
            "FILAINTEGOFFLINE.MSG_ERRO = :MSGERRO             "
            "WHERE                                                     ID = 17\r\n");
  // Only row 17 changes; kStatusFalha is stored as 3.
  EXPECT_EQ(db.Scalar("SELECT LIST(ID || ':' || STATUS, ' ') FROM "
                      "(SELECT ID, STATUS FROM FILAINTEGOFFLINE ORDER BY ID)"),
            "16:0 17:3 18:0");
  // A zero execution time is written as the zero date, not as NULL.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE ID = 17 AND "
                      "DATA_EXECUCAO = TIMESTAMP '1899-12-30 00:00:00' AND "
                      "MSG_ERRO = 'Tabela inexistente'"),
            "1");

  auto integrado = Registro(18, kStatusIntegrado);
  integrado->vData_execucao = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  dao.AtualizaStatus(integrado.get(), " ID = 18");
  // The default Msg_erro of "" is written as '', and kStatusIntegrado as 1.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE ID = 18 AND STATUS = 1 AND "
                      "DATA_EXECUCAO = TIMESTAMP '2024-03-05 14:07:09' AND MSG_ERRO = ''"),
            "1");
}

TEST_F(FilaintegofflineDAOTest, AtualizaStatusDoIdBindsTheIdAndPreparesOnceForEveryRow) {
  InsereRegistros({16, 17, 18});
  // The query belongs to the caller and is reused for every row.
  TSQLQuery qry(conexao.get());
  const int64_t antes = StatementsPrepared();
  for (const int32_t id : {16, 18}) {
    auto r = Registro(id, id == 16 ? kStatusIntegrado : kStatusFalha);
    r->vMsg_erro = id == 16 ? "" : "Falhou " + std::to_string(id);
    EXPECT_TRUE(dao.AtualizaStatusDoId(r.get(), qry));
  }
  // One prepare for both rows: the second call only rebinds :ID and the values.
  EXPECT_EQ(StatementsPrepared() - antes, 1);
  EXPECT_EQ(qry.SQL(),
            "UPDATE FILAINTEGOFFLINE                                      "
            "set FILAINTEGOFFLINE.STATUS = :STATUS,                       "
            "FILAINTEGOFFLINE.DATA_EXECUCAO = :DATAEXECUCAO,          "
            "FILAINTEGOFFLINE.MSG_ERRO = :MSGERRO             "
            "WHERE                                                     ID = :ID\r\n");
  // COALESCE would show '-' for a NULL message. Rows 16 and 17 show an empty message, so '' was
  // written. Row 17 was never updated.
  EXPECT_EQ(db.Scalar("SELECT LIST(ID || ':' || STATUS || ':' || COALESCE(MSG_ERRO, '-'), ' ') FROM "
                      "(SELECT ID, STATUS, MSG_ERRO FROM FILAINTEGOFFLINE ORDER BY ID)"),
            "16:1: 17:0: 18:3:Falhou 18");
  // A null record raises an Exception.
  EXPECT_THROW(dao.AtualizaStatusDoId(nullptr, qry), Exception);
}

TEST_F(FilaintegofflineDAOTest, InsereFilaWritesZeroDatesAsNullAndLeavesTheScriptOut) {
  auto r = Registro(30);
  r->vData_inclusao = TDateTime();
  CapturaSQL captura;
  // The fixed column list leaves SCRIPT out, so the row gets NULL there.
  EXPECT_TRUE(dao.InsereFila(r.get()));
  EXPECT_EQ(captura.Ultimo(),
            "INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA,           "
            "ACAO, STATUS,TABELA, DATA_INCLUSAO, DATA_EXECUCAO, MSG_ERRO)  "
            "VALUES (:ID, :ID_ORIGEM, :CODEMPRESA, :MAQUINA, :ACAO, :STATUS,             "
            ":TABELA, :DATA_INCLUSAO, :DATA_EXECUCAO, :MSG_ERRO);         \r\n");
  // Here a zero Data_inclusao becomes NULL, unlike in AtualizaStatus.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE ID = 30 AND ID_ORIGEM = 1030 "
                      "AND CODEMPRESA = '001' AND MAQUINA = 'CX01' AND ACAO = 'I' AND STATUS = 0 "
                      "AND TABELA = 'SANGRIA' AND DATA_INCLUSAO IS NULL AND DATA_EXECUCAO IS NULL "
                      "AND MSG_ERRO = '' AND SCRIPT IS NULL"),
            "1");

  auto comData = Registro(31);
  dao.InsereFila(comData.get());
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE ID = 31 AND "
                      "DATA_INCLUSAO = TIMESTAMP '2024-03-05 14:07:09'"),
            "1");
}

TEST_F(FilaintegofflineDAOTest, EveryFailureNamesTheOperationAndCarriesTheDatabaseMessage) {
  InsereRegistros({1});
  auto r = Registro(1);
  auto outro = Registro(2);
  const std::string inserir = "Não foi possível inserir o registro da tabela FILAINTEGOFFLINE. ";
  const std::string registros = "Não foi possível retornar os registros da tabela FILAINTEGOFFLINE. ";
  const std::string registro = "Não foi possível retornar o registro da tabela FILAINTEGOFFLINE. ";
  struct Caso {
    const char* nome;
    std::function<void()> operacao;
    std::string prefixo;
  };
  // Each case pairs an operation with the prefix its failure message must start with.
  const Caso casos[] = {
      {"Insere duplicado", [&] { dao.Insere(r.get()); }, inserir},
      {"InsereLista", [&] {
         TColFilaintegoffline lista;
         lista.Adiciona(std::make_unique<TFilaintegoffline>(*outro));
         lista.Adiciona(std::make_unique<TFilaintegoffline>(*r));
         dao.InsereLista(&lista);
       }, inserir},
      {"AtualizaOuInsere", [&] { dao.AtualizaOuInsere(r.get(), "NAOEXISTE"); }, inserir},
      {"Atualiza", [&] { dao.Atualiza(r.get(), "ORDER BY ID"); },
       "Não foi possível atualizar o registro na tabela FILAINTEGOFFLINE. "},
      {"Atualiza com parâmetro sem propriedade", [&] { dao.Atualiza(r.get(), "ID = :NAOEXISTE"); },
       "Não foi possível atualizar o registro na tabela FILAINTEGOFFLINE. "},
      {"Deleta", [&] { dao.Deleta("ORDER BY ID"); },
       "Não foi possível excluir o registro da tabela FILAINTEGOFFLINE. "},
      {"RetornaLista", [&] { dao.RetornaLista("ORDER BY ID"); }, registros},
      {"RetornaLista com limite", [&] { dao.RetornaLista(50, "ORDER BY ID"); }, registros},
      {"RetornaCampoDefault", [&] { dao.RetornaCampoDefault("ORDER BY ID", "ID", Variant()); },
       registro},
      {"Existe", [&] { dao.Existe("ORDER BY ID"); }, registro},
      {"AtualizaStatus sem condição", [&] { dao.AtualizaStatus(r.get(), ""); },
       "Falha ao atualizar status: "},
      {"AtualizaStatus sem registro", [&] { dao.AtualizaStatus(nullptr, " ID = 1"); },
       "Falha ao atualizar status: "},
      {"InsereFila duplicado", [&] { dao.InsereFila(r.get()); },
       "Ocorreu um erro ao tentar inserir os dados da fila de integração. Motivo: "},
  };
  for (const Caso& c : casos) {
    try {
      c.operacao();
      ADD_FAILURE() << c.nome << " did not fail";
    } catch (const Exception& ex) {
      EXPECT_EQ(ex.Message().rfind(c.prefixo, 0), 0u) << c.nome << ": " << ex.Message();
      // Something must follow the prefix: the database's own message.
      EXPECT_GT(ex.Message().size(), c.prefixo.size()) << c.nome;
    }
  }
  // Only the row added by the InsereLista case joins row 1; no failed operation changed anything
  // else.
  EXPECT_EQ(db.Scalar("SELECT LIST(ID) FROM (SELECT ID FROM FILAINTEGOFFLINE ORDER BY ID)"), "1,2");
}

TEST_F(FilaintegofflineDAOTest, RetornaRaisesOnlyTheDatabaseMessage) {
  std::string mensagemDoBanco;
  try {
    TSQLQuery qry(conexao.get());
    // The same text Retorna sends for "ORDER BY ID", run directly to get the database's message.
    qry.SetSQL("SELECT *       \r\n  FROM FILAINTEGOFFLINE\r\n WHERE ORDER BY ID\r\n");
    qry.Open();
  } catch (const EDatabaseError& ex) {
    mensagemDoBanco = ex.Message();
  }
  ASSERT_FALSE(mensagemDoBanco.empty());
  try {
    dao.Retorna("ORDER BY ID");
    FAIL() << "Retorna did not fail";
  } catch (const Exception& ex) {
    // Retorna passes the database error on unwrapped, with no prefix.
    EXPECT_STREQ(ex.ClassName(), "EDatabaseError");
    EXPECT_EQ(ex.Message(), mensagemDoBanco);
  }
}

TEST(TFilaintegofflineDAO, NamesItsTableAndClass) {
  // No connection is needed to name the table.
  TFilaintegofflineDAO dao(nullptr);
  EXPECT_EQ(dao.Entidade(), "FILAINTEGOFFLINE");
  EXPECT_EQ(dao.ClassName(), "TFilaintegofflineDAO");
  // The table name is also readable by property name through TFuncoes.
  EXPECT_EQ(TFuncoes::ValorPropriedade(&dao, "ENTIDADE"), Variant("FILAINTEGOFFLINE"));
}

// The leak checker sees any record that survives its list.
TEST(ListaDaFila, LimpaListaAndTheListItselfFreeEveryRecord) {
  TColFilaintegoffline lista;
  for (int i = 0; i < 3; ++i) lista.Adiciona(std::make_unique<TFilaintegoffline>());
  // A null item is accepted and skipped when the list is cleared.
  lista.Adiciona(nullptr);
  lista.LimpaLista();
  EXPECT_EQ(lista.Count(), 0u);
  // The free LimpaLista accepts a null list.
  LimpaLista(static_cast<TColFilaintegoffline*>(nullptr));

  // Not cleared by hand: the list's destructor must free both records, or the leak checker reports
  // them.
  auto guardada = std::make_unique<TColFilaintegoffline>();
  guardada->Adiciona(std::make_unique<TFilaintegoffline>());
  guardada->Adiciona(std::make_unique<TFilaintegoffline>());
}

}  // namespace
}  // namespace dar::test
