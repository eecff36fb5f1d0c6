// The object-JSON mapping: queue scripts into TColCampo, every property kind
// in both directions, the layout ObjectToJson writes, failures, CriaObjeto.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <memory>
#include <vector>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "data/Filaintegoffline.h"
#include "json/ClassFuncoesJson.h"
#include "CaseNames.h"

namespace dar {

// ---------------------------------------------------------------- test classes

enum class TCor { Vermelho, Verde, Azul };

// Item class with one integer property N, registered in g_registered.
class TItemTeste : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t FN = 0;
};

class TColItemTeste : public TList {
  DAR_PERSISTENT_CLASS
};

// A list whose item class is not registered.
class TColSemItem : public TList {
  DAR_PERSISTENT_CLASS
};

// Holds one property of each kind the mapping handles, plus a read-only one and one whose name
// starts with an underscore. The destructor deletes FItem, so any object given to it must come
// from new.
class TTodos : public TClassJson {
  DAR_PERSISTENT_CLASS
 public:
  ~TTodos() override { delete FItem; }
  std::string FTexto, FAnsi, FSomenteLeitura, FChave;
  int32_t FInteiro = 0, FLetra = 0;
  int64_t FGrande = 0;
  bool FLogico = false;
  TCor FCor = TCor::Vermelho;
  double FReal = 0;
  TDateTime FData;
  TItemTeste* FItem = nullptr;
  std::vector<std::string> FLista;
  Variant FVariante;
};

// Two properties that read the same member ("Nome").
class TDuasChaves : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::string FNome, FMesmoNome;
};

// A class with a property kind the mapping cannot handle.
class TComRegistro : public TPersistent {
  DAR_PERSISTENT_CLASS
};

// Classes for CriaObjeto: TRaiz has a TFolha, a missing class and itself.
class TFolha : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::string FTexto;
};

class TRaiz : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  ~TRaiz() override {
    delete FFolha;
    delete FRaiz;
  }
  TFolha* FFolha = nullptr;
  TFolha* FAusente = nullptr;
  TRaiz* FRaiz = nullptr;
};

const TClassInfo& TItemTeste::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TItemTeste>("TItemTeste", &TPersistent::StaticClassInfo())
          .Integer("N", &TItemTeste::FN)
          .Build();
  return info;
}

const TClassInfo& TColItemTeste::StaticClassInfo() {
  // The ObjectList category, with no properties of its own, is what makes a JSON array map into
  // this list.
  static const TClassInfo info =
      ClassInfoBuilder<TColItemTeste>("TColItemTeste", &TList::StaticClassInfo(),
                                      TClassCategory::ObjectList)
          .Build();
  return info;
}

const TClassInfo& TColSemItem::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TColSemItem>(
                                     "TColSemItem", &TList::StaticClassInfo(), TClassCategory::ObjectList)
                                     .Build();
  return info;
}

const TClassInfo& TTodos::StaticClassInfo() {
  using T = TTodos;
  // Letra and Variante have no builder call of their own, so their TPropInfo is filled by hand,
  // with get and set lambdas that cast the object back to TTodos.
  static const TClassInfo info = [] {
    TPropInfo letra;
    letra.name = "Letra";
    letra.kind = TTypeKind::Char;
    letra.typeName = "Char";
    letra.get = [](const TPersistent& o) { return Variant(static_cast<const T&>(o).FLetra); };
    letra.set = [](TPersistent& o, const Variant& v) { static_cast<T&>(o).FLetra = v.AsInteger(); };
    TPropInfo variante;
    variante.name = "Variante";
    variante.kind = TTypeKind::Variant;
    variante.typeName = "Variant";
    variante.get = [](const TPersistent& o) { return static_cast<const T&>(o).FVariante; };
    variante.set = [](TPersistent& o, const Variant& v) { static_cast<T&>(o).FVariante = v; };
    // Properties are listed out of name order; ObjectToJson writes them sorted by name, and _Chave
    // comes out last under the name Chave.
    TClassInfo i = ClassInfoBuilder<T>("TTodos", &TClassJson::StaticClassInfo())
                       .String("Texto", &T::FTexto)
                       .String("Ansi", &T::FAnsi, "AnsiString")
                       .Integer("Inteiro", &T::FInteiro)
                       .Int64("Grande", &T::FGrande)
                       .Custom(letra)
                       .Boolean("Logico", &T::FLogico)
                       .Enumeration("Cor", &T::FCor, "TCor", {"Vermelho", "Verde", "Azul"})
                       .Float("Real", &T::FReal)
                       .DateTime("Data", &T::FData)
                       .Object("Item", &T::FItem)
                       .StringArray("Lista", &T::FLista, "TArray<string>")
                       .Custom(variante)
                       .String("SomenteLeitura", &T::FSomenteLeitura)
                       .ReadOnly()
                       .String("_Chave", &T::FChave)
                       .Build();
    // String registers Ansi as a plain string; index 1 is Ansi because ownProperties keeps the
    // order of the builder calls above, Texto being 0.
    i.ownProperties[1].kind = TTypeKind::AnsiString;
    return i;
  }();
  return info;
}

