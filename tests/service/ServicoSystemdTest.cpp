// The real executable as systemd runs it: readiness, status, keep-alive and
// stopping on a notification socket the test binds, and a stop (SIGTERM or
// SIGINT) that ends the process with status 0 within 3 s whatever it is
// doing, leaving nothing of a cut batch and no other process blocked.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/Encoding.h"
#include "data/Criptografia.h"
#include "db/SQLQuery.h"
#include "support/FirebirdServer.h"
#include "support/InstalacaoServico.h"
#include "support/Limite.h"
#include "support/SocketNotificacao.h"
#include "support/TempDatabase.h"

namespace dar::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kTabela = R"SQL(
CREATE TABLE PRODUTO (CODIGO INTEGER NOT NULL PRIMARY KEY, PRECO INTEGER);
INSERT INTO PRODUTO (CODIGO, PRECO) VALUES (7, 10);
INSERT INTO IGFMAQUINA (MAQUINA, MAQUINAECF) VALUES ('01', '001');
)SQL";

std::string Script(const std::string& sql) {
  return R"([{"nome":"SQLVELMORAOFFLINE","tipo":"S","valor":")" + sql + R"("}])";
}

std::string CaminhoIni(const std::string& caminho) {
  const TCriptografia& cifra = TCriptografia::get();
  return "[DATABASEESTOQUE]\r\nCAMINHO=" + caminho + "\r\nUSUARIO=" + cifra.encriptaString("SYSDBA", 10) +
         "\r\nSENHA=" + cifra.encriptaString("masterkey", 10) + "\r\n";
}

class ServicoSystemd : public ::testing::Test {
 protected:
  void SetUp() override { servico_.EscreveArquivo("caminho.ini", CaminhoIni(banco_.Path())); }

  // Sends `sinal` and expects the process to end with status 0 within 3 s,
  // its log closed.
  void ParaEmTresSegundos(int sinal = SIGTERM) {
    const auto inicio = std::chrono::steady_clock::now();
    servico_.Sinaliza(sinal);
    EXPECT_EQ(servico_.Espera(seconds(3)), 0) << servico_.Erros() << Cp1252ToUtf8(servico_.Log());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, seconds(3));
    EXPECT_NE(servico_.Log().find("**** Log finalizado ****"), std::string::npos);
  }
  std::string Status(int id) const {
    return banco_.Scalar("SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = " + std::to_string(id));
  }

  TempDatabase banco_{kTabela};
  InstalacaoServico servico_;
};

TEST_F(ServicoSystemd, ReadinessStatusKeepAliveAndStoppingReachTheNotificationSocket) {
  servico_.EscreveScript(1, Script("UPDATE PRODUTO SET PRECO = 11 WHERE CODIGO = 7"));
  banco_.Exec(SqlLinhaFila(1, "01", "001", "PRODUTO"));
  SocketNotificacao socket;
  ::setenv("NOTIFY_SOCKET", socket.Caminho().c_str(), 1);
  ::setenv("WATCHDOG_USEC", "1000000", 1);
  servico_.Inicia();
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");

  EXPECT_EQ(socket.EsperaComeco("READY=1", seconds(20)), "READY=1");
  EXPECT_EQ(socket.EsperaComeco("WATCHDOG=1", seconds(5)), "WATCHDOG=1");
  const std::string verificacao =
      socket.EsperaComeco("STATUS=Pendências na última verificação", seconds(30));
  EXPECT_NE(verificacao.find("): 1."), std::string::npos) << verificacao;
  const std::string ciclo = socket.Espera(
      [](const std::string& m) { return m.find("Último ciclo terminou às") != std::string::npos; },
      seconds(30));
  EXPECT_NE(ciclo, "") << Cp1252ToUtf8(servico_.Log());
  EXPECT_EQ(Status(1), "1");
  // Still alive: keep-alives go on.
  EXPECT_EQ(socket.EsperaComeco("WATCHDOG=1", seconds(5)), "WATCHDOG=1");

  servico_.Sinaliza(SIGTERM);
  EXPECT_EQ(socket.EsperaComeco("STOPPING=1", seconds(3)), "STOPPING=1");
  EXPECT_EQ(servico_.Espera(seconds(3)), 0) << servico_.Erros();
}

// Idle, or in the middle of a long statement: both signals end the process
// in time; a cut batch leaves its row pending with its file, and the
// database is free for the next program at once.
TEST_F(ServicoSystemd, StopEndsTheProcessWithinThreeSecondsIdleOrMidStatement) {
  struct Caso {
    const char* nome;
    bool instrucaoLonga;
    int sinal;
  };
  const Caso casos[] = {
      {"idle, SIGTERM", false, SIGTERM},
      {"long statement, SIGTERM", true, SIGTERM},
      {"long statement, SIGINT", true, SIGINT},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    banco_.Exec("DELETE FROM FILAINTEGOFFLINE");
    if (c.instrucaoLonga) {
      servico_.EscreveScript(1, Script("EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN "
                                       "UPDATE PRODUTO SET PRECO = 12 WHERE CODIGO = 7; "
                                       "WHILE (I < 10000000000) DO I = I + 1; END"));
      banco_.Exec(SqlLinhaFila(1, "01", "001", "PRODUTO"));
    }
    servico_.Inicia();
    ASSERT_TRUE(servico_.EsperaNoLog(c.instrucaoLonga ? "Integrando Registro de ID 1," : "Verificando Fila",
                                     seconds(30)))
        << Cp1252ToUtf8(servico_.Log());
    std::this_thread::sleep_for(milliseconds(500));
    ParaEmTresSegundos(c.sinal);
    if (c.instrucaoLonga) {
      EXPECT_EQ(Status(1), "0");
      EXPECT_TRUE(servico_.ScriptExiste(1));
      ExecutaComLimite("a write to the row the service had changed",
                       [&] { banco_.Exec("UPDATE PRODUTO SET PRECO = 13 WHERE CODIGO = 7"); }, seconds(20));
      EXPECT_EQ(banco_.Scalar("SELECT PRECO FROM PRODUTO WHERE CODIGO = 7"), "13");
    }
  }
}

