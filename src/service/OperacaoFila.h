// "--fila": the queue at a glance, for an operator. Per branch/machine pair of
// IGFMAQUINA: pending rows, failed rows, rows integrated in the last 24 hours
// and the inclusion time of the oldest pending row; then the pending rows of
// pairs missing from IGFMAQUINA (never integrated), the pending rows without
// their script file, and the script files no pending or failed row will use
// (orphans: row missing, integrated or synchronized).
//
// Reads only the pending and failed rows and the integrations of the last
// 24 hours, through the indexes IX_FILAINTEGOFFLINE_STATUS (STATUS,
// DATA_EXECUCAO) and IX_FILAINTEGOFFLINE_PENDENTE: its cost follows the open
// part of the queue, not the history of integrated rows.
//
// Thread safety: one call at a time per connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "db/SQLConnection.h"

namespace dar {

struct TResumoPar {
  std::string Filial;   // IGFMAQUINA.MAQUINA
  std::string Maquina;  // IGFMAQUINA.MAQUINAECF
  int64_t Pendentes = 0;
  int64_t Falhas = 0;
  int64_t Integrados24h = 0;
  std::optional<TDateTime> PendenteMaisAntigo;  // DATA_INCLUSAO
};

struct TResumoFila {
  TDateTime Momento;                  // when it was read
  std::vector<TResumoPar> Pares;      // in IGFMAQUINA order (branch, machine)
  int64_t SemPar = 0;                 // pending rows of pairs not in IGFMAQUINA
  std::vector<int32_t> SemArquivo;    // pending rows without script file, by ID
  std::vector<int32_t> ArquivosOrfaos;  // script files of no open row, by ID
};

// Reads the summary. REQUIRES: `pConexao` open, no transaction active.
// Raises EDatabaseError.
TResumoFila LeResumoFila(TSQLConnection& pConexao);

// The summary aligned for a terminal, and as one JSON object:
// {"pares":[{"filial","maquina","pendentes","falhas","integrados_24h",
// "pendente_mais_antigo"}],"sem_par","sem_arquivo","arquivos_orfaos"}.
std::string ResumoFilaTexto(const TResumoFila& pResumo);
std::string ResumoFilaJson(const TResumoFila& pResumo);

// The command: prints the summary (JSON with `pJson`); returns the exit status.
// Raises EOperacao when the database cannot be opened.
int ExecutaFila(bool pJson);

}  // namespace dar
