// TAuxiliarScripts: the worker cycle's helper thread for the queue's script
// files. It serves one batch at a time, and does three things for it:
//   - reads the batch's scripts ahead, into their field lists, while the
//     worker integrates the records before them;
//   - frees the field lists the worker has finished with (their memory came
//     from this thread, and goes back to it cheaply here);
//   - deletes the script files of the batches committed, after the file in
//     hand, so a deletion never delays a reading the worker waits for.
//
// The lists waiting come from at most kOrcamento bytes of files, and a file
// of more than kMaiorAntecipado bytes is left for its own turn, so reading
// ahead costs little memory whatever the scripts' sizes; the reading runs
// ahead freely within that, so the two threads seldom wait for each other.
// A list is handed over only when its reading succeeded: for a failure, or a
// row not read ahead, the caller reads the file itself when the row's turn
// comes, so a failure is always the one of that moment.
//
// Thread safety: the operations are for one thread (the worker); the helper
// thread is the object's own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/Filaintegoffline.h"

namespace dar {

class TAuxiliarScripts {
 public:
  static constexpr long long kMaiorAntecipado = 256 * 1024;
  static constexpr long long kOrcamento = 1024 * 1024;

  // Starts the thread, with no batch. Raises std::system_error when no
  // thread can be started.
  TAuxiliarScripts();
  // Stops the reading after the file in hand, carries out every deletion
  // asked for, and waits for the thread.
  ~TAuxiliarScripts();
  TAuxiliarScripts(const TAuxiliarScripts&) = delete;
  TAuxiliarScripts& operator=(const TAuxiliarScripts&) = delete;

  // Starts reading the scripts of `pIds`, in that order, as the new batch.
  // The lists of the batch before it that were not taken are dropped; an
  // empty `pIds` just ends that batch.
  void Le(std::vector<int32_t> pIds);

  // The field list of row `pId` read ahead, or null when there is none (its
  // reading failed or was left for its turn, or the row is not among the
  // batch's ones still to come). Lists of rows before it that were not taken
  // are dropped.
  std::unique_ptr<TColCampo> Toma(int32_t pId);

  // A list the worker has finished with, freed on the thread when it is next
  // awake (it is never woken for that alone). Never raises.
  void Devolve(std::unique_ptr<TColCampo> pCampos) noexcept;

  // Deletes the script files of `pIds` on the thread (a file already gone is
  // no failure). Never raises: when the request cannot even be queued, the
  // files are deleted here.
  void Exclui(std::vector<int32_t> pIds) noexcept;
  // Blocks until every deletion asked for so far is done.
  void AguardaExclusoes();

 private:
  struct Lido {
    size_t posicao;                     // in vIds
    std::unique_ptr<TColCampo> campos;  // null: read when its turn comes
    long long bytes;                    // of its file, when read
  };

  void Executa() noexcept;
  // Reads the batch's next file, with `lock` released meanwhile; the list is
  // dropped when the batch has changed by then.
  void LeProximo(std::unique_lock<std::mutex>& lock);
  // Drops the lists waiting: they go to vDescartes.
  void DescartaLidos();
  // Queues `pCampos` to be freed on the thread (here when it cannot be queued).
  void Descarta(std::unique_ptr<TColCampo> pCampos) noexcept;
  bool PodeLer() const { return !vParar && vProximo < vIds.size() && vBytes < kOrcamento; }

  std::mutex vMutex;
  std::condition_variable vMudou;
  // The batch: its rows, the lists read and not taken yet, the next to read.
  std::vector<int32_t> vIds;
  unsigned vLote = 0;  // counts the batches, so a reading of an old one is dropped
  std::deque<Lido> vLidos;
  size_t vProximo = 0;   // position in vIds of the next row to read
  long long vBytes = 0;  // of the files whose lists wait
  std::vector<std::unique_ptr<TColCampo>> vDescartes;
  std::deque<std::vector<int32_t>> vExclusoes;
  size_t vExclusoesPendentes = 0;  // queued or being carried out
  bool vParar = false;
  std::thread vThread;
};

}  // namespace dar
