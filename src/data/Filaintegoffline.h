// The offline integration queue as the service sees it: the queue record
// TFilaintegoffline (one row of FILAINTEGOFFLINE), the script field TCampo
// (one element of a queue script file) and their lists.
//
// Lists own their elements (see TList): freeing a list frees them, and so
// does LimpaLista, which empties it.
// Thread safety: objects are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/Persistent.h"

namespace dar {

// Queue status values.
inline constexpr int32_t kStatusPendente = 0;
inline constexpr int32_t kStatusIntegrado = 1;
inline constexpr int32_t kStatusSincronizado = 2;
inline constexpr int32_t kStatusFalha = 3;

class TFilaintegoffline : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t vId = 0;
  int32_t vId_origem = 0;
  std::string vCodempresa;
  std::string vMaquina;
  std::string vAcao;
  int32_t vStatus = 0;
  std::string vTabela;
  std::string vScript;
  TDateTime vData_inclusao;
  TDateTime vData_execucao;
  std::string vMsg_erro;

  int32_t Id() const { return vId; }
  int32_t Id_origem() const { return vId_origem; }
  const std::string& Codempresa() const { return vCodempresa; }
  const std::string& Maquina() const { return vMaquina; }
  const std::string& Acao() const { return vAcao; }
  int32_t Status() const { return vStatus; }
  const std::string& Tabela() const { return vTabela; }
  const std::string& Script() const { return vScript; }
  TDateTime Data_inclusao() const { return vData_inclusao; }
  TDateTime Data_execucao() const { return vData_execucao; }
  const std::string& Msg_erro() const { return vMsg_erro; }
};

// One named, typed value of a queue script ("nome", "tipo", "valor").
class TCampo : public TClassJson {
  DAR_PERSISTENT_CLASS
 public:
  std::string FNome;
  std::string FTipo;
  std::string FValor;

  const std::string& nome() const { return FNome; }
  const std::string& tipo() const { return FTipo; }
  const std::string& valor() const { return FValor; }
};

class TColFilaintegoffline : public TList {
  DAR_PERSISTENT_CLASS
 public:
  // The element at pIndex, still owned by the list; raises EListError
  // outside 0 .. Count()-1.
  TFilaintegoffline* Retorna(int32_t pIndex) const;
  void Adiciona(std::unique_ptr<TFilaintegoffline> pFilaintegoffline) { Add(std::move(pFilaintegoffline)); }
  // Frees every element and empties the list.
  void LimpaLista() { Clear(); }
};

class TColCampo : public TList {
  DAR_PERSISTENT_CLASS
 public:
  TCampo* Retorna(int32_t pIndex) const;
  void Adiciona(std::unique_ptr<TCampo> pCampo) { Add(std::move(pCampo)); }
  void LimpaLista() { Clear(); }
};

// LimpaLista on a list that may be null: does nothing for null.
void LimpaLista(TColFilaintegoffline* pLista);
void LimpaLista(TColCampo* pLista);

}  // namespace dar
