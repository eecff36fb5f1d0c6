#include "service/Principal.h"

#include <cstdio>
#include <cstdlib>
#include <string>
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
#include "platform/ServiceUnit.h"
#include "service/DarozedArezuzaRera.h"
#include "service/Operacao.h"

namespace dar {
namespace {

constexpr const char* kAjuda =
    "Uso: %s [NOME] [/install | /uninstall] [/silent]\n"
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
    "  /uninstall    remove a unidade systemd do serviço e termina\n"
    "  /silent       com /install ou /uninstall: não mostra mensagem de sucesso\n"
    "  --encripta TEXTO [TAMANHO]\n"
    "                mostra TEXTO cifrado como USUARIO e SENHA do caminho.ini o\n"
    "                guardam (completado até TAMANHO caracteres) e termina\n"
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

// "--encripta TEXTO [TAMANHO]": prints the enciphered form of TEXTO, the way
// caminho.ini stores the database user and password.
int Encripta(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) {
    Escreve(stderr, "Uso: --encripta TEXTO [TAMANHO]\n");
    return 2;
  }
  int32_t tamanho = 0;
  if (args.size() == 3 && (!TryStrToInt(args[2], tamanho) || tamanho < 0 || tamanho > 4096)) {
    Escreve(stderr, "TAMANHO deve ser um número de 0 a 4096.\n");
    return 2;
  }
  Escreve(stdout, TCriptografia::get().encriptaString(args[1], tamanho) + "\n");
  return 0;
}

int Instala(const TDarozedArezuzaRera& servico, bool silencioso) {
  try {
    const std::string caminho = InstallSystemdUnit(servico.Name(), servico.DisplayName(),
                                                   ExecutablePath(), kNomeServicoPadrao);
    if (!silencioso)
      Escreve(stdout, "Service installed successfully: " + caminho +
                          "\nTo start it now and at every boot: systemctl daemon-reload && "
                          "systemctl enable --now " + servico.Name() + "\n");
    return 0;
  } catch (const Exception& e) {
    Escreve(stderr, "Service failed to install with error: " + e.Message() + "\n");
    return 1;
  }
}

int Desinstala(const TDarozedArezuzaRera& servico, bool silencioso) {
  try {
    const std::string caminho = UninstallSystemdUnit(servico.Name());
    if (!silencioso)
      Escreve(stdout, "Service uninstalled successfully: " + caminho +
                          "\nIf it was running: systemctl stop " + servico.Name() +
                          " && systemctl daemon-reload\n");
    return 0;
  } catch (const Exception& e) {
    Escreve(stderr, "Service failed to uninstall with error: " + e.Message() + "\n");
    return 1;
  }
}

// Ends the process once the service has stopped. A worker may still be
// running: nothing it may be using (static objects, the database client) is
// torn down under it. Its open transaction ends with the process and is
// rolled back by the server; the log's closing line is written first.
[[noreturn]] void EncerraProcesso(int status) {
  TLogArquivo::Instancia().Finaliza();
  std::fflush(nullptr);
  std::_Exit(status);
}

// Runs the service in the foreground, as the service manager starts it,
// until SIGTERM or SIGINT.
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
  servico.ServiceExecute();
  TEventLoop::Main().Run();
  EncerraProcesso(0);
}

}  // namespace

int ExecutaPrincipal(int argc, char** argv) {
  SetVersao(kVersaoSistema);
  TEventLoop::HoldStopSignals();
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
    if (TemChave(args, "INSTALL")) return Instala(servico, TemChave(args, "SILENT"));
    if (TemChave(args, "UNINSTALL")) return Desinstala(servico, TemChave(args, "SILENT"));
    Executa(servico);
  } catch (...) {
    TEventLoop::ReportUnhandled("serviço", std::current_exception());
    return 1;
  }
}

}  // namespace dar
