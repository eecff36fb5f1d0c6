/*
 * Locates the database path and credentials and owns the process's one managed connection.
 * CarregaParametros clears the stored values, then tries sources beside the executable in order:
 * an ini file with per-section values, a one-line path file, then the registry. A further ini
 * file, when present, overrides the credentials found. getConn and CreateConnection load these
 * parameters on demand and open connections built by MontaConexao. The transaction helpers act on
 * a given connection or on the managed one, and the registry helpers keep the last values seen in
 * fields separate from the active parameters.
 */
#include "library/Conexao.h"

#include <filesystem>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/IniFile.h"
#include "core/StrUtils.h"
#include "data/Criptografia.h"
#include "db/SQLQuery.h"
#include "db/Transacao.h"
#include "platform/WindowsRegistry.h"
#include "logging/LogArquivo.h"

namespace dar {
namespace {

constexpr const char* kChaveRegistroPadrao = "Velmora";
constexpr const char* kFalhaConexao = "Ocorreu um erro ao ao tentar comunicar com o banco de dados.\r\nMotivo: ";
constexpr const char* kFalhaParametros = "Não foi possível conectar ao banco de dados. \r\n";

// The file `nome` in `pasta`, found without regard to letter case as on the
// installations' file systems; empty when there is none.
std::string ArquivoNaPasta(const std::string& pasta, const std::string& nome) {
  namespace fs = std::filesystem;
  // The error_code overloads keep filesystem failures from throwing: a missing or unreadable
  // folder just ends the search with an empty result.
  std::error_code erro;
  // An exact-name match is tried first; the directory scan is needed only when the case differs,
  // for example "caminho.ini" on disk for the name "Caminho.ini".
  if (fs::is_regular_file(pasta + nome, erro)) return pasta + nome;
  for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
    if (SameText(it->path().filename().string(), nome) && it->is_regular_file(erro))
      return it->path().string();
  }
  return "";
}

// An empty value is returned as is, so an absent user or password stays empty and never reaches
// the cipher.
std::string Decifra(const std::string& valor) {
  return valor.empty() ? valor : TCriptografia::get().decriptaString(valor);
}

// The connection with the driver settings of the installations and dialect 1.
std::unique_ptr<TSQLConnection> MontaConexao(const std::string& pCaminhoBD,
                                             const std::string& pUsuarioBD,
                                             const std::string& pSenhaBD) {
  auto c = std::make_unique<TSQLConnection>();
  c->SetParam("SQLDialect", "1");
  c->SetParam("Database", pCaminhoBD);
  c->SetParam("User_Name", pUsuarioBD);
  c->SetParam("Password", pSenhaBD);
  c->SetParam("ServerCharSet", "WIN1252");
  c->SetParam("WaitOnLocks", "True");
  return c;
}

}  // namespace

TConexao& TConexao::get() {
  static TConexao instancia;
  return instancia;
}

// ---- parameters -------------------------------------------------------------

bool TConexao::ParametrosIncompletos() const {
  return vCaminhoBD.empty() || vUsuarioBD.empty() || vSenhaBD.empty();
}

std::string TConexao::CaminhoBD() {
  if (ParametrosIncompletos()) CarregaParametros();
  return vCaminhoBD;
}

void TConexao::CarregaParametros() {
  // Clearing first means that when no source is found the values are left empty rather than stale,
  // and ParametrosIncompletos then triggers another load on the next request.
  vCaminhoBD.clear();
  vUsuarioBD.clear();
  vSenhaBD.clear();
  TLogArquivo& log = TLogArquivo::Instancia();
  log.Debug(this, "CarregaParametros");
  log.Debug(this, "Caminho atual: " + ExecutableFolder());
  try {
    CarregaParametrosPadrao();
  } catch (const Exception& e) {
    // Any Exception from the sources is rethrown with the parameter-failure prefix, so callers see
    // a single message form.
    throw Exception(kFalhaParametros + e.Message());
  }
}

