// The queue integrated by the real service executable, installed in a folder
// of its own beside an embedded database: a producer writes the script file,
// then the queue row; about ten seconds after start the service integrates it.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "db/SQLQuery.h"
#include "support/ArquivosInstalacao.h"
#include "support/InstalacaoServico.h"
#include "support/LeitorLog.h"
#include "support/TempDatabase.h"

namespace dar::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kTabelaProduto = R"SQL(
CREATE TABLE PRODUTO (
  CODIGO     INTEGER NOT NULL PRIMARY KEY,
  DESCRICAO  VARCHAR(60),
  UNIDADE    CHAR(2),
  PRECO      DOUBLE PRECISION,
  ESTOQUE    INTEGER,
  CADASTRO   TIMESTAMP,
  VALIDADE   TIMESTAMP,
  OBSERVACAO BLOB SUB_TYPE TEXT,
  FOTO       BLOB SUB_TYPE BINARY
);
INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('01', '001');
)SQL";

// The script of row 1: one parameter of every type letter, in UTF-8 with a
// byte-order mark (without one the file would be read as Windows-1252).
const std::string kScriptTodosOsTipos =
    "\xEF\xBB\xBF" +
    ScriptJson("INSERT INTO PRODUTO (CODIGO, DESCRICAO, UNIDADE, PRECO, ESTOQUE, CADASTRO, VALIDADE, OBSERVACAO, "
               "FOTO) VALUES (:CODIGO, :DESCRICAO, :UNIDADE, :PRECO, :ESTOQUE, :CADASTRO, :VALIDADE, :OBSERVACAO, "
               ":FOTO)",
               {{"CODIGO", "I", "1001"},
                {"DESCRICAO", "S", "Café torrado 500 g"},
                {"UNIDADE", "C", "PC"},
                {"PRECO", "F", "18,90"},
                {"ESTOQUE", "I", "40"},
                {"CADASTRO", "D", "12.12.2026 10:15:00"},
                {"VALIDADE", "D", "30.12.1899 00:00:00"},
                {"OBSERVACAO", "B", "Moagem média"},
                {"FOTO", "BI", "AAEC/w=="}});

// The texts of the log's entries of one source, in file order (UTF-8).
std::vector<std::string> LinhasDaFonte(const std::string& logCp1252, const std::string& fonte) {
  return TextosDaFonte(LeEntradasLog(logCp1252), fonte);
}

// Whether `esperadas` occur in `linhas` in this order (other lines between them allowed).
bool EmOrdem(const std::vector<std::string>& linhas, const std::vector<std::string>& esperadas) {
  size_t i = 0;
  for (const auto& l : linhas)
    if (i < esperadas.size() && l == esperadas[i]) ++i;
  return i == esperadas.size();
}

class FilaEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    EscreveCaminhoIni(servico_.Pasta().string(), TextoCaminhoIni(banco_.Path()));
  }

  std::string Status(int id) const {
    return banco_.Scalar("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = " + std::to_string(id));
  }

  TempDatabase banco_{kTabelaProduto};
  InstalacaoServico servico_;
};

