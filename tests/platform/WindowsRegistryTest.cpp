/*
 * Exercises TWindowsRegistryUtil, which keeps registry-style keys and typed values in files under
 * a store folder given to its constructor. The fixture creates a temporary folder and removes it
 * afterwards, leaving the store subfolder for the registry to create. Tests write through one
 * object and read through another to show that values live in the file. They then cover value
 * types, the Portuguese error messages, existence and deletion, the argument shapes that name the
 * same key, confinement of key names to the store file, concurrent writers and a corrupt store.
 */
#include "platform/WindowsRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/Exception.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

// A registry over a store in a fresh temporary folder.
class RegistroTemporario : public ::testing::Test {
 protected:
  RegistroTemporario() {
    char modelo[] = "/tmp/dar_registro_XXXXXX";
    // mkdtemp fills in the template's X characters; the store path ends in a slash and is not
    // created here.
    pasta_ = ::mkdtemp(modelo);
    loja_ = pasta_ + "/loja/";
  }
  ~RegistroTemporario() override { fs::remove_all(pasta_); }

  // Runs f and returns the message of the ERegistryException it throws, or a marker text when it
  // throws nothing, so expected failures compare as plain strings.
  std::string MensagemDe(const std::function<void()>& f) {
    try {
      f();
    } catch (const ERegistryException& e) {
      return e.Message();
    }
    return "(nenhuma exceção)";
  }

  std::string pasta_;
  std::string loja_;
};

TEST_F(RegistroTemporario, EveryTypeRoundTripsThroughTheStoreFile) {
  {
    TWindowsRegistryUtil r(loja_);
    r.WriteString("Teste", "Texto", "C:\\Dados\\Banco.fdb ção");
    r.WriteExpandString("Teste", "Expandido", "%PATH%\\x");
    r.WriteInteger("Teste", "Inteiro", -123456);
    r.WriteBool("Teste", "Logico", true);
    r.WriteFloat("Teste", "Real", 3.25);
    r.WriteCurrency("Teste", "Moeda", 1234.56789);
    r.WriteDateTime("Teste", "Quando", TDateTime(45000.75));
    r.WriteBinaryData("Teste", "Bytes", TBytes{0, 1, 0xFF, '\n', '='});
    // Value names and data containing =, brackets, % and CR LF must come back unchanged through
    // the file.
    r.WriteString("Teste", "Esquisito=[x]%\r\n", "linha1\r\nlinha2=]");
  }
  // The first object went out of scope above, so everything below is read back from the file.
  TWindowsRegistryUtil r(loja_);  // a new object reads the same file
  EXPECT_EQ("C:\\Dados\\Banco.fdb ção", r.ReadString("Teste", "Texto"));
  EXPECT_EQ("%PATH%\\x", r.ReadString("Teste", "Expandido"));
  EXPECT_EQ(-123456, r.ReadInteger("Teste", "Inteiro"));
  EXPECT_TRUE(r.ReadBool("Teste", "Logico"));
  // A bool is stored as a DWORD holding 1, so it also reads back as an integer.
  EXPECT_EQ(1, r.ReadInteger("Teste", "Logico"));
  EXPECT_EQ(3.25, r.ReadFloat("Teste", "Real"));
  // Currency keeps four decimal places: 1234.56789 is read back as 1234.5679.
  EXPECT_EQ(1234.5679, r.ReadCurrency("Teste", "Moeda"));
  EXPECT_EQ(45000.75, r.ReadDateTime("Teste", "Quando").value);
  EXPECT_EQ((TBytes{0, 1, 0xFF, '\n', '='}), r.ReadBinaryData("Teste", "Bytes"));
  EXPECT_EQ("linha1\r\nlinha2=]", r.ReadString("Teste", "Esquisito=[x]%\r\n"));

  // Keys given without a root resolve under HKEY_LOCAL_MACHINE and this prefix, so the type
  // queries use the full path.
  const std::string chave = "SOFTWARE\\Corvana\\Teste";
  using T = TTipoValorRegistro;
  EXPECT_EQ(T::REG_SZ, r.TipoValor(HKEY_LOCAL_MACHINE, chave, "Texto"));
  EXPECT_EQ(T::REG_EXPAND_SZ, r.TipoValor(HKEY_LOCAL_MACHINE, chave, "Expandido"));
  EXPECT_EQ(T::REG_DWORD, r.TipoValor(HKEY_LOCAL_MACHINE, chave, "Inteiro"));
  EXPECT_EQ(T::REG_DWORD, r.TipoValor(HKEY_LOCAL_MACHINE, chave, "Logico"));
  for (const char* v : {"Real", "Moeda", "Quando", "Bytes"})
    EXPECT_EQ(T::REG_BINARY, r.TipoValor(HKEY_LOCAL_MACHINE, chave, v)) << v;
  // Reading a value as a type it was not written with throws, even between two numeric types.
  EXPECT_EQ("Invalid data type for 'Texto'", MensagemDe([&] { r.ReadInteger("Teste", "Texto"); }));
  EXPECT_EQ("Invalid data type for 'Inteiro'", MensagemDe([&] { r.ReadFloat("Teste", "Inteiro"); }));
}