const TClassInfo& TDuasChaves::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TDuasChaves>("TDuasChaves", &TPersistent::StaticClassInfo())
                                     .String("Nome", &TDuasChaves::FNome)
                                     .String("_Nome", &TDuasChaves::FMesmoNome)
                                     .Build();
  return info;
}

const TClassInfo& TComRegistro::StaticClassInfo() {
  // A property of kind Record, which both JsonToObject and ObjectToJson reject with
  // EPropertyError.
  static const TClassInfo info = [] {
    TPropInfo reg;
    reg.name = "Registro";
    reg.kind = TTypeKind::Record;
    reg.typeName = "TRegistro";
    reg.get = [](const TPersistent&) { return Variant(); };
    reg.set = [](TPersistent&, const Variant&) {};
    return ClassInfoBuilder<TComRegistro>("TComRegistro", &TPersistent::StaticClassInfo())
        .Custom(reg)
        .Build();
  }();
  return info;
}

const TClassInfo& TFolha::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TFolha>("TFolha", &TPersistent::StaticClassInfo())
                                     .String("Texto", &TFolha::FTexto)
                                     .Build();
  return info;
}

const TClassInfo& TRaiz::StaticClassInfo() {
  static const TClassInfo info = [] {
    // A property of the class's own type, described by hand.
    TPropInfo raiz;
    raiz.name = "Raiz";
    raiz.kind = TTypeKind::Class;
    raiz.typeName = "TRaiz";
    // Only the address of the static being initialised is stored, so the property can name its own
    // class before the TClassInfo is finished.
    raiz.classType = &info;
    raiz.getObject = [](const TPersistent& o) -> TPersistent* { return static_cast<const TRaiz&>(o).FRaiz; };
    // dynamic_cast stores null when the object given is not a TRaiz.
    raiz.setObject = [](TPersistent& o, TPersistent* v) { static_cast<TRaiz&>(o).FRaiz = dynamic_cast<TRaiz*>(v); };
    return ClassInfoBuilder<TRaiz>("TRaiz", &TPersistent::StaticClassInfo())
        .Object("Folha", &TRaiz::FFolha)
        .Object("Ausente", &TRaiz::FAusente)
        .Custom(raiz)
        .Build();
  }();
  return info;
}

