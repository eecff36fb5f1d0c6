// The branches of the business (FILIAIS): entity TFiliais (published
// properties, one per column), list TColFiliais and DAO TFiliaisDao (see
// TabelaDao.h for what the family shares).
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/TabelaDao.h"

namespace dar {

class TFiliais : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::string vCodempresa;
  std::string vNomeempresa;
  std::string vRazaosocial;
  std::string vCgc;
  std::string vInscest;
  std::string vEndereco;
  std::string vNumero;
  std::string vBairro;
  std::string vCidade;
  std::string vEstado;
  std::string vCep;
  std::string vFone;
  std::string vEmail;
  int32_t vRegimetributario = 0;
  std::string vToken_autocenter;

  const std::string& Codempresa() const { return vCodempresa; }
  const std::string& Nomeempresa() const { return vNomeempresa; }
  const std::string& Razaosocial() const { return vRazaosocial; }
  const std::string& Cgc() const { return vCgc; }
  const std::string& Inscest() const { return vInscest; }
  const std::string& Endereco() const { return vEndereco; }
  const std::string& Numero() const { return vNumero; }
  const std::string& Bairro() const { return vBairro; }
  const std::string& Cidade() const { return vCidade; }
  const std::string& Estado() const { return vEstado; }
  const std::string& Cep() const { return vCep; }
  const std::string& Fone() const { return vFone; }
  const std::string& Email() const { return vEmail; }
  int32_t Regimetributario() const { return vRegimetributario; }
  const std::string& Token_autocenter() const { return vToken_autocenter; }
};

class TColFiliais : public TColTabela<TFiliais> {
  DAR_PERSISTENT_CLASS
};

class TFiliaisDao : public TTabelaDao {
 public:
  explicit TFiliaisDao(TSQLConnection* pConexao) : TTabelaDao(pConexao) {}
  std::string ClassName() const override { return "TFiliaisDao"; }

  // The branches matching the SQL condition pWhere (empty: all), in the order
  // pOrdenarPor (an ORDER BY clause; empty: by CODEMPRESA); null when none.
  TListaPtr<TColFiliais> FRetornaColecao(const std::string& pWhere, const std::string& pOrdenarPor = "");
  std::unique_ptr<TFiliais> FRetorna(const std::string& pCodempresa);
  // The first branch (by CODEMPRESA) matching the SQL condition vWhere; null
  // when none. Raises Exception "Erro ao buscar filial.\r<reason>".
  std::unique_ptr<TFiliais> fRetornaWhere(const std::string& vWhere);
  // Refills pClient with the columns pCampos (a column list; empty: all) of
  // the branches matching pCondicao, ordered by NOMEEMPRESA. Raises Exception
  // "Não foi possível retornar os registros da tabela de filiais.\rMotivo: <reason>".
  void CarregaLista(const std::string& pCampos, const std::string& pCondicao, TDadosMemoria& pClient);
  // One column of the branch; empty / 0 when there is no such branch.
  std::string RetornaCgcFilial(const std::string& pCodempresa);
  std::string RetornaEstadoFilial(const std::string& pCodempresa);
  int32_t retornaRegimeTributario(const std::string& pCodEmpresa);
  // Whether the branch's type-1 special regime exists, has a code and its
  // period contains today.
  bool EmpresaEstaComRegimeEspecialValido(const std::string& pCodempresa);
  // Writes the branch's TOKEN_AUTOCENTER. True, or raises Exception
  // "Ocorreu um erro ao tentar atualizar Token da TFiliaisDao.\rMotivo: <reason>".
  bool UpdateTokenAutoCenter(const TFiliais& pFilial);

  bool FInsere(const TFiliais& pObj);
  bool FInsereColecao(const TColFiliais& pList);
  bool FUpdate(const TFiliais& pObj);
  bool FUpdateColecao(const TColFiliais& pList);
  bool FDeleta(const std::string& pCodempresa);

 private:
  Variant ColunaDaFilial(const char* pColuna, const std::string& pCodempresa);
};

}  // namespace dar
