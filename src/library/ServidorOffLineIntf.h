// The remote contract of the offline synchronisation server: the invokable
// interface IServidorOffLine, through which an offline machine exchanges
// table rows, queue confirmations and errors with the central server, and
// the remotable record types that travel in its calls.
//
// This process implements and calls none of the operations; it only
// registers the interface's description (RegistraServidorOffLineIntf) so
// that a SOAP layer can expose or call it. Names, order, parameter names and
// types are the wire contract and must not change.
//
// Thread safety: the record objects are used by one thread at a time;
// RegistraServidorOffLineIntf may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Persistent.h"
#include "db/SQLQuery.h"

namespace dar {

class TTabela;
class TEstruturaTabela;
class TMetaDadosTabela;
class TRegistroFila;

// Kind of change carried by a TTabela. Travels by name.
enum class TAcao { TaIncluir, TaAlterar, TaExcluir };

// Zero-based dynamic arrays of the contract. Arrays of objects hold plain
// pointers; who owns the objects is said where the array is used.
using TColecaoCampoTabela = std::vector<std::string>;      // column names
using TColecaoTipoCampoTabela = std::vector<TFieldType>;   // column types
using TColecaoValorCampoTabela = std::vector<std::string>; // column values
using TChavePrimaria = std::vector<std::string>;           // primary-key column names
using TColecaoTabela = std::vector<TTabela*>;
using TColecaoEstruturaTabela = std::vector<TEstruturaTabela*>;
using TListaTabelas = std::vector<std::string>;            // table names
using TColMetaDadosCampos = std::vector<std::vector<std::string>>;
using TColMetaDadosTabelas = std::vector<TMetaDadosTabela*>;
using TColRegistroFila = std::vector<TRegistroFila*>;

// Base of the records that travel in the calls; their published properties,
// in declaration order, are what goes on the wire.
class TRemotable : public TPersistent {
  DAR_PERSISTENT_CLASS
};

// The structure of one table: its name and its columns with their types.
class TEstruturaTabela : public TRemotable {
  DAR_PERSISTENT_CLASS
 public:
  std::string FNomeTabela;
  TColecaoCampoTabela FCamposTabela;
  TColecaoTipoCampoTabela FTiposCampoTabela;

  const std::string& NomeTabela() const { return FNomeTabela; }
  const TColecaoCampoTabela& CamposTabela() const { return FCamposTabela; }
  const TColecaoTipoCampoTabela& TiposCampoTabela() const { return FTiposCampoTabela; }
};

// One changed row of a table.
class TTabela : public TRemotable {
  DAR_PERSISTENT_CLASS
 public:
  int32_t FID = 0;
  std::string FNomeTabela;
  TAcao FTipoAcao = TAcao::TaIncluir;
  TColecaoValorCampoTabela FValorCampos;
  TChavePrimaria FChavePrimaria;

  int32_t ID() const { return FID; }
  const std::string& NomeTabela() const { return FNomeTabela; }
  TAcao TipoAcao() const { return FTipoAcao; }
  const TColecaoValorCampoTabela& ValorCampos() const { return FValorCampos; }
  const TChavePrimaria& ChavePrimaria() const { return FChavePrimaria; }
};

// What the server hands a client that asks for updates. Owns the TTabela and
// TEstruturaTabela objects of its two arrays and frees them when destroyed.
class TRetornoCliente : public TRemotable {
  DAR_PERSISTENT_CLASS
 public:
  TRetornoCliente() = default;
  TRetornoCliente(const TRetornoCliente&) = delete;
  TRetornoCliente& operator=(const TRetornoCliente&) = delete;

  bool FProcessado = false;
  int32_t FIDSnc = 0;
  std::vector<std::unique_ptr<TTabela>> FColecaoTabela;
  std::vector<std::unique_ptr<TEstruturaTabela>> FColecaoEstrutura;

