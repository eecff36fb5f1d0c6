// Record integration: binding by type letter, statement reuse, the outcome on
// the row, the failure log lines, bad script files and the deadlock retry.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "WorkerFixture.h"

namespace dar::test {
namespace {

// The statement has one named parameter per column, so a single script can exercise each type
// letter. A field that is not bound leaves its column null, as the checks on row 2 show.
constexpr const char* kInsertCompleto =
    "INSERT INTO TESTE (ID, TEXTO, VALOR, DATA, BIN, OBS) VALUES (:ID, :TEXTO, :VALOR, :DATA, :BIN, :OBS)";

// Every test registers the pair 01:003 before queuing, so the cycle picks up the rows below.
// Coluna reads one expression from the TESTE row with the given ID.
class IntegraRegistro : public InstalacaoWorker {
 protected:
  void SetUp() override {
    InstalacaoWorker::SetUp();
    Par("01", "003");
  }
  std::string Coluna(const std::string& expressao, int32_t id) const {
    return db_.Scalar("SELECT " + expressao + " FROM TESTE WHERE ID = " + std::to_string(id));
  }
};

// A script with no parameters gives the row status 1, an empty message and an execution time
// within the last day. The start and the success each log one line, naming the row, origin ID
// 9001, branch, machine and table.
TEST_F(IntegraRegistro, ScriptWithoutParametersIsExecutedAndLogged) {
  Enfileira(1, "01", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (42)"));
  RodaCiclo();
  EXPECT_EQ(Status(1), "1");
  EXPECT_EQ(MsgErro(1), "");
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM FILAINTEGOFFLINE WHERE ID = 1 AND DATA_EXECUCAO > "
                       "CURRENT_TIMESTAMP - 1"),
            "1");
  EXPECT_EQ(Coluna("COUNT(*)", 42), "1");
  EXPECT_EQ(ContaLog("INFO", "Integrando Registro de ID 1, ID de Origem: 9001, Filial: 01, Máquina: 003, "
                             "Tabela: TESTE"),
            1)
      << TextoLog();
  EXPECT_EQ(ContaLog("INFO", "Registro de ID 1 integrado com sucesso."), 1);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM IntegErro"), "0");
}

// Row 1 binds one value per letter. "F" reads a comma as the decimal mark (1,5 → 1.5), "D" takes
// dd.mm.yyyy hh:nn:ss, "BI" decodes Base64 ("AQID" → three bytes) and "C" binds text. Row 2 uses
// letters that bind nothing and values that do not parse. Row 3 gives bad integer, number and date
// text, and plain text for "B".
TEST_F(IntegraRegistro, EveryTypeLetterBindsItsKindOfValue) {
  Enfileira(1, "01", "003",
            ScriptJson(kInsertCompleto, {{"ID", "I", "1"},
                                         {"TEXTO", "S", "ação 'x'"},
                                         {"VALOR", "F", "1,5"},
                                         {"DATA", "D", "05.03.2024 14:07:09"},
                                         {"BIN", "BI", "AQID"},
                                         {"OBS", "C", "c"}}));
  Enfileira(2, "01", "003",
            ScriptJson(kInsertCompleto, {{"ID", "I", "2"},
                                         {"TEXTO", "s", "letra minúscula"},  // not bound
                                         {"VALOR", "F", "abc"},
                                         {"DATA", "D", "30.12.1899 00:00:00"},
                                         {"OBS", " S", "branco"}}));  // not bound
  Enfileira(3, "01", "003",
            ScriptJson(kInsertCompleto, {{"ID", "I", "x"}, {"VALOR", "F", "1.5"}, {"DATA", "D", ""},
                                         {"BIN", "B", "ação"}}));
  RodaCiclo();
  ASSERT_EQ(Status(1), "1") << MsgErro(1);
  ASSERT_EQ(Status(2), "1") << MsgErro(2);
  ASSERT_EQ(Status(3), "1") << MsgErro(3);

  EXPECT_EQ(Coluna("TEXTO", 1), "ação 'x'");
  EXPECT_EQ(Coluna("VALOR", 1), Coluna("CAST(1.5 AS DOUBLE PRECISION)", 1));
  EXPECT_EQ(Coluna("CAST(DATA AS VARCHAR(30))", 1), "2024-03-05 14:07:09.0000");
  EXPECT_EQ(Coluna("OCTET_LENGTH(BIN)", 1), "3");
  EXPECT_EQ(Coluna("IIF(BIN = x'010203', 'sim', 'não')", 1), "sim");
  EXPECT_EQ(Coluna("OBS", 1), "c");

  // A record never inherits the values bound for the record before it.
  EXPECT_EQ(Coluna("COALESCE(TEXTO, 'nulo')", 2), "nulo");
  // "abc" under "F" gives 0, while the date 30.12.1899 00:00:00 gives null.
  EXPECT_EQ(Coluna("CAST(VALOR AS INTEGER)", 2), "0");
  EXPECT_EQ(Coluna("COALESCE(CAST(DATA AS VARCHAR(30)), 'nulo')", 2), "nulo");
  EXPECT_EQ(Coluna("COALESCE(OCTET_LENGTH(BIN), -1)", 2), "-1");
  EXPECT_EQ(Coluna("COALESCE(OBS, 'nulo')", 2), "nulo");

  EXPECT_EQ(Coluna("COUNT(*)", 0), "1");                  // "x" is no integer: 0
  EXPECT_EQ(Coluna("CAST(VALOR AS INTEGER)", 0), "0");     // "1.5" is no number here
  EXPECT_EQ(Coluna("COALESCE(CAST(DATA AS VARCHAR(30)), 'nulo')", 0), "nulo");
  EXPECT_EQ(Coluna("IIF(BIN = x'61E7E36F', 'sim', 'não')", 0), "sim");  // Windows-1252 bytes

  // All three rows share one SQL text, so rows 2 and 3 reuse the statement of row 1, which gives
  // two reuse lines.
  EXPECT_EQ(ContaLog("INFO", "Reaproveitando SQL... "), 2);
}

// The same kind of text with a CR LF inside is not reused. Row 2 gets TEXTO null instead of row
// 1's "um", and no reuse line is logged.
TEST_F(IntegraRegistro, StatementsWithLineBreaksAreNotReused) {
  const std::string sql = "INSERT INTO TESTE (ID, TEXTO)\r\nVALUES (:ID, :TEXTO)";
  Enfileira(1, "01", "003", ScriptJson(sql, {{"ID", "I", "1"}, {"TEXTO", "S", "um"}}));
  Enfileira(2, "01", "003", ScriptJson(sql, {{"ID", "I", "2"}}));
  RodaCiclo();
  EXPECT_EQ(Coluna("TEXTO", 1), "um");
  EXPECT_EQ(Coluna("COALESCE(TEXTO, 'nulo')", 2), "nulo");
  EXPECT_EQ(ContaLog("INFO", "Reaproveitando SQL... "), 0);
}

// Row 7 binds its values into an insert that lists five columns but six values, so execution fails
// after binding. The INFO line lists the bound fields, then their values: strings quoted with
// inner quotes doubled, the "F" value as written, an empty date as '' and Base64 text as given.
// OBS, with letter "s", is not listed.
TEST_F(IntegraRegistro, FailureLinesListWhatWasBound) {
  Enfileira(7, "01", "003",
            ScriptJson("INSERT INTO TESTE (ID, TEXTO, VALOR, DATA, BIN) VALUES (:ID, :TEXTO, :VALOR, :DATA, "
                       ":BIN, 99)",
                       {{"ID", "I", "5"},
                        {"TEXTO", "S", "x'y"},
                        {"OBS", "s", "z"},
                        {"VALOR", "F", "1,5"},
                        {"DATA", "D", ""},
                        {"BIN", "BI", "AQID"}}));
  // An empty SQL text fails with "Script em branco." and logs empty field and value lists.
  Enfileira(8, "01", "003", ScriptJson(""));
  // Row 9 names a field, TEXTO, for which the statement has no parameter, so binding fails with
  // that name. None of the three rows inserts anything.
  Enfileira(9, "01", "003",
            ScriptJson("INSERT INTO TESTE (ID) VALUES (:ID)", {{"ID", "I", "1"}, {"TEXTO", "S", "t"}}));
  RodaCiclo();

  EXPECT_EQ(Status(7), "3");
  EXPECT_NE(MsgErro(7), "");
  EXPECT_EQ(ContaLog("INFO", "Registro de ID 7 executado com erro. Dados utilizados: \r, ID, TEXTO, VALOR, "
                             "DATA, BIN\r5, 'x''y', 1,5, '', 'AQID', "),
            1)
      << TextoLog();
  EXPECT_EQ(ContaLog("ERRO", "Integração do registro de ID 7 falhou: \rTabela: TESTE\rFilial Origem: "
                             "01\rMaquina ORigem: 003\rMotivo: " +
                                 MsgErro(7)),
            1);
  EXPECT_EQ(ContaLog("INFO", "Registro de ID 8 executado com erro. Dados utilizados: \r\r"), 1);
  EXPECT_EQ(MsgErro(8), "Script em branco.");
  // The field is listed before its binding fails.
  EXPECT_EQ(MsgErro(9), "Parameter 'TEXTO' not found");
  EXPECT_EQ(ContaLog("INFO", "Registro de ID 9 executado com erro. Dados utilizados: \r, ID, TEXTO\r1, 't', "),
            1);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM TESTE"), "0");
}

// Each case gives its row a script file that cannot be used. Every one ends at status 3 with its
// own message, while the rows queued after them still integrate.
TEST_F(IntegraRegistro, BadScriptFilesFailTheirRowAndTheBatchGoesOn) {
  struct Caso {
    int32_t id;
    std::string conteudo;  // file bytes; "<pasta>" makes a folder, "<nenhum>" no file
    std::string mensagem;  // "" : the wrapped reason follows the load prefix
  };
  // These are the expected message prefixes. Loading errors carry the file path, spelled with two
  // slashes before FILA; unreadable content names only the row ID.
  const std::string carga = "Erro ao carregar arquivo de script: " + pasta_ + "//FILA/";
  const std::string semLeitura = "Não foi possível ler o script SQL do registro de ID: ";
  std::string binario;
  // Fills 4096 bytes from a fixed formula, giving a file that is neither empty nor JSON.
  for (int i = 0; i < 4096; ++i) binario += static_cast<char>((i * 131 + 7) & 0xFF);
  // Cases 12 to 15 (empty, not JSON, binary, 200000 levels of nesting) cannot be read. An object
  // instead of a list gives "Invalid class typecast". Cases 17 to 19 hold no SQLVELMORAOFFLINE
  // field and count as blank. A folder in the file's place is reported as not found, 21 binds a
  // name the statement lacks, and 22 has padding inside its Base64.
  const std::vector<Caso> casos = {
      {11, "<nenhum>", carga + "11.json Motivo: Arquivo não encontrado."},
      {12, "", semLeitura + "12"},
      {13, "isto não é JSON", semLeitura + "13"},
      {14, binario, semLeitura + "14"},
      {15, std::string(200000, '[') + std::string(200000, ']'), semLeitura + "15"},
      {16, "{\"nome\":\"SQLVELMORAOFFLINE\"}", "Invalid class typecast"},
      {17, "[]", "Script em branco."},
      {18, "{}", "Script em branco."},
      {19, "[{\"nome\":\"X\",\"tipo\":\"S\",\"valor\":\"1\"}]", "Script em branco."},
      {20, "<pasta>", carga + "20.json Motivo: Arquivo não encontrado."},
      {21, ScriptJson("INSERT INTO TESTE (ID) VALUES (:ID)", {{"NADA", "I", "1"}}),
       "Parameter 'NADA' not found"},
      {22, ScriptJson("INSERT INTO TESTE (BIN) VALUES (:BIN)", {{"BIN", "BI", "AQ=D"}}),
       "Valor Base64 inválido no parâmetro BIN."},
  };
  for (const auto& c : casos) {
    if (c.conteudo == "<pasta>")
      std::filesystem::create_directories(ArquivoScript(c.id));
    else if (c.conteudo != "<nenhum>")
      GravaScript(c.id, c.conteudo);
    // Only the queue row is inserted, with status 0, so each row reads whatever its case left at
    // its path.
    InsereLinha(c.id, "01", "003", "TESTE", 0);
  }
  // A file still held open by its producer.
  Enfileira(23, "01", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (23)"));
  // An exclusive flock on row 23's file makes the worker's open fail with the in-use message
  // checked below; the lock is released only after the cycle.
  const int produtor = ::open(ArquivoScript(23).c_str(), O_RDWR);
  ASSERT_GE(produtor, 0);
  ASSERT_EQ(::flock(produtor, LOCK_EX), 0);
  // A large script (a 10 MB value) and a plain one after all the failures.
  Enfileira(24, "01", "003",
            ScriptJson("INSERT INTO TESTE (ID, BIN) VALUES (24, :BIN)",
                       {{"BIN", "B", std::string(10 * 1024 * 1024, 'z')}}));
  Enfileira(25, "01", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (25)"));

  RodaCiclo();
  ::close(produtor);

  for (const auto& c : casos) {
    EXPECT_EQ(Status(c.id), "3") << c.id;
    EXPECT_EQ(MsgErro(c.id), c.mensagem) << c.id;
  }
  // Row 23 is not among the cases but is also recorded in IntegErro.
  EXPECT_EQ(Status(23), "3");
  EXPECT_EQ(MsgErro(23), carga + "23.json Motivo: Cannot open file \"" + pasta_ +
                             "//FILA/23.json\". The process cannot access the file because it is being "
                             "used by another process.");
  // A 10 MiB value bound with letter "B" still integrates, and OCTET_LENGTH reads 10485760
  // afterwards.
  EXPECT_EQ(Status(24), "1") << MsgErro(24);
  EXPECT_EQ(Coluna("OCTET_LENGTH(BIN)", 24), std::to_string(10 * 1024 * 1024));
  EXPECT_EQ(Status(25), "1");
  // Every one of these failures is unexpected, so each is recorded once.
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM IntegErro"), std::to_string(casos.size() + 1));
  EXPECT_EQ(db_.Scalar("SELECT MsgErro FROM IntegErro WHERE MsgErro STARTING WITH 'Valor Base64'"),
            "Valor Base64 inválido no parâmetro BIN.");
}

// Every attempt deadlocks, and G_DEADLOCK reads 5 after the five executions. The first four
// failures each log a retry line, and the fifth ends the row at status 3. This failure adds
// nothing to IntegErro, and the script file stays.
TEST_F(IntegraRegistro, DeadlockOnEveryAttemptFailsAfterFiveExecutions) {
  Enfileira(1, "01", "003", ScriptJson("INSERT INTO TESTE_DEADLOCK (ID) VALUES (1000)"));
  RodaCiclo();
  EXPECT_EQ(Status(1), "3");
  EXPECT_NE(MsgErro(1).find("deadlock simulado"), std::string::npos);
  EXPECT_EQ(db_.Scalar("SELECT GEN_ID(G_DEADLOCK, 0) FROM RDB$DATABASE"), "5");
  EXPECT_EQ(ContaLog("INFO", "Erro de DeadLock ao executar Script [script 1] do id [1]. Tentando novamente."), 4);
  EXPECT_EQ(ContaLogContendo("Registro de ID 1 executado com erro."), 1);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM IntegErro"), "0");
  EXPECT_TRUE(ScriptExiste(1));
}

// Only the first attempt deadlocks, so one retry line is logged and the second attempt inserts the
// row. Row 2, queued after it, integrates as usual.
TEST_F(IntegraRegistro, DeadlockOnTheFirstAttemptOnlyIsRetriedOnce) {
  Enfileira(1, "01", "003", ScriptJson("INSERT INTO TESTE_DEADLOCK (ID) VALUES (1)"));
  Enfileira(2, "01", "003", ScriptJson("INSERT INTO TESTE (ID) VALUES (2)"));
  RodaCiclo();
  EXPECT_EQ(Status(1), "1") << MsgErro(1);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM TESTE_DEADLOCK"), "1");
  EXPECT_EQ(ContaLogContendo("Tentando novamente."), 1);
  EXPECT_EQ(ContaLog("INFO", "Registro de ID 1 integrado com sucesso."), 1);
  EXPECT_EQ(ContaLogContendo("executado com erro"), 0);
  EXPECT_FALSE(ScriptExiste(1));  // appended once to the completed rows, deleted once
  EXPECT_EQ(Status(2), "1");
}

}  // namespace
}  // namespace dar::test
