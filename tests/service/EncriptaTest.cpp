// "--encripta": the executable enciphers the credentials a user puts into
// caminho.ini.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/StrUtils.h"
#include "data/Criptografia.h"
#include "support/InstalacaoServico.h"

namespace dar::test {
namespace {

TEST(Encripta, PrintsTheFormThatCaminhoIniHoldsAndStartsNoService) {
  struct Caso {
    std::vector<std::string> argumentos;
    std::string textoClaro;
    size_t digitos;
  };
  for (const Caso& c : std::vector<Caso>{{{"--encripta", "masterkey"}, "masterkey", 18},
                                         {{"--encripta", "SYSDBA", "10"}, "SYSDBA", 20},
                                         {{"--encripta", "Senha ção"}, "Senha ção", 18}}) {
    // Each case runs the executable with its own arguments and expects exit status 0.
    InstalacaoServico servico;
    servico.Inicia(c.argumentos);
    ASSERT_EQ(servico.Espera(), 0) << servico.Erros();
    // The cipher text is printed alone on standard output. Trimmed, it must have the expected
    // length and decrypt back to the plain text.
    const std::string cifrado = Trim(servico.Saida());
    EXPECT_EQ(cifrado.size(), c.digitos) << cifrado;
    EXPECT_EQ(TCriptografia::get().decriptaString(cifrado), c.textoClaro);
    EXPECT_EQ(servico.Log(), "");  // no service object was created
  }
}

// Without TEXT (or with "-") the text is one line of standard input, so a
// password never shows in the process list or the shell history.
TEST(Encripta, ReadsTheTextFromStandardInput) {
  struct Caso {
    std::vector<std::string> argumentos;
    std::string entrada;
    std::string textoClaro;
    size_t digitos;
  };
  // Only the first input line is used, with its CR LF dropped, so "Senha ção\r\nresto\n" enciphers
  // "Senha ção". Input without a final newline is used whole.
  for (const Caso& c : std::vector<Caso>{{{"--encripta"}, "masterkey\n", "masterkey", 18},
                                         {{"--encripta", "-", "10"}, "Senha ção\r\nresto\n", "Senha ção", 20},
                                         {{"--encripta"}, "sem fim de linha", "sem fim de linha", 32}}) {
    InstalacaoServico servico;
    servico.DefineEntrada(c.entrada);
    servico.Inicia(c.argumentos);
    ASSERT_EQ(servico.Espera(), 0) << servico.Erros();
    const std::string cifrado = Trim(servico.Saida());
    EXPECT_EQ(cifrado.size(), c.digitos) << cifrado;
    EXPECT_EQ(TCriptografia::get().decriptaString(cifrado), c.textoClaro);
    EXPECT_EQ(servico.Erros(), "");  // no prompt when the input is no terminal
  }
}

// Typed at a terminal, the text is not echoed.
TEST(Encripta, ATerminalDoesNotEchoTheText) {
  InstalacaoServico servico;
  int mestre = -1;
  // forkpty gives the child a pseudo-terminal as its controlling terminal and standard streams, so
  // the program sees a terminal as it would when a person types at it.
  const pid_t pid = ::forkpty(&mestre, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string saida = (servico.Pasta().parent_path() / "saida").string();
    // Standard output goes to a file, so the screen shows only the prompt and any echo, and the
    // cipher text is read back from the file. _exit runs only if execl fails.
    const int fd = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::execl(servico.Executavel().c_str(), servico.Executavel().c_str(), "--encripta", nullptr);
    ::_exit(127);
  }
  std::string tela;
  // Collects terminal output until the deadline, polling in 50 ms slices. A failed or empty read,
  // as when the child has closed the terminal, ends it early.
  const auto le = [&](std::chrono::milliseconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      pollfd p{mestre, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(mestre, buffer, sizeof buffer);
      if (n <= 0) break;
      tela.append(buffer, static_cast<size_t>(n));
    }
  };
  le(std::chrono::milliseconds(1500));  // the prompt
  EXPECT_NE(tela.find("Texto a cifrar: "), std::string::npos) << tela;
  const std::string digitado = "segredo123\n";
  ASSERT_EQ(::write(mestre, digitado.data(), digitado.size()), static_cast<ssize_t>(digitado.size()));
  le(std::chrono::milliseconds(1500));
  int status = -1;
  // Waits up to 100 times 50 ms for the child to exit and kills it after that, so a hung child
  // cannot block the test.
  for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(mestre);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tela;
  // Had the terminal echoed the typed text, it would appear in the captured screen.
  EXPECT_EQ(tela.find("segredo"), std::string::npos) << tela;
  std::ifstream f(servico.Pasta().parent_path() / "saida");
  std::string cifrado;
  std::getline(f, cifrado);
  EXPECT_EQ(TCriptografia::get().decriptaString(Trim(cifrado)), "segredo123");
}

// No input is defined here, so a bare --encripta is refused, unlike in the standard input test. A
// negative count, an extra argument or a non-numeric count is refused too.
TEST(Encripta, WrongUseIsRefused) {
  for (const auto& argumentos : std::vector<std::vector<std::string>>{
           {"--encripta"}, {"--encripta", "x", "-1"}, {"--encripta", "x", "1", "2"}, {"--encripta", "x", "dez"}}) {
    InstalacaoServico servico;
    servico.Inicia(argumentos);
    // Wrong use exits with status 2, gives its reason on standard error and prints nothing on
    // standard output.
    EXPECT_EQ(servico.Espera(), 2);
    EXPECT_NE(servico.Erros(), "");
    EXPECT_EQ(servico.Saida(), "");
  }
}

}  // namespace
}  // namespace dar::test