namespace {

// Registration runs during static initialisation, before any test, so lookups by class name can
// find these three classes.
const bool g_registered = [] {
  RegisterClass(TItemTeste::StaticClassInfo());
  RegisterClass(TFolha::StaticClassInfo());
  RegisterClass(TRaiz::StaticClassInfo());
  return true;
}();

std::u16string U(std::string_view utf8) { return Utf8ToUtf16(utf8); }

// The check does not stop the test, so a text that fails to parse gives an empty node and the test
// carries on.
TJsonNode Parse(std::string_view utf8) {
  TJsonNode tree = TJson::ParseText(U(utf8));
  EXPECT_TRUE(tree) << utf8;
  return tree;
}

// A TColCampo, which owns its items.
struct Campos {
  std::unique_ptr<TColCampo> lista;
};

Campos CamposDe(std::string_view json) {
  const TJsonNode tree = Parse(json);
  // The tree is lent through get() and freed on return, so the list's values outlive it.
  return Campos{TFuncoesJson::JsonToObject<TColCampo>(tree.get())};
}

// Tab indentation, converted to UTF-8 so expected texts can be written as narrow literals.
std::string Json(const TPersistent* obj) { return Utf16ToUtf8(TFuncoesJson::ObjectToJson(obj, u"\t")); }

// ---------------------------------------------------------------- queue scripts

struct ScriptCase {
  const char* json;
  std::vector<std::vector<std::string>> campos;  // nome, tipo, valor of each item
};

// gtest prints a case parameter through this overload, so failure output shows the JSON as
// PrintCaseName renders it.
void PrintTo(const ScriptCase& c, std::ostream* os) { PrintCaseName(c.json, os); }

class QueueScriptMapping : public testing::TestWithParam<ScriptCase> {};

// The same fields whether the tree is borrowed or handed over (and used up).
TEST_P(QueueScriptMapping, GivesTheFields) {
  // Every case runs twice: once with the tree lent, once with the tree from Parse moved into the
  // mapping.
  for (const bool entregue : {false, true}) {
    const Campos c = entregue ? Campos{TFuncoesJson::JsonToObject<TColCampo>(Parse(GetParam().json))}
                              : CamposDe(GetParam().json);
    ASSERT_EQ(c.lista->Count(), GetParam().campos.size()) << GetParam().json;
    for (size_t i = 0; i < GetParam().campos.size(); ++i) {
      const TCampo* campo = c.lista->Retorna(static_cast<int32_t>(i));
      EXPECT_EQ((std::vector<std::string>{campo->nome(), campo->tipo(), campo->valor()}),
                GetParam().campos[i])
          << GetParam().json << " item " << i << (entregue ? " (tree handed over)" : "");
    }
  }
}

// Keys match case-sensitively, so "Nome" leaves nome empty. Unknown keys are skipped, [] and {}
// give no items, and a bare string fills all three fields with itself. For valor, numbers use a
// decimal comma (1.5 gives "1,5"), true gives "True", null and arrays give empty text, and escapes
// decode to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueScriptMapping,
    testing::Values(
        ScriptCase{R"([{"nome":"PCODIGO","tipo":"I","valor":"123"}])", {{"PCODIGO", "I", "123"}}},
        ScriptCase{R"([{"Nome":"PCODIGO","tipo":"I","valor":"123"}])", {{"", "I", "123"}}},
        ScriptCase{R"([{"nome":"P","outro":"x","tipo":"S","valor":"v"}])", {{"P", "S", "v"}}},
        ScriptCase{R"([])", {}}, ScriptCase{R"({})", {}},
        ScriptCase{R"(["texto"])", {{"texto", "texto", "texto"}}},
        ScriptCase{R"([{"nome":"P","tipo":"F","valor":1.5}])", {{"P", "F", "1,5"}}},
        ScriptCase{R"([{"nome":"P","tipo":"I","valor":100}])", {{"P", "I", "100"}}},
        ScriptCase{R"([{"nome":"P","tipo":"S","valor":null}])", {{"P", "S", ""}}},
        ScriptCase{R"([{"nome":"P","tipo":"S","valor":true}])", {{"P", "S", "True"}}},
        ScriptCase{R"([{"nome":"P","tipo":"S","valor":[1]}])", {{"P", "S", ""}}},
        ScriptCase{R"([{"nome":"P","tipo":"S","valor":"a\u00e7\n\/"}])", {{"P", "S", "a\xC3\xA7\n/"}}},
        ScriptCase{R"([{"nome":"PCODIGO","tipo":"I","valor":"123"},
                       {"nome":"PDATA","tipo":"D","valor":"30.12.1899 00:00:00"},
                       {"nome":"SQLVELMORAOFFLINE","tipo":"S","valor":"UPDATE PRODUTO SET X = 1 WHERE CODIGO = :PCODIGO"}])",
                   {{"PCODIGO", "I", "123"},
                    {"PDATA", "D", "30.12.1899 00:00:00"},
                    {"SQLVELMORAOFFLINE", "S", "UPDATE PRODUTO SET X = 1 WHERE CODIGO = :PCODIGO"}}}));

