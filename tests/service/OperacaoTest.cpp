// The operator's commands through the real executable, installed in a folder
// of its own beside a real database: a queue holding every case the commands
// report, looked at before and after failed rows are retried, with the
// service stopped and running.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "db/SQLQuery.h"
#include "support/ArquivosInstalacao.h"
#include "support/FirebirdServer.h"
#include "support/InstalacaoServico.h"
#include "support/LeitorLog.h"
#include "support/TempDatabase.h"

namespace dar::test {
namespace {

using std::chrono::seconds;

// Pairs 01:001 and 01:002. Row 1 pending with its file, 2 pending without,
// 3 failed with its file, 4 failed without, 5 integrated now (its file left
// behind), 6 integrated two days ago, 7 pending of pair 09:009 (not listed);
// file 99 has no row.
const char* const kFila = R"SQL(
INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('01', '001');
INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('01', '002');
INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, DATA_INCLUSAO)
  VALUES (1, 501, '01', '001', 'I', 0, 'PRODUTO', '2026-12-12 10:00:00');
INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, DATA_INCLUSAO)
  VALUES (2, 502, '01', '001', 'I', 0, 'PRODUTO', '2026-12-12 11:00:00');
INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, DATA_INCLUSAO, DATA_EXECUCAO, MSG_ERRO)
  VALUES (3, 503, '01', '001', 'I', 3, 'PRODUTO', '2026-12-12 09:00:00', '2026-12-12 09:00:05', 'Table unknown' || ASCII_CHAR(10) || 'PRODUTO');
INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, DATA_INCLUSAO, DATA_EXECUCAO, MSG_ERRO)
  VALUES (4, 504, '01', '002', 'A', 3, 'CLIENTE', '2026-12-12 09:30:00', '2026-12-12 09:30:05', 'Campo inválido');
INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, DATA_INCLUSAO, DATA_EXECUCAO)
  VALUES (5, 505, '01', '002', 'I', 1, 'PRODUTO', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP);
INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, DATA_INCLUSAO, DATA_EXECUCAO)
  VALUES (6, 506, '01', '002', 'I', 1, 'PRODUTO', CURRENT_TIMESTAMP - 2, CURRENT_TIMESTAMP - 2);
INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA, ACAO, STATUS, TABELA, DATA_INCLUSAO)
  VALUES (7, 507, '09', '009', 'I', 0, 'PRODUTO', '2026-12-12 08:00:00');
INSERT INTO IntegErro (CodEmpresa, IdIntegErro, DataErro, MsgErro, MaquinaECF)
  VALUES ('01', 1, '2026-12-12 09:00:05', 'Table unknown' || ASCII_CHAR(10) || 'PRODUTO', '001');
)SQL";

// The PRODUTO table that kFila does not create: until it exists, every script inserting into
// PRODUTO fails with "Table unknown", which is how the parameterised test makes its row fail
// before creating the table.
const char* const kTabelaProduto = "CREATE TABLE PRODUTO (CODIGO INTEGER NOT NULL PRIMARY KEY, DESCRICAO VARCHAR(60))";

// One product insert with its code bound as an integer parameter; callers pass 1000 + id, so file
// 3 inserts code 1003 and no two files collide on the primary key.
std::string ScriptInsereProduto(int codigo) {
  return ScriptJson("INSERT INTO PRODUTO (CODIGO, DESCRICAO) VALUES (:CODIGO, 'Arroz')",
                    {{"CODIGO", "I", std::to_string(codigo)}});
}

// Unlike a helper that adds a section header, `extra` is appended verbatim, so a caller wanting
// [SERVICO] writes the header itself, as the invalid-[SERVICO] case does.
std::string CaminhoIni(const std::string& caminho, const std::string& senha, const std::string& extra = "") {
  return TextoCaminhoIni(caminho, "SYSDBA", senha) + extra;
}

// Splits at each '\n' and drops any text after the last one, so "a\nb" gives {"a"} and an empty
// text gives no lines; a '\r' before a '\n' would stay in its line.
std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  for (size_t fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
    linhas.push_back(texto.substr(inicio, fim - inicio));
  return linhas;
}

