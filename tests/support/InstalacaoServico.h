// InstalacaoServico: the service executable installed in a temporary folder
// of its own (a copy of the binary, FILA/ and log/ beside it), run as a child
// process with its working directory elsewhere, the way systemd runs it.
// The child shares embedded databases with the test (FIREBIRD is passed on).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dar::test {

class InstalacaoServico {
 public:
  InstalacaoServico();
  // Kills a child still running and removes the folders.
  ~InstalacaoServico();
  InstalacaoServico(const InstalacaoServico&) = delete;
  InstalacaoServico& operator=(const InstalacaoServico&) = delete;

  // The installation folder (holds the executable, caminho.ini, FILA/, log/).
  const std::filesystem::path& Pasta() const { return instalacao_; }
  const std::filesystem::path& Executavel() const { return executavel_; }

  // Writes `conteudo` as the file `nome` of the installation folder.
  void EscreveArquivo(const std::string& nome, const std::string& conteudo) const;
  // Writes the script file FILA/<id>.json.
  void EscreveScript(int id, const std::string& conteudo) const;
  bool ScriptExiste(int id) const;

  // Starts the executable with `argumentos`; standard output and error go to
  // files of the test folder (Saida(), Erros()).
  void Inicia(const std::vector<std::string>& argumentos = {});
  bool EmExecucao() const { return pid_ > 0; }
  void Sinaliza(int sinal) const;
  // Runs the executable once more with `argumentos` beside the child (an
  // operator's command) and waits for it; killed after `limite`. Status -1
  // on timeout or death by signal; output and errors as text.
  struct Resultado {
    int status = -1;
    std::string saida;
    std::string erros;
  };
  Resultado Executa(const std::vector<std::string>& argumentos,
                    std::chrono::milliseconds limite = std::chrono::milliseconds(60000)) const;

  // Waits for the child to end; its exit status, or -1 on timeout or death by signal.
  int Espera(std::chrono::milliseconds limite = std::chrono::milliseconds(60000));

  // Every log file of the installation, in name order, as written (Windows-1252).
  std::string Log() const;
  // Waits until `condicao(Log())` holds; false on timeout.
  bool EsperaLog(const std::function<bool(const std::string&)>& condicao,
                 std::chrono::milliseconds limite = std::chrono::milliseconds(60000)) const;
  bool EsperaNoLog(const std::string& texto,
                   std::chrono::milliseconds limite = std::chrono::milliseconds(60000)) const;
  std::string Saida() const;
  std::string Erros() const;

 private:
  std::filesystem::path raiz_;
  std::filesystem::path instalacao_;
  std::filesystem::path trabalho_;
  std::filesystem::path executavel_;
  pid_t pid_ = -1;
};

// The INSERT of a pending queue row as a producer writes it: origin id
// 500 + id, action 'I', queued now.
std::string SqlLinhaFila(int id, const std::string& filial, const std::string& maquina,
                         const std::string& tabela);

// Waits until `condicao()` holds, polling; false on timeout.
bool EsperaAte(const std::function<bool()>& condicao, std::chrono::milliseconds limite);

}  // namespace dar::test
