// The states table (ESTADOS): entity TEstados, list TColEstados and DAO
// TEstadosDao — the pattern of the table DAO family: one entity per row, a
// list that does not own its entities, and a DAO with fixed SQL on a
// borrowed connection (see TabelaDao.h).
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/TabelaDao.h"

namespace dar {

// One state: its tax rates and flags.
class TEstados : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::string vEstado;  // two-letter abbreviation
  double vAliqicm = 0;
  double vAliqICMSST = 0;
  double vBaseICMSST = 0;
  double vMVA = 0;
  int32_t vUsaCnvIcms5291 = 0;
  bool vDescBaseICMSST = false;
  bool vDescAbateICMS = false;

  const std::string& Estado() const { return vEstado; }
  double Aliqicm() const { return vAliqicm; }
  double AliqICMSST() const { return vAliqICMSST; }
  double BaseICMSST() const { return vBaseICMSST; }
  double MVA() const { return vMVA; }
  int32_t UsaCnvIcms5291() const { return vUsaCnvIcms5291; }
  bool DescBaseICMSST() const { return vDescBaseICMSST; }
  bool DescAbateICMS() const { return vDescAbateICMS; }
  // The state's two-digit numeric code (SP 35, RJ 33, ...) from the
  // upper-cased abbreviation; 0 for any other text.
  int32_t Codigo() const;
};

class TColEstados : public TColTabela<TEstados> {
  DAR_PERSISTENT_CLASS
};

class TEstadosDao : public TTabelaDao {
 public:
  explicit TEstadosDao(TSQLConnection* pConexao) : TTabelaDao(pConexao) {}
  std::string ClassName() const override { return "TEstadosDao"; }

  // Every row, in the query's order; null when there is none.
  TListaPtr<TColEstados> FRetornaColecao();
  // The row of the state; null when there is none.
  std::unique_ptr<TEstados> FRetorna(const std::string& pEstado);
  // Writes run in the connection's current transaction handling. True, or
  // raise Exception "<prefix>TEstadosDao.\rMotivo: <reason>".
  bool FInsere(const TEstados& pObj);
  bool FInsereColecao(const TColEstados& pList);
  bool FUpdate(const TEstados& pObj);
  bool FUpdateColecao(const TColEstados& pList);
  // True also when no row matched.
  bool FDeleta(const std::string& pEstado);

 private:
  std::unique_ptr<TEstados> LeLinha(const TSQLQuery& q, bool pColunasOpcionais) const;
  void AtribuiParametros(TSQLQuery& q, const TEstados& pObj) const;
};

}  // namespace dar
