// The integration error table (which failures are recorded, and how) and the
// cross-machine notices written for the other branch/machine pairs.
#include "WorkerFixture.h"

#include "core/DateTime.h"

namespace dar::test {
namespace {

// Each test gets a new worker whose transaction is already open, so GravaIntegErro and
// NotificaMaquinas write inside it; every test calls Confirma before checking the tables through
// db_.
class NaTransacao : public InstalacaoWorker {
 protected:
  void SetUp() override {
    InstalacaoWorker::SetUp();
    worker_ = NovoWorker();
    worker_->IniciaTransacao();
  }
  void TearDown() override {
    // The worker is destroyed before the clock and the installation are reset, so it no longer
    // exists when the base TearDown removes the folder.
    worker_.reset();
    // Clears a test clock that a failing assertion could otherwise leave set for the next test.
    SetClockForTesting(nullptr);
    InstalacaoWorker::TearDown();
  }
  void Confirma() { worker_->ConfirmaTransacao(); }

  std::unique_ptr<TThreadFila> worker_;
};

using GravaIntegErro = NaTransacao;

// Recorded cases are those whose text, with only ASCII letters lowered, matches none of the known
// phrases. For example, "VIOLAÇÃO DE CHAVE ESTRANGEIRA" keeps Ç and Ã, so it misses "violação de
// chave estrangeira" and is recorded.
TEST_F(GravaIntegErro, KnownConditionsAreSkippedOthersRecordedWithTheGeneratorNumber) {
  struct Caso {
    const char* mensagem;
    bool gravada;
  };
  const Caso casos[] = {
      {"violation of FOREIGN KEY constraint \"FK_X\" on table \"Y\"", true},
      {"Duplicidade na chave primária da tabela X", false},
      {"a coluna NOME precisa ter um valor", false},
      {"violação de chave estrangeira", false},
      {"VIOLAÇÃO DE CHAVE ESTRANGEIRA", true},  // Ç and Ã are not lowered
      {"exceção aritmética, estouro numérico", false},
      {"TENTATIVA DE ATUALIZAR UM REGISTRO QUE ESTÁ TRAVADO", true},
      {"tentativa de atualizar um registro que está travado", false},
      {"ERRO NA CONVERSÃO DE UMA STRING", true},  // Ã stays upper case
      {"Erro na conversão de uma string", false},
      {"Tempo limite de conexão excedido", false},
      {"deadlock", true},
  };
  // Every message is sent with the same branch "01" and machine "003", so only the message decides
  // whether a row is written.
  for (const auto& c : casos) worker_->GravaIntegErro("01", c.mensagem, "003");
  Confirma();

  // Only recorded cases count. The foreign key text becomes "1:01:003:...|", the capitalised
  // Portuguese foreign key text becomes 2, and so on up to "deadlock" as 5.
  std::string esperado;
  int sequencia = 0;
  for (const auto& c : casos)
    if (c.gravada) esperado += std::to_string(++sequencia) + ":01:003:" + c.mensagem + "|";
  EXPECT_EQ(db_.Scalar("SELECT LIST(L, '') FROM (SELECT IdIntegErro || ':' || CodEmpresa || ':' || "
                       "MaquinaECF || ':' || MsgErro || '|' AS L FROM IntegErro ORDER BY IdIntegErro)"),
            esperado);
  // The generator stands at 5, the number of recorded cases, so skipped messages take no number
  // from G_IntegErro.
  EXPECT_EQ(db_.Scalar("SELECT GEN_ID(G_IntegErro, 0) FROM RDB$DATABASE"), std::to_string(sequencia));
  // Neither recording nor skipping writes anything to the log.
  EXPECT_TRUE(Log().empty()) << TextoLog();
}

TEST_F(GravaIntegErro, DataErroIsWrittenInTheSystemsDateFormat) {
  // A fixed clock makes DataErro exact. The second call, ten minutes later, shows that the clock
  // is read on each call.
  SetClockForTesting([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9); });
  worker_->GravaIntegErro("01", "primeira", "003");
  SetClockForTesting([] { return EncodeDateTime(2024, 3, 5, 14, 17, 9); });
  worker_->GravaIntegErro("01", "segunda", "003");
  SetClockForTesting(nullptr);
  Confirma();
  EXPECT_EQ(db_.Scalar("SELECT CAST(DataErro AS VARCHAR(30)) FROM IntegErro WHERE MsgErro = 'primeira'"),
            "2024-03-05 14:07:09.0000");
  EXPECT_EQ(db_.Scalar("SELECT CAST(DataErro AS VARCHAR(30)) FROM IntegErro WHERE MsgErro = 'segunda'"),
            "2024-03-05 14:17:09.0000");
}

// The existing row takes IdIntegErro 1, so the first insert, given generator value 1, is refused.
// The number is still spent, so the next call gets 2. The refusal is logged but not raised out of
// GravaIntegErro, and the transaction still commits.
TEST_F(GravaIntegErro, ARefusedInsertIsLoggedAndGoesNoFurther) {
  db_.Exec("INSERT INTO IntegErro (IdIntegErro, MsgErro) VALUES (1, 'já existe')");
  worker_->GravaIntegErro("01", "nova falha", "003");
  worker_->GravaIntegErro("01", "outra falha", "003");
  Confirma();
  EXPECT_EQ(db_.Scalar("SELECT LIST(IdIntegErro || '=' || MsgErro) FROM IntegErro"), "1=já existe,2=outra falha");
  EXPECT_EQ(ContaLog("INFO", "Erro ao gravar informações na tabela IntegErro"), 1);
  // The failure gives one INFO entry and one ERRO entry from TThreadFila that starts with the
  // exception's class.
  int excecoes = 0;
  for (const auto& e : Log())
    if (e.nivel == "ERRO" && e.fonte == "TThreadFila" && e.texto.rfind("Exceção EDatabaseError: ", 0) == 0)
      ++excecoes;
  EXPECT_EQ(excecoes, 1) << TextoLog();
}

// Each order goes into MvIntegTemp, the list to announce, and into MvIntegGeral with
// IncIntegMaquina 'S', which announcing turns to 'N'.
class NotificaMaquinas : public NaTransacao {
 protected:
  void Ordens(std::initializer_list<int> ordens) const {
    for (const int o : ordens) {
      db_.Exec("INSERT INTO MvIntegTemp (Ordem) VALUES (" + std::to_string(o) + ")");
      db_.Exec("INSERT INTO MvIntegGeral (Ordem, IncIntegMaquina) VALUES (" + std::to_string(o) + ", 'S')");
    }
  }
  // "Ordem Maquina Atualizou MaquinaECF" of every notice, in insertion order.
  std::string Avisos() const {
    // LIST has no ORDER BY here, so notices come in the order they were inserted.
    return db_.Scalar(
        "SELECT LIST(Ordem || ' ' || Maquina || ' ' || Atualizou || ' ' || MaquinaECF, ', ') FROM IntegMaquina");
  }
};

// The caller's own pair 01/003 is left out. Notices go to 01/004 and then 02/005, sorted by pair
// rather than by when Par added them, each with Atualizou 'N'.
TEST_F(NotificaMaquinas, EveryOrderIsAnnouncedToEveryOtherPair) {
  Par("01", "003");
  Par("02", "005");
  Par("01", "004");
  Ordens({17});
  worker_->NotificaMaquinas("01", "003");
  Confirma();
  EXPECT_EQ(Avisos(), "17 01 N 004, 17 02 N 005");
  EXPECT_EQ(db_.Scalar("SELECT IncIntegMaquina FROM MvIntegGeral WHERE Ordem = 17"), "N");
  // Both notices carry today's date and a five-character HoraAtual with ':' as its third
  // character.
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM IntegMaquina WHERE DataAtual = CURRENT_DATE AND "
                       "CHAR_LENGTH(HoraAtual) = 5 AND SUBSTRING(HoraAtual FROM 3 FOR 1) = ':'"),
            "2");
  // With other pairs present, the log entry has a space before the comma and names the pair as
  // branch|machine.
  EXPECT_EQ(ContaLog("INFO", "Inclusão na IntegMaquina: Filial:01, ID:17 , Filial Sinc:01|004 "), 1) << TextoLog();
  EXPECT_EQ(ContaLog("INFO", "Inclusão na IntegMaquina: Filial:01, ID:17 , Filial Sinc:02|005 "), 1);
}