// The sources of this system's module, in order; "Velmora.ini" overrides
// the credentials found before.
void TConexao::CarregaParametrosPadrao() {
  TLogArquivo& log = TLogArquivo::Instancia();
  const std::string pasta = ExecutableFolder();

  if (const std::string ini = ArquivoNaPasta(pasta, "Caminho.ini"); !ini.empty()) {
    const TIniFile arquivo(ini);
    std::string caminho, usuario, senha;
    // The first section with any non-empty value wins, so a file with only DATABASEESTOQUE filled
    // uses that section; when both sections are empty, all three values stay empty.
    for (const char* secao : {"DATABASENF", "DATABASEESTOQUE"}) {
      caminho = arquivo.ReadString(secao, "Caminho");
      usuario = arquivo.ReadString(secao, "Usuario");
      senha = arquivo.ReadString(secao, "Senha");
      if (!caminho.empty() || !usuario.empty() || !senha.empty()) break;
    }
    vCaminhoBD = caminho;
    vUsuarioBD = Decifra(usuario);
    vSenhaBD = Decifra(senha);
    log.Debug(this, "Carregando parâmetros de conexão via Caminho.ini");
  } else if (const std::string dir = ArquivoNaPasta(pasta, "Caminho.dir"); !dir.empty()) {
    const std::string texto = ReadTextFile(dir);
    // Only the first line, trimmed, is the path: "C:\dados\base.fdb\r\nnotas" gives
    // "C:\dados\base.fdb"; without a line break the whole text is used. This source always pairs
    // the path with the default credentials.
    vCaminhoBD = Trim(texto.substr(0, texto.find_first_of("\r\n")));
    vUsuarioBD = kUsuarioPadraoBD;
    vSenhaBD = kSenhaPadraoBD;
    log.Debug(this, "Carregando parâmetros de conexão via Caminho.dir");
  } else if (VerificaParametrosConexaoRegistroWindows(kChaveRegistroPadrao)) {
    vCaminhoBD = vCaminhoBDRegistroWindows;
    vUsuarioBD = vUsuarioBDRegistroWindows;
    vSenhaBD = vSenhaBDRegistroWindows;
    log.Debug(this, "Carregando parâmetros de conexão via Registro do Windows");
  }

  // Applied after whichever source above was used, this file replaces only the user and password;
  // an empty entry falls back to the default credential, not to the value found earlier.
  if (const std::string velmora = ArquivoNaPasta(pasta, "Velmora.ini"); !velmora.empty()) {
    const TIniFile arquivo(velmora);
    const std::string usuario = arquivo.ReadString("Conexao", "Usuario");
    const std::string senha = arquivo.ReadString("Conexao", "Senha");
    vUsuarioBD = usuario.empty() ? kUsuarioPadraoBD : Decifra(usuario);
    vSenhaBD = senha.empty() ? kSenhaPadraoBD : Decifra(senha);
    log.Debug(this, "Carregando parâmetros de conexão via Velmora.ini");
  }
}

// ---- connections --------------------------------------------------------------

std::unique_ptr<TSQLConnection> TConexao::CreateConnection(const std::string& pCaminhoBD,
                                                           const std::string& pUsuarioBD,
                                                           const std::string& pSenhaBD) {
  // An empty path is not an error here; getConn turns the resulting null into an Exception.
  if (pCaminhoBD.empty()) return nullptr;
  try {
    auto conexao = MontaConexao(pCaminhoBD, pUsuarioBD.empty() ? kUsuarioPadraoBD : pUsuarioBD,
                                pSenhaBD.empty() ? kSenhaPadraoBD : pSenhaBD);
    // Opening inside the try means driver failures are logged and rethrown with the
    // communication-failure prefix; the caller gets either an opened connection or an exception.
    conexao->Open();
    return conexao;
  } catch (const Exception& e) {
    TLogArquivo::Instancia().Erro(this, e.Message());
    throw Exception(kFalhaConexao + e.Message());
  }
}

std::unique_ptr<TSQLConnection> TConexao::CreateConnection() {
  if (ParametrosIncompletos()) CarregaParametros();
  return CreateConnection(vCaminhoBD, vUsuarioBD, vSenhaBD);
}