// Each test gets a fresh database seeded with kFila and its own installation folder, so commands
// that reset rows never affect another test.
class Operacao : public ::testing::Test {
 protected:
  // Script files for rows 1, 3, 5 and 7 and for 99, which has no row; rows 2 and 4 get none. The
  // empty file under log/ makes the log folder exist, which the folder check of --verifica
  // reports.
  void SetUp() override {
    instalacao_.EscreveArquivo("caminho.ini", CaminhoIni(banco_.Path(), "masterkey"));
    for (int id : {1, 3, 5, 7, 99}) instalacao_.EscreveScript(id, ScriptInsereProduto(1000 + id));
    instalacao_.EscreveArquivo("log/.mantem", "");
  }

  // Runs the installed executable with these arguments and gives up after 60 s; the result holds
  // the exit status, standard output and standard error.
  InstalacaoServico::Resultado Executa(const std::vector<std::string>& argumentos) const {
    return instalacao_.Executa(argumentos, seconds(60));
  }
  std::string Valor(const std::string& sql) const { return banco_.Scalar(sql); }

  TempDatabase banco_{kFila};
  InstalacaoServico instalacao_;
};

// Reads the queue and the failures, resets failed rows, then reads the queue again to see what the
// reset changed.
TEST_F(Operacao, QueueAndFailuresBeforeAndAfterARetry) {
  // Traced from kFila: pair 01:001 has rows 1 and 2 pending, row 3 failed and an oldest pending
  // time of 10:00, from row 1. Pair 01:002 counts row 4 as failed and only row 5 in the last 24 h,
  // since row 6 is two days old. sem_par is row 7. sem_arquivo lists only pending rows, so failed
  // row 4 is absent. Files 5 and 99 are orphans because their rows are integrated or missing.
  auto fila = Executa({"--fila", "--json"});
  ASSERT_EQ(fila.status, 0) << fila.erros;
  EXPECT_EQ(fila.saida,
            R"({"pares":[)"
            R"({"filial":"01","maquina":"001","pendentes":2,"falhas":1,"integrados_24h":0,"pendente_mais_antigo":"2026-12-12T10:00:00"},)"
            R"({"filial":"01","maquina":"002","pendentes":0,"falhas":1,"integrados_24h":1,"pendente_mais_antigo":null}],)"
            R"("sem_par":1,"sem_arquivo":[2],"arquivos_orfaos":[5,99]})"
            "\n");

  const auto texto = Executa({"--fila"});
  ASSERT_EQ(texto.status, 0) << texto.erros;
  const auto linhas = Linhas(texto.saida);
  ASSERT_GE(linhas.size(), 9u) << texto.saida;
  EXPECT_EQ(linhas[2], "FILIAL  MÁQUINA  PENDENTES  FALHAS  INTEGRADOS 24H  PENDENTE MAIS ANTIGO");
  EXPECT_EQ(linhas[3], "01      001              2       1               0  2026-12-12 10:00:00");
  EXPECT_EQ(linhas[4], "01      002              0       1               1  -");
  EXPECT_EQ(linhas[6], "Pendentes de pares fora de IGFMAQUINA (nunca integrados): 1");
  EXPECT_EQ(linhas[7], "Pendentes sem arquivo de script: 1 (IDs 2)");
  EXPECT_EQ(linhas[8], "Arquivos de script órfãos (linha ausente ou já integrada): 2 (IDs 5, 99)");

  // Failed rows in ID order; row 3's stored line break comes out as \n inside the JSON string.
  const auto falhas = Executa({"--falhas", "--json"});
  ASSERT_EQ(falhas.status, 0) << falhas.erros;
  EXPECT_EQ(falhas.saida,
            R"([{"id":3,"filial":"01","maquina":"001","tabela":"PRODUTO","msg_erro":"Table unknown\nPRODUTO","data_execucao":"2026-12-12T09:00:05"},)"
            R"({"id":4,"filial":"01","maquina":"002","tabela":"CLIENTE","msg_erro":"Campo inválido","data_execucao":"2026-12-12T09:30:05"}])"
            "\n");
  // Filtering by the pair leaves only row 4, and the IntegErro section is empty because its only
  // record belongs to machine 001.
  const auto falhasPar = Executa({"--falhas", "01:002", "--limite", "5"});
  ASSERT_EQ(falhasPar.status, 0) << falhasPar.erros;
  EXPECT_EQ(Linhas(falhasPar.saida),
            (std::vector<std::string>{"Linhas com falha (STATUS 3): 1", "",
                                      "ID  FILIAL  MÁQUINA  TABELA   EXECUÇÃO             ERRO",
                                      " 4  01      002      CLIENTE  2026-12-12 09:30:05  Campo inválido", "",
                                      "Últimos registros de IntegErro: 0"}));
  // Filtering by branch alone counts both failures but prints one because of the limit, and the
  // printed row is row 3. The text form cuts the message at its first line break, so "Table
  // unknown\nPRODUTO" shows as "Table unknown".
  const auto primeiraLinha = Executa({"--falhas", "01", "--limite", "1"});
  EXPECT_NE(primeiraLinha.saida.find("Linhas com falha (STATUS 3): 2, mostrando 1 (use --limite N para ver mais)\n"), std::string::npos);
  EXPECT_NE(primeiraLinha.saida.find("01      001      PRODUTO  2026-12-12 09:00:05  Table unknown\n"),
            std::string::npos)
      << primeiraLinha.saida;
  // The IntegErro record is printed with the same cut: ID 1, its date, branch, machine and the
  // first line of its message.
  EXPECT_NE(primeiraLinha.saida.find(" 1  2026-12-12 09:00:05  01      001      Table unknown\n"), std::string::npos)
      << primeiraLinha.saida;
  // Looking leaves nothing in the service's log.
  EXPECT_EQ(instalacao_.Log(), "");

  // Only row 3 can be reset: 4 has no file, 1 is pending, 5 integrated, 99 missing.
  const auto reprocessa = Executa({"--reprocessa", "3", "4", "1", "5", "99", "3"});
  // Exit status 1 because not every ID was reset. Replies follow argument order and the repeated 3
  // is answered once, so the closing count is 1 of 5 distinct IDs. Row 4 is failed, but it is left
  // alone because its file is missing.
  EXPECT_EQ(reprocessa.status, 1) << reprocessa.erros;
  EXPECT_EQ(Linhas(reprocessa.saida),
            (std::vector<std::string>{
                "ID 3: reposto como pendente (STATUS 3 -> 0).",
                "ID 4: deixado como está: arquivo de script não encontrado: " + instalacao_.Pasta().string() +
                    "//FILA/4.json.",
                "ID 1: recusado: STATUS 0 (pendente); só linhas com STATUS 3 (falha) são reprocessadas.",
                "ID 5: recusado: STATUS 1 (integrado); só linhas com STATUS 3 (falha) são reprocessadas.",
                "ID 99: recusado: não existe em FILAINTEGOFFLINE.",
                "1 de 5 linha(s) reposta(s) como pendente(s)."}));
  // A reset row goes back to STATUS 0 with MSG_ERRO and DATA_EXECUCAO set to null.
  EXPECT_EQ(Valor("SELECT STATUS || '|' || COALESCE(MSG_ERRO, 'null') || '|' || COALESCE(CAST(DATA_EXECUCAO AS "
                  "VARCHAR(30)), 'null') FROM FILAINTEGOFFLINE WHERE ID = 3"),
            "0|null|null");
  EXPECT_EQ(Valor("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = 4"), "3");
  EXPECT_EQ(Valor("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = 5"), "1");
  // Unlike the read-only commands, the reset writes to the service's log: INFO for a reset row and
  // ALERTA for a row left as it was.
  const std::vector<EntradaLog> log = LeEntradasLog(instalacao_.Log());
  const auto registrou = [&log](const std::string& nivel, const std::string& fonte, const std::string& inicio) {
    return std::any_of(log.begin(), log.end(), [&](const EntradaLog& e) {
      return e.nivel == nivel && e.fonte == fonte && e.texto.rfind(inicio, 0) == 0;
    });
  };
  EXPECT_TRUE(registrou("INFO", "TReprocessamento",
                        "Reprocessamento pedido pelo operador: ID 3: reposto como pendente (STATUS 3 -> 0)."))
      << testing::PrintToString(log);
  EXPECT_TRUE(registrou("ALERTA", "TReprocessamento", "Reprocessamento pedido pelo operador: ID 4: deixado como está"));
  // The command writes no "Log finalizado", so the service's own closing line stays the only one.
  EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                          [](const EntradaLog& e) { return e.texto.find("Log finalizado") != std::string::npos; }))
      << "the closing line belongs to the service";

  // Row 3 now counts as pending in 01:001, and its DATA_INCLUSAO of 09:00, which the reset kept,
  // becomes the oldest pending time.
  fila = Executa({"--fila", "--json"});
  EXPECT_NE(fila.saida.find(R"({"filial":"01","maquina":"001","pendentes":3,"falhas":0,"integrados_24h":0,)"
                            R"("pendente_mais_antigo":"2026-12-12T09:00:00"})"),
            std::string::npos)
      << fila.saida;

  // Every failed row of the pair with its file: none is left, so all asked for were reset.
  instalacao_.EscreveScript(4, ScriptInsereProduto(1004));
  // Resetting by pair resets only STATUS 3 rows. Once row 4 has a file it is the pair's only one,
  // and exit status 0 means every row asked for was reset.
  const auto doPar = Executa({"--reprocessa-falhas", "01:002"});
  EXPECT_EQ(doPar.status, 0) << doPar.saida << doPar.erros;
  EXPECT_EQ(Linhas(doPar.saida), (std::vector<std::string>{"ID 4: reposto como pendente (STATUS 3 -> 0).",
                                                           "1 de 1 linha(s) reposta(s) como pendente(s)."}));
  // No failed row is left in the database.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE STATUS = 3"), "0");
}