// An object with members where a list is expected throws, although the empty {} among the cases
// gives an empty list.
TEST(QueueScriptMappingFailures, AnObjectWithMembersIsAnInvalidCast) {
  const TJsonNode tree = Parse(R"({"nome":"P"})");
  try {
    TFuncoesJson::JsonToObject(tree.get(), TColCampo::StaticClassInfo());
    FAIL() << "no error";
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message(), "Invalid class typecast");
  }
}

// A tree made in code maps as its text would read back: numbers with fifteen
// significant digits, and a field placed in a list is not accepted.
TEST(QueueScriptMapping, ATreeMadeInCodeMapsAsItsTextReadsBack) {
  // Builds [{"nome":"P","valor":numero}] in code, with no text parsed, and returns the one item's
  // valor.
  const auto valorDe = [](double numero) {
    auto campo = TJsonObject::Generate();
    campo->Add(u"nome", std::string_view("P"));
    campo->Add(u"valor", numero);
    auto lista = TJsonList::Generate();
    lista->Add(std::move(campo));
    Campos c{TFuncoesJson::JsonToObject<TColCampo>(lista.get())};
    return c.lista->Retorna(0)->valor();
  };
  // 0.12345678901234567 is cut to fifteen significant digits, giving 0,123456789012346; -0.0 is
  // written as 0 with no sign.
  EXPECT_EQ(valorDe(0.12345678901234567), "0,123456789012346");
  EXPECT_EQ(valorDe(-0.0), "0");
  EXPECT_EQ(valorDe(2.5), "2,5");

  auto lista = TJsonList::Generate();
  // A bare name-value pair placed straight into a list is not an object, so mapping the list
  // throws.
  lista->Add(TJsonObjectMethod::Generate(u"nome", TJsonString::Generate(u"P")));
  EXPECT_THROW(TFuncoesJson::JsonToObject<TColCampo>(lista.get()), EInvalidCast);
}

TEST(QueueScriptMappingFailures, NoNodeOrAScalarGivesAnEmptyList) {
  // Neither an empty node nor a scalar root is an error; both give an empty list.
  for (const TJsonNode& node : {TJsonNode(), TJsonNode(TJsonString::Generate(u"x"))}) {
    const auto lista = TFuncoesJson::JsonToObject<TColCampo>(node.get());
    EXPECT_EQ(lista->Count(), 0u);
  }
}

TEST(ObjectListMapping, AnUnregisteredItemClassFails) {
  const TJsonNode tree = Parse(R"([{"N":1}])");
  EXPECT_THROW(TFuncoesJson::JsonToObject(tree.get(), TColSemItem::StaticClassInfo()), EClassNotFound);
}

// The items made before a failing one are freed (the sanitizer's leak check
// sees it otherwise).
TEST(ObjectListMapping, AFailingItemFreesTheItemsBeforeIt) {
  // The third item's "x" cannot become the integer N, so the error is raised after two items were
  // already made.
  const TJsonNode tree = Parse(R"([{"N":1},{"N":2},{"N":"x"}])");
  EXPECT_THROW(TFuncoesJson::JsonToObject(tree.get(), TColItemTeste::StaticClassInfo()),
               EVariantTypeCastError);
}

// ---------------------------------------------------------------- property kinds

