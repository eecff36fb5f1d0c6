/*
 * Tests how TConexao finds its database path and credentials, and how it opens connections and
 * runs transactions. The PastaInstalacao fixture makes a temporary folder stand in for the
 * executable's folder. Each test writes configuration files or registry values there and only then
 * builds a TConexao, which has already loaded its parameters when the getters are called. The
 * ConexaoComBanco tests add a real temporary database to cover the managed connection from
 * getConn, separately owned connections from CreateConnection, transactions and server queries.
 * Failures arrive as Exception, and the tests check the start of the Portuguese message.
 */
#include "library/Conexao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "data/Criptografia.h"
#include "platform/WindowsRegistry.h"
#include "logging/LogArquivo.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

// Enciphers a credential the same way the configured values are stored, so the test can write
// enciphered user names and passwords and expect them back in plain text; the length is passed as
// int32_t.
std::string Cifra(const std::string& s) {
  return TCriptografia::get().encriptaString(s, static_cast<int32_t>(s.size()));
}

// An installation folder that TConexao takes for the executable's folder.
class PastaInstalacao : public ::testing::Test {
 protected:
  // The trailing slash lets Escreve build paths by plain concatenation; the folder has to be
  // registered before any TConexao is built, since the search happens at construction.
  PastaInstalacao() : pasta_(test::MakeTempFolder("dar_conexao") + "/") {
    SetExecutableFolderForTesting(pasta_);
  }
  // The executable folder is reset before the tree is removed, so no later code is pointed at a
  // folder that no longer exists.
  ~PastaInstalacao() override {
    SetExecutableFolderForTesting("");
    test::RemoveTree(pasta_);
  }

  // Binary mode keeps the "\r\n" line ends exactly as the test wrote them.
  void Escreve(const std::string& nome, const std::string& texto) {
    std::ofstream(pasta_ + nome, std::ios::binary) << texto;
  }

  std::string pasta_;
};

// One row of the precedence table: a null file content means the file is not created, and the last
// three fields are what the three getters must return.
struct CasoCarga {
  const char* descricao;
  const char* caminhoIni;   // content of "Caminho.ini" (null: no file)
  const char* caminhoDir;   // content of "Caminho.dir"
  bool registro;            // registry key "Velmora" with the three values
  const char* velmoraIni;   // content of "Velmora.ini"
  const char* caminho;      // expected path, user and password
  const char* usuario;
  const char* senha;
};

