// TConexao: the connection manager of the business library. It finds the
// database path and credentials in one of several places beside the
// executable (the configuration files "Caminho.ini", "Caminho.dir" and
// "Velmora.ini", or the registry key "SOFTWARE\Corvana\Velmora"), keeps one
// open Firebird connection (dialect 1) for the process, and offers
// transactions, a few server queries and the registry-held parameters.
//
// Thread safety: none. The process-wide instance is meant for one thread, and
// so is the one managed connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/Object.h"
#include "db/SQLConnection.h"

namespace dar {

// Credentials used when none are configured.
inline constexpr const char* kUsuarioPadraoBD = "SYSDBA";
inline constexpr const char* kSenhaPadraoBD = "plumbagor";

class TConexao : public TObject {
 public:
  // The process-wide instance, created on first call, freed at process end.
  static TConexao& get();
  static TConexao& getInstance() { return get(); }

  TConexao() = default;
  ~TConexao() override = default;
  TConexao(const TConexao&) = delete;
  TConexao& operator=(const TConexao&) = delete;

  std::string ClassName() const override { return "TConexao"; }

  // The managed connection (owned by this object): created from the loaded
  // parameters when there is none, opened when closed. Raises Exception when
  // no database path is configured or the connection cannot be opened.
  TSQLConnection* getConn();

  // A new opened connection, owned by the caller (not the managed one), or
  // null when the path is empty. An empty user is "SYSDBA", an empty password
  // the default password. Raises Exception "Ocorreu um erro ao ao tentar
  // comunicar com o banco de dados.\r\nMotivo: <reason>" (logged first).
  std::unique_ptr<TSQLConnection> CreateConnection(const std::string& pCaminhoBD,
                                                   const std::string& pUsuarioBD,
                                                   const std::string& pSenhaBD);
  // The same with the configured parameters (loaded first when any is empty).
  std::unique_ptr<TSQLConnection> CreateConnection();

  // Replaces the managed connection by one made with these values. True.
  bool DefineParametrosConexaoTemp(const std::string& pCaminhoBD, const std::string& pUsuarioBD,
                                   const std::string& pSenhaBD);
  // Drops the managed connection and builds it again from the configured values. True.
  bool DefineParametrosPadrao();

  // Start / commit / roll back a read-committed transaction on `pConexao`
  // (null: the managed connection). True when done or nothing to do; raise
  // Exception "Não foi possível iniciar a transação. \r\n<reason>" (confirmar,
  // cancelar) on failure.
  bool iniciaTransacao(TSQLConnection* pConexao = nullptr);
  bool confirmaTransacao(TSQLConnection* pConexao = nullptr);
  bool cancelaTransacao(TSQLConnection* pConexao = nullptr);

  // The server's current date (the local date when the server answers no row).
  TDateTime DataServidor();
  // The server's current time as "HH:NN:SS".
  std::string HoraServidor();
  // Reconnects the managed connection and counts the distinct client
  // addresses attached to the database.
  int32_t QuantidadeUsuariosConectados();

  // Whether usable parameters are held under "SOFTWARE\Corvana\<pKeyName>"
  // (remembered when found). Logs and answers False on failure.
  bool VerificaParametrosConexaoRegistroWindows(const std::string& pKeyName);
  // Stores the parameters under "SOFTWARE\Corvana\<pKeyName>" (user and
  // password enciphered, only when not empty). Logs and answers False on failure.
  bool AtualizaOuInsereParametrosConexaoRegistroWindows(const std::string& pKeyName,
                                                        const std::string& pCaminhoBD,
                                                        const std::string& pUsuarioBD,
                                                        const std::string& pSenhaBD);

  // The current parameters. CaminhoBD loads them first when path, user or
  // password is empty.
  std::string CaminhoBD();
  const std::string& UsuarioBD() const { return vUsuarioBD; }
  const std::string& SenhaBD() const { return vSenhaBD; }
  const std::string& CaminhoBDRegistroWindows() const { return vCaminhoBDRegistroWindows; }
  const std::string& UsuarioBDRegistroWindows() const { return vUsuarioBDRegistroWindows; }
  const std::string& SenhaBDRegistroWindows() const { return vSenhaBDRegistroWindows; }

 private:
  void CarregaParametros();
  void CarregaParametrosPadrao();
  bool ParametrosIncompletos() const;

  std::unique_ptr<TSQLConnection> vConexao;
  std::string vCaminhoBD;
  std::string vUsuarioBD;
  std::string vSenhaBD;
  std::string vCaminhoBDRegistroWindows;
  std::string vUsuarioBDRegistroWindows;
  std::string vSenhaBDRegistroWindows;
};

}  // namespace dar
