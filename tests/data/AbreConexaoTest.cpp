/*
 * Tests AbreConexao, which reads the [DATABASEESTOQUE] section of caminho.ini in the executable
 * folder, deciphers the user and opens the connection. When CAMINHO is missing or blank, it raises
 * the fixed "not configured" message and logs one ERRO line naming the folder. When opening fails,
 * the message includes the path and the driver's reason, and four entries are logged with the
 * password masked. Each test points the executable folder at one shared temporary folder and
 * records the log size at start, so only entries written since then are compared. The server
 * fixture adds a database reached through a running server.
 */
#include "data/RotinasComunsOffline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "data/Criptografia.h"
#include "db/SQLQuery.h"
#include "logging/LogArquivo.h"
#include "support/ArquivosInstalacao.h"
#include "support/FirebirdServer.h"
#include "support/LeitorLog.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

// The exact user-facing text, with a CRLF between its two sentences.
constexpr const char* kNaoConfigurado =
    "Caminho do banco de dados não configurado no arquivo caminho.ini.\r\nEntre em contato com o suporte técnico.";

using LinhaLog = test::EntradaLog;

// The installation folder of this test program: the log writer fixes its
// folder at first use, so the folder lives as long as the program (removed
// at exit, after the log's closing line).
const std::string& PastaInstalacao() {
  // The lambda runs once. removida is static so that the captureless atexit callback can reach the
  // path.
  static const std::string pasta = [] {
    std::string p = test::MakeTempFolder("dar-abreconexao");
    static std::string removida = p;
    std::atexit([] { test::RemoveTree(removida); });
    return p;
  }();
  return pasta;
}

// caminho.ini in the installation folder, and the log entries written while
// the test runs.
class AbreConexaoTest : public ::testing::Test {
 protected:
  // Pending log writes are flushed before the size is measured, so entries from earlier tests are
  // not counted as this test's.
  void SetUp() override {
    SetExecutableFolderForTesting(pasta_ + "/");
    TLogArquivo::Instancia().AguardaPendentes();
    inicioLog_ = TamanhoLog();
  }
  void TearDown() override {
    // Removing the ini makes the next test start with a missing file, and the folder override is
    // cleared.
    std::remove((pasta_ + "/caminho.ini").c_str());
    SetExecutableFolderForTesting("");
  }

  void EscreveIni(const std::string& bytes) { test::EscreveCaminhoIni(pasta_, bytes); }
  // Produces the enciphered form that the USUARIO key is given; AbreConexao turns it back into
  // "SYSDBA" (checked below).
  static std::string Cifra(const std::string& texto) { return TCriptografia::get().encriptaString(texto, 20); }
  std::string IniPara(const std::string& caminho, const std::string& usuario, const std::string& senha) {
    return test::TextoCaminhoIni(caminho, usuario, senha);
  }

  static size_t TamanhoLog() { return test::TamanhoArquivo(TLogArquivo::Instancia().NomeLog()); }

  // The entries written since the test began (in the order they reached the file).
  std::vector<LinhaLog> LinhasLog() {
    // Waits for queued writes so every entry from this test is in the file before reading from
    // inicioLog_.
    TLogArquivo::Instancia().AguardaPendentes();
    return test::LeArquivoLog(TLogArquivo::Instancia().NomeLog(), inicioLog_);
  }

  // Runs AbreConexao expecting a failure; returns its message.
  std::string FalhaAoAbrir() {
    TSQLConnection conexao;
    try {
      AbreConexao(conexao);
    } catch (const Exception& e) {
      // A failure leaves the connection closed and is raised as the base Exception class itself,
      // not as a subclass.
      EXPECT_FALSE(conexao.Connected());
      EXPECT_STREQ(e.ClassName(), "Exception");
      return e.Message();
    }
    ADD_FAILURE() << "AbreConexao did not fail";
    return "";
  }

  void EsperaCaminhoNaoConfigurado() {
    EXPECT_EQ(FalhaAoAbrir(), kNaoConfigurado);
    const std::vector<LinhaLog> esperado = {
        {"ERRO", "*",
         ": Caminho do banco de dados não configurado no arquivo caminho.ini dentro do diretório: " + pasta_ + "/"}};
    EXPECT_EQ(LinhasLog(), esperado);
  }

