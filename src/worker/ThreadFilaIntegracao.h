// TThreadFila: the queue worker. A thread that runs one integration cycle over
// the offline integration queue FILAINTEGOFFLINE and then ends: for every
// branch/machine pair of IGFMAQUINA it loads up to 50 pending rows in ID
// order, integrates each row's script, writes each row's outcome back, writes
// the notices for the other machines, commits, and deletes the script files of
// the rows integrated (on a thread of their own while the next pair goes on;
// the cycle ends once they are gone). After the last pair it purges
// synchronized rows.
// Every pair is one read-committed transaction on the worker's own connection.
//
// Life cycle: the queue monitor creates the worker suspended on the main
// thread (the constructor opens the worker's connection there), stores it,
// sets OnTerminate and calls Start(); the cycle then runs on the worker thread,
// the completion notice runs on the main thread and the worker deletes itself.
// Tests may instead call ExecutaCiclo() on their own thread and delete the
// worker, which was never started, themselves.
//
// Stop: a stop request of the process (TParada) cancels the statement the
// worker is running; the worker then rolls the pair back, closes its
// connection and ends its cycle without touching another row.
//
// Thread safety: after the constructor returns, only the thread running the
// cycle touches the worker; the operations below are for that thread, except
// UltimoProgresso(), which any thread may read while the worker is alive.
//
// Where the worker's operations live: the cycle, the pair's transaction and
// the batch in ThreadFilaIntegracao.cpp; a record's script and the binding of
// its fields in IntegraRegistro.cpp; the withdrawal code widths in
// AjusteSangria.cpp; the error table in IntegErro.cpp; the notices for the
// other machines in NotificaMaquinas.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Object.h"
#include "data/Filaintegoffline.h"
#include "data/GenericDAO.h"
#include "db/SQLConnection.h"
#include "db/SQLQuery.h"
#include "db/Transacao.h"
#include "platform/Parada.h"
#include "platform/Thread.h"
#include "worker/AuxiliarScripts.h"

namespace dar {

class TThreadFila : public TThread, public TObject {
 public:
  // Builds the worker suspended and opens its connection with AbreConexao.
  // `pPendencias` (may be null; the monitor passes null) becomes the worker's
  // batch list, owned by the worker with its records. Raises what AbreConexao
  // raises; nothing is left behind then.
  explicit TThreadFila(TColFilaintegoffline* pPendencias = nullptr,
                       TEventLoop& pLoop = TEventLoop::Main());
  ~TThreadFila() override;

  std::string ClassName() const override { return "TThreadFila"; }

  // The cycle (the thread body). Runs once: it closes the worker's connection
  // at its end. Failures of the system's error family are logged; a failed
  // rollback after a critical failure is raised. After a stop request the
  // pair in progress is rolled back and the cycle ends.
  void ExecutaCiclo();

  // Loads the pending rows of a pair (at most 50, lowest ID first) into the
  // batch list; returns how many were loaded. Raises on database errors.
  int32_t CarregaPendencias(const std::string& pFilial, const std::string& pMaquina);
  // Writes one row's STATUS, DATA_EXECUCAO and MSG_ERRO (the same prepared
  // statement for every row of the cycle); false (and logged) when that fails.
  // Raises EParadaSolicitada when it failed after a stop request (so does
  // every operation below that otherwise never raises).
  bool AtualizaRegistro(TFilaintegoffline& pRegistro);
  // Deletes synchronized rows (status 2 with an execution time). Never raises.
  void RemoveSincronizados();

  // Start, commit and roll back the pair's transaction (vTransacao). Each
  // does nothing when there is nothing to do, returns true, and raises
  // Exception "Não foi possível <iniciar|confirmar|cancelar> a transação.
  // \r\n" + the reason.
  bool IniciaTransacao();
  bool ConfirmaTransacao();
  bool CancelaTransacao();

  // Runs the script of one queue row inside the open transaction and writes
  // the outcome on the record (status 1 with Data_execucao, or 3 with
  // Msg_erro); appends a success to the completed list. Retries a deadlock up
  // to five executions in all (`pTentativa` counts from 0). Never raises.
  void IntegraRegistro(TFilaintegoffline& pRegistro, int32_t pTentativa);

  // The script with its withdrawal code fitted to the database column (only
  // the code literal of a DELETE on SANGRIA/ESPELHOSANGRIA changes). Raises
  // when the column lookup fails.
  std::string AjustaScriptSangria(const std::string& pScript);
  // Fits the valor of a CODSANGRIA field of a withdrawal record to the column.
  // Raises when the column lookup fails.
  void AjustaCodSangria(TCampo& pCampo, const TFilaintegoffline& pRegistro);
  // Looks up the declared length of a column; when the catalog has it, it
  // becomes the current width (see TamanhoColuna()). Raises on database errors.
  void RetornaTamanhoColuna(const std::string& pTabela, const std::string& pColuna);
  // The column width found by the last lookup of the current record (0 if none).
  int32_t TamanhoColuna() const { return vTamanhoColuna; }

