/*
 * Tests the INI reader by parsing text in memory and then real files. The in-memory case covers
 * several parsing rules: line breaks, keys that appear before any section, comment lines, lines
 * without '=', trimming, names that match without regard to case, and repeated keys and sections.
 * The file cases cover choosing a decoding from the byte-order mark, falling back to Windows-1252,
 * and reading a file that does not exist as empty.
 */
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace dar {
namespace {

TEST(IniFileTest, SectionsKeysAndValues) {
  // The header line ends in a lone CR, so a bare CR must also end a line. "semigual" has no '='
  // and is skipped. The indented ';' line is a comment. Only the spaces around the key and the
  // value are trimmed, so the '=' inside the value survives.
  const TIniFile ini = TIniFile::FromText(
      "antes=ignorado\r\n"
      "[Geral]\r"
      " Nome = valor com = dentro \n"
      "nome=segundo\n"
      "semigual\n"
      "  ; Comentario=1\n"
      "Numero=42\n"
      "Ruim=4x\n"
      "[outra]\n"
      "A=1\n"
      "[GERAL]\n"
      "Extra=sim\n");
  EXPECT_EQ(ini.ReadString("geral", "NOME"), "valor com = dentro");  // the first one counts
  EXPECT_EQ(ini.ReadString("Geral", "antes", "padrão"), "padrão");
  EXPECT_FALSE(ini.ValueExists("Geral", "Comentario"));
  EXPECT_FALSE(ini.ValueExists("Geral", "semigual"));
  EXPECT_EQ(ini.ReadInteger("Geral", "Numero", 0), 42);
  // "4x" is not a whole integer, so the default comes back instead of a partial 4.
  EXPECT_EQ(ini.ReadInteger("Geral", "Ruim", -1), -1);
  EXPECT_EQ(ini.ReadInteger("Geral", "Falta", 7), 7);
  EXPECT_EQ(ini.ReadString("GERAL", "extra"), "sim");  // a repeated section adds to the first
  // Section names keep the spelling of their first header. [GERAL] merges into "Geral" instead of
  // adding a third entry.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Geral", "outra"}));
  // Keys come in file order and keep the spelling of their first occurrence ("Nome", not "nome").
  // The key from the repeated section is appended at the end.
  EXPECT_EQ(ini.ReadSection("geral"), (std::vector<std::string>{"Nome", "Numero", "Ruim", "Extra"}));
  EXPECT_TRUE(ini.SectionExists("OUTRA"));
  EXPECT_FALSE(ini.SectionExists("nenhuma"));
}

TEST(IniFileTest, FilesDecodeByTheirByteOrderMark) {
  const std::string nome = ::testing::TempDir() + "iniFileTest.ini";
  const std::string be("\xFE\xFF\0[\0S\0]\0\n\0K\0=\0\xE7", 16);  // UTF-16 BE "[S]\nK=ç"
  std::ofstream(nome, std::ios::binary) << be;
  EXPECT_EQ(TIniFile(nome).ReadString("s", "k"), "ç");
  std::ofstream(nome, std::ios::binary) << "[S]\nK=\xE7\x80";  // Windows-1252 without a mark
  EXPECT_EQ(TIniFile(nome).ReadString("S", "K"), "ç€");
  std::remove(nome.c_str());
  // Construction does not throw when the file is gone; every read just finds nothing.
  EXPECT_TRUE(TIniFile(nome).ReadSections().empty());  // missing file: empty
}

}  // namespace
}  // namespace dar
