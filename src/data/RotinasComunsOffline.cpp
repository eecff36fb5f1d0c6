/*
 * Opens a connection from the CAMINHO, USUARIO and SENHA entries of the ini file beside the
 * executable. An empty path is logged and raised before any parameter is set. Otherwise the
 * parameters are set and the connection opened in one try block, and a failure there is logged
 * with the path, the user and a password mask, then raised again with the path and the original
 * message.
 */
#include "data/RotinasComunsOffline.h"

#include "core/AppPath.h"
#include "core/Exception.h"
#include "core/IniFile.h"
#include "data/Criptografia.h"
#include "logging/LogArquivo.h"

namespace dar {
namespace {

constexpr const char* kArquivoIni = "caminho.ini";
constexpr const char* kSecao = "DATABASEESTOQUE";
constexpr const char* kSenhaMascarada = "********";

}  // namespace

void AbreConexao(TSQLConnection& pConexao) {
  TLogArquivo& log = TLogArquivo::Instancia();
  const std::string pasta = ExecutableFolder();
  const TIniFile ini(pasta + kArquivoIni);
  const std::string caminho = ini.ReadString(kSecao, "CAMINHO");
  if (caminho.empty()) {
    log.Erro(nullptr, ": Caminho do banco de dados não configurado no arquivo caminho.ini dentro do diretório: " + pasta);
    throw Exception(
        "Caminho do banco de dados não configurado no arquivo caminho.ini.\r\nEntre em contato com o suporte técnico.");
  }
  try {
    pConexao.SetParam("Database", caminho);
    // USUARIO and SENHA are stored enciphered and are deciphered here, so the connection
    // parameters hold the plain values.
    pConexao.SetParam("User_Name", TCriptografia::get().decriptaString(ini.ReadString(kSecao, "USUARIO")));
    pConexao.SetParam("Password", TCriptografia::get().decriptaString(ini.ReadString(kSecao, "SENHA")));
    // Fixed whatever the ini file holds; with WIN1252 the connection converts texts to and from
    // Windows-1252.
    pConexao.SetParam("ServerCharSet", "WIN1252");
    pConexao.SetParam("VendorLibWin64", "fbclient.dll");
    pConexao.Open();
  } catch (const Exception& e) {
    log.Erro(nullptr, e.Message());
    log.Info(nullptr, "DataBase: " + caminho);
    log.Info(nullptr, "User_Name: " + pConexao.Param("User_Name"));
    // The password itself never reaches the log.
    log.Info(nullptr, std::string("PassWord: ") + (pConexao.Param("Password").empty() ? "" : kSenhaMascarada));
    throw Exception("Não foi possível abrir o banco de dados " + caminho + " : <BR>" + e.Message() + "<BR>" +
                    " Entre em contato com o suporte técnico.");
  }
}

}  // namespace dar
