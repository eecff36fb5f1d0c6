/*
 * Tests the TFuncoes reflection helpers. RetornaListaPropriedades returns the property names in a
 * fixed sort order. ValorPropriedade reads one property as a Variant of its declared kind.
 * PreenchePropriedade converts a value and writes it, but silently drops values it cannot write.
 * TNomes is assembled by hand with Custom so that method, interface and char properties can be
 * covered too.
 */
#include "data/ClassFuncoes.h"

#include <gtest/gtest.h>

#include "core/Exception.h"
#include "data/DaoTeste.h"
#include "data/Filaintegoffline.h"

namespace dar::test {
namespace {

// Names chosen to show every rule of the sort order; a method reference
// that must not be listed; a read-only and an interface property.
class TNomes : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, somenteLeitura = 7;
  bool interfaceEscrita = false;
  char16_t letra = u'A';
};

const TClassInfo& TNomes::StaticClassInfo() {
  static const TClassInfo info = [] {
    ClassInfoBuilder<TNomes> b("TNomes", &TPersistent::StaticClassInfo());
    // Property names deliberately differ from the member names behind them, since only the names
    // are sorted. ReadOnly applies to SomenteLeitura.
    b.Integer("b", &TNomes::a)
        .Integer("_a", &TNomes::b)
        .Integer("Abc", &TNomes::c)
        .Integer("A", &TNomes::d)
        .Integer("Ab_", &TNomes::e)
        .Integer("a1", &TNomes::f)
        .Integer("ab", &TNomes::g)
        .Integer("SomenteLeitura", &TNomes::somenteLeitura)
        .ReadOnly();
    // A method property has no getter or setter and must be left out of the list.
    TPropInfo metodo;
    metodo.name = "OnAltera";
    metodo.kind = TTypeKind::Method;
    b.Custom(metodo);
    TPropInfo intf;
    intf.name = "Intf";
    intf.kind = TTypeKind::Interface;
    intf.typeName = "IInterface";
    // The setter only records that it ran, so the test can show that PreenchePropriedade never
    // calls it.
    intf.get = [](const TPersistent&) { return Variant(); };
    intf.set = [](TPersistent& o, const Variant&) {
      static_cast<TNomes&>(o).interfaceEscrita = true;
    };
    b.Custom(intf);
    TPropInfo letra;
    letra.name = "Letra";
    letra.kind = TTypeKind::Char;
    letra.typeName = "Char";
    // Getter only: the character is read as its code, an Int32.
    letra.get = [](const TPersistent& o) {
      return Variant(static_cast<int32_t>(static_cast<const TNomes&>(o).letra));
    };
    b.Custom(letra);
    return b.Build();
  }();
  return info;
}

TEST(RetornaListaPropriedades, SortsLettersWithoutCaseOtherCharactersByCodeAndPrefixesFirst) {
  TNomes nomes;
  auto lista = TFuncoes::RetornaListaPropriedades(&nomes);
  ASSERT_NE(lista, nullptr);
  // "A" comes before "a1" regardless of case. The digit sorts before 'b', so "a1" precedes "ab". A
  // prefix precedes its longer names, so "ab" precedes "Abc". '_' sorts after the letters, placing
  // "Abc" before "Ab_" and "_a" last. "OnAltera" is absent.
  EXPECT_EQ(lista->lines, (std::vector<std::string>{"A", "a1", "ab", "Abc", "Ab_", "b", "Intf",
                                                     "Letra", "SomenteLeitura", "_a"}));
}

TEST(RetornaListaPropriedades, ListsTheQueueRecordInColumnOrder) {
  TFilaintegoffline registro;
  auto lista = TFuncoes::RetornaListaPropriedades(&registro);
  ASSERT_NE(lista, nullptr);
  // The eleven column names come out in the same sorted order.
  EXPECT_EQ(lista->lines,
            (std::vector<std::string>{"Acao", "Codempresa", "Data_execucao", "Data_inclusao", "Id",
                                      "Id_origem", "Maquina", "Msg_erro", "Script", "Status",
                                      "Tabela"}));
}

TEST(RetornaListaPropriedades, NullForNoObjectOrNoProperties) {
  EXPECT_EQ(TFuncoes::RetornaListaPropriedades(nullptr), nullptr);
  TStringList semPropriedades;
  // An object without published properties gives nullptr, not an empty list.
  EXPECT_EQ(TFuncoes::RetornaListaPropriedades(&semPropriedades), nullptr);
}

TEST(ValorPropriedade, ProducesTheVariantOfTheDeclaredKind) {
  TTesteEntidade e;
  e.vId = 12;
  e.vAtivo = true;
  e.vGrande = 5000000000LL;
  e.vValor = 2.5;
  e.vNome = "Ação";
  e.vQuando = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  e.vSituacao = TSituacao::Cancelada;
  TNomes nomes;

  struct Caso {
    const TPersistent* objeto;
    const char* nome;
    Variant esperado;
  };
  const Caso casos[] = {
      {&e, "Id", Variant(int32_t{12})},
      {&e, "ATIVO", Variant(true)},
      {&e, "grande", Variant(int64_t{5000000000LL})},
      {&e, "Valor", Variant(2.5)},
      {&e, "Nome", Variant("Ação")},
      {&e, "Quando", Variant(EncodeDateTime(2024, 3, 5, 14, 7, 9))},
      {&e, "Situacao", Variant(int32_t{2})},
      {&nomes, "Letra", Variant(int32_t{'A'})},
      {nullptr, "Id", Variant::Null()},
  };
  for (const Caso& c : casos) {
    const Variant v = TFuncoes::ValorPropriedade(c.objeto, c.nome);
    EXPECT_EQ(v, c.esperado) << c.nome << " gave " << Variant::KindName(v.kind()) << " "
                             << v.AsString();
  }
}

TEST(ValorPropriedade, UnknownNameFails) {
  TTesteEntidade e;
  // Unlike PreenchePropriedade, an unknown name here throws.
  EXPECT_THROW(TFuncoes::ValorPropriedade(&e, "Inexistente"), EPropertyError);
}

TEST(PreenchePropriedade, ConvertsTheValueToThePropertyKind) {
  TTesteEntidade e;
  // Each value is converted to the target kind. "42" becomes 42, 1 becomes true, an Int32 is
  // widened to Int64, "2,5" uses the comma, 15 becomes the text "15", and ordinal 1 becomes
  // Fechada.
  TFuncoes::PreenchePropriedade(&e, "ID", Variant("42"));
  TFuncoes::PreenchePropriedade(&e, "Ativo", Variant(int32_t{1}));
  TFuncoes::PreenchePropriedade(&e, "Grande", Variant(int32_t{7}));
  TFuncoes::PreenchePropriedade(&e, "Valor", Variant("2,5"));
  TFuncoes::PreenchePropriedade(&e, "Nome", Variant(int32_t{15}));
  TFuncoes::PreenchePropriedade(&e, "Quando", Variant(EncodeDateTime(2024, 3, 5)));
  TFuncoes::PreenchePropriedade(&e, "Situacao", Variant(int32_t{1}));
  EXPECT_EQ(e.vId, 42);
  EXPECT_TRUE(e.vAtivo);
  EXPECT_EQ(e.vGrande, 7);
  EXPECT_EQ(e.vValor, 2.5);
  EXPECT_EQ(e.vNome, "15");
  EXPECT_EQ(e.vQuando, EncodeDateTime(2024, 3, 5));
  EXPECT_EQ(e.vSituacao, TSituacao::Fechada);
}

TEST(PreenchePropriedade, DropsWhatCannotBeWrittenAndKeepsThePropertyValue) {
  TTesteEntidade e;
  e.vId = 5;
  e.vAtivo = true;
  e.vSituacao = TSituacao::Fechada;
  // Dropped without throwing: non-numeric text, an Int64 above the Int32 range, unrecognised
  // boolean text, ordinal 9 outside the enum, an unknown name and a null object. The fields keep
  // their prior values.
  TFuncoes::PreenchePropriedade(&e, "Id", Variant("abc"));
  TFuncoes::PreenchePropriedade(&e, "Id", Variant(int64_t{5000000000LL}));
  TFuncoes::PreenchePropriedade(&e, "Ativo", Variant("talvez"));
  TFuncoes::PreenchePropriedade(&e, "Situacao", Variant(int32_t{9}));
  TFuncoes::PreenchePropriedade(&e, "Inexistente", Variant(int32_t{1}));
  TFuncoes::PreenchePropriedade(nullptr, "Id", Variant(int32_t{1}));
  EXPECT_EQ(e.vId, 5);
  EXPECT_TRUE(e.vAtivo);
  EXPECT_EQ(e.vSituacao, TSituacao::Fechada);

  TNomes nomes;
  // Neither a read-only property nor an interface property is written.
  TFuncoes::PreenchePropriedade(&nomes, "SomenteLeitura", Variant(int32_t{1}));
  TFuncoes::PreenchePropriedade(&nomes, "Intf", Variant(int32_t{1}));
  EXPECT_EQ(nomes.somenteLeitura, 7);
  EXPECT_FALSE(nomes.interfaceEscrita);
}

}  // namespace
}  // namespace dar::test
