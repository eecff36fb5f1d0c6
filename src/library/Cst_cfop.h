// The fiscal operations (CFOP) allowed for each tax situation (CST_CFOP):
// entity TCst_cfop, list TColCst_cfop and DAO TCst_cfopDao (see TabelaDao.h
// for what the family shares).
// Thread safety: one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "library/TabelaDao.h"

namespace dar {

class TCst_cfop : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::string vCodtribut;
  std::string vCfop;
  // The fiscal operation's description from table CFOP; filled only by
  // TCst_cfopDao::FRetornaCST_CFOP, not a column of CST_CFOP.
  std::string vDescricao;

  const std::string& Codtribut() const { return vCodtribut; }
  const std::string& Cfop() const { return vCfop; }
  const std::string& Descricao() const { return vDescricao; }
};

class TColCst_cfop : public TColTabela<TCst_cfop> {
  DAR_PERSISTENT_CLASS
};

class TCst_cfopDao : public TTabelaDao {
 public:
  explicit TCst_cfopDao(TSQLConnection* pConexao) : TTabelaDao(pConexao) {}
  std::string ClassName() const override { return "TCst_cfopDao"; }

  // The pairs matching the SQL condition pCondicao (empty: all); null when none.
  TListaPtr<TColCst_cfop> FRetornaColecao(const std::string& pCondicao);
  // The pair / the first pair of the tax situation; null when there is none.
  std::unique_ptr<TCst_cfop> FRetorna(const std::string& pCodtribut, const std::string& pCfop);
  std::unique_ptr<TCst_cfop> FRetorna(const std::string& pCodtribut);
  // The fiscal operations allowed for the tax situation pCst, with their
  // descriptions, in CFOP order; when pCfopCabecalho (the document's CFOP) is
  // not empty, only those of the same kind (the same first digit). Null when none.
  TListaPtr<TColCst_cfop> FRetornaCST_CFOP(const std::string& pCst, const std::string& pCfopCabecalho);

  bool FInsere(const TCst_cfop& pObj);
  bool FInsereColecao(const TColCst_cfop& pList);
  bool FUpdate(const TCst_cfop& pObj);
  bool FUpdateColecao(const TColCst_cfop& pList);
  bool FDeleta(const std::string& pCodtribut, const std::string& pCfop);
};

}  // namespace dar
