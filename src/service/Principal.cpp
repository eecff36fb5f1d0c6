#include "service/Principal.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/AppPath.h"
#include "core/Exception.h"
#include "core/NumberFormat.h"
#include "core/StrUtils.h"
#include "data/Criptografia.h"
#include "data/Filaintegoffline.h"
#include "library/ServidorOffLineIntf.h"
#include "logging/LogArquivo.h"
#include "logging/GlobalVar.h"
#include "platform/EventLoop.h"
#include "platform/InstanciaUnica.h"
#include "platform/NotificaSistema.h"
#include "platform/Parada.h"
#include "platform/Terminal.h"
#include "platform/ServiceUnit.h"
#include "service/DarozedArezuzaRera.h"
#include "service/Instalacao.h"
#include "service/Operacao.h"
#include "service/Supervisao.h"

namespace dar {
namespace {

constexpr const char* kAjuda =
    "Uso: %s [NOME] [/install [/user=USUARIO[:GRUPO]] | /uninstall] [/silent]\n"
    "     %s --fila | --falhas | --reprocessa | --reprocessa-falhas | --verifica ...\n"
    "\n"
    "Sem argumentos, executa o serviço em primeiro plano até receber SIGTERM ou\n"
    "SIGINT (Ctrl-C). O serviço verifica a fila de integração offline a cada 5\n"
    "segundos e escreve o log em log/ ao lado do executável.\n"
    "\n"
    "  NOME          nome do serviço (padrão DarozedArezuzaRera); um primeiro\n"
    "                argumento que não começa com \"-\" ou \"/\"\n"
    "  /install      grava a unidade systemd do serviço e termina\n"
    "                (pasta: $DAROZED_SYSTEMD_DIR ou /etc/systemd/system)\n"
    "  /user=USUARIO[:GRUPO]\n"
    "                com /install: a conta que executa o serviço (padrão darozed)\n"
    "  /uninstall    remove a unidade systemd do serviço e termina\n"
    "  /silent       com /install ou /uninstall: não mostra mensagem de sucesso\n"
    "  --encripta [TEXTO [TAMANHO]]\n"
    "                mostra TEXTO cifrado como USUARIO e SENHA do caminho.ini o\n"
    "                guardam (completado até TAMANHO caracteres) e termina; sem\n"
    "                TEXTO, ou com TEXTO \"-\", lê uma linha da entrada padrão\n"
    "                (sem eco no terminal)\n"
    "  --version     mostra a versão e termina\n"
    "  --help        mostra esta ajuda e termina\n";

// A switch written after "-" or "/", in any letter case, anywhere on the line.
bool TemChave(const std::vector<std::string>& args, const char* chave) {
  for (const std::string& a : args)
    if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameText(a.substr(1), chave)) return true;
  return false;
}

// The whole usage: the service's switches, then the operator's commands.
std::string Ajuda(const char* programa) {
  std::string texto(std::snprintf(nullptr, 0, kAjuda, programa, programa), '\0');
  std::snprintf(texto.data(), texto.size() + 1, kAjuda, programa, programa);
  return texto + AjudaComandosOperador();
}

bool TemArgumento(const std::vector<std::string>& args, const char* texto) {
  for (const std::string& a : args)
    if (a == texto) return true;
  return false;
}

void Escreve(FILE* saida, const std::string& texto) {
  std::fputs(texto.c_str(), saida);
  std::fflush(saida);
}

// "--encripta [TEXTO [TAMANHO]]": prints the enciphered form of TEXTO, the
// way caminho.ini stores the database user and password. Without TEXTO, or
// with "-", TEXTO is one line of standard input.
int Encripta(const std::vector<std::string>& args) {
  if (args.size() > 3) {
    Escreve(stderr, "Uso: --encripta [TEXTO [TAMANHO]]\n");
    return 2;
  }
  int32_t tamanho = 0;
  if (args.size() == 3 && (!TryStrToInt(args[2], tamanho) || tamanho < 0 || tamanho > 4096)) {
    Escreve(stderr, "TAMANHO deve ser um número de 0 a 4096.\n");
    return 2;
  }
  // Typed in, a password shows neither in the process list nor in the shell history.
  std::optional<std::string> texto;
  if (args.size() >= 2 && args[1] != "-")
    texto = args[1];
  else
    texto = LeLinhaSecreta("Texto a cifrar: ");
  if (!texto) {
    Escreve(stderr, "Nenhum texto na entrada padrão.\n");
    return 2;
  }
  Escreve(stdout, TCriptografia::get().encriptaString(*texto, tamanho) + "\n");
  return 0;
}

// How long a stop may take: SIGTERM or SIGINT end the process within 3 s.
constexpr std::chrono::milliseconds kPrazoLiberacao{1800};
constexpr std::chrono::milliseconds kPrazoParada{2200};

// Ends the process: the log's closing line, then the exit. The first caller
// ends it; a second one (the stop's deadline racing the main thread) waits.
// Nothing a worker may still use (static objects, the database client) is
// torn down under it.
[[noreturn]] void EncerraProcesso(int status) {
  static std::mutex encerrando;
  encerrando.lock();  // never released: the process ends here
  TLogArquivo::Instancia().Finaliza();
  std::fflush(nullptr);
  std::_Exit(status);
}

// At the stop signal (on the signal thread, after the running statements
// were cancelled): tells systemd, ends the main loop and, should the orderly
// end not come in time (a queue check waiting on an unreachable server),
// ends the process itself.
void AoParar() {
  NotificaParando();
  TEventLoop::Main().Stop();
  std::this_thread::sleep_for(kPrazoParada);
  EncerraProcesso(0);
}

// Runs the service in the foreground, as the service manager starts it,
// until SIGTERM or SIGINT. Then the worker's statement is cancelled, its
// pair rolled back and its connection closed before the process ends, so no
// other process sharing an embedded database is left waiting on it.
[[noreturn]] void Executa(TDarozedArezuzaRera& servico) {
  // Two processes of one folder would share its FILA folder and log.
  if (!TravaInstancia(ExecutablePath())) {
    const std::string mensagem = "Outra instância do serviço já está em execução nesta pasta: " +
                                 ExecutableFolder() + ". Encerrando.";
    TLogArquivo::Instancia().Erro(&servico, mensagem);
    Escreve(stderr, mensagem + "\n");
    EncerraProcesso(1);
  }
  bool iniciado = true;
  servico.ServiceStart(iniciado);
  if (!iniciado) EncerraProcesso(1);
  TParada::EscutaSinais(AoParar);
  servico.ServiceExecute();
  TSupervisao::Instancia().IniciaWatchdog(IntervaloWatchdog());
  NotificaPronto();
  if (!TParada::Solicitada()) TEventLoop::Main().RunUntilStopped();
  TParada::AguardaLiberacao(kPrazoLiberacao);
  EncerraProcesso(0);
}

}  // namespace

