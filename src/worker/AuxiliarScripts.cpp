#include "worker/AuxiliarScripts.h"

#include <sys/stat.h>

#include <utility>

#include "json/ClassFuncoesJson.h"
#include "json/Json.h"
#include "worker/ScriptFila.h"

namespace dar {

TAuxiliarScripts::TAuxiliarScripts() { vThread = std::thread([this] { Executa(); }); }

TAuxiliarScripts::~TAuxiliarScripts() {
  {
    std::lock_guard<std::mutex> lock(vMutex);
    vParar = true;
  }
  vMudou.notify_all();
  vThread.join();
}

void TAuxiliarScripts::Le(std::vector<int32_t> pIds) {
  {
    std::lock_guard<std::mutex> lock(vMutex);
    DescartaLidos();
    vIds = std::move(pIds);
    ++vLote;
    vProximo = 0;
  }
  vMudou.notify_all();
}

void TAuxiliarScripts::DescartaLidos() {
  for (Lido& lido : vLidos) Descarta(std::move(lido.campos));
  vLidos.clear();
  vBytes = 0;
}

void TAuxiliarScripts::Descarta(std::unique_ptr<TColCampo> pCampos) noexcept {
  if (!pCampos) return;
  try {
    vDescartes.push_back(std::move(pCampos));
  } catch (...) {
    // No memory to queue it: freed here.
  }
}

std::unique_ptr<TColCampo> TAuxiliarScripts::Toma(int32_t pId) {
  std::unique_lock<std::mutex> lock(vMutex);
  // Where the row is among the ones still to come: waiting, or not read yet.
  const size_t primeira = vLidos.empty() ? vProximo : vLidos.front().posicao;
  size_t alvo = primeira;
  while (alvo < vIds.size() && vIds[alvo] != pId) ++alvo;
  if (alvo == vIds.size()) return nullptr;
  bool descartou = false;
  for (;;) {
    while (!vLidos.empty() && vLidos.front().posicao < alvo) {
      vBytes -= vLidos.front().bytes;
      Descarta(std::move(vLidos.front().campos));  // never taken
      vLidos.pop_front();
      descartou = true;
    }
    if (!vLidos.empty()) break;  // the row's own
    if (vParar || vProximo >= vIds.size()) return nullptr;
    if (descartou) vMudou.notify_all();
    descartou = false;
    vMudou.wait(lock);
  }
  std::unique_ptr<TColCampo> campos = std::move(vLidos.front().campos);
  const bool semOrcamento = vBytes >= kOrcamento;
  vBytes -= vLidos.front().bytes;
  vLidos.pop_front();
  lock.unlock();
  // The reading waits for this only when the budget stopped it.
  if (semOrcamento || descartou) vMudou.notify_all();
  return campos;
}

void TAuxiliarScripts::Devolve(std::unique_ptr<TColCampo> pCampos) noexcept {
  if (!pCampos) return;
  // Freed when the thread is next awake: waking it for this alone would cost
  // the worker more than the freeing.
  std::lock_guard<std::mutex> lock(vMutex);
  Descarta(std::move(pCampos));
}

void TAuxiliarScripts::Exclui(std::vector<int32_t> pIds) noexcept {
  if (pIds.empty()) return;
  try {
    std::lock_guard<std::mutex> lock(vMutex);
    vExclusoes.push_back(std::move(pIds));  // left whole when it cannot be queued
    ++vExclusoesPendentes;
  } catch (...) {
    for (const int32_t id : pIds) ExcluiScript(id);
    return;
  }
  vMudou.notify_all();
}

void TAuxiliarScripts::AguardaExclusoes() {
  std::unique_lock<std::mutex> lock(vMutex);
  vMudou.wait(lock, [this] { return vExclusoesPendentes == 0; });
}

void TAuxiliarScripts::Executa() noexcept {
  std::unique_lock<std::mutex> lock(vMutex);
  for (;;) {
    vMudou.wait(lock, [this] { return vParar || PodeLer() || !vExclusoes.empty(); });
    // The worker may be waiting for the next reading; for the rest, nobody.
    if (PodeLer()) {
      LeProximo(lock);
    } else if (!vDescartes.empty()) {
      std::vector<std::unique_ptr<TColCampo>> descartes;
      descartes.swap(vDescartes);
      lock.unlock();
      descartes.clear();
      lock.lock();
    } else if (!vExclusoes.empty()) {
      // The worker waits for readings, never for deletions: one file at a
      // time, so a new batch's reading starts after the file in hand.
      std::vector<int32_t>& ids = vExclusoes.front();
      const int32_t id = ids.back();
      ids.pop_back();
      lock.unlock();
      ExcluiScript(id);
      lock.lock();
      if (vExclusoes.front().empty()) {
        vExclusoes.pop_front();
        --vExclusoesPendentes;
        vMudou.notify_all();
      }
    } else {
      // Stopped, and every deletion is done: what was read is freed here too.
      vLidos.clear();
      vDescartes.clear();
      return;
    }
  }
}

void TAuxiliarScripts::LeProximo(std::unique_lock<std::mutex>& lock) {
  const unsigned lote = vLote;
  const size_t posicao = vProximo;
  const int32_t id = vIds[posicao];
  lock.unlock();
  std::unique_ptr<TColCampo> campos;
  long long bytes = 0;
  try {
    struct stat st {};
    if (::stat(CaminhoScript(id).c_str(), &st) == 0 && st.st_size <= kMaiorAntecipado) {
      if (TJsonNode documento = CarregaDocumentoScript(id)) {
        campos = TFuncoesJson::JsonToObject<TColCampo>(std::move(documento));
        bytes = st.st_size;
      }
    }
  } catch (...) {
    campos.reset();  // read again when its turn comes, failing then if it still fails
  }
  lock.lock();
  if (lote != vLote) {  // the batch ended meanwhile
    campos.reset();
    return;
  }
  try {
    vLidos.push_back({posicao, std::move(campos), bytes});
    vBytes += bytes;
  } catch (...) {
    vLidos.clear();  // no memory: the rows are read when their turn comes
    vBytes = 0;
  }
  ++vProximo;
  vMudou.notify_all();
}

}  // namespace dar
