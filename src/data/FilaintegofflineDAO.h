// TFilaintegofflineDAO: the DAO of the queue table FILAINTEGOFFLINE. The
// generic DAO writes its INSERT, UPDATE and SELECT statements from
// TFilaintegoffline's published properties; this class adds the typed forms
// of those operations and two statements of its own: the status write-back
// of the worker (AtualizaStatus) and a fixed INSERT (InsereFila).
//
// Thread safety: one thread at a time, like its connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/Filaintegoffline.h"
#include "data/GenericDAO.h"
#include "db/SQLConnection.h"

namespace dar {

class TSQLQuery;

class TFilaintegofflineDAO : public TGenericDAO {
  DAR_PERSISTENT_CLASS
 public:
  // pConexao: an open connection, not owned (it must outlive the DAO).
  explicit TFilaintegofflineDAO(TSQLConnection* pConexao);

  bool Insere(TFilaintegoffline* pFilaintegoffline, const std::string& pRetorna = "");
  // Insere of every record, returning no column.
  bool InsereLista(const TColFilaintegoffline* pColFilaintegoffline);
  bool Atualiza(TFilaintegoffline* pFilaintegoffline, const std::string& pCondicao);
  // Null when no row matches.
  std::unique_ptr<TFilaintegoffline> Retorna(const std::string& pCondicao);
  // Null when no row matches; the handle frees the records with the list.
  TListaPtr<TColFilaintegoffline> RetornaLista(const std::string& pCondicao);
  TListaPtr<TColFilaintegoffline> RetornaLista(int32_t pLimite, const std::string& pCondicao);
  // The first pLimite pending rows (STATUS 0) of a branch and machine, in ID
  // order: RetornaLista with the condition
  // " CODEMPRESA = :CODEMPRESA AND MAQUINA = :MAQUINA AND STATUS = 0 ORDER BY ID ",
  // the two values bound, so every pair runs the same text. Every column is
  // read but SCRIPT (left blank; ScriptDoId reads it). Null when none.
  TListaPtr<TColFilaintegoffline> RetornaPendentes(int32_t pLimite, const std::string& pFilial,
                                                   const std::string& pMaquina);
  // The SCRIPT of row pId (blank when it has none, or no such row). Raises
  // EDatabaseError.
  std::string ScriptDoId(int32_t pId);

  // Writes STATUS, DATA_EXECUCAO (always a date-time value: zero is written
  // as 30.12.1899 00:00:00) and MSG_ERRO of the rows that pCondicao selects.
  // pCondicao follows WHERE directly and brings its own leading blank
  // (" ID = 17"). Raises "Falha ao atualizar status: " + the reason.
  bool AtualizaStatus(const TFilaintegoffline* pFilaintegoffline, const std::string& pCondicao);
  // The same write for the one row whose ID is the record's, with the ID
  // bound as the parameter :ID (condition " ID = :ID"), so that every row
  // runs the same text: run through the same `pQuery` each time, the
  // statement is prepared once. Raises as AtualizaStatus.
  bool AtualizaStatusDoId(const TFilaintegoffline* pFilaintegoffline, TSQLQuery& pQuery);
  // Inserts the record without its SCRIPT; zero dates are written as NULL.
  // Raises "Ocorreu um erro ao tentar inserir os dados da fila de
  // integração. Motivo: " + the reason.
  bool InsereFila(const TFilaintegoffline* pFilaintegoffline);
};

}  // namespace dar