// The service's worker is writing the row at this moment (an uncommitted
// update holds it): the retry does not wait for it and leaves it alone.
TEST_F(Operacao, ARowHeldByAnotherConnectionIsLeftAloneAtOnce) {
  // An uncommitted update on row 3 from another connection holds its record the way a running
  // worker would.
  auto worker = banco_.Connect();
  worker->StartTransaction();
  TSQLQuery trava(worker.get());
  trava.SetSQL("UPDATE FILAINTEGOFFLINE SET MSG_ERRO = 'em escrita' WHERE ID = 3");
  trava.ExecSQL();

  // The command may run for 30 s, but it must return within 10, so it does not wait for the held
  // record.
  const auto inicio = std::chrono::steady_clock::now();
  const auto r = instalacao_.Executa({"--reprocessa", "3"}, seconds(30));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, seconds(10));
  // Status 1 because the one row asked for was not reset.
  EXPECT_EQ(r.status, 1) << r.erros;
  EXPECT_NE(r.saida.find("ID 3: deixado como está: linha em uso por outra conexão"), std::string::npos) << r.saida;
  // Once the holder rolls back, row 3 is still failed, and the same command then resets it with
  // exit status 0.
  worker->Rollback();
  EXPECT_EQ(Valor("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = 3"), "3");

  const auto depois = Executa({"--reprocessa", "3"});
  EXPECT_EQ(depois.status, 0) << depois.saida << depois.erros;
  EXPECT_EQ(Valor("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = 3"), "0");
}