int ExecutaPrincipal(int argc, char** argv) {
  SetVersao(kVersaoSistema);
  TEventLoop::HoldStopSignals();
  // Log files, the registry store and everything else the service creates
  // stay out of reach of other users.
  ::umask(0027);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  try {
    const char* programa = argc > 0 ? argv[0] : "darozed-arezuza-rera";
    if (TemArgumento(args, "--help")) {
      Escreve(stdout, Ajuda(programa));
      return 0;
    }
    if (!args.empty() && args[0] == "--encripta") return Encripta(args);
    if (TemArgumento(args, "--version")) {
      Escreve(stdout, Versao() + "\n");
      return 0;
    }
    if (const auto status = ExecutaComandoOperador(args, {"--help", "--version", "--encripta"}, Ajuda(programa)))
      return *status;
    RegistraServidorOffLineIntf();
    TDarozedArezuzaRera servico(args);
    if (TemChave(args, "INSTALL")) return InstalaServico(servico, args, TemChave(args, "SILENT"));
    if (TemChave(args, "UNINSTALL")) return DesinstalaServico(servico, TemChave(args, "SILENT"));
    Executa(servico);
  } catch (...) {
    TEventLoop::ReportUnhandled("serviço", std::current_exception());
    return 1;
  }
}

}  // namespace dar
