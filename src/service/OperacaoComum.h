// What the operator's commands (--fila, --falhas, --reprocessa, --verifica)
// share: their connection to the database, the branch/machine filter, and the
// forms in which they print dates, messages and tables.
//
// Thread safety: plain functions and values; each command runs on the main
// thread of its own short-lived process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "db/SQLConnection.h"

namespace dar {

// A command cannot go on (bad arguments, a database that does not open).
// Its message is printed on standard error as it is.
DAR_DECLARE_EXCEPTION(EOperacao, Exception)

// Opens the database named by caminho.ini beside the executable, the way the
// service does (AbreConexao). With `pSemEspera` its transactions do not wait
// for locks that another connection holds: a statement that meets one fails
// at once. Raises EOperacao "Não foi possível abrir o banco de dados: ..."
// with the reason when it cannot.
std::unique_ptr<TSQLConnection> AbreConexaoOperador(bool pSemEspera = false);

// "FILIAL" or "FILIAL:MAQUINA" of the command line.
struct TFiltroPar {
  std::string Filial;
  std::optional<std::string> Maquina;

  // Raises EOperacao for an empty branch or machine.
  static TFiltroPar De(const std::string& pTexto);
  // SQL condition on the queue's CODEMPRESA/MAQUINA (or the given columns),
  // with the values quoted; "" when there is no filter.
  static std::string Condicao(const std::optional<TFiltroPar>& pFiltro,
                              const std::string& pColunaFilial = "CODEMPRESA",
                              const std::string& pColunaMaquina = "MAQUINA");
};

// "2026-12-12T10:00:00" (JSON) and "2026-12-12 10:00:00" (terminal).
std::string DataHoraIso(TDateTime pData);
std::string DataHoraTexto(TDateTime pData);
// The first line of a text (up to its first CR or LF).
std::string PrimeiraLinha(const std::string& pTexto);
// Width of a UTF-8 text on a terminal (one column per character).
size_t LarguraTexto(const std::string& pTexto);

// A text table aligned for a terminal: columns as wide as their widest cell,
// two blanks between them; columns marked numeric are aligned to the right.
class TTabelaTexto {
 public:
  explicit TTabelaTexto(std::vector<std::string> pCabecalho, std::vector<bool> pNumerica = {});
  void Adiciona(std::vector<std::string> pLinha);
  bool Vazia() const { return linhas_.empty(); }
  // Header and rows, each line ended with "\n" (no trailing blanks).
  std::string Texto() const;

 private:
  std::vector<std::string> cabecalho_;
  std::vector<bool> numerica_;
  std::vector<std::vector<std::string>> linhas_;
};

// Up to `pMaximo` IDs separated by ", ", then " ..." when there are more.
std::string ListaIds(const std::vector<int32_t>& pIds, size_t pMaximo = 20);

}  // namespace dar
