/*
 * Tests the reflection layer. Each class builds its property list once with ClassInfoBuilder,
 * inside a function-local static, and links it to its parent's info, so a subclass lists the
 * inherited properties before its own. Properties are looked up by name without regard to case and
 * read or written through Variant conversions. A registry maps exact class names to class info
 * that can create blank instances. TList owns its elements, while TVisaoLista only points at them.
 */
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "core/Persistent.h"
#include "core/StrUtils.h"

namespace dar {
namespace {

// DAR_PERSISTENT_CLASS declares the StaticClassInfo that each test class defines below.
class TPessoaTeste : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t vCodigo = 0;
  std::string vNome;
  TDateTime vNascimento;
  bool vAtivo = false;
  double vSaldo = 0;
};

class TClienteTeste : public TPessoaTeste {
  DAR_PERSISTENT_CLASS
 public:
  int64_t vLimite = 0;
};

const TClassInfo& TPessoaTeste::StaticClassInfo() {
  // ReadOnly applies to the property added just before it, Saldo, which therefore has no setter.
  // The "Currency" type name is stored as given.
  static const TClassInfo info =
      ClassInfoBuilder<TPessoaTeste>("TPessoaTeste", &TPersistent::StaticClassInfo())
          .Integer("Codigo", &TPessoaTeste::vCodigo)
          .String("Nome", &TPessoaTeste::vNome)
          .DateTime("Nascimento", &TPessoaTeste::vNascimento)
          .Boolean("Ativo", &TPessoaTeste::vAtivo)
          .Float("Saldo", &TPessoaTeste::vSaldo, "Currency")
          .ReadOnly()
          .Build();
  return info;
}

const TClassInfo& TClienteTeste::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TClienteTeste>("TClienteTeste", &TPessoaTeste::StaticClassInfo())
          .Int64("Limite", &TClienteTeste::vLimite)
          .Build();
  return info;
}

TEST(PersistentTest, PropertiesListInheritedFirstWithKindsAndTypeNames) {
  // Six properties: five inherited from TPessoaTeste, then Limite.
  const auto props = TClienteTeste::StaticClassInfo().Properties();
  ASSERT_EQ(props.size(), 6u);
  const char* names[] = {"Codigo", "Nome", "Nascimento", "Ativo", "Saldo", "Limite"};
  for (size_t i = 0; i < props.size(); ++i) EXPECT_EQ(props[i]->name, names[i]);
  EXPECT_EQ(props[0]->kind, TTypeKind::Integer);
  EXPECT_TRUE(props[2]->IsDateTime());
  EXPECT_TRUE(props[3]->IsBoolean());
  EXPECT_EQ(props[4]->typeName, "Currency");
  EXPECT_FALSE(props[4]->IsDateTime());
  EXPECT_FALSE(props[4]->HasSetter());
  EXPECT_TRUE(props[5]->HasSetter());
  EXPECT_EQ(props[5]->kind, TTypeKind::Int64);
}

TEST(PersistentTest, PropertiesAreReadAndWrittenByNameIgnoringCase) {
  TClienteTeste c;
  const TClassInfo& info = c.ClassInfo();
  EXPECT_EQ(c.ClassName(), "TClienteTeste");
  // Each Variant is converted to the property's kind before writing. "42" becomes an integer, and
  // "31.01.2024" is read as day.month.year.
  info.FindProperty("CODIGO")->set(c, Variant("42"));
  info.FindProperty("nome")->set(c, Variant("José"));
  info.FindProperty("Nascimento")->set(c, Variant("31.01.2024"));
  info.FindProperty("Ativo")->set(c, Variant(true));
  info.FindProperty("limite")->set(c, Variant(int64_t{9000000000}));
  EXPECT_EQ(c.vCodigo, 42);
  EXPECT_EQ(c.vNome, "José");
  EXPECT_EQ(c.vNascimento, EncodeDateTime(2024, 1, 31));
  EXPECT_TRUE(c.vAtivo);
  EXPECT_EQ(c.vLimite, int64_t{9000000000});
  EXPECT_EQ(info.FindProperty("Nascimento")->get(c).kind(), Variant::Kind::DateTime);
  // get returns a Variant of the declared kind (Int32 here). Equality also compares kinds, so an
  // Int64 42 would not match.
  EXPECT_EQ(info.FindProperty("Codigo")->get(c), Variant(int32_t{42}));
  EXPECT_EQ(info.FindProperty("Inexistente"), nullptr);
  // Text that cannot become an integer raises the cast error instead of writing a value.
  EXPECT_THROW(info.FindProperty("Codigo")->set(c, Variant("abc")), EVariantTypeCastError);
}