// When the caller is the only pair, it announces to itself with Atualizou 'S': one notice per
// order, 17 and 18. The log entry then names only the branch, with no space before the comma.
TEST_F(NotificaMaquinas, AlonePairAnnouncesToItself) {
  Par("01", "003");
  Ordens({17, 18});
  worker_->NotificaMaquinas("01", "003");
  Confirma();
  EXPECT_EQ(Avisos(), "17 01 S 003, 18 01 S 003");
  EXPECT_EQ(ContaLog("INFO", "Inclusão na IntegMaquina: Filial:01, ID:17, Filial Sinc:01 "), 1) << TextoLog();
  EXPECT_EQ(ContaLog("INFO", "Inclusão na IntegMaquina: Filial:01, ID:18, Filial Sinc:01 "), 1);
}

// With no orders in MvIntegTemp, there are no notices and no log entries, even though other pairs
// exist.
TEST_F(NotificaMaquinas, NothingToAnnounceWritesAndLogsNothing) {
  Par("01", "003");
  Par("02", "005");
  worker_->NotificaMaquinas("01", "003");
  Confirma();
  EXPECT_EQ(Avisos(), "");
  EXPECT_TRUE(Log().empty()) << TextoLog();
}

// Three orders times two other pairs gives six notices, grouped by order and, within each order,
// by pair text (02 before 03). All three orders become 'N'.
TEST_F(NotificaMaquinas, ThreeOrdersAndTwoPairsOrderByOrder) {
  Par("01", "003");
  Par("03", "001");
  Par("02", "002");
  Ordens({5, 6, 7});
  worker_->NotificaMaquinas("01", "003");
  Confirma();
  EXPECT_EQ(Avisos(), "5 02 N 002, 5 03 N 001, 6 02 N 002, 6 03 N 001, 7 02 N 002, 7 03 N 001");
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM MvIntegGeral WHERE IncIntegMaquina = 'N'"), "3");
}