TEST_F(FilaEndToEnd, OneRowTravelsFromItsFileToItsTableAndTheFileGoes) {
  servico_.EscreveScript(1, kScriptTodosOsTipos);
  banco_.Exec(SqlLinhaFila(1, "01", "001", "PRODUTO"));

  servico_.Inicia();
  ASSERT_TRUE(EsperaAte([&] { return Status(1) == "1" && !servico_.ScriptExiste(1); }, seconds(60)))
      << Cp1252ToUtf8(servico_.Log()) << servico_.Erros();

  auto conexao = banco_.Connect();
  TSQLQuery q(conexao.get());
  q.SetSQL("SELECT * FROM PRODUTO");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("CODIGO").AsInteger(), 1001);
  EXPECT_EQ(q.FieldByName("DESCRICAO").AsString(), "Café torrado 500 g");
  EXPECT_EQ(q.FieldByName("UNIDADE").AsString(), "PC");
  EXPECT_DOUBLE_EQ(q.FieldByName("PRECO").AsDouble(), 18.9);
  EXPECT_EQ(q.FieldByName("ESTOQUE").AsInteger(), 40);
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", q.FieldByName("CADASTRO").AsDateTime()),
            "12.12.2026 10:15:00");
  EXPECT_TRUE(q.FieldByName("VALIDADE").IsNull());
  EXPECT_EQ(q.FieldByName("OBSERVACAO").AsString(), "Moagem média");
  EXPECT_EQ(q.FieldByName("FOTO").AsString(), std::string("\x00\x01\x02\xff", 4));
  q.Close();

  q.SetSQL("SELECT MSG_ERRO, DATA_EXECUCAO FROM FILAINTEGOFFLINE WHERE ID = 1");
  q.Open();
  EXPECT_EQ(q.FieldByName("MSG_ERRO").AsString(), "");
  EXPECT_FALSE(q.FieldByName("DATA_EXECUCAO").IsNull());
  q.Close();

  servico_.Sinaliza(SIGTERM);
  EXPECT_EQ(servico_.Espera(), 0) << servico_.Erros();

  const std::string log = servico_.Log();
  EXPECT_TRUE(EmOrdem(LinhasDaFonte(log, "TDarozedArezuzaRera"),
                      {"Criando Serviço.", "Startando Serviço.", "Inicializando Serviço."}));
  EXPECT_TRUE(EmOrdem(LinhasDaFonte(log, "TDMFilaIntegracao"),
                      {"Verificando Fila de Pendências.", "1 Pendências encontradas."}));
  EXPECT_TRUE(EmOrdem(
      LinhasDaFonte(log, "TThreadFila"),
      {"Iniciando Thread de Integração da Fila",
       "Verificando registros na fila para Filial/Maquina: 01:001",
       "Integrando 1 registros na fila para Filial/Maquina: 01:001",
       "Integrando Registro de ID 1, ID de Origem: 501, Filial: 01, Máquina: 001, Tabela: PRODUTO",
       "Registro de ID 1 integrado com sucesso.",
       "Excluindo antigos registros já sincronizados."}))
      << Cp1252ToUtf8(log);
  EXPECT_TRUE(EmOrdem(LinhasDaFonte(log, "TLogArquivo"), {"**** Log finalizado ****"}));
}

// A stop request while the worker waits inside its batch: the process ends
// cleanly, the batch's transaction dies with it, nothing of the batch is kept
// and its files stay; the next start integrates the rows.
TEST_F(FilaEndToEnd, StopDuringABatchLosesNothing) {
  banco_.Exec("INSERT INTO PRODUTO (CODIGO, DESCRICAO, PRECO) VALUES (7, 'Arroz', 10)");
  servico_.EscreveScript(1, ScriptJson("UPDATE PRODUTO SET PRECO = 11 WHERE CODIGO = 7"));
  servico_.EscreveScript(2, ScriptJson("UPDATE PRODUTO SET DESCRICAO = 'Arroz tipo 1' WHERE CODIGO = 7"));
  banco_.Exec(SqlLinhaFila(1, "01", "001", "PRODUTO"));
  banco_.Exec(SqlLinhaFila(2, "01", "001", "PRODUTO"));

  // Another program holds the product row: the worker's first update waits.
  auto bloqueio = banco_.Connect();
  bloqueio->StartTransaction();
  TSQLQuery trava(bloqueio.get());
  trava.SetSQL("UPDATE PRODUTO SET ESTOQUE = 1 WHERE CODIGO = 7");
  trava.ExecSQL();

  servico_.Inicia();
  ASSERT_TRUE(servico_.EsperaNoLog("Integrando Registro de ID 1,", seconds(60)))
      << Cp1252ToUtf8(servico_.Log());
  std::this_thread::sleep_for(milliseconds(500));
  servico_.Sinaliza(SIGTERM);
  EXPECT_EQ(servico_.Espera(seconds(30)), 0) << servico_.Erros();
  EXPECT_NE(servico_.Log().find("**** Log finalizado ****"), std::string::npos);

  bloqueio->Rollback();
  EXPECT_EQ(Status(1), "0");
  EXPECT_EQ(Status(2), "0");
  EXPECT_TRUE(servico_.ScriptExiste(1));
  EXPECT_TRUE(servico_.ScriptExiste(2));

  servico_.Inicia();
  ASSERT_TRUE(EsperaAte([&] { return Status(1) == "1" && Status(2) == "1"; }, seconds(60)))
      << Cp1252ToUtf8(servico_.Log());
  EXPECT_EQ(banco_.Scalar("SELECT CAST(PRECO AS INTEGER) FROM PRODUTO WHERE CODIGO = 7"), "11");
  EXPECT_EQ(banco_.Scalar("SELECT DESCRICAO FROM PRODUTO WHERE CODIGO = 7"), "Arroz tipo 1");
  EXPECT_FALSE(servico_.ScriptExiste(1));
  EXPECT_FALSE(servico_.ScriptExiste(2));
  servico_.Sinaliza(SIGTERM);
  EXPECT_EQ(servico_.Espera(), 0);
}

}  // namespace
}  // namespace dar::test