  const std::string pasta_ = PastaInstalacao();
  size_t inicioLog_ = 0;
};

TEST_F(AbreConexaoTest, MissingFileTakesTheFirstPath) { EsperaCaminhoNaoConfigurado(); }

TEST_F(AbreConexaoTest, FilesWithoutALocationTakeTheFirstPath) {
  const std::string binario("\x00\xff\xfe\x01[\x00\x1a\x80", 8);
  // None of these give a usable CAMINHO. The cases are empty text, binary bytes, a key with no
  // section, an unclosed header, a blank value, a commented key, the key in another section only,
  // and a line without '='.
  for (const std::string& conteudo :
       {std::string(""), binario, std::string("CAMINHO=/tmp/x.fdb\r\n"),  // no section
        std::string("[DATABASEESTOQUE\r\nCAMINHO=/tmp/x.fdb\r\n"),       // malformed section
        std::string("[DATABASEESTOQUE]\r\nCAMINHO=   \r\n"), std::string("[DATABASEESTOQUE]\r\n;CAMINHO=/tmp/x.fdb\r\n"),
        std::string("[OUTRA]\r\nCAMINHO=/tmp/x.fdb\r\n[DATABASEESTOQUE]\r\nUSUARIO=14\r\n"),
        std::string("[DATABASEESTOQUE]\r\nCAMINHO /tmp/x.fdb\r\n")}) {
    SCOPED_TRACE(conteudo);
    EscreveIni(conteudo);
    // Reset for each iteration so each content is compared against its own single log entry.
    inicioLog_ = TamanhoLog();
    EsperaCaminhoNaoConfigurado();
  }
}

TEST_F(AbreConexaoTest, ReadsTheIniLeniently) {
  test::TempDatabase db;
  const std::string usuario = Cifra("SYSDBA");
  const std::string utf8Bom = "\xEF\xBB\xBF";
  // The section and key match without regard to case. Spaces around brackets and '=', comment and
  // blank lines, and a UTF-8 byte-order mark are all accepted.
  for (const std::string& conteudo :
       {"[databaseestoque]\ncaminho=" + db.Path() + "\nusuario=" + usuario + "\n",
        "; comentário\r\n\r\n  [ DataBaseEstoque ]  \r\n   CAMINHO   =   " + db.Path() + "   \r\n USUARIO = " + usuario +
            "\r\n",
        utf8Bom + "[DATABASEESTOQUE]\r\nCAMINHO=" + db.Path() + "\r\nUSUARIO=" + usuario + "\r\n"}) {
    SCOPED_TRACE(conteudo);
    EscreveIni(conteudo);
    TSQLConnection conexao;
    AbreConexao(conexao);
    EXPECT_TRUE(conexao.Connected());
    EXPECT_EQ(conexao.Param("Database"), db.Path());
    EXPECT_EQ(conexao.Param("User_Name"), "SYSDBA");
  }
  // UTF-16 little endian with its byte-order mark.
  const std::u16string texto = u"\uFEFF[DATABASEESTOQUE]\r\nCAMINHO=" + Utf8ToUtf16(db.Path()) + u"\r\n";
  // Writes the UTF-16 code units as raw bytes, starting with the mark. This content has no USUARIO
  // line.
  EscreveIni(std::string(reinterpret_cast<const char*>(texto.data()), texto.size() * 2));
  TSQLConnection conexao;
  AbreConexao(conexao);
  EXPECT_TRUE(conexao.Connected());
}