// A "server" that takes the connection and never answers: the queue check
// waits inside the client library on the main thread, and the stop still
// ends the process in time.
TEST_F(ServicoSystemd, StopEndsTheProcessWithinThreeSecondsWhileTheServerDoesNotAnswer) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(escuta, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(escuta, 8), 0);
  socklen_t tamanho = sizeof endereco;
  ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  const int porta = ntohs(endereco.sin_port);
  servico_.EscreveArquivo("caminho.ini", CaminhoIni("127.0.0.1/" + std::to_string(porta) + ":/dados/x.fdb"));

  servico_.Inicia();
  ASSERT_TRUE(servico_.EsperaNoLog("Verificando Fila", seconds(30))) << Cp1252ToUtf8(servico_.Log());
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_EQ(servico_.Log().find("Falha ao processar"), std::string::npos) << "the check must still wait";
  ParaEmTresSegundos();
  ::close(escuta);
}

// A TCP relay between the service and the local server that can fall
// silent: it then keeps both connections open and passes nothing on, like a
// network that stopped answering.
class Retransmissor {
 public:
  Retransmissor() {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco = Loopback(0);
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(escuta_, 8) != 0)
      throw std::runtime_error("cannot listen");
    socklen_t tamanho = sizeof endereco;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    porta_ = ntohs(endereco.sin_port);
    threads_.emplace_back([this] { Aceita(); });
  }
  ~Retransmissor() {
    parar_ = true;
    for (auto& t : threads_) t.join();
    for (int fd : fds_) ::close(fd);
    ::close(escuta_);
  }
  int Porta() const { return porta_; }
  void Silencia() { mudo_ = true; }

 private:
  static sockaddr_in Loopback(int porta) {
    sockaddr_in e{};
    e.sin_family = AF_INET;
    e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    e.sin_port = htons(static_cast<uint16_t>(porta));
    return e;
  }
  void Aceita() {
    while (!parar_) {
      pollfd p{escuta_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int cliente = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
      if (cliente < 0) continue;
      const int servidor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in destino = Loopback(3050);
      if (::connect(servidor, reinterpret_cast<sockaddr*>(&destino), sizeof destino) != 0) {
        ::close(cliente);
        ::close(servidor);
        continue;
      }
      fds_.push_back(cliente);
      fds_.push_back(servidor);
      threads_.emplace_back([this, cliente, servidor] { Bombeia(cliente, servidor); });
    }
  }
  void Bombeia(int a, int b) {
    char buffer[65536];
    while (!parar_) {
      if (mudo_) {
        std::this_thread::sleep_for(milliseconds(50));
        continue;
      }
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(p, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        if (::send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
      }
    }
  }

  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  std::atomic<bool> mudo_{false};
  std::vector<int> fds_;               // touched by the accepting thread, then the destructor
  std::vector<std::thread> threads_;  // idem
};

// The worker waits on the server for a row lock when the network to the
// server stops answering: even the cancel cannot reach the server, and the
// stop still ends the process in time.
TEST(ServicoSystemdServidor, StopEndsTheProcessWithinThreeSecondsWhenTheServerStopsAnsweringMidStatement) {
  const ServerDatabase banco(kTabela);
  auto bloqueio = banco.Connect();
  bloqueio->StartTransaction();
  {
    TSQLQuery trava(bloqueio.get());
    trava.SetSQL("UPDATE PRODUTO SET PRECO = 1 WHERE CODIGO = 7");
    trava.ExecSQL();
  }
  Retransmissor rede;
  InstalacaoServico servico;
  const TCriptografia& cifra = TCriptografia::get();
  servico.EscreveArquivo(
      "caminho.ini", "[DATABASEESTOQUE]\r\nCAMINHO=127.0.0.1/" + std::to_string(rede.Porta()) + ":" +
                         banco.Path() + "\r\nUSUARIO=" + cifra.encriptaString("SYSDBA", 10) + "\r\nSENHA=" +
                         cifra.encriptaString(FirebirdServer::Instance().SysdbaPassword(), 10) + "\r\n");
  servico.EscreveScript(1, Script("UPDATE PRODUTO SET PRECO = 11 WHERE CODIGO = 7"));
  {
    auto conexao = banco.Connect();
    TSQLQuery q(conexao.get());
    q.SetSQL(SqlLinhaFila(1, "01", "001", "PRODUTO"));
    q.ExecSQL();
  }

  servico.Inicia();
  ASSERT_TRUE(EsperaAte(
      [&] {
        auto conexao = banco.Connect();
        TSQLQuery q(conexao.get());
        q.SetSQL("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                 "AND MON$STATE = 1 AND MON$SQL_TEXT STARTING WITH 'UPDATE PRODUTO'");
        q.Open();
        return q.Field(0).AsInteger() > 0;
      },
      seconds(40)))
      << Cp1252ToUtf8(servico.Log()) << servico.Erros();
  rede.Silencia();
  std::this_thread::sleep_for(milliseconds(300));

  const auto inicio = std::chrono::steady_clock::now();
  servico.Sinaliza(SIGTERM);
  EXPECT_EQ(servico.Espera(seconds(3)), 0) << servico.Erros() << Cp1252ToUtf8(servico.Log());
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, seconds(3));
  EXPECT_NE(servico.Log().find("**** Log finalizado ****"), std::string::npos);
  bloqueio->Rollback();
}

}  // namespace
}  // namespace dar::test
