// What the service tells systemd while it runs: the status line and the
// watchdog's keep-alive, withheld once a cycle stops progressing. Messages
// go to a real notification socket; the cycle's progress and the clock are
// the test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "service/Supervisao.h"
#include "support/SocketNotificacao.h"
#include "worker/WorkerFixture.h"

namespace dar::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

class Supervisao : public InstalacaoWorker {
 protected:
  void SetUp() override {
    // The notification socket is exported only after the base setup has run, and it is removed
    // before the base teardown.
    InstalacaoWorker::SetUp();
    ::setenv("NOTIFY_SOCKET", socket_.Caminho().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("NOTIFY_SOCKET");
    InstalacaoWorker::TearDown();
  }
  // The lambdas capture this, so each check reads the current progresso_ and agora_; the bound on
  // a cycle without progress is fixed at 10 minutes.
  std::unique_ptr<TSupervisao> Novo() {
    return std::make_unique<TSupervisao>([this] { return progresso_; }, [] { return minutes(10); },
                                         [this] { return agora_; }, loop_);
  }
  std::string ProximaMensagem() {
    // The keep-alive test reads an empty result as no message arriving within the 2000 ms wait.
    return socket_.Espera([](const std::string&) { return true; }, milliseconds(2000));
  }

  SocketNotificacao socket_;
  TEventLoop loop_;
  // A clock that only the test moves, by adding to it.
  TSupervisao::Instante agora_ = std::chrono::steady_clock::now();
  // Left empty, no cycle is running.
  std::optional<TSupervisao::Instante> progresso_;
};

TEST_F(Supervisao, StatusLineFollowsChecksCyclesAndFailures) {
  auto supervisao = Novo();
  EXPECT_EQ(ProximaMensagem(), "STATUS=Aguardando a primeira verificação da fila.");

  // Matches HH:MM:SS; the clock time in the status comes from the real clock, not agora_.
  const std::string hora = "[0-9]{2}:[0-9]{2}:[0-9]{2}";
  struct Passo {
    std::function<void()> evento;
    std::string esperado;  // a regular expression of the whole message
  };
  const Passo passos[] = {
      {[&] { supervisao->VerificacaoConcluida(3); },
       "STATUS=Pendências na última verificação \\(" + hora + "\\): 3\\."},
      {[&] { supervisao->CicloIniciado(); },
       "STATUS=Pendências na última verificação \\(" + hora + "\\): 3\\. Ciclo em andamento desde " + hora + "\\."},
      {[&] {
         // 12345 ms since the cycle began appears as "12,3 s", with a decimal comma and one
         // decimal place.
         agora_ += milliseconds(12345);
         supervisao->CicloConcluido();
       },
       "STATUS=Pendências na última verificação \\(" + hora + "\\): 3\\. Último ciclo terminou às " + hora +
           " e levou 12,3 s\\."},
      {[&] { supervisao->VerificacaoFalhou("Não foi possível abrir o banco de dados x"); },
       "STATUS=Falha na última verificação \\(" + hora + "\\): Não foi possível abrir o banco de dados x "
       "Último ciclo terminou às " + hora + " e levou 12,3 s\\."},
      {[&] { supervisao->VerificacaoConcluida(0); },
       "STATUS=Pendências na última verificação \\(" + hora + "\\): 0\\. Último ciclo terminou às " + hora +
           " e levou 12,3 s\\."},
  };
  // Each event must send exactly one status message, and that message must equal both the expected
  // pattern and the Status() text.
  for (const Passo& p : passos) {
    p.evento();
    const std::string mensagem = ProximaMensagem();
    EXPECT_TRUE(std::regex_match(mensagem, std::regex(p.esperado))) << mensagem;
    EXPECT_EQ(mensagem, "STATUS=" + supervisao->Status());
  }
}

TEST_F(Supervisao, KeepAliveStopsWhenACycleMakesNoProgressBeyondTheBoundAndTheLogSaysWhy) {
  auto supervisao = Novo();
  ProximaMensagem();  // the first status line
  const std::string motivo =
      "O ciclo de integração não conclui nenhum registro há mais de 10 minutos "
      "(LIMITE_CICLO_SEM_PROGRESSO). O serviço deixa de avisar o systemd de que está ativo, para que "
      "ele o reinicie.";

  EXPECT_TRUE(supervisao->VerificaAtividade());  // no cycle runs
  EXPECT_EQ(ProximaMensagem(), "WATCHDOG=1");
  // The cycle last made progress now; ten minutes later it is exactly at the bound, which still
  // counts as alive.
  progresso_ = agora_;
  agora_ += minutes(10);
  EXPECT_TRUE(supervisao->VerificaAtividade());  // at the bound, not beyond
  EXPECT_EQ(ProximaMensagem(), "WATCHDOG=1");
  EXPECT_EQ(ContaLog("ERRO", motivo), 0);

  // One second beyond the bound, both checks fail, but the reason is logged once. One status line
  // is sent and no keep-alive follows.
  agora_ += seconds(1);
  EXPECT_FALSE(supervisao->VerificaAtividade());
  EXPECT_FALSE(supervisao->VerificaAtividade());
  EXPECT_EQ(ContaLog("ERRO", motivo), 1) << TextoLog();
  const std::string status = ProximaMensagem();
  EXPECT_EQ(status.rfind("STATUS=Ciclo sem progresso além do limite", 0), 0u) << status;
  EXPECT_EQ(ProximaMensagem(), "") << "no keep-alive while the cycle is stuck";

  // As soon as progress is fresh again, a status line starting "Aguardando" is sent first, then
  // the keep-alive.
  progresso_ = agora_;  // a row was written after all
  EXPECT_TRUE(supervisao->VerificaAtividade());
  EXPECT_EQ(ProximaMensagem().rfind("STATUS=Aguardando", 0), 0u);
  EXPECT_EQ(ProximaMensagem(), "WATCHDOG=1");
}

TEST_F(Supervisao, KeepAliveComesFromTheLoopAtHalfTheInterval) {
  auto supervisao = Novo();
  ProximaMensagem();
  // An interval of 200000 µs is 200 ms, so keep-alives come every 100 ms. Over 550 ms that is one
  // at once plus about five; the 4 to 7 range leaves room for timing.
  supervisao->IniciaWatchdog(std::chrono::microseconds(200000));
  loop_.RunFor(milliseconds(550));
  int vivos = 0;
  while (ProximaMensagem() == "WATCHDOG=1") ++vivos;
  EXPECT_GE(vivos, 4);  // one at once, then every 100 ms
  EXPECT_LE(vivos, 7);
}

}  // namespace
}  // namespace dar::test
