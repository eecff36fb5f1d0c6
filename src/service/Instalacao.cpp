#include "service/Instalacao.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <tuple>

#include "core/AppPath.h"
#include "core/Exception.h"
#include "core/IniFile.h"
#include "core/StrUtils.h"
#include "platform/ServiceUnit.h"

namespace dar {
namespace {

constexpr const char* kChaveUsuario = "USER=";

void Escreve(FILE* saida, const std::string& texto) {
  std::fputs(texto.c_str(), saida);
  std::fflush(saida);
}

// "/user=NAME[:GROUP]" (or "-user=", any letter case): the account; nothing
// when the switch is absent. Raises EOSError for a name that cannot be one.
std::optional<std::pair<std::string, std::string>> ContaDaLinha(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) continue;
    const std::string chave = a.substr(1, std::strlen(kChaveUsuario));
    if (!SameText(chave, kChaveUsuario)) continue;
    const std::string valor = a.substr(1 + chave.size());
    const size_t doisPontos = valor.find(':');
    std::pair<std::string, std::string> conta{valor.substr(0, doisPontos),
                                              doisPontos == std::string::npos ? "" : valor.substr(doisPontos + 1)};
    if (!ValidAccountName(conta.first) || (doisPontos != std::string::npos && !ValidAccountName(conta.second)))
      throw EConvertError("Invalid /user value \"" + valor + "\": expected /user=NAME or /user=NAME:GROUP");
    return conta;
  }
  return std::nullopt;
}

// The folder of an embedded database named by CAMINHO of caminho.ini (a
// plain absolute path), which the service must write too; nothing for a
// server path ("host:/path") or when there is none.
std::optional<std::string> PastaBancoEmbarcado() {
  const TIniFile ini(ExecutableFolder() + "caminho.ini");
  const std::string caminho = Trim(ini.ReadString("DATABASEESTOQUE", "CAMINHO"));
  if (caminho.empty() || caminho[0] != '/') return std::nullopt;
  return caminho.substr(0, caminho.rfind('/') + 1);
}

// Hands `caminho` to the account when root owns it (made by this or an
// earlier run as root, such as today's log file of this very run).
bool EntregaSeDoRoot(const std::string& caminho, uid_t uid, gid_t gid) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0 && st.st_uid == 0 && ::lchown(caminho.c_str(), uid, gid) == 0;
}

// Creates the writable folders that are missing (mode 0750) and, when the
// account exists, hands them and what root owns in them to it. Returns one
// line per folder created or handed over, for the confirmation text.
std::string PreparaPastas(const SystemdUnitOptions& opcoes) {
  std::string feito;
  const passwd* usuario = ::getpwnam(opcoes.user.c_str());
  const group* grupo = opcoes.group.empty() ? nullptr : ::getgrnam(opcoes.group.c_str());
  for (const std::string& pasta : ServiceWritableFolders(opcoes.executable)) {
    if (::mkdir(pasta.c_str(), 0750) == 0) {
      feito += "Created " + pasta + "\n";
    } else if (errno != EEXIST) {
      throw EOSError("Cannot create " + pasta + ": " + std::strerror(errno));
    }
    if (!usuario) continue;
    const gid_t gid = grupo ? grupo->gr_gid : usuario->pw_gid;
    if (!EntregaSeDoRoot(pasta, usuario->pw_uid, gid)) continue;
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta, erro))
      EntregaSeDoRoot(entrada.path().string(), usuario->pw_uid, gid);
    feito += "Handed " + pasta + " to " + opcoes.user + "\n";
  }
  if (!usuario)
    feito += "The user " + opcoes.user +
             " does not exist yet: create it and give it the folders log/, FILA/ and registry/ "
             "(see the README).\n";
  return feito;
}

}  // namespace

int InstalaServico(const TDarozedArezuzaRera& pServico, const std::vector<std::string>& pArgumentos,
                   bool silencioso) {
  SystemdUnitOptions opcoes;
  try {
    if (const auto conta = ContaDaLinha(pArgumentos)) std::tie(opcoes.user, opcoes.group) = *conta;
  } catch (const Exception& e) {
    Escreve(stderr, e.Message() + "\n");
    return 2;
  }
  opcoes.name = pServico.Name();
  opcoes.displayName = pServico.DisplayName();
  opcoes.executable = ExecutablePath();
  opcoes.defaultName = kNomeServicoPadrao;
  if (const auto pasta = PastaBancoEmbarcado()) opcoes.extraWritableFolders.push_back(*pasta);
  try {
    const std::string pastas = PreparaPastas(opcoes);
    const std::string caminho = InstallSystemdUnit(opcoes);
    if (!silencioso)
      Escreve(stdout, "Service installed successfully: " + caminho + "\n" + "It runs as user " +
                          opcoes.user + (opcoes.group.empty() ? "" : ", group " + opcoes.group) +
                          ".\n" + pastas +
                          "To start it now and at every boot: systemctl daemon-reload && "
                          "systemctl enable --now " + pServico.Name() + "\n");
    return 0;
  } catch (const Exception& e) {
    Escreve(stderr, "Service failed to install with error: " + e.Message() + "\n");
    return 1;
  }
}

int DesinstalaServico(const TDarozedArezuzaRera& pServico, bool silencioso) {
  try {
    const std::string caminho = UninstallSystemdUnit(pServico.Name());
    if (!silencioso)
      Escreve(stdout, "Service uninstalled successfully: " + caminho +
                          "\nIf it was running: systemctl stop " + pServico.Name() +
                          " && systemctl daemon-reload\n");
    return 0;
  } catch (const Exception& e) {
    Escreve(stderr, "Service failed to uninstall with error: " + e.Message() + "\n");
    return 1;
  }
}

}  // namespace dar
