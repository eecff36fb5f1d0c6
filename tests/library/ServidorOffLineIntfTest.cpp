/*
 * Checks that registering the IServidorOffLine interface leaves exactly one entry in the registry
 * returned by Instancia, reachable by name and by GUID. Its operations, parameters, result types
 * and SOAP actions must match kContrato in declaration order. A private registry is used to show
 * that a second interface with a taken name or identifier is refused, and that an explicit
 * namespace or action is kept. The remotable classes must free the elements of their collections,
 * publish their properties in a fixed order, and accept an enumeration property set by its name.
 */
#include "library/ServidorOffLineIntf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/InvokableRegistry.h"

namespace dar {
namespace {

// One expected operation: its name, its parameters as (name, declared type) pairs in order, and
// its result type exactly as the registry reports it, which is empty for the P-named operations
// below.
struct OperacaoEsperada {
  const char* nome;
  std::vector<std::pair<std::string, std::string>> parametros;
  const char* resultado;
};

// The contract is compared position by position, so a reordered, added or removed operation fails.
// The differing case of parameter names across operations (VfEmpresa, VFEmpresa, VpMaquinaEcf)
// must be reported exactly as written.
const std::vector<OperacaoEsperada> kContrato = {
    {"FRetornaUltimoId",
     {{"VfEmpresa", "string"}, {"VfIntervalo", "string"}, {"VfQtdRegReceb", "Integer"},
      {"VpMaquinaECF", "string"}},
     "Integer"},
    {"EnviaTabelas",
     {{"VFEmpresa", "string"}, {"VFTabelas", "TColecaoTabela"},
      {"VfEstruturas", "TColecaoEstruturaTabela"}, {"VpMaquinaECF", "string"}},
     "Boolean"},
    {"FRetornaAtualizacao",
     {{"VfEmpresa", "string"}, {"VIntegEstFilialLocal", "Boolean"}, {"VpMaquinaECF", "string"}},
     "TRetornoCliente"},
    {"PConfirmaSincronizacao",
     {{"VpCodEmpresa", "string"}, {"VpIdSnc", "string"}, {"VpMaquinaEcf", "string"}},
     ""},
    {"PGravarErro",
     {{"VpCodEmpresa", "string"}, {"VpErro", "string"}, {"VpMaquinaEcf", "string"}},
     ""},
    {"PDeletaIntegMaquina",
     {{"VpCodEmpresa", "string"}, {"VpOrdem", "Integer"}, {"VpMaquinaECF", "string"}},
     ""},
    {"FTestaConexao", {}, "Boolean"},
    {"FRetornaQtdRegistrosIntegrar",
     {{"VfCodEmpresaLocal", "string"}, {"VpMaquinaECF", "string"}},
     "Integer"},
    {"FRetornaMetaDadosTabelas", {{"VFListaTabelas", "TListaTabelas"}}, "TColMetaDadosTabelas"},
    {"RetornaRegistrosIntegrados",
     {{"pCodEmpresaLocal", "string"}, {"pID_BASE", "Integer"}, {"pMaquinaECF", "string"}},
     "TColRegistroFila"},
};

TEST(ServidorOffLineIntf, RegisteredOnceWithTheDefaultNamespace) {
  // Registering twice must not duplicate the entry: the count over InterfaceNames stays 1.
  RegistraServidorOffLineIntf();
  RegistraServidorOffLineIntf();
  const auto& registro = TInvokableRegistry::Instancia();
  const auto nomes = registro.InterfaceNames();
  EXPECT_EQ(1, std::count(nomes.begin(), nomes.end(), "IServidorOffLine"));

  const TInterfaceInvocavel* i = registro.FindInterface("IServidorOffLine");
  ASSERT_NE(nullptr, i);
  // Lookup by GUID must yield the very same object as lookup by name, compared by pointer.
  EXPECT_EQ(i, registro.FindInterfaceByGuid("{89E6F7D7-9203-431E-AE69-A63798F66B59}"));
  // With no namespace given, it is derived as urn:, the unit name, a hyphen and the interface
  // name.
  EXPECT_EQ("urn:ServidorOffLineIntf-IServidorOffLine", i->namespaceUri);
}

TEST(ServidorOffLineIntf, OperationsInDeclarationOrderWithTheirWireNames) {
  // Registers again so this test does not depend on the previous one having run first.
  RegistraServidorOffLineIntf();
  const TInterfaceInvocavel* i = TInvokableRegistry::Instancia().FindInterface("IServidorOffLine");
  ASSERT_NE(nullptr, i);
  // ASSERT on the sizes stops the test before the indexed loop could read past the registry's
  // list.
  ASSERT_EQ(kContrato.size(), i->operacoes.size());
  for (size_t n = 0; n < kContrato.size(); ++n) {
    const auto& esperada = kContrato[n];
    const auto& op = i->operacoes[n];
    // Labels every failure inside the loop with the operation's name.
    SCOPED_TRACE(esperada.nome);
    EXPECT_EQ(esperada.nome, op.nome);
    EXPECT_EQ(esperada.resultado, op.tipoResultado);
    // Each action is the namespace, '#' and the operation name, e.g.
    // urn:ServidorOffLineIntf-IServidorOffLine#FTestaConexao.
    EXPECT_EQ("urn:ServidorOffLineIntf-IServidorOffLine#" + std::string(esperada.nome),
              op.soapAction);
    // Guards the inner loop the same way, per operation.
    ASSERT_EQ(esperada.parametros.size(), op.parametros.size());
    for (size_t p = 0; p < esperada.parametros.size(); ++p) {
      EXPECT_EQ(esperada.parametros[p].first, op.parametros[p].nome);
      EXPECT_EQ(esperada.parametros[p].second, op.parametros[p].tipo);
    }
  }
}

TEST(InvokableRegistry, RefusesASecondInterfaceOfTheSameNameOrIdentifier) {
  // A local registry, not the shared instance, so these made-up interfaces never show up in the
  // other tests.
  TInvokableRegistry registro;
  // The namespace is left empty and the single operation Op has an empty action, so both must be
  // derived at registration.
  TInterfaceInvocavel a{"IExemplo", "{1}", "UnidadeExemplo", "", {{"Op", {}, "", ""}}};
  ASSERT_TRUE(registro.RegisterInterface(a));
  EXPECT_EQ("urn:UnidadeExemplo-IExemplo#Op", registro.FindInterface("IExemplo")->operacoes[0].soapAction);

  // mesmoGuid repeats the GUID {1} under a new name, and mesmoNome repeats the name under a new
  // GUID. Both must be refused and leave the name list unchanged.
  TInterfaceInvocavel mesmoGuid{"IOutro", "{1}", "U", "", {}};
  TInterfaceInvocavel mesmoNome{"IExemplo", "{2}", "U", "", {}};
  EXPECT_FALSE(registro.RegisterInterface(mesmoGuid));
  EXPECT_FALSE(registro.RegisterInterface(mesmoNome));
  EXPECT_EQ(std::vector<std::string>{"IExemplo"}, registro.InterfaceNames());

  // An empty GUID is accepted here, and an explicit namespace and action are stored as given
  // rather than replaced by the derived forms.
  TInterfaceInvocavel proprio{"IProprio", "", "U", "urn:proprio", {{"Op", {}, "", "acao"}}};
  ASSERT_TRUE(registro.RegisterInterface(proprio));
  EXPECT_EQ("urn:proprio", registro.FindInterface("IProprio")->namespaceUri);
  EXPECT_EQ("acao", registro.FindInterface("IProprio")->operacoes[0].soapAction);
}

// Destructor calls are counted: two tables and one structure leaving scope must give 3, so
// TRetornoCliente owns the elements of both collections.
TEST(ServidorOffLineIntf, ReturnToClientFreesItsTablesAndStructures) {
  // Static so the destructors of the local structs, which cannot capture, can reach it. It is
  // reset below so a repeated run starts from zero.
  static int liberados = 0;
  struct TabelaContada : TTabela {
    ~TabelaContada() override { ++liberados; }
  };
  struct EstruturaContada : TEstruturaTabela {
    ~EstruturaContada() override { ++liberados; }
  };
  liberados = 0;
  {
    TRetornoCliente r;
    r.FColecaoTabela.push_back(std::make_unique<TabelaContada>());
    r.FColecaoTabela.push_back(std::make_unique<TabelaContada>());
    r.FColecaoEstrutura.push_back(std::make_unique<EstruturaContada>());
  }
  EXPECT_EQ(3, liberados);
}

TEST(ServidorOffLineIntf, RemotableClassesPublishTheirPropertiesInOrder) {
  // Collects the property names in the order Properties() returns them.
  auto nomes = [](const TClassInfo& c) {
    std::vector<std::string> r;
    for (const TPropInfo* p : c.Properties()) r.push_back(p->name);
    return r;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"NomeTabela", "CamposTabela", "TiposCampoTabela"}),
            nomes(TEstruturaTabela::StaticClassInfo()));
  EXPECT_EQ((V{"ID", "NomeTabela", "TipoAcao", "ValorCampos", "ChavePrimaria"}),
            nomes(TTabela::StaticClassInfo()));
  EXPECT_EQ((V{"Processado", "IDSnc", "ColecaoTabela", "ColecaoEstrutura"}),
            nomes(TRetornoCliente::StaticClassInfo()));
  EXPECT_EQ((V{"NomeTabela", "ColecaoMetadadosCampos"}), nomes(TMetaDadosTabela::StaticClassInfo()));
  EXPECT_EQ((V{"ID", "ID_Origem", "NomeTabela", "Maquina", "DataSinc"}),
            nomes(TRegistroFila::StaticClassInfo()));

  // The kind of change travels by name.
  TTabela t;
  // The setter takes the enumeration value's name inside a Variant and stores the matching TAcao.
  // enumNames lists the names in the order of the enum.
  const TPropInfo* acao = TTabela::StaticClassInfo().FindProperty("TipoAcao");
  acao->set(t, Variant("TaExcluir"));
  EXPECT_EQ(TAcao::TaExcluir, t.TipoAcao());
  EXPECT_EQ((V{"TaIncluir", "TaAlterar", "TaExcluir"}), acao->enumNames);
}

}  // namespace
}  // namespace dar
