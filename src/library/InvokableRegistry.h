// The process-wide registry of invokable (remotely callable) interfaces: the
// description a SOAP layer reads to expose or call an interface — its name,
// identifier, namespace, and for each operation, in declaration order, its
// parameter names and type names, its result type and its SOAP action.
// There is no transport here: the registry only holds descriptions.
//
// An interface registered with no namespace of its own takes the default
// "urn:" + unit name + "-" + interface name; an operation with no SOAP action
// of its own takes the namespace + "#" + operation name.
//
// Thread safety: every operation may be called from any thread. Descriptions
// are never removed: a pointer returned by Find* stays valid for the life of
// the process.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dar {

struct TParametroInvocavel {
  std::string nome;  // the message part's name, exactly as declared
  std::string tipo;  // declared type name: "string", "Integer", "Boolean", "TColecaoTabela", ...
};

struct TOperacaoInvocavel {
  std::string nome;
  std::vector<TParametroInvocavel> parametros;  // declaration order
  std::string tipoResultado;                    // empty: the operation returns nothing
  std::string soapAction;                       // filled by the registry when empty
};

struct TInterfaceInvocavel {
  std::string nome;         // "IServidorOffLine"
  std::string guid;         // "{89E6F7D7-...}"
  std::string unidade;      // the unit that declares it, for the default namespace
  std::string namespaceUri; // filled by the registry when empty
  std::vector<TOperacaoInvocavel> operacoes;  // declaration order

  // The operation of that name (exact), or null.
  const TOperacaoInvocavel* Operacao(std::string_view nomeOperacao) const;
};

class TInvokableRegistry {
 public:
  // The process-wide registry.
  static TInvokableRegistry& Instancia();

  TInvokableRegistry() = default;
  TInvokableRegistry(const TInvokableRegistry&) = delete;
  TInvokableRegistry& operator=(const TInvokableRegistry&) = delete;

  // Adds the description, completing the default namespace and SOAP actions.
  // Returns false and changes nothing when an interface with the same name or
  // the same identifier is already registered.
  bool RegisterInterface(TInterfaceInvocavel info);

  // Null when no interface of that name / identifier is registered.
  const TInterfaceInvocavel* FindInterface(std::string_view nome) const;
  const TInterfaceInvocavel* FindInterfaceByGuid(std::string_view guid) const;
  // Names of the registered interfaces in registration order.
  std::vector<std::string> InterfaceNames() const;

  // The default namespace of an interface declared in `unidade`.
  static std::string NamespacePadrao(std::string_view unidade, std::string_view nomeInterface);

 private:
  const TInterfaceInvocavel* FindLocked(std::string_view nome, std::string_view guid) const;

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<const TInterfaceInvocavel>> interfaces_;
};

}  // namespace dar
