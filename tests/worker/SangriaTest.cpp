// Withdrawal codes fitted to the width of SANGRIA.CODSANGRIA: the code literal
// of DELETE scripts and CODSANGRIA fields of withdrawal records.
#include "WorkerFixture.h"

namespace dar::test {
namespace {

constexpr const char* kInsertSangria =
    "INSERT INTO SANGRIA (CODSANGRIA, USUARIO) VALUES (:CODSANGRIA, :USUARIO)";

// Each test gets one pair, 01/003. The constructor's SQL defaults to empty, so the TESTE tables
// are not created here.
class Sangria : public InstalacaoWorker {
 protected:
  explicit Sangria(const std::string& sqlExtra = "") : InstalacaoWorker(sqlExtra) {}
  void SetUp() override {
    InstalacaoWorker::SetUp();
    Par("01", "003");
  }
  void Retirada(const std::string& tabela, const std::string& codigo, const std::string& usuario,
                int valor = 10) const {
    // Inserts the withdrawal directly, bypassing the worker, with VALOR defaulting to 10.
    db_.Exec("INSERT INTO " + tabela + " (CODSANGRIA, USUARIO, VALOR) VALUES (" + QuotedStr(codigo) + ", " +
             QuotedStr(usuario) + ", " + std::to_string(valor) + ")");
  }
  std::string Retiradas(const std::string& tabela) const {
    // Sorts as text, so "8" comes after "12345678".
    return db_.Scalar("SELECT LIST(CODSANGRIA || '/' || USUARIO, ' ') FROM (SELECT * FROM " + tabela +
                      " ORDER BY CODSANGRIA, USUARIO)");
  }
};

// '12345' is widened to '00012345' while the rest of the condition is kept, so only ANA's mirror
// row is deleted. Keywords in lower case are handled too: VALOR = 10 removes BIA's row and spares
// ANA's, which has 20.
TEST_F(Sangria, DeleteScriptsGetTheCodeWidenedAndKeepTheirConditions) {
  Retirada("ESPELHOSANGRIA", "00012345", "ANA");
  Retirada("ESPELHOSANGRIA", "00012345", "BIA");
  Retirada("SANGRIA", "00054321", "ANA", 20);
  Retirada("SANGRIA", "00054321", "BIA");
  Retirada("SANGRIA", "11", "CAI");
  Enfileira(1, "01", "003",
            ScriptJson("DELETE FROM ESPELHOSANGRIA WHERE CODSANGRIA = '12345' AND USUARIO = 'ANA'"),
            "ESPELHOSANGRIA");
  Enfileira(2, "01", "003", ScriptJson("delete from SANGRIA where CODSANGRIA = '54321' and VALOR = 10"),
            "SANGRIA");
  Enfileira(3, "01", "003", ScriptJson("DELETE FROM SANGRIA WHERE CODSANGRIA='11'"), "SANGRIA");
  RodaCiclo();
  for (const int32_t id : {1, 2, 3}) EXPECT_EQ(Status(id), "1") << MsgErro(id);
  EXPECT_EQ(Retiradas("ESPELHOSANGRIA"), "00012345/BIA");
  EXPECT_EQ(Retiradas("SANGRIA"), "00054321/ANA");  // VALOR = 10 kept, no USUARIO added
  // Adjusting a DELETE literal writes no "Ajuste CodSangria" entry.
  EXPECT_EQ(ContaLogContendo("Ajuste CodSangria"), 0);
}

// Only queue rows whose table is exactly "SANGRIA" are adjusted. "7" becomes "00000007", "8" stays
// as given under "sangria", and "12345678" already fills the width.
TEST_F(Sangria, CodeFieldsOfWithdrawalRecordsArePaddedToEight) {
  Enfileira(1, "01", "003", ScriptJson(kInsertSangria, {{"CODSANGRIA", "S", "7"}, {"USUARIO", "S", "ANA"}}),
            "SANGRIA");
  Enfileira(2, "01", "003", ScriptJson(kInsertSangria, {{"CODSANGRIA", "S", "8"}, {"USUARIO", "S", "ANA"}}),
            "sangria");  // not the table's name as written: left alone
  Enfileira(3, "01", "003",
            ScriptJson(kInsertSangria, {{"CODSANGRIA", "S", "12345678"}, {"USUARIO", "S", "ANA"}}), "SANGRIA");
  RodaCiclo();
  for (const int32_t id : {1, 2, 3}) EXPECT_EQ(Status(id), "1") << MsgErro(id);
  EXPECT_EQ(Retiradas("SANGRIA"), "00000007/ANA 12345678/ANA 8/ANA");
  // The single entry is for "7"; a code already eight characters long is left unlogged.
  EXPECT_EQ(ContaLog("INFO", "Ajuste CodSangria: De 7 para 00000007quando xTamCodSangriaBanco > "
                             "xTamCodSangriaJSON"),
            1)
      << TextoLog();
  EXPECT_EQ(ContaLogContendo("Ajuste CodSangria"), 1);
}

// Replaces SANGRIA with a five-character CODSANGRIA. Passing this SQL also leaves out the TESTE
// tables.
class SangriaDeCinco : public Sangria {
 protected:
  SangriaDeCinco()
      : Sangria("DROP TABLE SANGRIA;\n"
                "CREATE TABLE SANGRIA (CODSANGRIA VARCHAR(5) NOT NULL, USUARIO VARCHAR(20) NOT NULL,\n"
                "  VALOR NUMERIC(15,2), DATA TIMESTAMP, PRIMARY KEY (CODSANGRIA, USUARIO));\n") {}
};

// Codes longer than the column keep their right-hand end. '00012345' becomes '12345' and deletes
// only ANA's row; '12345678' becomes '45678'.
TEST_F(SangriaDeCinco, LongCodesKeepTheirLastFiveCharacters) {
  Retirada("SANGRIA", "12345", "ANA");
  Retirada("SANGRIA", "12345", "BIA");
  Enfileira(1, "01", "003",
            ScriptJson("DELETE FROM SANGRIA WHERE CODSANGRIA = '00012345' AND USUARIO = 'ANA'"), "SANGRIA");
  Enfileira(2, "01", "003",
            ScriptJson(kInsertSangria, {{"CODSANGRIA", "S", "12345678"}, {"USUARIO", "S", "CAI"}}), "SANGRIA");
  RodaCiclo();
  EXPECT_EQ(Status(1), "1") << MsgErro(1);
  EXPECT_EQ(Status(2), "1") << MsgErro(2);
  EXPECT_EQ(Retiradas("SANGRIA"), "12345/BIA 45678/CAI");
  EXPECT_EQ(ContaLog("INFO", "Ajuste CodSangria: De 12345678 para 45678quando xTamCodSangriaBanco < "
                             "xTamCodSangriaJSON"),
            1)
      << TextoLog();
}

}  // namespace
}  // namespace dar::test
