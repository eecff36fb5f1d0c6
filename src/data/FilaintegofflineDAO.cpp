/*
 * Implements the queue DAO. The constructor points the generic DAO at table FILAINTEGOFFLINE and
 * at the record's class info, and the typed methods pass through to TGenericDAO and cast what it
 * returns. Its own two statements are fixed texts: the status update, which ExecutaAtualizaStatus
 * completes with a condition for both AtualizaStatus and AtualizaStatusDoId, and the insert of
 * InsereFila, which leaves SCRIPT out. A failure of either is raised again with a Portuguese
 * prefix.
 */
#include "data/FilaintegofflineDAO.h"

#include <functional>

#include "core/Exception.h"
#include "db/SQLQuery.h"
#include "data/Vinculos.h"

namespace dar {

namespace {

// The text ends in WHERE followed by blanks, and the caller's condition is concatenated directly
// after it, so the condition is the only filter of the update.
const char kSQLAtualizaStatus[] =
    "UPDATE FILAINTEGOFFLINE                                      "
    "set FILAINTEGOFFLINE.STATUS = :STATUS,                       "
    "FILAINTEGOFFLINE.DATA_EXECUCAO = :DATAEXECUCAO,          "
    "FILAINTEGOFFLINE.MSG_ERRO = :MSGERRO             "
    "WHERE                                                    ";

// SCRIPT is not in the column list, so this statement gives that column no value.
const char kSQLInsereFila[] =
    "INSERT INTO FILAINTEGOFFLINE (ID, ID_ORIGEM, CODEMPRESA, MAQUINA,           "
    "ACAO, STATUS,TABELA, DATA_INCLUSAO, DATA_EXECUCAO, MSG_ERRO)  "
    "VALUES (:ID, :ID_ORIGEM, :CODEMPRESA, :MAQUINA, :ACAO, :STATUS,             "
    ":TABELA, :DATA_INCLUSAO, :DATA_EXECUCAO, :MSG_ERRO);         ";

// Turns a null record into an Exception; both callers call it inside their try block, so the null
// case also gets their message prefix.
const TFilaintegoffline& RegistroInformado(const TFilaintegoffline* pFilaintegoffline) {
  if (!pFilaintegoffline) throw Exception("Registro da fila não informado.");
  return *pFilaintegoffline;
}

// The status write of AtualizaStatus on `pQuery`, with `pCondicao` after
// WHERE; `pVinculaCondicao` binds the condition's own parameters.
void ExecutaAtualizaStatus(TSQLQuery& pQuery, const TFilaintegoffline* pFilaintegoffline,
                           const std::string& pCondicao,
                           const std::function<void(TSQLQuery&)>& pVinculaCondicao = nullptr) {
  try {
    const TFilaintegoffline& registro = RegistroInformado(pFilaintegoffline);
    // CR LF ends the statement text, as in every statement line the generic DAO builds.
    pQuery.SetSQL(std::string(kSQLAtualizaStatus) + pCondicao + "\r\n");
    pQuery.ParamByName("STATUS").SetInteger(registro.Status());
    // The date is bound as a date-time Variant, not through VinculaDataComoTexto as in InsereFila,
    // so a zero date does not become NULL here.
    pQuery.ParamByName("DATAEXECUCAO").SetValue(Variant(registro.Data_execucao()));
    pQuery.ParamByName("MSGERRO").SetString(registro.Msg_erro());
    // Condition parameters are bound only after SetSQL, because a parameter exists by name only
    // once the text that holds it is set.
    if (pVinculaCondicao) pVinculaCondicao(pQuery);
    pQuery.ExecSQL();
  } catch (const Exception& e) {
    // Only the Exception family is caught; any other exception leaves without the prefix.
    throw Exception("Falha ao atualizar status: " + e.Message());
  }
}

}  // namespace

// Built by hand rather than with ClassInfoBuilder, with no properties of its own.
const TClassInfo& TFilaintegofflineDAO::StaticClassInfo() {
  // No blank instance: the DAO is made with a connection.
  static const TClassInfo info = [] {
    TClassInfo i;
    i.name = "TFilaintegofflineDAO";
    i.parent = &TGenericDAO::StaticClassInfo();
    return i;
  }();
  return info;
}

TFilaintegofflineDAO::TFilaintegofflineDAO(TSQLConnection* pConexao) {
  vEntidade = "FILAINTEGOFFLINE";
  vConexao = pConexao;
  // vClass lets the generic DAO create blank records, both to list the column names and to fill
  // one object per result row.
  vClass = &TFilaintegoffline::StaticClassInfo();
}

bool TFilaintegofflineDAO::Insere(TFilaintegoffline* pFilaintegoffline,
                                  const std::string& pRetorna) {
  return TGenericDAO::Insere(pFilaintegoffline, pRetorna);
}

bool TFilaintegofflineDAO::InsereLista(const TColFilaintegoffline* pColFilaintegoffline) {
  // An empty return column means no RETURNING clause; a null list returns true and writes nothing.
  return TGenericDAO::InsereLista(pColFilaintegoffline, "");
}

bool TFilaintegofflineDAO::Atualiza(TFilaintegoffline* pFilaintegoffline,
                                    const std::string& pCondicao) {
  return TGenericDAO::Atualiza(pFilaintegoffline, pCondicao);
}

std::unique_ptr<TFilaintegoffline> TFilaintegofflineDAO::Retorna(const std::string& pCondicao) {
  std::unique_ptr<TPersistent> objeto = TGenericDAO::Retorna(pCondicao);
  // Every object the generic DAO makes comes from vClass, a TFilaintegoffline, which is what makes
  // the static_cast hold; a null result stays null.
  return std::unique_ptr<TFilaintegoffline>(static_cast<TFilaintegoffline*>(objeto.release()));
}

TListaPtr<TColFilaintegoffline> TFilaintegofflineDAO::RetornaLista(const std::string& pCondicao) {
  // false selects every column with SELECT * and no FIRST clause; the limit of 0 is not used.
  return RetornaListaDe<TColFilaintegoffline>(false, 0, pCondicao);
}

TListaPtr<TColFilaintegoffline> TFilaintegofflineDAO::RetornaLista(int32_t pLimite,
                                                                   const std::string& pCondicao) {
  // A limit of 0 or less adds no FIRST clause.
  return RetornaListaDe<TColFilaintegoffline>(true, pLimite, pCondicao);
}

TListaPtr<TColFilaintegoffline> TFilaintegofflineDAO::RetornaPendentes(int32_t pLimite,
                                                                       const std::string& pFilial,
                                                                       const std::string& pMaquina) {
  // With pLimite 10 the text becomes "SELECT  FIRST 10   ACAO, ... TABELA ", then "  FROM
  // FILAINTEGOFFLINE", then " WHERE " and the condition, because the condition holds no WHERE.
  return RetornaListaDe<TColFilaintegoffline>(
      true, pLimite, " CODEMPRESA = :CODEMPRESA AND MAQUINA = :MAQUINA AND STATUS = 0 ORDER BY ID ",
      [&](TSQLQuery& qry) {
        qry.ParamByName("CODEMPRESA").SetString(pFilial);
        qry.ParamByName("MAQUINA").SetString(pMaquina);
      },
      "ACAO, CODEMPRESA, DATA_EXECUCAO, DATA_INCLUSAO, ID, ID_ORIGEM, MAQUINA, MSG_ERRO, STATUS, TABELA");
}

std::string TFilaintegofflineDAO::ScriptDoId(int32_t pId) {
  TSQLQuery qry(vConexao);
  qry.SetSQL("SELECT SCRIPT FROM FILAINTEGOFFLINE WHERE ID = :ID");
  qry.ParamByName("ID").SetInteger(pId);
  qry.Open();
  // No row gives a blank string rather than an error.
  return qry.Eof() ? std::string() : qry.Field(0).AsString();
}

bool TFilaintegofflineDAO::AtualizaStatus(const TFilaintegoffline* pFilaintegoffline,
                                          const std::string& pCondicao) {
  TSQLQuery qry(vConexao);
  // The query lives only for this call, so its statement is prepared again on every call;
  // AtualizaStatusDoId takes the query from the caller instead.
  ExecutaAtualizaStatus(qry, pFilaintegoffline, pCondicao);
  return true;
}

bool TFilaintegofflineDAO::AtualizaStatusDoId(const TFilaintegoffline* pFilaintegoffline,
                                              TSQLQuery& pQuery) {
  ExecutaAtualizaStatus(pQuery, pFilaintegoffline, " ID = :ID", [&](TSQLQuery& qry) {
    // The lambda runs only after RegistroInformado has accepted the record, so the dereference
    // never sees null.
    qry.ParamByName("ID").SetInteger(pFilaintegoffline->Id());
  });
  return true;
}

bool TFilaintegofflineDAO::InsereFila(const TFilaintegoffline* pFilaintegoffline) {
  try {
    // The record is checked before the query is created, so a null record raises without touching
    // the connection.
    const TFilaintegoffline& registro = RegistroInformado(pFilaintegoffline);
    TSQLQuery qry(vConexao);
    qry.SetSQL(std::string(kSQLInsereFila) + "\r\n");
    qry.ParamByName("ID").SetInteger(registro.Id());
    qry.ParamByName("ID_ORIGEM").SetInteger(registro.Id_origem());
    qry.ParamByName("CODEMPRESA").SetString(registro.Codempresa());
    qry.ParamByName("MAQUINA").SetString(registro.Maquina());
    qry.ParamByName("ACAO").SetString(registro.Acao());
    qry.ParamByName("STATUS").SetInteger(registro.Status());
    qry.ParamByName("TABELA").SetString(registro.Tabela());
    // Dates go through VinculaDataComoTexto here, unlike in the status write.
    VinculaDataComoTexto(qry.ParamByName("DATA_INCLUSAO"), registro.Data_inclusao());
    VinculaDataComoTexto(qry.ParamByName("DATA_EXECUCAO"), registro.Data_execucao());
    qry.ParamByName("MSG_ERRO").SetString(registro.Msg_erro());
    qry.ExecSQL();
  } catch (const Exception& e) {
    throw Exception(
        "Ocorreu um erro ao tentar inserir os dados da fila de integração. Motivo: " + e.Message());
  }
  return true;
}

}  // namespace dar