// Borrowed or handed over, the tree fills every kind of property the same way.
class PlainObjectMappingEitherTree : public testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<TTodos> Mapeia(std::string_view json) {
    TJsonNode tree = Parse(json);
    // True moves the tree in; false lends it, and tree stays alive until Mapeia returns.
    return GetParam() ? TFuncoesJson::JsonToObject<TTodos>(std::move(tree))
                      : TFuncoesJson::JsonToObject<TTodos>(tree.get());
  }
};
INSTANTIATE_TEST_SUITE_P(Arvore, PlainObjectMappingEitherTree, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Entregue" : "Emprestada"; });

TEST_P(PlainObjectMappingEitherTree, FillsEveryKindOfProperty) {
  const auto obj = Mapeia(R"({
      "Texto": 2.5, "Ansi": ["l1", 2, true], "Inteiro": "12", "Grande": 12345678901,
      "Letra": 65, "Logico": "TRUE", "Cor": "aZuL", "Real": "1.5", "Data": 45000.5,
      "Item": {"N": 7}, "Lista": ["x", 1], "Variante": "v", "SomenteLeitura": "no",
      "Chave": "k", "_Chave": "not this one", "Outro": 1})");
  // Texto 2.5 becomes "2,5"; an array for Ansi joins its items, each ended by CRLF; Inteiro parses
  // "12"; Logico accepts "TRUE"; Cor matches "aZuL" ignoring case; Real parses "1.5" with a point;
  // Data takes the day number as it is. The read-only SomenteLeitura stays empty, "Chave" fills
  // FChave while "_Chave" is ignored, and the unknown Outro is skipped.
  EXPECT_EQ(obj->FTexto, "2,5");
  EXPECT_EQ(obj->FAnsi, "l1\r\n2\r\nTrue\r\n");
  EXPECT_EQ(obj->FInteiro, 12);
  EXPECT_EQ(obj->FGrande, 12345678901);
  EXPECT_EQ(obj->FLetra, 65);
  EXPECT_TRUE(obj->FLogico);
  EXPECT_EQ(obj->FCor, TCor::Azul);
  EXPECT_EQ(obj->FReal, 1.5);
  EXPECT_EQ(obj->FData.value, 45000.5);
  ASSERT_NE(obj->FItem, nullptr);
  EXPECT_EQ(obj->FItem->FN, 7);
  EXPECT_EQ(obj->FLista, (std::vector<std::string>{"x", "1"}));
  EXPECT_EQ(obj->FVariante, Variant("v"));
  EXPECT_EQ(obj->FSomenteLeitura, "");
  EXPECT_EQ(obj->FChave, "k");
}

// A tree handed over gives its texts away, but never one that another
// property still reads.
TEST(PlainObjectMapping, AHandedOverTreeKeepsAValueTwoPropertiesRead) {
  const auto obj = TFuncoesJson::JsonToObject<TDuasChaves>(Parse(R"({"Nome": "n"})"));
  EXPECT_EQ(obj->FNome, "n");
  // Nome and _Nome both read the key Nome, so the second property still gets "n" after the first
  // has taken it.
  EXPECT_EQ(obj->FMesmoNome, "n");
}

TEST(PlainObjectMapping, EnumerationByOrdinalAndFloatFromNumber) {
  const TJsonNode tree = Parse(R"({"Cor": 1, "Real": 0.25, "Logico": false, "Inteiro": 2.5})");
  const auto obj = TFuncoesJson::JsonToObject<TTodos>(tree.get());
  // A number for an enumeration is its ordinal, so 1 is Verde.
  EXPECT_EQ(obj->FCor, TCor::Verde);
  EXPECT_EQ(obj->FReal, 0.25);
  EXPECT_FALSE(obj->FLogico);
  EXPECT_EQ(obj->FInteiro, 2);  // rounded half to even
}

TEST(PlainObjectMapping, AValueThatDoesNotFitFailsWithTheConversionError) {
  struct Case {
    const char* json;
    const char* message;
  };
  // The messages come from the conversion that failed. "1,5" is no integer text and 3000000000 is
  // beyond int32. An enumeration name must be one of those listed. Real reads null as empty text
  // and fails on it.
  const Case cases[] = {
      {R"({"Inteiro":"1,5"})", "Could not convert variant of type (String) into type (Integer)"},
      {R"({"Inteiro":3000000000})", "Could not convert variant of type (Double) into type (Integer)"},
      {R"({"Inteiro":null})", "Could not convert variant of type (Null) into type (Integer)"},
      {R"({"Logico":"talvez"})", "Could not convert variant of type (String) into type (Boolean)"},
      {R"({"Cor":"Roxo"})", "Invalid property element: Roxo"},
      {R"({"Real":"abc"})", "'abc' is not a valid floating point value"},
      {R"({"Real":null})", "'' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    const TJsonNode tree = Parse(c.json);
    try {
      TFuncoesJson::JsonToObject(tree.get(), TTodos::StaticClassInfo());
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.json;
    }
  }
}

TEST(PlainObjectMapping, APropertyKindThatCannotBeSetFails) {
  const TJsonNode tree = Parse(R"({"Registro":1})");
  try {
    TFuncoesJson::JsonToObject(tree.get(), TComRegistro::StaticClassInfo());
    FAIL() << "no error";
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), "Invalid property type: TRegistro");
  }
  TComRegistro obj;
  // Writing fails on the Record property too, not only reading.
  EXPECT_THROW(TFuncoesJson::ObjectToJson(&obj, u"\t"), EPropertyError);
}

