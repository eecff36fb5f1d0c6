// What the hand-written table DAOs of the business library share: the base
// of the DAOs (the borrowed connection), the typed entity lists, reading the
// columns of a result row, the published-property mapping of the entities
// that have published properties, and the failure texts of the writes.
//
// Every DAO operation makes its own statement object on the borrowed
// connection and frees it before returning; no DAO opens, closes, commits or
// frees the connection. The caller owns every entity and list returned
// (a list owns its entities).
//
// Thread safety: a DAO, its connection and what it returns are used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Persistent.h"
#include "data/GenericDAO.h"
#include "data/Vinculos.h"
#include "db/SQLConnection.h"
#include "db/SQLQuery.h"

namespace dar {

// Failure prefixes of the writes.
inline constexpr const char* kFalhaInsere = "Ocorreu um erro ao tentar inserir os dados da ";
inline constexpr const char* kFalhaAtualiza = "Ocorreu um erro ao tentar atualizar os dados da ";
inline constexpr const char* kFalhaApaga = "Ocorreu um erro ao tentar apagar os dados da ";

// Base of the table DAOs: holds the connection given at creation, not owned.
class TTabelaDao : public TObject {
 public:
  explicit TTabelaDao(TSQLConnection* pConexao) : vConexao(pConexao) {}
  TTabelaDao(const TTabelaDao&) = delete;
  TTabelaDao& operator=(const TTabelaDao&) = delete;

  TSQLConnection* Conexao() const { return vConexao; }

 protected:
  // Runs `pCorpo`; an error of the system's family becomes Exception
  // pPrefixo + ClassName() + "." + CR + "Motivo: " + its message. True.
  template <class F>
  bool ExecutaComFalha(const char* pPrefixo, F&& pCorpo) const {
    try {
      pCorpo();
    } catch (const Exception& e) {
      throw Exception(MensagemFalha(pPrefixo, e));
    }
    return true;
  }
  // Runs the statement pSql with the parameters pAtribui binds, wrapped as
  // ExecutaComFalha does. True.
  template <class F>
  bool Escreve(const char* pPrefixo, const std::string& pSql, F&& pAtribui) const {
    return ExecutaComFalha(pPrefixo, [&] {
      TSQLQuery q(vConexao);
      q.SetSQL(pSql);
      pAtribui(q);
      q.ExecSQL();
    });
  }
  std::string MensagemFalha(const char* pPrefixo, const Exception& e) const {
    return pPrefixo + ClassName() + ".\rMotivo: " + e.Message();
  }

  TSQLConnection* vConexao;
};

// A typed list of entities, which it owns (see TList).
template <class T>
class TColTabela : public TList {
 public:
  // The entity at pIndex, still owned by the list; raises EListError
  // outside 0 .. Count()-1.
  T* FRetorna(int32_t pIndex) const { return static_cast<T*>(Get(pIndex)); }
  void PAdiciona(std::unique_ptr<T> pObj) { Add(std::move(pObj)); }
  // Frees every entity and empties the list.
  void LimpaLista() { Clear(); }
};

// A new list with one entity per remaining row of the open query q (made by
// pLeLinha), in row order; null when there is no row.
template <class L, class F>
TListaPtr<L> MontaLista(TSQLQuery& q, F&& pLeLinha) {
  if (q.Eof()) return nullptr;
  auto lista = std::make_unique<L>();
  for (; !q.Eof(); q.Next()) lista->PAdiciona(pLeLinha(q));
  return lista;
}

// pOperacao for each entity of pList in order; False as soon as one answers False.
template <class L, class F>
bool ParaCada(const L& pList, F&& pOperacao) {
  for (size_t i = 0; i < pList.Count(); ++i)
    if (!pOperacao(*pList.FRetorna(static_cast<int32_t>(i)))) return false;
  return true;
}

// Columns of the current row; NULL reads as empty text, zero or False.
std::string CampoTexto(const TSQLQuery& q, const std::string& pCampo);
double CampoReal(const TSQLQuery& q, const std::string& pCampo);
int32_t CampoInteiro(const TSQLQuery& q, const std::string& pCampo);
// True exactly when the integer value is 1.
bool CampoLogico(const TSQLQuery& q, const std::string& pCampo);
TDateTime CampoData(const TSQLQuery& q, const std::string& pCampo);

// " WHERE " + pCondicao, or " " + pCondicao when it already holds WHERE;
// empty for a blank condition. The condition is SQL text of the caller's.
std::string MontaCondicao(const std::string& pCondicao);

// Published-property mapping (column name = property name):
// every non-NULL column of the current row that names a property is written into it,
std::unique_ptr<TPersistent> PreencheEntidade(const TSQLQuery& q, const TClassInfo& pClasse);
// every parameter that names a property is bound from it
// (VinculaPropriedadePeloTipo),
void PreencheParametrosEntidade(TSQLQuery& q, const TPersistent& pObj);
// and the statements that write every property: "INSERT INTO <table> (<columns>)
// VALUES (:<columns>)" and "UPDATE <table> SET <column> = :<column>, ... WHERE
// <key> = :<key>" (the key column not set).
std::string MontaInsert(const std::string& pTabela, const TClassInfo& pClasse);
std::string MontaUpdate(const std::string& pTabela, const TClassInfo& pClasse,
                        const std::string& pChave);
// The entity of class T (with published properties) from the current row.
template <class T>
std::unique_ptr<T> LeEntidade(const TSQLQuery& q) {
  return std::unique_ptr<T>(static_cast<T*>(PreencheEntidade(q, T::StaticClassInfo()).release()));
}
// Whether pCampo names a published property (compared without regard to
// case); the only column names the DAOs put into statement text.
bool ColunaValida(const TClassInfo& pClasse, const std::string& pCampo);

}  // namespace dar