// Trace of the order: Caminho.ini wins, and within it a DATABASENF section beats DATABASEESTOQUE.
// Next comes the first line of Caminho.dir with default credentials, then the registry values. The
// third ini file only replaces the user and password, and an empty Senha there falls back to the
// default password. With only that file present the path stays "".
TEST_F(PastaInstalacao, ParametersAreLoadedFromTheFirstSourceFound) {
  const std::string u = Cifra("usuini"), s = Cifra("senhaini");
  const std::string nf = "[DATABASENF]\r\nCaminho=/nf.fdb\r\nUsuario=" + u + "\r\nSenha=" + s + "\r\n";
  const std::string estoque = "[DATABASEESTOQUE]\r\nCaminho=/estoque.fdb\r\nUsuario=" + u + "\r\nSenha=" + s + "\r\n";
  const std::string nfSoCaminho = "[DATABASENF]\r\nCaminho=/nf.fdb\r\n" + estoque;
  const std::string velmora = "[Conexao]\r\nUsuario=" + Cifra("usuvelmora") + "\r\nSenha=" + Cifra("senhavelmora") + "\r\n";
  const std::string velmoraSemSenha = "[Conexao]\r\nUsuario=" + Cifra("usuvelmora") + "\r\nSenha=\r\n";

  const CasoCarga casos[] = {
      {"nothing configured", nullptr, nullptr, false, nullptr, "", "", ""},
      {"Caminho.ini, section DATABASENF", nf.c_str(), nullptr, false, nullptr, "/nf.fdb", "usuini", "senhaini"},
      {"Caminho.ini, only DATABASEESTOQUE", estoque.c_str(), nullptr, false, nullptr, "/estoque.fdb", "usuini", "senhaini"},
      {"a DATABASENF entry hides DATABASEESTOQUE", nfSoCaminho.c_str(), nullptr, false, nullptr, "/nf.fdb", "", ""},
      {"Caminho.ini before Caminho.dir", nf.c_str(), "/dir.fdb\r\n", true, nullptr, "/nf.fdb", "usuini", "senhaini"},
      {"Caminho.dir: first line, default credentials", nullptr, "/dir.fdb\r\n/outra.fdb\r\n", true, nullptr, "/dir.fdb", "SYSDBA", "plumbagor"},
      {"registry key Velmora", nullptr, nullptr, true, nullptr, "/registro.fdb", "usureg", "senhareg"},
      {"Velmora.ini replaces the credentials", nullptr, "/dir.fdb", false, velmora.c_str(), "/dir.fdb", "usuvelmora", "senhavelmora"},
      {"Velmora.ini with an empty Senha", nf.c_str(), nullptr, false, velmoraSemSenha.c_str(), "/nf.fdb", "usuvelmora", "plumbagor"},
      {"Velmora.ini alone", nullptr, nullptr, false, velmora.c_str(), "", "usuvelmora", "senhavelmora"},
  };
  for (const CasoCarga& c : casos) {
    SCOPED_TRACE(c.descricao);
    // The folder is rebuilt for every case so files from the previous row cannot change the
    // outcome of this one.
    test::RemoveTree(pasta_);
    std::filesystem::create_directories(pasta_);
    if (c.caminhoIni) Escreve("Caminho.ini", c.caminhoIni);
    if (c.caminhoDir) Escreve("Caminho.dir", c.caminhoDir);
    if (c.velmoraIni) Escreve("Velmora.ini", c.velmoraIni);
    if (c.registro) {
      TWindowsRegistryUtil& r = TWindowsRegistryUtil::get();
      r.WriteString("Velmora", "CaminhoBD", "/registro.fdb");
      r.WriteString("Velmora", "UsuarioBD", Cifra("usureg"));
      r.WriteString("Velmora", "SenhaBD", Cifra("senhareg"));
    }
    TConexao conexao;
    EXPECT_EQ(c.caminho, conexao.CaminhoBD());
    EXPECT_EQ(c.usuario, conexao.UsuarioBD());
    EXPECT_EQ(c.senha, conexao.SenhaBD());
  }
}

// A lower-case file name, section and key still resolve, so the configuration lookup ignores case.
TEST_F(PastaInstalacao, ConfigurationFileNamesMatchWithoutRegardToCase) {
  Escreve("caminho.ini", "[databaseestoque]\r\ncaminho=/minusculo.fdb\r\n");
  TConexao conexao;
  EXPECT_EQ("/minusculo.fdb", conexao.CaminhoBD());
}