TEST(StringListMapping, ChildValuesBecomeLines) {
  const TJsonNode tree = Parse(R"(["a", 1.5, true, null])");
  const auto list = TFuncoesJson::JsonToObject<TStringList>(tree.get());
  // The children become lines: 1.5 as "1,5", true as "True", null as empty text.
  EXPECT_EQ(list->lines, (std::vector<std::string>{"a", "1,5", "True", ""}));
  const TJsonNode firstEmpty = Parse(R"(["", "b"])");
  // When the first child is an empty string the list gets no lines at all, yet the empty line from
  // null at the end above is kept.
  EXPECT_EQ(TFuncoesJson::JsonToObject<TStringList>(firstEmpty.get())->Count(), 0u);
  // Written back, every line becomes a JSON string, the number included.
  EXPECT_EQ(Json(list.get()), R"(["a","1,5","True",""])");
  TStringList empty;
  EXPECT_EQ(Json(&empty), "[]");
}

// ---------------------------------------------------------------- object to JSON

TEST(ObjectToJson, WritesACampoOneMemberPerLine) {
  TCampo campo;
  campo.FNome = "PCODIGO";
  campo.FTipo = "I";
  // Each member sits on its own CRLF-ended line after the indent, and the valor left unset is
  // written as null.
  EXPECT_EQ(Json(&campo), "{\r\n\t\"nome\":\"PCODIGO\",\r\n\t\"tipo\":\"I\",\r\n\t\"valor\":null\r\n}");
  // A null object writes empty text, not "null".
  EXPECT_EQ(TFuncoesJson::ObjectToJson(nullptr, u"\t"), u"");
}

TEST(ObjectToJson, WritesListsOfObjects) {
  TColCampo vazia;
  EXPECT_EQ(Json(&vazia), "[]");
  auto a = std::make_unique<TCampo>(), b = std::make_unique<TCampo>();
  a->FNome = "A";
  b->FValor = "1";
  TColCampo lista;
  lista.Adiciona(std::move(a));
  lista.Adiciona(std::move(b));
  // Items inside the list get one more tab and the closing brace one less; the items are joined by
  // a comma with no line break.
  EXPECT_EQ(Json(&lista),
            "[{\r\n\t\t\"nome\":\"A\",\r\n\t\t\"tipo\":null,\r\n\t\t\"valor\":null\r\n\t},"
            "{\r\n\t\t\"nome\":null,\r\n\t\t\"tipo\":null,\r\n\t\t\"valor\":\"1\"\r\n\t}]");
}

