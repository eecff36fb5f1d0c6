// TGenericDAO: the base class of every table-access object. A descendant
// names one table (vEntidade) and one entity class (vClass) and hands over an
// open connection (vConexao); the base class then writes every statement
// itself. Column lists are the names of the entity's published properties,
// parameter values come from the properties of the object stored, and result
// rows become new entity objects by matching column names to property names.
//
// The DAO does no transaction handling: every statement runs in whatever
// transaction state the connection is in. Each call makes its own statement
// object and releases it before returning, on success and failure alike.
// Failures are exceptions; the messages name the table.
//
// Thread safety: a DAO, its connection and what it returns are used by one
// thread at a time. The caches are plain fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Persistent.h"
#include "core/Variant.h"
#include "db/SQLConnection.h"
#include "db/SQLQuery.h"

namespace dar {

// A list returned by a DAO, owned by the caller together with its elements
// (the list owns them; TList::Retira moves one out).
template <class L>
using TListaPtr = std::unique_ptr<L>;

// The in-memory dataset that CarregaLista fills: column definitions and rows.
struct TDadosMemoria {
  struct TColuna {
    std::string nome;
    TFieldType tipo = TFieldType::ftUnknown;
  };

  bool aberto = false;
  std::vector<TColuna> colunas;
  std::vector<std::vector<Variant>> linhas;  // one value per column, NULL as Variant::Null()

  // Empties the dataset, drops its column definitions and closes it.
  void Fecha() {
    linhas.clear();
    colunas.clear();
    aberto = false;
  }
};

class TGenericDAO : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  TGenericDAO() = default;
  // Frees the dictionary cache; never closes the connection.
  ~TGenericDAO() override = default;
  TGenericDAO(const TGenericDAO&) = delete;
  TGenericDAO& operator=(const TGenericDAO&) = delete;

  // The table name.
  const std::string& Entidade() const { return vEntidade; }

  // INSERT of every published property of pObjeto. When pReturn names a
  // column, the statement returns it and its value is written into the
  // property of that name. Returns true.
  bool Insere(TPersistent* pObjeto, const std::string& pReturn = "");
  // Insere for every element in list order; the first failure propagates
  // unchanged and the elements already inserted stay inserted.
  bool InsereLista(const TList* pLista, const std::string& pRetorno = "");
  // UPDATE of every column from pObjeto's properties; placeholders of the
  // condition are bound from the properties of the same name. An empty
  // condition updates every row.
  bool Atualiza(TPersistent* pObjeto, const std::string& pCondicao);
  // UPDATE OR INSERT ... MATCHING(pMatching), optionally returning pReturn.
  bool AtualizaOuInsere(TPersistent* pObjeto, const std::string& pMatching,
                        const std::string& pReturn = "");
  // DELETE of the rows that match; an empty condition deletes every row.
  bool Deleta(const std::string& pCondicao);

  // A new entity made from the first matching row; null when no row matches.
  // A database error is raised again holding only the database's message.
  std::unique_ptr<TPersistent> Retorna(const std::string& pCondicao);
  // New entities of the matching rows in row order, at most pLimite of them
  // when pLimite > 0; null when no row matches.
  TListaPtr<TList> RetornaLista(const std::string& pCondicao);
  TListaPtr<TList> RetornaLista(int32_t pLimite, const std::string& pCondicao);

  // The value of the column expression pCampo (an alias after " AS " names the
  // column read) in the first matching row; pDefault when no row matches or
  // the value is NULL; true when pCampo is "*" and a row matches.
  Variant RetornaCampoDefault(const std::string& pCondicao, const std::string& pCampo,
                              const Variant& pDefault);
  // Whether a row matches.
  bool Existe(const std::string& pCondicao);

  // Refills pDados with the columns and every row of the matching rows and
  // leaves it open. Failures pass unchanged.
  void CarregaLista(TDadosMemoria& pDados, const std::string& pCondicao);

  // Entries "COLUMN=description" of the columns that have a description in
  // the database catalog; owned by the DAO, read from the catalog once.
  TStringList* Dicionario();
  // The table's catalog description, or the table name when it has none;
  // read from the catalog once.
  std::string DescricaoTabela();

  // A new entity from the current row of pDataSet: every non-null column is
  // written into the property of the same name; other columns are ignored.
  virtual std::unique_ptr<TPersistent> PreencheObjeto(TSQLQuery& pDataSet);
  // Binds every parameter of pQry from the property of the same name of
  // pObjeto (see the binding rules in GenericDAO.cpp).
  virtual void PreencheParametros(TSQLQuery& pQry, const TPersistent* pObjeto);

 protected:
  // Binds the parameters a condition names.
  using TVinculaCondicao = std::function<void(TSQLQuery&)>;

  // RetornaLista into a list of class L (a TList descendant whose elements
  // are instances of vClass). pComLimite selects the form with a limit;
  // pVincula, when given, binds the condition's parameters; pColunas lists
  // the columns read in the form with a limit ("*": all).
  template <class L>
  TListaPtr<L> RetornaListaDe(bool pComLimite, int32_t pLimite, const std::string& pCondicao,
                              const TVinculaCondicao& pVincula = nullptr, const std::string& pColunas = "*") {
    auto lista = std::make_unique<L>();
    CarregaObjetos(pComLimite, pLimite, pCondicao, *lista, pVincula, pColunas);
    if (lista->Count() == 0) return nullptr;
    return lista;
  }
  // Runs the SELECT of RetornaLista and appends one new entity per row to
  // pLista. Failures carry RetornaLista's message.
  void CarregaObjetos(bool pComLimite, int32_t pLimite, const std::string& pCondicao,
                      TList& pLista, const TVinculaCondicao& pVincula = nullptr,
                      const std::string& pColunas = "*");

  const TClassInfo* vClass = nullptr;
  std::string vEntidade;
  TSQLConnection* vConexao = nullptr;  // not owned
  std::string vDescricao;
  std::unique_ptr<TStringList> vDicionario;
  std::string vSQLUpdate;
  std::string vCamposParametros;

 private:
  void VerificaEntidade() const;
  std::vector<std::string> NomesColunas() const;
  std::string MontaCamposParametros();
  std::string MontaSQLInsert();
  std::string MontaSQLUpdate();
  std::string MontaSQLUpdateOrInsert(const std::string& pMatching);
  // Runs an INSERT or UPDATE OR INSERT text, optionally reading pReturn back.
  void ExecutaInsercao(std::string pSQL, TPersistent* pObjeto, const std::string& pReturn);
};

}  // namespace dar
