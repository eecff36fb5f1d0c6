/*
 * Describes the four offline-queue classes to the class registry and gives their lists typed
 * access. Each StaticClassInfo builds its info once, on its first call, from a function-local
 * static: the class name, its parent and, for the record and the script field, the published
 * properties with the members behind them. The two list classes publish no properties and are
 * marked ObjectList. Retorna casts a list element back to its element type, the free LimpaLista
 * functions tolerate null, and the anonymous-namespace initializer registers all four classes
 * during static initialization.
 */
#include "data/Filaintegoffline.h"

namespace dar {

const TClassInfo& TFilaintegoffline::StaticClassInfo() {
  using T = TFilaintegoffline;
  // PreencheObjeto in the generic DAO fills these properties by result field name, and the DAO's
  // statements take their columns and parameters from the published names, so each name here must
  // equal its FILAINTEGOFFLINE column.
  static const TClassInfo info =
      ClassInfoBuilder<T>("TFilaintegoffline", &TPersistent::StaticClassInfo())
          .Integer("Id", &T::vId)
          .Integer("Id_origem", &T::vId_origem)
          .String("Codempresa", &T::vCodempresa)
          .String("Maquina", &T::vMaquina)
          .String("Acao", &T::vAcao)
          .Integer("Status", &T::vStatus)
          .String("Tabela", &T::vTabela)
          .String("Script", &T::vScript)
          .DateTime("Data_inclusao", &T::vData_inclusao)
          .DateTime("Data_execucao", &T::vData_execucao)
          .String("Msg_erro", &T::vMsg_erro)
          .Build();
  return info;
}

const TClassInfo& TCampo::StaticClassInfo() {
  // Unlike the record's properties, these names are lower case; they are the keys of one element
  // of a queue script.
  static const TClassInfo info =
      ClassInfoBuilder<TCampo>("TCampo", &TClassJson::StaticClassInfo())
          .String("nome", &TCampo::FNome)
          .String("tipo", &TCampo::FTipo)
          .String("valor", &TCampo::FValor)
          .Build();
  return info;
}

const TClassInfo& TColFilaintegoffline::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TColFilaintegoffline>("TColFilaintegoffline", &TList::StaticClassInfo(),
                                             TClassCategory::ObjectList)
          .Build();
  return info;
}

const TClassInfo& TColCampo::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TColCampo>("TColCampo", &TList::StaticClassInfo(), TClassCategory::ObjectList)
          .Build();
  return info;
}

TFilaintegoffline* TColFilaintegoffline::Retorna(int32_t pIndex) const {
  // The cast is unchecked: it relies on every element having been added through Adiciona as a
  // TFilaintegoffline.
  return static_cast<TFilaintegoffline*>(Get(pIndex));
}

TCampo* TColCampo::Retorna(int32_t pIndex) const { return static_cast<TCampo*>(Get(pIndex)); }

void LimpaLista(TColFilaintegoffline* pLista) {
  if (pLista) pLista->LimpaLista();
}
void LimpaLista(TColCampo* pLista) {
  if (pLista) pLista->LimpaLista();
}

namespace {

// The queue classes (TCampo first) are in the class registry from process
// start-up on, in every program that uses them.
const bool g_registradas = [] {
  RegisterClass(TCampo::StaticClassInfo());
  RegisterClass(TColCampo::StaticClassInfo());
  RegisterClass(TFilaintegoffline::StaticClassInfo());
  RegisterClass(TColFilaintegoffline::StaticClassInfo());
  return true;
}();

}  // namespace

}  // namespace dar