TEST(ObjectToJson, WritesEveryKindInNameOrderAndReadsBack) {
  TTodos obj;
  obj.FAnsi = "a/b";
  obj.FCor = TCor::Azul;
  obj.FData = TDateTime(45000.5);
  obj.FGrande = 12345678901;
  obj.FInteiro = -5;
  obj.FItem = new TItemTeste;
  obj.FItem->FN = 7;
  obj.FLetra = 65;
  obj.FLista = {"x", "y"};
  obj.FLogico = true;
  obj.FReal = 1.5;
  obj.FSomenteLeitura = "not written";
  obj.FVariante = Variant::Null();
  obj.FChave = "k";
  const std::string text = Json(&obj);
  // Members come out sorted by name, with _Chave last as Chave. SomenteLeitura is not written, '/'
  // is escaped as \/, Letra is written as the string "65", and the empty Texto and the null
  // Variante are both written as null.
  EXPECT_EQ(text,
            "{\r\n\t\"Ansi\":\"a\\/b\",\r\n\t\"Cor\":\"Azul\",\r\n\t\"Data\":45000.5,\r\n"
            "\t\"Grande\":12345678901,\r\n\t\"Inteiro\":-5,\r\n"
            "\t\"Item\":{\r\n\t\t\"N\":7\r\n\t},\r\n\t\"Letra\":\"65\",\r\n\t\"Lista\":[\"x\",\"y\"],\r\n"
            "\t\"Logico\":true,\r\n\t\"Real\":1.5,\r\n\t\"Texto\":null,\r\n\t\"Variante\":null,\r\n"
            "\t\"Chave\":\"k\"\r\n}");
  const TJsonNode tree = Parse(text);
  const auto back = TFuncoesJson::JsonToObject<TTodos>(tree.get());
  // Reading the text back and writing it again gives the same text, so every written kind
  // round-trips.
  EXPECT_EQ(Json(back.get()), text);
}

TEST(ObjectToJson, AnObjectWithNothingToWriteIsLeftOut) {
  TTodos obj;
  obj.FItem = new TItemTeste;
  const std::string withItem = Json(&obj);
  // An object property is written when set, even with nothing but default values.
  EXPECT_NE(withItem.find("\"Item\":{\r\n\t\t\"N\":0\r\n\t}"), std::string::npos);
  delete obj.FItem;
  obj.FItem = nullptr;
  // A null object property is left out altogether, not written as null.
  EXPECT_EQ(Json(&obj).find("\"Item\""), std::string::npos);
  TFolha folha;
  // With an empty indent the lines still end in CRLF but carry no indent.
  EXPECT_EQ(TFuncoesJson::ObjectToJson(&folha, u""), u"{\r\n\"Texto\":null\r\n}");
}

TEST(ObjectToJson, EscapedTextReadsBack) {
  TCampo campo;
  campo.FNome = "a\\b\"c\nd";
  campo.FTipo = "x\r\ny";
  campo.FValor = "tab\there";
  const std::string text = Json(&campo);
  EXPECT_NE(text.find(R"("nome":"a\\b\"c\nd")"), std::string::npos) << text;
  // A CRLF in tipo is written as \n alone, so it reads back as "x\ny", and a tab is written raw.
  EXPECT_NE(text.find(R"("tipo":"x\ny")"), std::string::npos) << text;
  EXPECT_NE(text.find("\"valor\":\"tab\there\""), std::string::npos) << text;
  const TJsonNode tree = Parse(text);
  const auto back = TFuncoesJson::JsonToObject<TCampo>(tree.get());
  EXPECT_EQ(back->nome(), "a\\b\"c\nd");
  EXPECT_EQ(back->tipo(), "x\ny");
  EXPECT_EQ(back->valor(), "tab\there");
}

// ---------------------------------------------------------------- CriaObjeto

TEST(CriaObjeto, FillsClassPropertiesFromTheRegistry) {
  const std::unique_ptr<TPersistent> obj = TFuncoesJson::CriaObjeto(TRaiz::StaticClassInfo());
  const auto* raiz = dynamic_cast<const TRaiz*>(obj.get());
  ASSERT_NE(raiz, nullptr);
  // FFolha is made from its registered class and keeps its default values.
  ASSERT_NE(raiz->FFolha, nullptr);
  EXPECT_EQ(raiz->FFolha->FTexto, "");
  EXPECT_EQ(raiz->FAusente, nullptr);  // no class TAusente
  EXPECT_EQ(raiz->FRaiz, nullptr);     // TRaiz is being made already
}

TEST(CriaObjeto, ListsStayEmpty) {
  const std::unique_ptr<TPersistent> obj = TFuncoesJson::CriaObjeto(TColCampo::StaticClassInfo());
  // A list class is made empty; no items are created for it.
  EXPECT_EQ(dynamic_cast<TColCampo&>(*obj).Count(), 0u);
}

}  // namespace
}  // namespace dar
