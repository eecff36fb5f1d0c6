// The script file store: where script files lie, how they are read (encodings,
// line breaks, files held by a writer, things that are not script files) and
// how they are deleted.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/AppPath.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "support/TempDatabase.h"
#include "worker/ScriptFila.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

// FILA is not created in SetUp, so tests can check that loading creates it.
class ScriptFila : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = test::MakeTempFolder("dar-scriptfila");
    SetExecutableFolderForTesting(pasta_ + "/");
  }
  void TearDown() override {
    SetExecutableFolderForTesting("");
    test::RemoveTree(pasta_);
  }

  std::string Arquivo(int32_t id) const { return pasta_ + "/FILA/" + std::to_string(id) + ".json"; }
  void Grava(int32_t id, const std::string& bytes) const {
    fs::create_directories(pasta_ + "/FILA");
    std::ofstream(Arquivo(id), std::ios::binary) << bytes;
  }
  // The message CarregaScript raises for `id`, or "" when it reads the file.
  std::string FalhaAoCarregar(int32_t id) const {
    try {
      CarregaScript(id);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }
  // The folder set here ends in "/" and the path adds "/FILA/", hence the doubled separator in
  // expected messages.
  std::string Prefixo(int32_t id) const {
    return "Erro ao carregar arquivo de script: " + pasta_ + "//FILA/" + std::to_string(id) +
           ".json Motivo: ";
  }

  std::string pasta_;
};

TEST_F(ScriptFila, PathsKeepTheDoubledSeparatorBeforeFila) {
  EXPECT_EQ(PastaScripts(), pasta_ + "//FILA/");
  EXPECT_EQ(CaminhoScript(1234), pasta_ + "//FILA/1234.json");
}

// Loading creates the missing FILA folder even though the load itself fails.
TEST_F(ScriptFila, MissingFolderIsCreatedAndTheLoadFailsWithNotFound) {
  EXPECT_EQ(FalhaAoCarregar(1234), Prefixo(1234) + "Arquivo não encontrado.");
  EXPECT_TRUE(fs::is_directory(pasta_ + "/FILA"));
}

// A file with a byte order mark, one without, and one in UTF-16 all give the same UTF-8 text,
// ended with CR LF.
TEST_F(ScriptFila, TextIsDecodedByItsByteOrderMarkOrAsAnsi) {
  Grava(1, "\xEF\xBB\xBF[\"ação\"]");
  Grava(2, "[\"a\xE7\xE3o\"]");
  Grava(3, std::string("\xFF\xFE[\0\"\0\xE7\0\"\0]\0", 12));
  EXPECT_EQ(CarregaScript(1), "[\"ação\"]\r\n");
  EXPECT_EQ(CarregaScript(2), "[\"ação\"]\r\n");
  EXPECT_EQ(CarregaScript(3), "[\"ç\"]\r\n");
}