  // Records a failure in IntegErro unless its message shows a known database
  // condition. Never raises.
  void GravaIntegErro(const std::string& pCodEmpresa, const std::string& pMensagem,
                      const std::string& pMaquina);

  // Writes the notices of the pair's batch for the other pairs. Never raises.
  void NotificaMaquinas(const std::string& pFilial, const std::string& pMaquina);
  // One IntegMaquina row per order of MvIntegTemp and pair entry ("branch|machine")
  // of `pOutras`, or one for the own pair when `pOutras` is empty. Raises
  // Exception "Falha ao gravar arquivo de sincronização com outras filiais.
  // Motivo: " + the reason.
  void GravaIntegMaquina(const std::string& pFilial, const std::vector<std::string>& pOutras,
                         const std::string& pMaquina);

  // Deletes the script files of the completed rows on the helper thread
  // while the cycle goes on (here and now when there is none); the cycle
  // ends after every deletion. Never raises.
  void ExcluiScripts();

  // When the cycle last made progress: its start, or the last row whose
  // outcome was written.
  std::chrono::steady_clock::time_point UltimoProgresso() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(vUltimoProgresso.load()));
  }

  // Rows of the current batch integrated so far (owned by the batch).
  const TVisaoLista<TFilaintegoffline>& PendenciasConcluidas() const { return vPendenciasConcluidas; }
  // The current batch, or null.
  TColFilaintegoffline* Pendencias() const { return vPendencias.get(); }
  // Whether some pair of this cycle committed a full batch (50 rows), so
  // more of its rows may be pending.
  bool LoteCheio() const { return vLoteCheio; }

 protected:
  void Execute() override;

 private:
  // Integrates one pair while this process holds its claim; a pair another
  // instance holds is skipped.
  void IntegraPar(const std::string& pFilial, const std::string& pMaquina);
  // Integrates one record of the batch inside a savepoint and writes its
  // outcome; a record whose outcome cannot be written is undone and stays
  // pending with its script file. False when the record waits for a lock
  // held elsewhere: it stays pending and the batch ends before it.
  bool IntegraNoPonto(TFilaintegoffline& pRegistro, const std::string& pFilial,
                      const std::string& pMaquina);
  // The row's SCRIPT column, read when first needed (the batch is loaded
  // without it); blank when it cannot be read.
  std::string ScriptDoRegistro(TFilaintegoffline& pRegistro);
  // Starts reading the batch's scripts ahead (see vAuxiliar).
  void LeScriptsAdiante();
  // The width in characters of a text column (0: none found, no limit).
  int32_t LarguraColuna(const std::string& pTabela, const std::string& pColuna);
  // A failure text as it fits a column of `pLargura` characters (0: no
  // limit), cut where a character begins.
  static std::string CabeNaColuna(const std::string& pTexto, int32_t pLargura);
  void LiberaRecursos() noexcept;
  void MarcaProgresso();
  void InterrompeCiclo() noexcept;

  std::unique_ptr<TSQLConnection> vConexao;
  // The pair's transaction while it is open; rolled back when the worker
  // lets it go uncommitted.
  std::optional<TTransacao> vTransacao;
  TListaPtr<TColFilaintegoffline> vPendencias;
  TVisaoLista<TFilaintegoffline> vPendenciasConcluidas;  // refers into vPendencias
  std::unique_ptr<TSQLQuery> vQryExecute;
  std::unique_ptr<TSQLQuery> vQryStatus;  // the status write-back, kept for the cycle
  int32_t vTamanhoColuna = 0;
  std::atomic<std::chrono::steady_clock::rep> vUltimoProgresso{0};
  // While the connection is open: a stop cancels its running statement.
  std::unique_ptr<TParada::Registro> vRegistroParada;
  bool vLoteCheio = false;
  // The cycle's helper thread for script files (reading ahead, freeing,
  // deleting), once a batch has needed it and if it could be started.
  std::unique_ptr<TAuxiliarScripts> vAuxiliar;
  // Seconds a statement waits for a row lock (caminho.ini, [SERVICO]).
  int vTempoEsperaBloqueio = 10;
  // Widths of the failure text columns, read once per cycle (0: no limit).
  int32_t vLarguraMsgErro = 0;
  int32_t vLarguraMsgIntegErro = 0;
};

}  // namespace dar