// The worker joins each pair with '|' and splits it again at the first bar, so "123|9" yields
// branch 123 and machine 9 whatever the widths.
TEST_F(NotificaMaquinas, PairEntriesSplitAtTheirFirstBar) {
  Par("01", "003");
  Par("123", "9");
  Par("7", "88");
  Ordens({17});
  worker_->NotificaMaquinas("01", "003");
  Confirma();
  EXPECT_EQ(Avisos(), "17 123 N 9, 17 7 N 88");
  EXPECT_EQ(ContaLog("INFO", "Inclusão na IntegMaquina: Filial:01, ID:17 , Filial Sinc:123|9 "), 1);
  EXPECT_EQ(ContaLog("INFO", "Inclusão na IntegMaquina: Filial:01, ID:17 , Filial Sinc:7|88 "), 1);
}

// The trigger refuses any notice to machine 005. Order 17 reaches 01/004 and then fails on 02/005,
// and the run stops there. The earlier notice survives the commit, only order 17 becomes 'N', and
// order 18 is never announced.
TEST_F(NotificaMaquinas, ARefusedNoticeKeepsWhatWasWrittenBeforeIt) {
  // A single-statement trigger needs no SET TERM, so db_.Exec can create it directly.
  db_.Exec("CREATE TRIGGER T_RECUSA_AVISO FOR IntegMaquina ACTIVE BEFORE INSERT AS BEGIN "
           "IF (NEW.MaquinaECF = '005') THEN EXCEPTION E_COMMIT; END");
  Par("01", "003");
  Par("01", "004");
  Par("02", "005");
  Ordens({17, 18});
  worker_->NotificaMaquinas("01", "003");
  Confirma();
  EXPECT_EQ(Avisos(), "17 01 N 004");
  EXPECT_EQ(db_.Scalar("SELECT LIST(Ordem || IncIntegMaquina) FROM MvIntegGeral"), "17N,18S");

  std::vector<std::string> erros;
  for (const auto& e : Log())
    if (e.nivel == "ERRO") erros.push_back(e.texto);
  ASSERT_EQ(erros.size(), 2u) << TextoLog();
  const std::string prefixo =
      "Falha na atualização do registro na fila: Falha ao gravar arquivo de sincronização com outras "
      "filiais. Motivo: ";
  // Entries written at the same moment may come in either order in the file, so the exception is
  // found by its prefix.
  const bool primeiroEhExcecao = erros[0].rfind("Exceção EDatabaseError: ", 0) == 0;
  const std::string& excecao = primeiroEhExcecao ? erros[0] : erros[1];
  const std::string& falha = primeiroEhExcecao ? erros[1] : erros[0];
  EXPECT_EQ(excecao.rfind("Exceção EDatabaseError: ", 0), 0u);
  EXPECT_EQ(falha.rfind(prefixo, 0), 0u) << falha;
  // The failure entry's reason is the exception's message exactly.
  EXPECT_EQ(falha.substr(prefixo.size()), excecao.substr(std::string("Exceção EDatabaseError: ").size()));
  // The reason carries the text of E_COMMIT, raised by the trigger.
  EXPECT_NE(falha.find("commit recusado pelo teste"), std::string::npos);
}

}  // namespace
}  // namespace dar::test