TEST(PersistentTest, RegistryFindsRegisteredClassesAndMakesBlankInstances) {
  // A class is only found by name after it has been registered.
  RegisterClass(TClienteTeste::StaticClassInfo());
  const TClassInfo* found = FindClass("TClienteTeste");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->InheritsFrom(TPessoaTeste::StaticClassInfo()));
  EXPECT_FALSE(TPessoaTeste::StaticClassInfo().InheritsFrom(*found));
  // NewBlank returns an owning pointer typed as the base class. Its fields hold their member
  // defaults.
  auto blank = found->NewBlank();
  auto* cliente = dynamic_cast<TClienteTeste*>(blank.get());
  ASSERT_NE(cliente, nullptr);
  EXPECT_EQ(cliente->vCodigo, 0);
  EXPECT_EQ(cliente->vNome, "");
  EXPECT_EQ(FindClass("tclienteteste"), nullptr);  // names are exact
  try {
    GetClass("TNaoExiste");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TNaoExiste not found");
  }
}

// The leak checker sees an element that a list fails to free.
TEST(PersistentTest, ListOwnsItsElementsHandsThemOutAndChecksIndexes) {
  // pb keeps a raw pointer so the object can be followed after ownership moves into and out of the
  // list.
  auto b = std::make_unique<TPessoaTeste>();
  TPessoaTeste* pb = b.get();
  std::unique_ptr<TPersistent> retirada;
  {
    TList list;
    list.Add(std::make_unique<TPessoaTeste>());
    list.Add(std::move(b));
    list.Add(std::make_unique<TPessoaTeste>());
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Get(1), pb);
    // Deleting index 0 shifts the later elements down, which puts b at index 0.
    list.Delete(0);  // freed
    EXPECT_EQ(list.Get(0), pb);
    // Retira removes the element without freeing it and hands its ownership back to the caller.
    retirada = list.Retira(0);
    EXPECT_EQ(list.Count(), 1u);
    try {
      list.Get(1);
      FAIL();
    } catch (const EListError& e) {
      // The message carries the rejected index.
      EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_THROW(list.Get(-1), EListError);
    EXPECT_THROW(list.Retira(1), EListError);
  }
  EXPECT_EQ(retirada.get(), pb);  // moved out, so still alive after the list is gone
  static_cast<TPessoaTeste*>(retirada.get())->vCodigo = 1;

  // The view holds non-owning pointers. pb is still owned by retirada, so Clear must not free it.
  TVisaoLista<TPessoaTeste> visao;
  visao.Adiciona(pb);
  visao.Clear();  // frees nothing
  EXPECT_EQ(pb->vCodigo, 1);
  // After Clear the view is empty, so even index 0 is out of bounds.
  EXPECT_THROW(visao.Retorna(0), EListError);
}

TEST(StrUtilsTest, TextHelpers) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(Trim(" \t\r\nabc \n"), "abc");
  // Only ASCII letters change case; the accented letters pass through unchanged.
  EXPECT_EQ(UpperCase("ação delete"), "AçãO DELETE");
  EXPECT_TRUE(SameText("Delete", "DELETE"));
  EXPECT_FALSE(SameText("Delete", "DELETES"));
  EXPECT_EQ(ReplaceAll("a--b--", "--", "+"), "a+b+");
  // An empty pattern leaves the input as it was instead of matching everywhere.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace dar