TEST_F(RegistroTemporario, MissingKeysAndValuesFailWithTheirMessages) {
  TWindowsRegistryUtil r(loja_);
  // A missing key and a missing value give different messages. With a short key name the message
  // shows the full prefixed path; with an explicit root it shows the key as given.
  EXPECT_EQ("A chave \"SOFTWARE\\Corvana\\Nada\" não pôde ser aberta.",
            MensagemDe([&] { r.ReadString("Nada", "X"); }));
  r.WriteInteger("Algo", "Y", 1);
  EXPECT_EQ("O valor \"X\" não existe na chave \"SOFTWARE\\Corvana\\Algo\".",
            MensagemDe([&] { r.ReadInteger("Algo", "X"); }));
  EXPECT_EQ("A chave \"Outra\\Chave\" não pôde ser aberta.",
            MensagemDe([&] { r.ReadDateTime(HKEY_CURRENT_USER, "Outra\\Chave", "X"); }));
}

TEST_F(RegistroTemporario, ReadDateAndReadTimeSplitAStoredDateTime) {
  TWindowsRegistryUtil r(loja_);
  r.WriteDateTime("Datas", "Meio", TDateTime(15.5));
  // The stored value's integer part is the date and its fraction the time: 15.5 splits into 15.0
  // and 0.5.
  EXPECT_EQ(15.0, r.ReadDate("Datas", "Meio").value);
  EXPECT_EQ(0.5, r.ReadTime("Datas", "Meio").value);
}

