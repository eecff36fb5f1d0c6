// "--falhas": the failed rows of the queue (STATUS 3) for an operator, in ID
// order, optionally of one branch or one branch/machine pair: ID, pair, table,
// error and execution time; then the latest rows of IntegErro.
//
// Thread safety: one call at a time per connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "db/SQLConnection.h"
#include "service/OperacaoComum.h"

namespace dar {

struct TLinhaFalha {
  int32_t Id = 0;
  std::string Filial;   // CODEMPRESA, or IntegErro.CodEmpresa
  std::string Maquina;  // MAQUINA, or IntegErro.MaquinaECF
  std::string Tabela;   // empty for IntegErro
  std::string MsgErro;  // whole text
  std::optional<TDateTime> Data;  // DATA_EXECUCAO, or IntegErro.DataErro
};

struct TFalhas {
  int64_t Total = 0;                  // failed rows matching the filter
  std::vector<TLinhaFalha> Linhas;    // the first `limite` of them, by ID
  std::vector<TLinhaFalha> IntegErro; // the latest `limite` IntegErro rows, newest first
};

// Reads the failed rows. REQUIRES: `pConexao` open, no transaction active;
// `pLimite` > 0. Raises EDatabaseError.
TFalhas LeFalhas(TSQLConnection& pConexao, const std::optional<TFiltroPar>& pFiltro, int pLimite);

// The failed rows aligned for a terminal (first line of each error), and as a
// JSON list of {"id","filial","maquina","tabela","msg_erro","data_execucao"}
// (the whole error; IntegErro is not part of it).
std::string FalhasTexto(const TFalhas& pFalhas);
std::string FalhasJson(const TFalhas& pFalhas);

// The command; returns the exit status. Raises EOperacao when the database
// cannot be opened.
int ExecutaFalhas(const std::optional<TFiltroPar>& pFiltro, int pLimite, bool pJson);

}  // namespace dar
