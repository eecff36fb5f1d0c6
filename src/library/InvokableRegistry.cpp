/*
 * Keeps interface descriptions in a vector of unique_ptr guarded by mutex_. RegisterInterface
 * fills in the default namespace and SOAP actions before taking the lock, then checks for
 * duplicates and appends under it. Every lookup goes through FindLocked, which must be called with
 * mutex_ already held. Each entry lives on the heap and none is ever erased, so pointers handed
 * out stay valid even when the vector reallocates.
 */
#include "library/InvokableRegistry.h"

#include "core/StrUtils.h"

namespace dar {

const TOperacaoInvocavel* TInterfaceInvocavel::Operacao(std::string_view nomeOperacao) const {
  for (const auto& op : operacoes)
    if (op.nome == nomeOperacao) return &op;
  return nullptr;
}

TInvokableRegistry& TInvokableRegistry::Instancia() {
  static TInvokableRegistry registro;
  return registro;
}

std::string TInvokableRegistry::NamespacePadrao(std::string_view unidade,
                                                std::string_view nomeInterface) {
  return "urn:" + std::string(unidade) + "-" + std::string(nomeInterface);
}

bool TInvokableRegistry::RegisterInterface(TInterfaceInvocavel info) {
  // Example: unidade "uServ" and nome "IServ" give "urn:uServ-IServ". An operation "Envia" then
  // gets the SOAP action "urn:uServ-IServ#Envia".
  if (info.namespaceUri.empty()) info.namespaceUri = NamespacePadrao(info.unidade, info.nome);
  for (auto& op : info.operacoes)
    if (op.soapAction.empty()) op.soapAction = info.namespaceUri + "#" + op.nome;

  std::lock_guard<std::mutex> lock(mutex_);
  // An empty guid skips the identifier check, so several interfaces without a guid can coexist as
  // long as their names differ.
  if (FindLocked(info.nome, {}) || (!info.guid.empty() && FindLocked({}, info.guid)))
    return false;
  interfaces_.push_back(std::make_unique<const TInterfaceInvocavel>(std::move(info)));
  return true;
}

const TInterfaceInvocavel* TInvokableRegistry::FindLocked(std::string_view nome,
                                                          std::string_view guid) const {
  // Looks up by identifier when one is given, else by name.
  for (const auto& i : interfaces_) {
    // Names are compared exactly; identifiers are compared with SameText, ignoring case.
    if (guid.empty() ? i->nome == nome : SameText(i->guid, guid)) return i.get();
  }
  return nullptr;
}

const TInterfaceInvocavel* TInvokableRegistry::FindInterface(std::string_view nome) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FindLocked(nome, {});
}

const TInterfaceInvocavel* TInvokableRegistry::FindInterfaceByGuid(std::string_view guid) const {
  // Without this check, an empty guid would fall into FindLocked's name search with an empty name.
  if (guid.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return FindLocked({}, guid);
}

std::vector<std::string> TInvokableRegistry::InterfaceNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> nomes;
  for (const auto& i : interfaces_) nomes.push_back(i->nome);
  return nomes;
}

}  // namespace dar
