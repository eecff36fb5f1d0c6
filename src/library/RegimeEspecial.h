// The special tax regimes of the branches (REGIMEESPECIAL): entity
// TRegimeEspecial, list TColRegimeEspecial and DAO TRegimeEspecialDao (see
// TabelaDao.h for what the family shares). A branch's regime of type 1 is
// the one that counts for its sales.
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/TabelaDao.h"

namespace dar {

class TRegimeEspecial : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::string vCodEmpresa;
  int32_t vID = 0;
  std::string vCodRegimeEspecial;
  std::string vDescricao;
  int32_t vTipo = 0;
  TDateTime vPeriodoInicial;
  TDateTime vPeriodoFinal;
  std::string vEmbasamentoFiscal;

  const std::string& CodEmpresa() const { return vCodEmpresa; }
  int32_t ID() const { return vID; }
  const std::string& CodRegimeEspecial() const { return vCodRegimeEspecial; }
  const std::string& Descricao() const { return vDescricao; }
  int32_t Tipo() const { return vTipo; }
  TDateTime PeriodoInicial() const { return vPeriodoInicial; }
  TDateTime PeriodoFinal() const { return vPeriodoFinal; }
  const std::string& EmbasamentoFiscal() const { return vEmbasamentoFiscal; }
};

class TColRegimeEspecial : public TColTabela<TRegimeEspecial> {
  DAR_PERSISTENT_CLASS
};

class TRegimeEspecialDao : public TTabelaDao {
 public:
  explicit TRegimeEspecialDao(TSQLConnection* pConexao) : TTabelaDao(pConexao) {}
  std::string ClassName() const override { return "TRegimeEspecialDao"; }

  // The regimes of a branch; null when none.
  TListaPtr<TColRegimeEspecial> FRetornaColecao(const std::string& pCodigoEmpresa);
  // The regime by ID; null when there is none.
  std::unique_ptr<TRegimeEspecial> FRetorna(int32_t pId);
  // The branch's regime of type 1, and when pDataEmissao ("dd/mm/yyyy" or
  // "dd.mm.yyyy") is not blank, only one whose period contains that date;
  // null when there is none.
  std::unique_ptr<TRegimeEspecial> FRetornaCodEmpresa(const std::string& pCodEmpresa,
                                                      const std::string& pDataEmissao);
  // Whether the branch has a regime of type 1.
  bool FRetornaRegistroTipo(const std::string& pCodEmpresa);
  // Deletes every regime of the branch. True, or raises as FDeleta.
  bool DeletaRegimeEmpresa(const std::string& pCodEmpresa);
  // The next value of the generator GEN_REGIMEESPECIAL, created (starting at
  // 1) when missing. Run it outside a transaction the first time: the
  // generator exists for the database only once its creation is committed.
  int32_t RetornaGenRegimeEspecial(const std::string& pCodEmpresa);

  bool FInsere(const TRegimeEspecial& pObj);
  bool FInsereColecao(const TColRegimeEspecial& pList);
  bool FUpdate(const TRegimeEspecial& pObj);
  bool FUpdateColecao(const TColRegimeEspecial& pList);
  bool FDeleta(int32_t pId);
};

}  // namespace dar
