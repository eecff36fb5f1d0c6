// TLeituraAntecipada: the field lists of a batch's scripts, read ahead on a
// thread of their own while the worker integrates the records before them.
//
// The lists waiting come from at most kOrcamento bytes of files, and a file
// of more than kMaiorAntecipado bytes is left for its own turn, so reading
// ahead costs little memory whatever the scripts' sizes; the reading runs
// ahead freely within that, so the two threads seldom wait for each other.
// A list is handed over only when
// its reading succeeded: for a failure, or a row not read ahead, the caller
// reads the file itself when the row's turn comes, so a failure is always
// the one of that moment.
//
// Thread safety: Toma is for one thread (the worker); the reading thread is
// the object's own.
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

class TLeituraAntecipada {
 public:
  static constexpr long long kMaiorAntecipado = 256 * 1024;
  static constexpr long long kOrcamento = 1024 * 1024;

  // Starts reading the scripts of `pIds`, in that order. Raises
  // std::system_error when no thread can be started.
  explicit TLeituraAntecipada(std::vector<int32_t> pIds);
  // Stops the reading after the file in hand and waits for it.
  ~TLeituraAntecipada();
  TLeituraAntecipada(const TLeituraAntecipada&) = delete;
  TLeituraAntecipada& operator=(const TLeituraAntecipada&) = delete;

  // The field list of row `pId` read ahead, or null when there is none (its
  // reading failed or was left for its turn, or the row is not among the
  // ones still to come). Lists of rows before it that were not taken are
  // dropped.
  std::unique_ptr<TColCampo> Toma(int32_t pId);

 private:
  struct Lido {
    size_t posicao;                     // in vIds
    std::unique_ptr<TColCampo> campos;  // null: read when its turn comes
    long long bytes;                    // of its file, when read
  };

  void Le() noexcept;

  const std::vector<int32_t> vIds;
  std::mutex vMutex;
  std::condition_variable vMudou;
  std::deque<Lido> vLidos;
  size_t vProximo = 0;  // position in vIds of the next row to read
  long long vBytes = 0;  // of the files whose lists wait
  bool vParar = false;
  std::thread vLeitor;
};

}  // namespace dar
