/*
 * Builds the files that tests place beside the service. One is the caminho.ini text, with user and
 * password enciphered. The other is a script file as a JSON array whose first element is the
 * statement.
 */
#include "support/ArquivosInstalacao.h"

#include <fstream>

#include "core/Exception.h"
#include "data/Criptografia.h"

namespace dar::test {
namespace {

// Escapes only the quote, the backslash, CR and LF. Other bytes, including other control
// characters and UTF-8, are copied unchanged. For example, a"b becomes "a\"b".
std::string JsonTexto(const std::string& s) {
  std::string r = "\"";
  for (const char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      default: r += c;
    }
  }
  return r + "\"";
}

}  // namespace

std::string TextoCaminhoIni(const std::string& caminho, const std::string& usuario, const std::string& senha) {
  const TCriptografia& cifra = TCriptografia::get();
  std::string texto = "[DATABASEESTOQUE]\r\nCAMINHO=" + caminho + "\r\n";
  if (!usuario.empty()) texto += "USUARIO=" + cifra.encriptaString(usuario) + "\r\n";
  if (!senha.empty()) texto += "SENHA=" + cifra.encriptaString(senha) + "\r\n";
  return texto;
}

void EscreveCaminhoIni(const std::string& pasta, const std::string& conteudo) {
  // Binary mode keeps the \r\n line ends exactly as given, and trunc replaces any earlier file.
  std::ofstream arquivo(pasta + "/caminho.ini", std::ios::binary | std::ios::trunc);
  arquivo << conteudo;
  // Failure shows up only at the flush, which then throws.
  if (!arquivo.flush()) throw Exception("Cannot write " + pasta + "/caminho.ini");
}

std::string ScriptJson(const std::string& sql, const std::vector<CampoScript>& campos) {
  std::string r = "[{\"nome\":\"SQLVELMORAOFFLINE\",\"tipo\":\"S\",\"valor\":" + JsonTexto(sql) + "}";
  for (const auto& c : campos)
    r += ",{\"nome\":" + JsonTexto(c.nome) + ",\"tipo\":" + JsonTexto(c.tipo) + ",\"valor\":" + JsonTexto(c.valor) +
         "}";
  return r + "]";
}

}  // namespace dar::test
