/*
 * Builds the runtime type descriptions of the remotable records and the call description of
 * IServidorOffLine, and puts the call description into the process-wide invokable registry once.
 * Each StaticClassInfo builds its TClassInfo on first use as a function-local static. Each
 * description names its parent's description, so properties chain up through TRemotable to
 * TPersistent. Scalar and string-array properties use builder shortcuts, and the enum-typed column
 * types get hand-written array accessors. The object arrays are only described by name and element
 * type, and the interface description lists operations with their wire parameter names and type
 * names.
 */
#include "library/ServidorOffLineIntf.h"

#include <mutex>

#include "library/InvokableRegistry.h"

namespace dar {
namespace {

// A published dynamic-array property whose elements are not scalars (objects,
// arrays): described by name and types only, without value accessors.
TPropInfo ArrayDescrito(std::string nome, std::string tipo, TTypeKind elemento,
                        std::string tipoElemento) {
  // The result has no getArray or setArray; only its name, kind and type names are filled in, so
  // any value access has to be added by the caller, as TiposCampo does.
  TPropInfo p;
  p.name = std::move(nome);
  p.kind = TTypeKind::DynArray;
  p.typeName = std::move(tipo);
  p.elementKind = elemento;
  p.elementTypeName = std::move(tipoElemento);
  return p;
}

// TiposCampoTabela: field types travel as their ordinals.
TPropInfo TiposCampo() {
  // Starts from the bare description and adds a reader and a writer that carry the enum vector as
  // an array of integer Variants.
  TPropInfo p = ArrayDescrito("TiposCampoTabela", "TColecaoTipoCampoTabela",
                              TTypeKind::Enumeration, "TFieldType");
  // The cast is sound only because this property is registered on TEstruturaTabela alone; each
  // column type becomes its int32 ordinal, in order.
  p.getArray = [](const TPersistent& o) {
    std::vector<Variant> r;
    for (TFieldType t : static_cast<const TEstruturaTabela&>(o).FTiposCampoTabela)
      r.emplace_back(static_cast<int32_t>(t));
    return r;
  };
  // Each Variant is read with AsInteger and cast back to TFieldType; the new vector is built in
  // full and then replaces the old one whole, never appended to.
  p.setArray = [](TPersistent& o, const std::vector<Variant>& valores) {
    TColecaoTipoCampoTabela tipos;
    for (const Variant& v : valores) tipos.push_back(static_cast<TFieldType>(v.AsInteger()));
    static_cast<TEstruturaTabela&>(o).FTiposCampoTabela = std::move(tipos);
  };
  return p;
}

}  // namespace

// A function-local static is built on the first call, is initialised thread-safely by the language
// rules and lives for the whole process; TRemotable adds no properties of its own.
const TClassInfo& TRemotable::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TRemotable>("TRemotable", &TPersistent::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TEstruturaTabela::StaticClassInfo() {
  using T = TEstruturaTabela;
  // Property order here is the order in which the properties are published; TiposCampo is the only
  // property in this file with hand-written accessors.
  static const TClassInfo info =
      ClassInfoBuilder<T>("TEstruturaTabela", &TRemotable::StaticClassInfo())
          .String("NomeTabela", &T::FNomeTabela)
          .StringArray("CamposTabela", &T::FCamposTabela, "TColecaoCampoTabela")
          .Custom(TiposCampo())
          .Build();
  return info;
}

const TClassInfo& TTabela::StaticClassInfo() {
  using T = TTabela;
  // The name list maps ordinals 0, 1 and 2 of TAcao to TaIncluir, TaAlterar and TaExcluir, so it
  // must follow the enum's declaration order.
  static const TClassInfo info =
      ClassInfoBuilder<T>("TTabela", &TRemotable::StaticClassInfo())
          .Integer("ID", &T::FID)
          .String("NomeTabela", &T::FNomeTabela)
          .Enumeration("TipoAcao", &T::FTipoAcao, "TAcao", {"TaIncluir", "TaAlterar", "TaExcluir"})
          .StringArray("ValorCampos", &T::FValorCampos, "TColecaoValorCampoTabela")
          .StringArray("ChavePrimaria", &T::FChavePrimaria, "TChavePrimaria")
          .Build();
  return info;
}

const TClassInfo& TRetornoCliente::StaticClassInfo() {
  using T = TRetornoCliente;
  // The two object arrays hold unique_ptr elements, so they are published by description only,
  // with no value accessors.
  static const TClassInfo info =
      ClassInfoBuilder<T>("TRetornoCliente", &TRemotable::StaticClassInfo())
          .Boolean("Processado", &T::FProcessado)
          .Integer("IDSnc", &T::FIDSnc)
          .Custom(ArrayDescrito("ColecaoTabela", "TColecaoTabela", TTypeKind::Class, "TTabela"))
          .Custom(ArrayDescrito("ColecaoEstrutura", "TColecaoEstruturaTabela", TTypeKind::Class,
                                "TEstruturaTabela"))
          .Build();
  return info;
}

const TClassInfo& TMetaDadosTabela::StaticClassInfo() {
  using T = TMetaDadosTabela;
  // An array of string arrays: element kind DynArray with the element type name "array of string",
  // again without accessors.
  static const TClassInfo info =
      ClassInfoBuilder<T>("TMetaDadosTabela", &TRemotable::StaticClassInfo())
          .String("NomeTabela", &T::FNomeTabela)
          .Custom(ArrayDescrito("ColecaoMetadadosCampos", "TColMetaDadosCampos",
                                TTypeKind::DynArray, "array of string"))
          .Build();
  return info;
}

const TClassInfo& TRegistroFila::StaticClassInfo() {
  using T = TRegistroFila;
  // Every field maps to a scalar shortcut; DataSinc is published as text, not as a date.
  static const TClassInfo info =
      ClassInfoBuilder<T>("TRegistroFila", &TRemotable::StaticClassInfo())
          .Integer("ID", &T::FID)
          .Integer("ID_Origem", &T::FID_Origem)
          .String("NomeTabela", &T::FNomeTabela)
          .String("Maquina", &T::FMaquina)
          .String("DataSinc", &T::FDataSinc)
          .Build();
  return info;
}

namespace {

// The wire description of IServidorOffLine, in declaration order.
TInterfaceInvocavel DescricaoServidorOffLine() {
  // Wire type names of the scalar parameters and results.
  const std::string texto = "string", inteiro = "Integer", logico = "Boolean";
  TInterfaceInvocavel i;
  i.nome = "IServidorOffLine";
  i.guid = kGuidServidorOffLine;
  i.unidade = "ServidorOffLineIntf";
  // Each entry holds the operation name, its parameters as name and type name in call order, the
  // result type name (empty for procedures) and a fourth field that is empty in every entry.
  i.operacoes = {
      {"FRetornaUltimoId",
       {{"VfEmpresa", texto}, {"VfIntervalo", texto}, {"VfQtdRegReceb", inteiro},
        {"VpMaquinaECF", texto}},
       inteiro, ""},
      {"EnviaTabelas",
       {{"VFEmpresa", texto}, {"VFTabelas", "TColecaoTabela"},
        {"VfEstruturas", "TColecaoEstruturaTabela"}, {"VpMaquinaECF", texto}},
       logico, ""},
      {"FRetornaAtualizacao",
       {{"VfEmpresa", texto}, {"VIntegEstFilialLocal", logico}, {"VpMaquinaECF", texto}},
       "TRetornoCliente", ""},
      {"PConfirmaSincronizacao",
       {{"VpCodEmpresa", texto}, {"VpIdSnc", texto}, {"VpMaquinaEcf", texto}}, "", ""},
      {"PGravarErro", {{"VpCodEmpresa", texto}, {"VpErro", texto}, {"VpMaquinaEcf", texto}}, "",
       ""},
      {"PDeletaIntegMaquina",
       {{"VpCodEmpresa", texto}, {"VpOrdem", inteiro}, {"VpMaquinaECF", texto}}, "", ""},
      {"FTestaConexao", {}, logico, ""},
      {"FRetornaQtdRegistrosIntegrar", {{"VfCodEmpresaLocal", texto}, {"VpMaquinaECF", texto}},
       inteiro, ""},
      {"FRetornaMetaDadosTabelas", {{"VFListaTabelas", "TListaTabelas"}}, "TColMetaDadosTabelas",
       ""},
      {"RetornaRegistrosIntegrados",
       {{"pCodEmpresaLocal", texto}, {"pID_BASE", inteiro}, {"pMaquinaECF", texto}},
       "TColRegistroFila", ""},
  };
  return i;
}

}  // namespace

void RegistraServidorOffLineIntf() {
  // call_once runs the registration exactly once even when several threads make the first call
  // together, and later calls return without touching the registry; if RegisterInterface throws,
  // the flag stays unset and the next call tries again.
  static std::once_flag registrado;
  std::call_once(registrado,
                 [] { TInvokableRegistry::Instancia().RegisterInterface(DescricaoServidorOffLine()); });
}

}  // namespace dar