TEST_F(RegistroTemporario, ExistenceTestsAndDeletions) {
  TWindowsRegistryUtil r(loja_);
  EXPECT_FALSE(r.ValueExists("Ausente", "X"));
  EXPECT_FALSE(r.KeyExists("Ausente"));
  // Deleting a value of a missing key creates the key.
  EXPECT_TRUE(r.DeleteValue("Ausente", "X"));
  EXPECT_TRUE(r.KeyExists("Ausente"));

  r.WriteString("Ausente", "X", "1");
  EXPECT_TRUE(r.ValueExists("ausente", "x"));  // keys and value names ignore case
  EXPECT_TRUE(r.DeleteValue("AUSENTE", "X"));
  EXPECT_FALSE(r.ValueExists("Ausente", "X"));

  // CreateKey joins the parent and the relative path and creates every level in between.
  EXPECT_TRUE(r.CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvana", "Pai\\Filho\\Neto"));
  EXPECT_TRUE(r.KeyExists("SOFTWARE\\Corvana\\Pai", "Filho"));
  // Deleting a key removes its whole subtree; deleting it again returns false.
  EXPECT_TRUE(r.DeleteKey("Pai"));
  EXPECT_FALSE(r.KeyExists("Pai\\Filho\\Neto"));
  EXPECT_FALSE(r.DeleteKey("Pai"));
  EXPECT_FALSE(r.DeleteKey(HKEY_LOCAL_MACHINE, ""));  // a root key stays
  EXPECT_TRUE(r.KeyExists(HKEY_LOCAL_MACHINE, ""));
}

TEST_F(RegistroTemporario, TheFiveShapesNameTheSameKeys) {
  TWindowsRegistryUtil r(loja_);
  // The shapes differ in how many leading parts are given. The missing ones default to
  // HKEY_LOCAL_MACHINE and the prefix, so all four writes land in one tree, and a trailing
  // backslash on the key is accepted.
  r.WriteString("Cinco", "5");                                            // shape 5
  r.WriteString("Velmora", "Quatro", "4");                                // shape 4
  r.WriteString("SOFTWARE\\Corvana", "Velmora", "Tres", "3");             // shape 3
  r.WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvana\\", "Velmora", "Um", "1");  // shape 1
  EXPECT_EQ("5", r.ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvana", "Cinco"));
  for (const char* v : {"Quatro", "Tres", "Um"})
    EXPECT_TRUE(r.ValueExists(HKEY_LOCAL_MACHINE, "software\\corvana\\velmora", v)) << v;
  // Root keys are distinct trees.
  EXPECT_FALSE(r.ValueExists(HKEY_CURRENT_USER, "SOFTWARE\\Corvana", "Cinco"));
}

TEST_F(RegistroTemporario, KeyNamesNeverLeaveTheStoreFile) {
  TWindowsRegistryUtil r(loja_);
  // Relative segments with either separator are just part of the key name, so both values read
  // back and no file appears outside the store.
  r.WriteString(HKEY_LOCAL_MACHINE, "..\\..\\..\\tmp\\fuga", "X", "1");
  r.WriteString(HKEY_LOCAL_MACHINE, "../../fuga2", "X", "2");
  EXPECT_EQ("1", r.ReadString(HKEY_LOCAL_MACHINE, "..\\..\\..\\tmp\\fuga", "X"));
  EXPECT_EQ("2", r.ReadString(HKEY_LOCAL_MACHINE, "../../fuga2", "X"));
  std::vector<std::string> arquivos;
  for (const auto& e : fs::recursive_directory_iterator(pasta_))
    arquivos.push_back(e.path().filename().string());
  std::sort(arquivos.begin(), arquivos.end());
  // The whole temporary tree holds only the store folder, its data file and its lock file.
  EXPECT_EQ((std::vector<std::string>{"loja", "registro.dat", "registro.lock"}), arquivos);
}

TEST_F(RegistroTemporario, ConcurrentWritersLoseNoValue) {
  // Each writer has its own registry object (as separate processes would).
  std::vector<std::thread> escritores;
  for (int t = 0; t < 4; ++t) {
    escritores.emplace_back([this, t] {
      TWindowsRegistryUtil r(loja_);
      // The names t*100+i keep the writers' values apart: writer 2 writes V200 to V209. All 40
      // values must be present afterwards.
      for (int i = 0; i < 10; ++i) r.WriteInteger("Concorrente", "V" + std::to_string(t * 100 + i), i);
    });
  }
  for (auto& e : escritores) e.join();
  TWindowsRegistryUtil r(loja_);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(i, r.ReadInteger("Concorrente", "V" + std::to_string(t * 100 + i)));
}

TEST_F(RegistroTemporario, ACorruptStoreIsNeitherReadNorOverwritten) {
  fs::create_directories(loja_);
  const std::string conteudo = "lixo que não é um registro\n";
  // The store file is filled with text that is not a valid store before any registry object opens
  // it.
  std::ofstream(loja_ + "registro.dat") << conteudo;
  TWindowsRegistryUtil r(loja_);
  // A corrupt store reads as empty, and writing fails with the create/open message; CreateKey
  // fails too, and the file keeps its original bytes.
  EXPECT_FALSE(r.ValueExists("Qualquer", "X"));
  EXPECT_EQ("A chave \"SOFTWARE\\Corvana\\Qualquer\" não pôde ser criada/aberta.",
            MensagemDe([&] { r.WriteString("Qualquer", "X", "1"); }));
  EXPECT_FALSE(r.CreateKey("Qualquer"));
  std::ifstream in(loja_ + "registro.dat");
  std::string lido((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(conteudo, lido);
}

}  // namespace
}  // namespace dar