// A misspelt option must not start the service.
TEST_F(Operacao, AWrongCommandLinePrintsTheUsageAndExits2) {
  // Each case has an unknown option, an unknown output format, a limit of zero, an empty machine
  // after the colon, or an ID that is missing or not a number; the option spelled --silenT is
  // rejected as it stands.
  const std::vector<std::vector<std::string>> casos = {
      {"--filas"},          {"BRANCH02", "--xyz"},   {"--fila", "--xml"},  {"--falhas", "--limite", "0"},
      {"--falhas", "01:"},  {"--reprocessa"},        {"--reprocessa", "x"}, {"--reprocessa-falhas"},
      {"--verifica", "x"},  {"/install", "--silenT"},
  };
  // Every case exits with status 2 and prints the usage, including the --reprocessa-falhas line,
  // on standard error.
  for (const auto& caso : casos) {
    const auto r = Executa(caso);
    EXPECT_EQ(r.status, 2) << caso[0] << " " << r.saida;
    EXPECT_NE(r.erros.find("Uso: "), std::string::npos) << caso[0];
    EXPECT_NE(r.erros.find("--reprocessa-falhas FILIAL[:MAQUINA]"), std::string::npos) << caso[0];
  }
  // An empty log shows that no command started the service.
  EXPECT_EQ(instalacao_.Log(), "") << "no service object was created";
}