// Writing stores the path in plain text and the password enciphered. A second, separate TConexao
// reads them back deciphered, which shows the reads go to the registry and not to cached fields.
TEST_F(PastaInstalacao, RegistryParametersRoundTripEnciphered) {
  TConexao conexao;
  EXPECT_FALSE(conexao.VerificaParametrosConexaoRegistroWindows("Loja"));
  ASSERT_TRUE(conexao.AtualizaOuInsereParametrosConexaoRegistroWindows("Loja", "srv:/db.fdb", "ana", "s3nha"));
  TWindowsRegistryUtil& r = TWindowsRegistryUtil::get();
  EXPECT_EQ("srv:/db.fdb", r.ReadString("Loja", "CaminhoBD"));
  EXPECT_EQ(Cifra("s3nha"), r.ReadString("Loja", "SenhaBD"));

  TConexao outra;
  ASSERT_TRUE(outra.VerificaParametrosConexaoRegistroWindows("Loja"));
  EXPECT_EQ("srv:/db.fdb", outra.CaminhoBDRegistroWindows());
  EXPECT_EQ("ana", outra.UsuarioBDRegistroWindows());
  EXPECT_EQ("s3nha", outra.SenhaBDRegistroWindows());

  // Missing credentials take the defaults; a missing path makes the key unusable.
  ASSERT_TRUE(r.DeleteValue("Loja", "UsuarioBD") && r.DeleteValue("Loja", "SenhaBD"));
  ASSERT_TRUE(outra.VerificaParametrosConexaoRegistroWindows("Loja"));
  EXPECT_EQ("SYSDBA", outra.UsuarioBDRegistroWindows());
  EXPECT_EQ("plumbagor", outra.SenhaBDRegistroWindows());
  ASSERT_TRUE(r.DeleteValue("Loja", "CaminhoBD"));
  EXPECT_FALSE(outra.VerificaParametrosConexaoRegistroWindows("Loja"));
}

// The path value is written as an integer, so reading it as a string fails; the method must answer
// false and log the reason instead of throwing.
TEST_F(PastaInstalacao, UnreadableRegistryParametersAreLoggedAndAnswerFalse) {
  TWindowsRegistryUtil::get().WriteInteger("Quebrada", "CaminhoBD", 1);  // not a string
  TConexao conexao;
  EXPECT_FALSE(conexao.VerificaParametrosConexaoRegistroWindows("Quebrada"));

  TLogArquivo& log = TLogArquivo::Instancia();
  // TLogArquivo is a process-wide singleton, so its file lives under this fixture's folder only if
  // this test created it; a prefix check with rfind(..., 0) decides that.
  if (log.NomeLog().rfind(pasta_, 0) != 0)
    GTEST_SKIP() << "the log writer was created by an earlier test of this process";
  // Log writes may still be pending, so they are flushed before the file is read.
  log.AguardaPendentes();
  const std::string texto = ReadTextFile(log.NomeLog());
  EXPECT_NE(std::string::npos,
            texto.find("Verificando parâmetros de conexão no Registro do Windows para a chave: Quebrada"));
  EXPECT_NE(std::string::npos,
            texto.find("Não foi possível verificar os parâmetros  de conexão no Registro do Windows para a "
                       "chave: Quebrada. Motivo: Invalid data type for 'CaminhoBD'"))
      << texto;
  EXPECT_NE(std::string::npos, texto.find("[TConexao"));
}

// With an empty path CreateConnection gives nullptr rather than throwing; the overload without
// arguments uses the loaded parameters, which are empty here.
TEST_F(PastaInstalacao, CreateConnectionWithAnEmptyPathGivesNothing) {
  TConexao conexao;
  EXPECT_EQ(nullptr, conexao.CreateConnection("", "SYSDBA", "x"));
  EXPECT_EQ(nullptr, conexao.CreateConnection());  // nothing configured
}

// A path to a file that does not exist must throw, and the message must carry a reason after the
// fixed prefix.
TEST_F(PastaInstalacao, CreateConnectionFailureNamesTheReason) {
  TConexao conexao;
  try {
    conexao.CreateConnection(pasta_ + "nao_existe.fdb", "", "");
    FAIL() << "no error";
  } catch (const Exception& e) {
    const std::string prefixo = "Ocorreu um erro ao ao tentar comunicar com o banco de dados.\r\nMotivo: ";
    EXPECT_EQ(prefixo, e.Message().substr(0, prefixo.size()));
    EXPECT_GT(e.Message().size(), prefixo.size());
  }
}

// getConn throws when nothing is configured, unlike CreateConnection, which returns nullptr.
TEST_F(PastaInstalacao, GetConnWithoutConfigurationRaises) {
  TConexao conexao;
  EXPECT_THROW(conexao.getConn(), Exception);
}

