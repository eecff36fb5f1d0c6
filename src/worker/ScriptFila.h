// The queue's script files: one file per queue row, named after the row's ID
// with the extension ".json", in the folder FILA beside the executable.
// Producers write the file first and insert the queue row afterwards; the
// worker reads the file when it integrates the row and deletes it once the
// row's batch has been committed with the row integrated.
//
// Thread safety: the functions keep no state; the worker thread is their only
// caller in the service.
#pragma once

#include <cstdint>
#include <string>

#include "json/Json.h"

namespace dar {

// The executable's folder, ending with "/".
std::string DiretorioAplicacao();

// The script folder text: the executable's folder followed by "/FILA/" (two
// separators in a row, harmless, and shown so in messages).
std::string PastaScripts();

// The script file of queue row `pId`: PastaScripts() + pId + ".json".
std::string CaminhoScript(int32_t pId);

// The whole text of the script file of row `pId`, every line followed by
// CR LF. Creates a missing script folder first (one level; failure ignored).
// Raises Exception "Erro ao carregar arquivo de script: <path> Motivo: <reason>"
// when the file is missing ("Arquivo não encontrado."), is open for writing by
// a producer, is too large or cannot be read.
std::string CarregaScript(int32_t pId);

// The script of row `pId` read into a JSON tree: the text CarregaScript gives,
// read by TJson::ParseText, without ever holding the whole text (scripts may
// be tens of megabytes). Null when the reader does not accept the text.
// Raises as CarregaScript.
TJsonNode CarregaDocumentoScript(int32_t pId);

// Deletes the script file of row `pId` if it exists. Never raises; a file that
// cannot be deleted stays.
void ExcluiScript(int32_t pId);

// Splits `pTexto` into lines at CR LF, CR or LF and joins them again, each
// followed by CR LF (empty text stays empty).
std::string NormalizaQuebrasLinha(const std::string& pTexto);

}  // namespace dar