TEST_F(AbreConexaoTest, AppliesTheConnectionSettings) {
  test::TempDatabase db;
  EscreveIni(IniPara(db.Path(), "SYSDBA", "segredo"));
  TSQLConnection conexao;
  AbreConexao(conexao);
  EXPECT_EQ(conexao.Param("Password"), "segredo");
  // These values are set by AbreConexao whatever the ini holds. The query confirms the server-side
  // character set of this attachment.
  EXPECT_EQ(conexao.Param("ServerCharSet"), "WIN1252");
  EXPECT_EQ(conexao.Param("VendorLibWin64"), "fbclient.dll");
  TSQLQuery q(&conexao);
  q.SetSQL(
      "SELECT cs.RDB$CHARACTER_SET_NAME AS CS FROM MON$ATTACHMENTS a JOIN RDB$CHARACTER_SETS cs"
      " ON cs.RDB$CHARACTER_SET_ID = a.MON$CHARACTER_SET_ID WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  q.Open();
  EXPECT_EQ(Trim(q.FieldByName("CS").AsString()), "WIN1252");
  // A successful open writes nothing to the log.
  EXPECT_TRUE(LinhasLog().empty());
}

TEST_F(AbreConexaoTest, NonexistentDatabaseTakesTheSecondPathWithTheMaskedPassword) {
  const std::string caminho = pasta_ + "/naoexiste.fdb";
  std::string motivo;
  {
    TSQLConnection direta;
    direta.SetParam("Database", caminho);
    try {
      direta.Open();
    } catch (const EDatabaseError& e) {
      motivo = e.Message();
    }
  }
  ASSERT_FALSE(motivo.empty());
  // The password is logged as eight asterisks when present and as nothing when empty.
  for (const std::string senha : {"segredo", ""}) {
    SCOPED_TRACE(senha);
    EscreveIni(IniPara(caminho, "SYSDBA", senha));
    inicioLog_ = TamanhoLog();
    EXPECT_EQ(FalhaAoAbrir(), "Não foi possível abrir o banco de dados " + caminho + " : <BR>" + motivo +
                                  "<BR> Entre em contato com o suporte técnico.");
    std::vector<LinhaLog> linhas = LinhasLog();
    ASSERT_EQ(linhas.size(), 4u);
    // Entries can reach the file in any order, so both sides are sorted by text before comparing.
    std::sort(linhas.begin(), linhas.end(), [](const LinhaLog& a, const LinhaLog& b) { return a.texto < b.texto; });
    const std::vector<LinhaLog> esperado = {{"INFO", "*", "DataBase: " + caminho},
                                            {"INFO", "*", senha.empty() ? "PassWord: " : "PassWord: ********"},
                                            {"INFO", "*", "User_Name: SYSDBA"},
                                            {"ERRO", "*", motivo}};
    std::vector<LinhaLog> esperadoOrdenado = esperado;
    std::sort(esperadoOrdenado.begin(), esperadoOrdenado.end(),
              [](const LinhaLog& a, const LinhaLog& b) { return a.texto < b.texto; });
    EXPECT_EQ(linhas, esperadoOrdenado);
  }
}

class AbreConexaoServidorTest : public AbreConexaoTest {
 protected:
  // Each test in this fixture gets its own server-side database.
  test::ServerDatabase db_;
};

TEST_F(AbreConexaoServidorTest, WrongPasswordTakesTheSecondPath) {
  EscreveIni(IniPara(db_.Location(), "SYSDBA", "senha-errada"));
  const std::string mensagem = FalhaAoAbrir();
  // rfind at position 0 checks that the message starts with this prefix.
  EXPECT_EQ(mensagem.rfind("Não foi possível abrir o banco de dados " + db_.Location() + " : <BR>", 0), 0u) << mensagem;
  EXPECT_TRUE(Contains(mensagem, "Your user name and password are not defined")) << mensagem;
  bool mascarada = false;
  for (const LinhaLog& l : LinhasLog()) {
    // The plain password must appear in no log line.
    EXPECT_FALSE(Contains(l.texto, "senha-errada")) << l;
    mascarada = mascarada || l.texto == "PassWord: ********";
  }
  EXPECT_TRUE(mascarada);
}

TEST_F(AbreConexaoServidorTest, EncipheredCredentialsOpenThroughTheServer) {
  EscreveIni(IniPara(db_.Location(), "SYSDBA", test::FirebirdServer::Instance().SysdbaPassword()));
  TSQLConnection conexao;
  AbreConexao(conexao);
  ASSERT_TRUE(conexao.Connected());
  TSQLQuery q(&conexao);
  q.SetSQL("SELECT COUNT(*) AS N FROM FILAINTEGOFFLINE");
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);
  EXPECT_TRUE(LinhasLog().empty());
}

}  // namespace
}  // namespace dar