// banco_ is built after the base constructor has set up the folder, and it is destroyed before
// that folder is removed.
class ConexaoComBanco : public PastaInstalacao {
 protected:
  test::TempDatabase banco_;
};

// getConn keeps returning the same pointer and reopens it after Close. CreateConnection instead
// returns a new connection owned by the caller, already connected.
TEST_F(ConexaoComBanco, ManagedConnectionUsesDialectOneAndTheConfiguredDatabase) {
  Escreve("Caminho.dir", banco_.Path() + "\r\n");
  TConexao conexao;
  TSQLConnection* c = conexao.getConn();
  ASSERT_NE(nullptr, c);
  EXPECT_TRUE(c->Connected());
  EXPECT_EQ(1, c->Dialect());
  EXPECT_EQ("1", c->Param("SQLDialect"));
  EXPECT_EQ("True", c->Param("WaitOnLocks"));
  EXPECT_EQ("WIN1252", c->Param("ServerCharSet"));
  EXPECT_EQ(c, conexao.getConn());
  c->Close();
  EXPECT_EQ(c, conexao.getConn());  // reopened
  EXPECT_TRUE(c->Connected());

  auto propria = conexao.CreateConnection();
  ASSERT_NE(nullptr, propria);
  EXPECT_NE(c, propria.get());
  EXPECT_TRUE(propria->Connected());
}

// Transaction calls are idempotent: committing with no transaction, starting twice and rolling
// back twice all answer true. Passing a connection acts only on that one, and a closed connection
// throws with a fixed prefix.
TEST_F(ConexaoComBanco, TransactionsStartCommitAndRollBackOnce) {
  TConexao conexao;
  ASSERT_TRUE(conexao.DefineParametrosConexaoTemp(banco_.Path(), "", ""));
  TSQLConnection* c = conexao.getConn();
  EXPECT_TRUE(conexao.confirmaTransacao());  // nothing to commit
  EXPECT_TRUE(conexao.iniciaTransacao());
  EXPECT_TRUE(c->InTransaction());
  EXPECT_TRUE(conexao.iniciaTransacao());  // already in one
  EXPECT_TRUE(conexao.cancelaTransacao());
  EXPECT_FALSE(c->InTransaction());
  EXPECT_TRUE(conexao.cancelaTransacao());

  auto outra = banco_.Connect();
  EXPECT_TRUE(conexao.iniciaTransacao(outra.get()));
  EXPECT_TRUE(outra->InTransaction());
  EXPECT_FALSE(c->InTransaction());
  EXPECT_TRUE(conexao.confirmaTransacao(outra.get()));
  EXPECT_FALSE(outra->InTransaction());

  outra->Close();
  try {
    conexao.iniciaTransacao(outra.get());
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(0u, e.Message().rfind("Não foi possível iniciar a transação. \r\n", 0)) << e.Message();
  }
}

TEST_F(ConexaoComBanco, ServerDateTimeAndAttachedClients) {
  TConexao conexao;
  ASSERT_TRUE(conexao.DefineParametrosConexaoTemp(banco_.Path(), "", ""));
  // The allowed range from one day before to two days after today's date tolerates clock and
  // time-zone differences between the test process and the server.
  const double hoje = DateOf(Now()).value;
  const double data = conexao.DataServidor().value;
  EXPECT_GE(data, hoje - 1);
  EXPECT_LT(data, hoje + 2);
  const std::string hora = conexao.HoraServidor();
  // The time is expected as "hh:mm:ss": 8 characters with colons at indexes 2 and 5.
  ASSERT_EQ(8u, hora.size()) << hora;
  EXPECT_EQ(':', hora[2]);
  EXPECT_EQ(':', hora[5]);
  // At least one attachment exists, the managed connection itself, and it stays open after these
  // queries.
  EXPECT_GE(conexao.QuantidadeUsuariosConectados(), 1);
  EXPECT_TRUE(conexao.getConn()->Connected());
}

}  // namespace
}  // namespace dar