// CR, LF and CR LF each count as one break, and every line, including the last, ends in CR LF.
// Empty text stays empty, and "\r\r\n" is two breaks.
TEST_F(ScriptFila, LinesAreJoinedAgainWithCrLf) {
  const std::pair<const char*, const char*> casos[] = {
      {"", ""},
      {"x", "x\r\n"},
      {"x\n", "x\r\n"},
      {"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"\r\r\n", "\r\n\r\n"},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(NormalizaQuebrasLinha(texto), esperado);
  Grava(7, "[1,\n2]");
  EXPECT_EQ(CarregaScript(7), "[1,\r\n2]\r\n");
}

// The tree is what the reader makes of CarregaScript's text, also when the
// file is read in many blocks and a CR LF falls across two of them.
TEST_F(ScriptFila, CarregaDocumentoScriptReadsTheTextCarregaScriptGives) {
  const auto arvore = [](const TJsonNode& no) {
    return no ? Utf16ToUtf8(TJson::GenerateText(no.get())) : "<none>";
  };
  Grava(1, "\xEF\xBB\xBF[\"a\xC3\xA7\xC3\xA3o\nx\"]");
  Grava(2, "[\"a\xE7\xE3o\rx\"]");
  Grava(3, std::string("\xFF\xFE[\0\"\0\xE7\0\"\0]\0", 12));
  const std::string inicio = "[{\"nome\":\"P\",\"valor\":\"";
  // The first 65535 bytes are opening and 'x' filler, so the CR is byte 65536 and the LF the next
  // one.
  std::string grande = inicio + std::string(65535 - inicio.size(), 'x');
  grande += "\r\n";  // the CR ends the first block read, the LF begins the next
  // Every hundredth step adds a line break and an escaped character, growing the text past 300000
  // bytes.
  for (int i = 1; grande.size() < 300000; ++i) grande += i % 100 ? "y" : "\n\\u00e7";
  grande += "\"}]";
  Grava(4, grande);
  // Unfinished JSON gives an empty node rather than an exception (checked below).
  Grava(5, "[1, {");
  for (int32_t id = 1; id <= 5; ++id)
    EXPECT_EQ(arvore(CarregaDocumentoScript(id)),
              arvore(TJson::ParseText(Utf8ToUtf16(CarregaScript(id)))))
        << id;
  // File 2's lone CR becomes CR LF inside the string, as CarregaScript gives it.
  EXPECT_EQ(arvore(CarregaDocumentoScript(2)), "[\"ação\\r\\nx\"]");
  const TJsonNode documento = CarregaDocumentoScript(4);
  const auto* valor = dynamic_cast<const TJsonString*>(documento->Child(0)->Field(Variant("valor")));
  ASSERT_TRUE(valor);
  // The last 'x' is followed by one CR LF, not two breaks, even though the CR and the LF were read
  // in different blocks.
  EXPECT_EQ(valor->AsWideString().substr(65535 - inicio.size() - 1, 4), u"x\r\ny");
  EXPECT_EQ(arvore(CarregaDocumentoScript(5)), "<none>");

  // Unlike malformed JSON, a missing file raises the same error as CarregaScript.
  try {
    CarregaDocumentoScript(6);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), Prefixo(6) + "Arquivo não encontrado.");
  }
}

// Both an flock lock and an open-file-description write lock make the load fail as "being used by
// another process". Once the descriptor is closed, the file reads normally.
TEST_F(ScriptFila, FileHeldByAWriterIsRefused) {
  Grava(8, "[]");
  const int fd = ::open(Arquivo(8).c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(FalhaAoCarregar(8),
            Prefixo(8) + "Cannot open file \"" + pasta_ +
                "//FILA/8.json\". The process cannot access the file because it is being used by "
                "another process.");
  ASSERT_EQ(::flock(fd, LOCK_UN), 0);

  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &trava), 0);
  EXPECT_NE(FalhaAoCarregar(8).find("being used by another process"), std::string::npos);
  ::close(fd);
  EXPECT_EQ(CarregaScript(8), "[]\r\n");
}

// A folder counts as not found, and a FIFO is refused as not a regular file instead of blocking on
// open. A 65 MiB file is too large, while a 10 MiB one loads, two bytes longer for the final CR
// LF.
TEST_F(ScriptFila, ThingsThatAreNotScriptFilesFailWithoutHanging) {
  fs::create_directories(Arquivo(10));  // a folder named like the script
  EXPECT_EQ(FalhaAoCarregar(10), Prefixo(10) + "Arquivo não encontrado.");

  ASSERT_EQ(::mkfifo(Arquivo(11).c_str(), 0600), 0);
  EXPECT_EQ(FalhaAoCarregar(11),
            Prefixo(11) + "Cannot open file \"" + pasta_ + "//FILA/11.json\". Not a regular file.");

  Grava(12, "");
  ASSERT_EQ(::truncate(Arquivo(12).c_str(), 65 * 1024 * 1024), 0);  // sparse, cheap
  EXPECT_EQ(FalhaAoCarregar(12),
            Prefixo(12) + "Cannot open file \"" + pasta_ + "//FILA/12.json\". File too large.");

  Grava(13, std::string(10 * 1024 * 1024, 'x'));
  EXPECT_EQ(CarregaScript(13).size(), 10u * 1024u * 1024u + 2u);
}

// ExcluiScript raises nothing when the folder or the file is missing. It removes the file of row
// 21 and leaves the folder named like a script untouched.
TEST_F(ScriptFila, ExcluiScriptDeletesFilesOnlyAndIsSilent) {
  ExcluiScript(20);  // no folder yet
  Grava(21, "[]");
  fs::create_directories(Arquivo(22));
  ExcluiScript(21);
  ExcluiScript(22);
  ExcluiScript(23);  // never existed
  EXPECT_FALSE(fs::exists(Arquivo(21)));
  EXPECT_TRUE(fs::is_directory(Arquivo(22)));
}

}  // namespace
}  // namespace dar
