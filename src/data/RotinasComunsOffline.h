// Connection setup: AbreConexao configures and opens every database
// connection of the system from "caminho.ini" beside the executable (section
// "DATABASEESTOQUE": CAMINHO, and USUARIO and SENHA enciphered by
// TCriptografia). The file is read again on every call; nothing is kept.
//
// Thread safety: may run on any thread; each connection is used by one
// thread at a time.
#pragma once

#include "db/SQLConnection.h"

namespace dar {

// Configures `pConexao` (a new, not yet opened connection owned by the caller)
// and opens it. Raises Exception "Caminho do banco de dados não configurado
// no arquivo caminho.ini.\r\nEntre em contato com o suporte técnico." when
// CAMINHO is empty or missing, and Exception "Não foi possível abrir o banco
// de dados <CAMINHO> : <BR><reason><BR> Entre em contato com o suporte
// técnico." when the connection cannot be configured or opened (both logged
// first). Errors outside the system's error family pass unchanged.
void AbreConexao(TSQLConnection& pConexao);

}  // namespace dar
