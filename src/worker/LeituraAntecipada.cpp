/*
 * A reader thread walks vIds in order and appends one Lido per row, which is null when the file is
 * missing, too large or fails. It waits while the waiting lists' file bytes reach kOrcamento.
 * Toma, on the worker, finds the row among those still to come, drops earlier untaken entries and
 * waits for the row's own. vLidos, vProximo and vBytes are shared under vMutex, and each change is
 * signalled on vMudou.
 */
#include "worker/LeituraAntecipada.h"

#include <sys/stat.h>

#include <utility>

#include "json/ClassFuncoesJson.h"
#include "json/Json.h"
#include "worker/ScriptFila.h"

namespace dar {

TLeituraAntecipada::TLeituraAntecipada(std::vector<int32_t> pIds) : vIds(std::move(pIds)) {
  vLeitor = std::thread([this] { Le(); });
}

TLeituraAntecipada::~TLeituraAntecipada() {
  {
    std::lock_guard<std::mutex> lock(vMutex);
    vParar = true;
  }
  vMudou.notify_all();
  vLeitor.join();
}

std::unique_ptr<TColCampo> TLeituraAntecipada::Toma(int32_t pId) {
  std::unique_lock<std::mutex> lock(vMutex);
  // Where the row is among the ones still to come: waiting, or not read yet.
  const size_t primeira = vLidos.empty() ? vProximo : vLidos.front().posicao;
  size_t alvo = primeira;
  while (alvo < vIds.size() && vIds[alvo] != pId) ++alvo;
  if (alvo == vIds.size()) return nullptr;
  for (;;) {
    // Dropping entries gives back their bytes, which may wake a reader waiting on the budget.
    while (!vLidos.empty() && vLidos.front().posicao < alvo) {
      vBytes -= vLidos.front().bytes;
      vLidos.pop_front();  // never taken
      vMudou.notify_all();
    }
    if (!vLidos.empty()) break;  // the row's own
    // With nothing waiting and the reader stopped or past the last row, the row's entry can no
    // longer arrive.
    if (vParar || vProximo >= vIds.size()) return nullptr;
    vMudou.wait(lock);
  }
  std::unique_ptr<TColCampo> campos = std::move(vLidos.front().campos);
  vBytes -= vLidos.front().bytes;
  vLidos.pop_front();
  vMudou.notify_all();
  return campos;
}

void TLeituraAntecipada::Le() noexcept {
  for (;;) {
    size_t posicao = 0;
    {
      std::unique_lock<std::mutex> lock(vMutex);
      vMudou.wait(lock, [this] { return vParar || vBytes < kOrcamento; });
      if (vParar || vProximo >= vIds.size()) return;
      posicao = vProximo;
    }
    // vIds is const, so it is read without the lock, and the file is read unlocked so Toma is not
    // held up meanwhile.
    const int32_t id = vIds[posicao];
    std::unique_ptr<TColCampo> campos;
    long long bytes = 0;
    try {
      struct stat st {};
      if (::stat(CaminhoScript(id).c_str(), &st) == 0 && st.st_size <= kMaiorAntecipado) {
        if (TJsonNode documento = CarregaDocumentoScript(id)) {
          campos = TFuncoesJson::JsonToObject<TColCampo>(std::move(documento));
          // Only a list actually built counts its file's bytes; a null entry adds zero to vBytes.
          bytes = st.st_size;
        }
      }
    } catch (...) {
      campos.reset();  // read again when its turn comes, failing then if it still fails
    }
    {
      std::lock_guard<std::mutex> lock(vMutex);
      vLidos.push_back({posicao, std::move(campos), bytes});
      vBytes += vLidos.back().bytes;
      ++vProximo;
    }
    vMudou.notify_all();
  }
}

}  // namespace dar
