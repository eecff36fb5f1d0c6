// The files the producers and the installer leave beside the service, as
// tests write them: caminho.ini and the queue's script files.
#pragma once

#include <string>
#include <vector>

namespace dar::test {

// caminho.ini pointing at `caminho`, with the user and password enciphered
// as the installations keep them; an empty user or password leaves its key out.
std::string TextoCaminhoIni(const std::string& caminho, const std::string& usuario = "SYSDBA",
                            const std::string& senha = "masterkey");
// Writes `conteudo` (bytes, as given) as caminho.ini of the folder `pasta`.
void EscreveCaminhoIni(const std::string& pasta, const std::string& conteudo);

// One element of a script file.
struct CampoScript {
  std::string nome, tipo, valor;
};
// The JSON text (UTF-8) of a script file: the statement first, as the field
// SQLVELMORAOFFLINE of type S, then the fields in order.
std::string ScriptJson(const std::string& sql, const std::vector<CampoScript>& campos = {});

}  // namespace dar::test