TSQLConnection* TConexao::getConn() {
  if (!vConexao) {
    // Parameters are reloaded whenever the managed connection has to be created, even when they
    // are complete, so any values held before are replaced by the configured ones.
    CarregaParametros();
    vConexao = CreateConnection(vCaminhoBD, vUsuarioBD, vSenhaBD);
    if (!vConexao)
      throw Exception(std::string(kFalhaParametros) + "Caminho do banco de dados não configurado.");
  } else if (!vConexao->Connected()) {
    vConexao->Open();
  }
  return vConexao.get();
}

bool TConexao::DefineParametrosConexaoTemp(const std::string& pCaminhoBD,
                                           const std::string& pUsuarioBD,
                                           const std::string& pSenhaBD) {
  // The old connection is released before the new one is made, so if CreateConnection throws, no
  // managed connection remains; an empty path also leaves none, and true is returned all the same.
  vConexao.reset();
  vCaminhoBD = pCaminhoBD;
  vUsuarioBD = pUsuarioBD;
  vSenhaBD = pSenhaBD;
  vConexao = CreateConnection(vCaminhoBD, vUsuarioBD, vSenhaBD);
  return true;
}

bool TConexao::DefineParametrosPadrao() {
  vConexao.reset();
  CarregaParametros();
  vConexao = CreateConnection(vCaminhoBD, vUsuarioBD, vSenhaBD);
  return true;
}

// ---- transactions -----------------------------------------------------------

bool TConexao::iniciaTransacao(TSQLConnection* pConexao) {
  // A null argument goes through getConn, so starting a transaction may create and open the
  // managed connection.
  TSQLConnection& conexao = pConexao ? *pConexao : *getConn();
  // No nesting: a connection already in a transaction is left as is, and the call still reports
  // success.
  if (conexao.InTransaction()) return true;
  // Started here, ended by a later confirmaTransacao or cancelaTransacao.
  PassoDeTransacao("iniciar", [&] { TTransacao(conexao).Mantem(); });
  return true;
}

bool TConexao::confirmaTransacao(TSQLConnection* pConexao) {
  // Unlike iniciaTransacao, this never creates the managed connection; with none, or with no open
  // transaction, there is nothing to commit and true is returned.
  TSQLConnection* conexao = pConexao ? pConexao : vConexao.get();
  if (!conexao || !conexao->InTransaction()) return true;
  PassoDeTransacao("confirmar", [&] { TTransacao::DaConexao(*conexao).Confirma(); });
  return true;
}

bool TConexao::cancelaTransacao(TSQLConnection* pConexao) {
  TSQLConnection* conexao = pConexao ? pConexao : vConexao.get();
  if (!conexao || !conexao->InTransaction()) return true;
  PassoDeTransacao("cancelar", [&] { TTransacao::DaConexao(*conexao).Cancela(); });
  return true;
}

// ---- server queries -----------------------------------------------------------

TDateTime TConexao::DataServidor() {
  TSQLQuery consulta(getConn());
  consulta.SetSQL(std::string("  SELECT CAST(") + QuotedStr("NOW") + " AS DATE) AS " +
                  "DATA FROM RDB$DATABASE");
  consulta.Open();
  // With no row, the local date is used, with DateOf stripping the time of day.
  if (consulta.Eof()) return DateOf(Now());
  return consulta.FieldByName("DATA").AsDateTime();
}

std::string TConexao::HoraServidor() {
  std::string hora = FormatDateTime("HH:NN:SS", Now());
  TSQLQuery consulta(getConn());
  consulta.SetSQL(std::string("  SELECT cast(") + QuotedStr("now") + " as Timestamp) as " +
                  "Data FROM rdb$database");
  consulta.Open();
  if (!consulta.Eof()) hora = FormatDateTime("HH:NN:SS", consulta.FieldByName("Data").AsDateTime());
  return hora;
}