// With a database file that does not exist, every command exits 1, prints nothing on standard
// output and starts standard error with the open failure for that path.
TEST_F(Operacao, EveryCommandSaysWhyWhenTheDatabaseDoesNotOpen) {
  instalacao_.EscreveArquivo("caminho.ini", CaminhoIni(instalacao_.Pasta().string() + "/nao-existe.fdb", "x"));
  for (const std::vector<std::string>& caso : std::vector<std::vector<std::string>>{
           {"--fila"}, {"--falhas", "--json"}, {"--reprocessa", "3"}, {"--reprocessa-falhas", "01"}}) {
    const auto r = Executa(caso);
    EXPECT_EQ(r.status, 1) << caso[0];
    EXPECT_EQ(r.saida, "") << caso[0];
    EXPECT_EQ(r.erros.rfind("Não foi possível abrir o banco de dados " + instalacao_.Pasta().string() +
                                "/nao-existe.fdb :\n",
                            0),
              0u)
        << r.erros;
    EXPECT_NE(r.erros.find("nao-existe.fdb"), std::string::npos);
  }
  // A [DATABASEESTOQUE] section without CAMINHO fails before any database is tried, with a message
  // of its own.
  instalacao_.EscreveArquivo("caminho.ini", "[DATABASEESTOQUE]\r\n");
  const auto r = Executa({"--fila"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.erros, "Caminho do banco de dados não configurado no arquivo caminho.ini.\n");
}

// One OK line per check, in a fixed order. Without a [SERVICO] section the last line shows the
// values used when none are set: 10, 10 and S.
TEST_F(Operacao, VerificaPassesOnAGoodInstallation) {
  const auto r = Executa({"--verifica"});
  EXPECT_EQ(r.status, 0) << r.saida << r.erros;
  EXPECT_EQ(Linhas(r.saida),
            (std::vector<std::string>{
                "OK    caminho.ini: CAMINHO=" + banco_.Path(),
                "OK    banco de dados: credenciais decifradas (usuário SYSDBA), banco aberto",
                "OK    tabelas: FILAINTEGOFFLINE, IGFMAQUINA, IntegErro, IntegMaquina, MvIntegTemp, MvIntegGeral e o "
                "gerador G_IntegErro",
                "OK    pastas: FILA/ e log/ graváveis em " + instalacao_.Pasta().string() + "/",
                "OK    [SERVICO]: TEMPO_ESPERA_BLOQUEIO=10, LIMITE_CICLO_SEM_PROGRESSO=10, DRENAR_ACUMULO=S"}));
}

// Each broken part of an installation fails its own line, in order.
TEST_F(Operacao, VerificaNamesWhatIsWrong) {
  // Each case checks the prefixes of all five lines and exit status 1.
  const std::string ini = instalacao_.Pasta().string() + "/caminho.ini";
  struct Caso {
    std::string nome;
    std::string caminhoIni;  // "" removes the file
    std::vector<std::string> linhas;  // expected prefixes, one per check
  };
  // A check that cannot run because an earlier one failed reports "não verificado" with the
  // reason, while the folder and [SERVICO] checks still run. An invalid DRENAR_ACUMULO fails its
  // line and names S as the value used instead.
  const std::vector<Caso> casos = {
      {"sem caminho.ini", "",
       {"FALHA caminho.ini: arquivo não encontrado: " + ini, "FALHA banco de dados: não verificado (caminho.ini)",
        "FALHA tabelas: não verificado (banco de dados não aberto)", "OK    pastas:", "OK    [SERVICO]:"}},
      {"sem CAMINHO", "[DATABASEESTOQUE]\r\nUSUARIO=x\r\n",
       {"FALHA caminho.ini: CAMINHO não configurado na seção [DATABASEESTOQUE]", "FALHA banco de dados: não verificado",
        "FALHA tabelas: não verificado", "OK    pastas:", "OK    [SERVICO]:"}},
      {"usuário sem cifra", "[DATABASEESTOQUE]\r\nCAMINHO=" + banco_.Path() + "\r\nUSUARIO=SYSDBA\r\n",
       {"OK    caminho.ini:", "FALHA banco de dados: USUARIO não decifra(m); gere o valor com --encripta",
        "FALHA tabelas: não verificado", "OK    pastas:", "OK    [SERVICO]:"}},
      {"banco ausente", CaminhoIni("/nao/existe.fdb", "x"),
       {"OK    caminho.ini:", "FALHA banco de dados: Não foi possível abrir o banco de dados /nao/existe.fdb :",
        "FALHA tabelas: não verificado", "OK    pastas:", "OK    [SERVICO]:"}},
      {"[SERVICO] inválida", CaminhoIni(banco_.Path(), "masterkey", "[SERVICO]\r\nDRENAR_ACUMULO=talvez\r\n"),
       {"OK    caminho.ini:", "OK    banco de dados:", "OK    tabelas:", "OK    pastas:",
        "FALHA [SERVICO]: Valor inválido para DRENAR_ACUMULO na seção [SERVICO] de caminho.ini: \"talvez\". Usando "
        "o padrão S."}},
  };
  // An empty caminhoIni removes the file instead of writing it, which gives the missing-file case.
  for (const Caso& caso : casos) {
    if (caso.caminhoIni.empty())
      std::filesystem::remove(ini);
    else
      instalacao_.EscreveArquivo("caminho.ini", caso.caminhoIni);
    const auto r = Executa({"--verifica"});
    EXPECT_EQ(r.status, 1) << caso.nome;
    const auto linhas = Linhas(r.saida);
    ASSERT_EQ(linhas.size(), caso.linhas.size()) << caso.nome << "\n" << r.saida;
    for (size_t i = 0; i < linhas.size(); ++i) EXPECT_EQ(linhas[i].rfind(caso.linhas[i], 0), 0u) << linhas[i];
  }

  // With a good caminho.ini restored, four schema problems are made at once to show that all of
  // them go into one line.
  instalacao_.EscreveArquivo("caminho.ini", CaminhoIni(banco_.Path(), "masterkey"));
  std::filesystem::remove_all(instalacao_.Pasta() / "FILA");
  banco_.Exec("ALTER TABLE FILAINTEGOFFLINE DROP MSG_ERRO");
  banco_.Exec("ALTER TABLE IntegErro ALTER COLUMN DataErro TYPE VARCHAR(30)");
  banco_.Exec("DROP TABLE MvIntegTemp");
  banco_.Exec("DROP GENERATOR G_IntegErro");
  const auto r = Executa({"--verifica"});
  EXPECT_EQ(r.status, 1);
  const auto linhas = Linhas(r.saida);
  ASSERT_EQ(linhas.size(), 5u) << r.saida;
  // Problems are joined with "; ". Table and column names come out upper-cased, such as
  // INTEGERRO.DATAERRO, while the generator keeps the case it is written with.
  EXPECT_EQ(linhas[2],
            "FALHA tabelas: falta a coluna FILAINTEGOFFLINE.MSG_ERRO; a coluna INTEGERRO.DATAERRO não é do tipo data "
            "e hora; falta a tabela MVINTEGTEMP; falta o gerador G_IntegErro");
  // Removing FILA makes the folder check fail on its own line.
  EXPECT_EQ(linhas[3], "FALHA pastas: FILA/ não existe: " + instalacao_.Pasta().string() + "/FILA/");
}

// Beside the running service, on an embedded database shared in Classic
// mode and through the server: a row fails, the operator sees it, fixes the
// cause and retries it, and the service integrates it.
class OperacaoComServico : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the database: true puts it on the local server, false uses an embedded
  // file. Either way only the pair is created and not PRODUTO, so row 1's insert fails.
  void SetUp() override {
    const char* const pares = "INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('01', '001')";
    if (GetParam()) {
      servidor_ = std::make_unique<ServerDatabase>(pares);
      servico_.EscreveArquivo("caminho.ini",
                              CaminhoIni(servidor_->Location(), FirebirdServer::Instance().SysdbaPassword()));
    } else {
      embutido_ = std::make_unique<TempDatabase>(pares);
      servico_.EscreveArquivo("caminho.ini", CaminhoIni(embutido_->Path(), "masterkey"));
    }
  }

  // Opens a connection to whichever of the two databases SetUp created.
  std::unique_ptr<TSQLConnection> Conecta() const { return servidor_ ? servidor_->Connect() : embutido_->Connect(); }
  void ExecutaSql(const std::string& sql) const {
    auto conexao = Conecta();
    TSQLQuery q(conexao.get());
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // Returns an empty string when no row has this ID.
  std::string Status(int id) const {
    auto conexao = Conecta();
    TSQLQuery q(conexao.get());
    q.SetSQL("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = " + std::to_string(id));
    q.Open();
    return q.Eof() ? std::string() : q.Field(0).AsString();
  }

  std::unique_ptr<ServerDatabase> servidor_;
  std::unique_ptr<TempDatabase> embutido_;
  InstalacaoServico servico_;
};

TEST_P(OperacaoComServico, ARetriedRowIsIntegratedByTheRunningService) {
  servico_.EscreveScript(1, ScriptInsereProduto(1001));
  ExecutaSql(SqlLinhaFila(1, "01", "001", "PRODUTO"));

  servico_.Inicia();
  // The running service reaches STATUS 3 because PRODUTO does not exist yet.
  ASSERT_TRUE(EsperaAte([&] { return Status(1) == "3"; }, seconds(60))) << Cp1252ToUtf8(servico_.Log());
  const auto falhas = servico_.Executa({"--falhas", "--json"});
  EXPECT_EQ(falhas.status, 0) << falhas.erros;
  EXPECT_NE(falhas.saida.find(R"({"id":1,"filial":"01","maquina":"001","tabela":"PRODUTO","msg_erro":")"),
            std::string::npos)
      << falhas.saida;
  const auto antes = servico_.Executa({"--fila", "--json"});
  EXPECT_NE(antes.saida.find(R"("pendentes":0,"falhas":1,)"), std::string::npos) << antes.saida << antes.erros;

  // Creating the table removes the cause of the failure, so the reset row can succeed when the
  // service takes it up again.
  ExecutaSql(kTabelaProduto);
  const auto r = servico_.Executa({"--reprocessa-falhas", "01:001"});
  EXPECT_EQ(r.status, 0) << r.saida << r.erros;
  // The running service takes up the reset row, integrates it and deletes its file.
  ASSERT_TRUE(EsperaAte([&] { return Status(1) == "1" && !servico_.ScriptExiste(1); }, seconds(60)))
      << Cp1252ToUtf8(servico_.Log());
  const auto depois = servico_.Executa({"--fila", "--json"});
  EXPECT_NE(depois.saida.find(R"("pendentes":0,"falhas":0,"integrados_24h":1,)"), std::string::npos)
      << depois.saida;
  // With the service running and the row integrated, the installation check still passes.
  const auto verifica = servico_.Executa({"--verifica"});
  EXPECT_EQ(verifica.status, 0) << verifica.saida;

  servico_.Sinaliza(SIGTERM);
  EXPECT_EQ(servico_.Espera(), 0) << servico_.Erros();
  // The commands' lines are in the service's log, which ends with the service's own closing line only.
  const std::vector<EntradaLog> log = LeEntradasLog(servico_.Log());
  const auto contendo = [&log](const std::string& parte) {
    return std::count_if(log.begin(), log.end(),
                         [&](const EntradaLog& e) { return e.texto.find(parte) != std::string::npos; });
  };
  // The reset's line is in the log that the service shares, and exactly one closing line is there,
  // written by the service when it stops.
  EXPECT_GE(contendo("Reprocessamento pedido pelo operador: ID 1: reposto como pendente"), 1);
  EXPECT_EQ(contendo("Log finalizado"), 1) << testing::PrintToString(log);
}

// The cases are named EmbutidoClassic for false and Servidor for true.
INSTANTIATE_TEST_SUITE_P(Banco, OperacaoComServico, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Servidor" : "EmbutidoClassic";
                         });

}  // namespace
}  // namespace dar::test
