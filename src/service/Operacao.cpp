/*
 * Parses the operator's command line and hands each command to its Executa* function.
 * ExecutaComandoOperador drops a leading service name, tries Comando on the remaining arguments,
 * and, when no command matches, rejects unknown "--" options or returns null so the caller goes
 * on. A malformed command line raises EUsoOperacao, which gives status 2 and prints the usage. Any
 * other Exception gives status 1 with its message only. After a command finishes, or fails with an
 * Exception, stdout is flushed and the log is drained and switched off.
 */
#include "service/Operacao.h"

#include <algorithm>
#include <cstdio>

#include "core/Exception.h"
#include "core/NumberFormat.h"
#include "logging/LogArquivo.h"
#include "service/OperacaoComum.h"
#include "service/OperacaoFalhas.h"
#include "service/OperacaoFila.h"
#include "service/OperacaoReprocessa.h"
#include "service/OperacaoVerifica.h"

namespace dar {
namespace {

// AjudaComandosOperador returns this text as it stands. Nothing builds it from the parsing below,
// so it must be kept in step with that parsing by hand.
constexpr const char* kAjudaComandos =
    "\n"
    "Comandos do operador (leem caminho.ini ao lado do executável e funcionam com o\n"
    "serviço em execução; saída 0: feito, 1: falha ou pedido não atendido por\n"
    "inteiro, 2: linha de comando inválida):\n"
    "  --fila [--json]\n"
    "                pendentes, falhas, integrados nas últimas 24 h e o pendente\n"
    "                mais antigo de cada filial/máquina de IGFMAQUINA; pendentes sem\n"
    "                par em IGFMAQUINA ou sem arquivo de script; arquivos órfãos\n"
    "  --falhas [FILIAL[:MAQUINA]] [--limite N] [--json]\n"
    "                as linhas com falha (STATUS 3) e os últimos registros de\n"
    "                IntegErro (N por lista, padrão 50)\n"
    "  --reprocessa ID...\n"
    "                devolve à fila (STATUS 0) as linhas com falha cujos arquivos de\n"
    "                script existem; as demais são listadas e ficam como estão\n"
    "  --reprocessa-falhas FILIAL[:MAQUINA]\n"
    "                o mesmo para todas as linhas com falha da filial/máquina\n"
    "  --verifica    verifica caminho.ini, o banco de dados, as tabelas, as pastas\n"
    "                FILA/ e log/ e a seção [SERVICO]; uma linha OK ou FALHA cada\n";

// The default for --limite. LeNumero rejects any value outside 1 to kLimiteMaximo.
constexpr int kLimitePadrao = 50;
constexpr int kLimiteMaximo = 1000000;

// A wrong command line: its text and the usage go to standard error, status 2.
DAR_DECLARE_EXCEPTION(EUsoOperacao, Exception)

bool EhOpcao(const std::string& pArg) { return pArg.size() > 2 && pArg.compare(0, 2, "--") == 0; }

// Accepts only integers from 1 to pMaximo. For example, "0", "-3" and "abc", or "2000000" for
// --limite, all raise EUsoOperacao naming pOQue, so the command ends with status 2.
int32_t LeNumero(const std::string& pTexto, int32_t pMaximo, const std::string& pOQue) {
  int32_t n = 0;
  if (!TryStrToInt(pTexto, n) || n < 1 || n > pMaximo)
    throw EUsoOperacao(pOQue + " inválido: \"" + pTexto + "\" (um número de 1 a " + std::to_string(pMaximo) + ").");
  return n;
}

// Rewraps the EOperacao of TFiltroPar::De as EUsoOperacao, so a malformed FILIAL:MAQUINA gives
// status 2 with the usage instead of status 1.
TFiltroPar LeFiltro(const std::string& pTexto) {
  try {
    return TFiltroPar::De(pTexto);
  } catch (const EOperacao& e) {
    throw EUsoOperacao(e.Message());
  }
}

// pArgs[0] is the command, so the message names it. For example, {"--verifica", "x"} with pDesde 1
// reports "x".
void SemMaisArgumentos(const std::vector<std::string>& pArgs, size_t pDesde) {
  if (pArgs.size() > pDesde) throw EUsoOperacao("Argumento inesperado para " + pArgs[0] + ": \"" + pArgs[pDesde] + "\".");
}

// "[--json]" after the command; true when given.
bool LeSoJson(const std::vector<std::string>& pArgs) {
  // Only pArgs[1] is checked, so "--fila x --json" fails on "x".
  const bool json = pArgs.size() > 1 && pArgs[1] == "--json";
  SemMaisArgumentos(pArgs, json ? 2 : 1);
  return json;
}

int Falhas(const std::vector<std::string>& pArgs) {
  std::optional<TFiltroPar> filtro;
  int limite = kLimitePadrao;
  bool json = false;
  // Options may come in any order. The first non-option is the filter. A second non-option, or any
  // other option, reaches SemMaisArgumentos, which always throws here because i < size; for
  // example, "--falhas 01 02" rejects "02".
  for (size_t i = 1; i < pArgs.size(); ++i) {
    if (pArgs[i] == "--json") {
      json = true;
    } else if (pArgs[i] == "--limite") {
      // The pre-increment both detects a --limite with no value after it and makes the loop skip
      // the number once it is read.
      if (++i == pArgs.size()) throw EUsoOperacao("--limite pede um número.");
      limite = LeNumero(pArgs[i], kLimiteMaximo, "Limite");
    } else if (!EhOpcao(pArgs[i]) && !filtro) {
      filtro = LeFiltro(pArgs[i]);
    } else {
      SemMaisArgumentos(pArgs, i);
    }
  }
  return ExecutaFalhas(filtro, limite, json);
}

int Reprocessa(const std::vector<std::string>& pArgs) {
  // Every ID is validated before ExecutaReprocessa runs, so one bad ID rejects the whole command.
  if (pArgs.size() < 2) throw EUsoOperacao("--reprocessa pede ao menos um ID.");
  std::vector<int32_t> ids;
  for (size_t i = 1; i < pArgs.size(); ++i) ids.push_back(LeNumero(pArgs[i], INT32_MAX, "ID"));
  return ExecutaReprocessa(ids);
}

int ReprocessaFalhas(const std::vector<std::string>& pArgs) {
  if (pArgs.size() < 2) throw EUsoOperacao("--reprocessa-falhas pede FILIAL ou FILIAL:MAQUINA.");
  SemMaisArgumentos(pArgs, 2);
  return ExecutaReprocessaFalhas(LeFiltro(pArgs[1]));
}

// The command named by pArgs[0], or null when it names none.
std::optional<int> Comando(const std::vector<std::string>& pArgs) {
  // pArgs is never empty here, because the caller checks resto first.
  const std::string& comando = pArgs[0];
  if (comando == "--fila") return ExecutaFila(LeSoJson(pArgs));
  if (comando == "--falhas") return Falhas(pArgs);
  if (comando == "--reprocessa") return Reprocessa(pArgs);
  if (comando == "--reprocessa-falhas") return ReprocessaFalhas(pArgs);
  if (comando == "--verifica") {
    SemMaisArgumentos(pArgs, 1);
    return ExecutaVerifica();
  }
  return std::nullopt;
}

// The log is the running service's own: a command's lines go into it, its
// closing line does not.
void DispensaLinhaFinalDoLog() {
  // Waits for the pending log lines before switching the log off, so the command's own lines are
  // written but nothing after them.
  TLogArquivo& log = TLogArquivo::Instancia();
  log.AguardaPendentes();
  log.SetLogAtivo(false);
}

void EscreveErro(const std::string& pTexto) {
  std::fputs((pTexto + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

const char* AjudaComandosOperador() { return kAjudaComandos; }

std::optional<int> ExecutaComandoOperador(const std::vector<std::string>& pArgs,
                                          const std::vector<std::string>& pOpcoesConhecidas,
                                          const std::string& pUso) {
  // A first argument that does not begin with "-" or "/" names the service.
  const bool comNome = !pArgs.empty() && (pArgs[0].empty() || (pArgs[0][0] != '-' && pArgs[0][0] != '/'));
  // For example, {"Loja1", "--fila"} leaves {"--fila"}, and {"--fila"} stays as it is. An empty
  // first argument also counts as a name here.
  const std::vector<std::string> resto(pArgs.begin() + (comNome ? 1 : 0), pArgs.end());
  try {
    if (!resto.empty()) {
      if (const std::optional<int> status = Comando(resto)) {
        // Standard output is flushed before the log is closed and the status returned.
        std::fflush(stdout);
        DispensaLinhaFinalDoLog();
        return status;
      }
    }
    // Reached only when no command matched. Any "--" option not in pOpcoesConhecidas is a usage
    // error, while "/" options, single-dash options and plain words pass through to the caller.
    for (const std::string& arg : resto)
      if (EhOpcao(arg) && std::find(pOpcoesConhecidas.begin(), pOpcoesConhecidas.end(), arg) == pOpcoesConhecidas.end())
        throw EUsoOperacao("Opção desconhecida: " + arg);
    return std::nullopt;
  } catch (const EUsoOperacao& e) {
    EscreveErro(e.Message() + "\n\n" + pUso);
    return 2;
  } catch (const Exception& e) {
    std::fflush(stdout);
    DispensaLinhaFinalDoLog();
    EscreveErro(e.Message());
    return 1;
  }
}

}  // namespace dar