int32_t TConexao::QuantidadeUsuariosConectados() {
  TSQLConnection* conexao = getConn();
  conexao->Close();
  conexao->Open();
  TSQLQuery consulta(conexao);
  consulta.SetSQL("SELECT MON$REMOTE_ADDRESS as IP, COUNT(*) FROM MON$ATTACHMENTS GROUP BY 1");
  consulta.Open();
  int32_t enderecos = 0;
  // Grouping by address gives one row per distinct client address, so the row count is the answer:
  // three attachments from two addresses count as 2.
  for (; !consulta.Eof(); consulta.Next()) ++enderecos;
  return enderecos;
}

// ---- registry-held parameters ---------------------------------------------------

bool TConexao::VerificaParametrosConexaoRegistroWindows(const std::string& pKeyName) {
  TLogArquivo& log = TLogArquivo::Instancia();
  log.Debug(this, "Verificando parâmetros de conexão no Registro do Windows para a chave: " + pKeyName);
  try {
    TWindowsRegistryUtil& registro = TWindowsRegistryUtil::get();
    // The key and the path value are required; user and password are optional and fall back to the
    // default credentials.
    if (!registro.KeyExists(pKeyName) || !registro.ValueExists(pKeyName, "CaminhoBD")) return false;
    vCaminhoBDRegistroWindows = registro.ReadString(pKeyName, "CaminhoBD");
    vUsuarioBDRegistroWindows = registro.ValueExists(pKeyName, "UsuarioBD")
                                    ? Decifra(registro.ReadString(pKeyName, "UsuarioBD"))
                                    : kUsuarioPadraoBD;
    vSenhaBDRegistroWindows = registro.ValueExists(pKeyName, "SenhaBD")
                                  ? Decifra(registro.ReadString(pKeyName, "SenhaBD"))
                                  : kSenhaPadraoBD;
    // The fields keep whatever was read even when false is returned; a value that deciphers to
    // empty makes the check fail.
    return !vCaminhoBDRegistroWindows.empty() && !vUsuarioBDRegistroWindows.empty() &&
           !vSenhaBDRegistroWindows.empty();
  } catch (const Exception& e) {
    log.Erro(this, "Não foi possível verificar os parâmetros  de conexão no Registro do Windows para a chave: " +
                       pKeyName + ". Motivo: " + e.Message());
    return false;
  }
}

bool TConexao::AtualizaOuInsereParametrosConexaoRegistroWindows(const std::string& pKeyName,
                                                                const std::string& pCaminhoBD,
                                                                const std::string& pUsuarioBD,
                                                                const std::string& pSenhaBD) {
  TLogArquivo& log = TLogArquivo::Instancia();
  log.Debug(this, "Atualizando ou Inserindo parâmetros de conexão no Registro do Windows para a chave: " +
                      pKeyName);
  try {
    TWindowsRegistryUtil& registro = TWindowsRegistryUtil::get();
    // A missing key is created; if that creation fails, false is returned before anything is
    // written.
    if (!registro.KeyExists(pKeyName) && !registro.CreateKey(pKeyName)) return false;
    const TCriptografia& cifra = TCriptografia::get();
    registro.WriteString(pKeyName, "CaminhoBD", pCaminhoBD);
    // An empty user or password is not written, so any value already stored for it stays. The
    // length passed to the cipher is the plain text's length.
    if (!pUsuarioBD.empty())
      registro.WriteString(pKeyName, "UsuarioBD",
                           cifra.encriptaString(pUsuarioBD, static_cast<int32_t>(pUsuarioBD.size())));
    if (!pSenhaBD.empty())
      registro.WriteString(pKeyName, "SenhaBD",
                           cifra.encriptaString(pSenhaBD, static_cast<int32_t>(pSenhaBD.size())));
    // The remembered fields get the plain values, empty ones included, not the enciphered text
    // stored in the registry.
    vCaminhoBDRegistroWindows = pCaminhoBD;
    vUsuarioBDRegistroWindows = pUsuarioBD;
    vSenhaBDRegistroWindows = pSenhaBD;
    return true;
  } catch (const Exception& e) {
    log.Erro(this, "Não foi possível atualizar ou inserir os parâmetros  de conexão no Registro do Windows para a chave: " +
                       pKeyName + ".\r\n" + e.Message());
    return false;
  }
}

}  // namespace dar
