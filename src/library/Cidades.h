// The cities table (CIDADES): entity TCidades, list TColCidades and DAO
// TCidadesDao (see TabelaDao.h for what the family shares).
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/TabelaDao.h"

namespace dar {

class TCidades : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t vCodcidade = 0;
  std::string vCidade;
  std::string vEstado;
  std::string vCodmunicipio;  // the municipality's official code
  std::string vCodsiafi;
  double vAliqIRRF = 0;
  double vAliqIRRFProd = 0;

  int32_t Codcidade() const { return vCodcidade; }
  const std::string& Cidade() const { return vCidade; }
  const std::string& Estado() const { return vEstado; }
  const std::string& Codmunicipio() const { return vCodmunicipio; }
  const std::string& Codsiafi() const { return vCodsiafi; }
  double AliqIRRF() const { return vAliqIRRF; }
  double AliqIRRFProd() const { return vAliqIRRFProd; }
};

class TColCidades : public TColTabela<TCidades> {
  DAR_PERSISTENT_CLASS
};

class TCidadesDao : public TTabelaDao {
 public:
  explicit TCidadesDao(TSQLConnection* pConexao) : TTabelaDao(pConexao) {}
  std::string ClassName() const override { return "TCidadesDao"; }

  // The rows matching the SQL condition pCondicao (empty: every row); null when none.
  TListaPtr<TColCidades> FRetornaColecao(const std::string& pCondicao);
  // The city by CODCIDADE / by CODMUNICIPIO; null when there is none.
  std::unique_ptr<TCidades> FRetorna(int32_t pCodcidade);
  std::unique_ptr<TCidades> FRetorna2(const std::string& pCodMunicipio);
  // The cities of a state, only those with a municipality code when asked.
  TListaPtr<TColCidades> RetornaColecao(const std::string& pEstado, bool pSomenteComCodigoMunicipio);
  // Every city, ordered by state, name and code.
  TListaPtr<TColCidades> RetornaTodasCidades();

  bool FInsere(const TCidades& pObj);
  bool FInsereColecao(const TColCidades& pList);
  bool FUpdate(const TCidades& pObj);
  bool FUpdateColecao(const TColCidades& pList);
  bool FDeleta(int32_t pCodcidade);

 private:
  TListaPtr<TColCidades> Lista(const std::string& pSql, const std::string& pEstado = "");
};

}  // namespace dar