  bool Processado() const { return FProcessado; }
  int32_t IDSnc() const { return FIDSnc; }
  const std::vector<std::unique_ptr<TTabela>>& ColecaoTabela() const { return FColecaoTabela; }
  const std::vector<std::unique_ptr<TEstruturaTabela>>& ColecaoEstrutura() const { return FColecaoEstrutura; }
};

// Column metadata of one table: one array of text per column.
class TMetaDadosTabela : public TRemotable {
  DAR_PERSISTENT_CLASS
 public:
  std::string FNomeTabela;
  TColMetaDadosCampos FColecaoMetadadosCampos;

  const std::string& NomeTabela() const { return FNomeTabela; }
  const TColMetaDadosCampos& ColecaoMetadadosCampos() const { return FColecaoMetadadosCampos; }
};

// One integrated queue row as the server reports it.
class TRegistroFila : public TRemotable {
  DAR_PERSISTENT_CLASS
 public:
  int32_t FID = 0;
  int32_t FID_Origem = 0;
  std::string FNomeTabela;
  std::string FMaquina;
  std::string FDataSinc;

  int32_t ID() const { return FID; }
  int32_t ID_Origem() const { return FID_Origem; }
  const std::string& NomeTabela() const { return FNomeTabela; }
  const std::string& Maquina() const { return FMaquina; }
  const std::string& DataSinc() const { return FDataSinc; }
};

// Base of every invokable interface.
class IInvokable {
 public:
  virtual ~IInvokable() = default;
};

// The offline synchronisation server. Identifier
// {89E6F7D7-9203-431E-AE69-A63798F66B59}. Every parameter is passed by value.
// Results that are objects or arrays of objects belong to the caller.
class IServidorOffLine : public IInvokable {
 public:
  virtual int32_t FRetornaUltimoId(const std::string& VfEmpresa, const std::string& VfIntervalo,
                                   int32_t VfQtdRegReceb, const std::string& VpMaquinaECF) = 0;
  virtual bool EnviaTabelas(const std::string& VFEmpresa, const TColecaoTabela& VFTabelas,
                            const TColecaoEstruturaTabela& VfEstruturas,
                            const std::string& VpMaquinaECF) = 0;
  virtual std::unique_ptr<TRetornoCliente> FRetornaAtualizacao(const std::string& VfEmpresa,
                                                               bool VIntegEstFilialLocal,
                                                               const std::string& VpMaquinaECF) = 0;
  virtual void PConfirmaSincronizacao(const std::string& VpCodEmpresa, const std::string& VpIdSnc,
                                      const std::string& VpMaquinaEcf) = 0;
  virtual void PGravarErro(const std::string& VpCodEmpresa, const std::string& VpErro,
                           const std::string& VpMaquinaEcf) = 0;
  virtual void PDeletaIntegMaquina(const std::string& VpCodEmpresa, int32_t VpOrdem,
                                   const std::string& VpMaquinaECF) = 0;
  virtual bool FTestaConexao() = 0;
  virtual int32_t FRetornaQtdRegistrosIntegrar(const std::string& VfCodEmpresaLocal,
                                               const std::string& VpMaquinaECF) = 0;
  virtual TColMetaDadosTabelas FRetornaMetaDadosTabelas(const TListaTabelas& VFListaTabelas) = 0;
  virtual TColRegistroFila RetornaRegistrosIntegrados(const std::string& pCodEmpresaLocal,
                                                      int32_t pID_BASE,
                                                      const std::string& pMaquinaECF) = 0;
};

inline constexpr const char* kGuidServidorOffLine = "{89E6F7D7-9203-431E-AE69-A63798F66B59}";

// Registers IServidorOffLine in the process-wide invokable registry with the
// registry's defaults (namespace "urn:ServidorOffLineIntf-IServidorOffLine").
// Done once at process start; further calls change nothing.
void RegistraServidorOffLineIntf();

}  // namespace dar
