// The users of the system (CADUSUA) and their access levels (ACESSOS):
// entity TCadusua (published properties, one per column; the permission
// columns hold 1 for granted), list TColCadusua and DAO TCadusuaDao (see
// TabelaDao.h for what the family shares).
//
// Operations that take a column name (pCampoOrdernacao, pCampo) accept only
// the names of TCadusua's published properties and raise EDatabaseError
// "Field '<name>' not found" for any other text.
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/TabelaDao.h"

namespace dar {

class TCadusua : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  std::string vUsuario;
  std::string vSenha;
  std::string vNome;
  std::string vAtivo;  // "S" active
  std::string vCodempresa;
  int32_t vTplancbancario = 0;
  int32_t vPermissaolistaclientes = 0;
  int32_t vPermitedesconto = 0;
  int32_t vPermitecancelamento = 0;
  int32_t vPermitesangria = 0;

  const std::string& Usuario() const { return vUsuario; }
  const std::string& Senha() const { return vSenha; }
  const std::string& Nome() const { return vNome; }
  const std::string& Ativo() const { return vAtivo; }
  const std::string& Codempresa() const { return vCodempresa; }
  int32_t Tplancbancario() const { return vTplancbancario; }
  int32_t Permissaolistaclientes() const { return vPermissaolistaclientes; }
  int32_t Permitedesconto() const { return vPermitedesconto; }
  int32_t Permitecancelamento() const { return vPermitecancelamento; }
  int32_t Permitesangria() const { return vPermitesangria; }
};

class TColCadusua : public TColTabela<TCadusua> {
  DAR_PERSISTENT_CLASS
};

class TCadusuaDao : public TTabelaDao {
 public:
  explicit TCadusuaDao(TSQLConnection* pConexao) : TTabelaDao(pConexao) {}
  std::string ClassName() const override { return "TCadusuaDao"; }

  // The users ordered by the column pCampoOrdernacao (empty: USUARIO); only
  // active ones (ATIVO = 'S') when pAtivos; the user ADMIN only when pAdmin.
  // Null when none.
  TListaPtr<TColCadusua> FRetornaColecao(const std::string& pCampoOrdernacao, bool pAdmin, bool pAtivos);
  std::unique_ptr<TCadusua> FRetorna(const std::string& pUsuario);

  // PERMISSAOLISTACLIENTES of the user: set to 1 / set to 0 / whether it is 1.
  bool concedePermissaoListaClientes(const std::string& pUsuario);
  bool retiraPermissaoListaClientes(const std::string& pUsuario);
  bool retornaPermissaoListaCliente(const std::string& pUsuario);
  // Whether the permission column pCampo of the user is 1 (False for no such user).
  bool VerificaPermissao(const std::string& pUsuario, const std::string& pCampo);
  // The active users (USUARIO, NOME and the column pCampo) by USUARIO; null when none.
  TListaPtr<TColCadusua> RetornaUsuariosPermissao(const std::string& pCampo);
  // Writes the column pCampo of each user of the list from its property. True.
  bool GravaPermissaoUsuarios(const std::string& pCampo, const TColCadusua& pColUsuario);
  // Names of the active users of the branch and of those of no branch, by name.
  std::vector<std::string> retornaColecaoNomes(const std::string& pCodEmpresa);
  // The user's access level for a menu option (0 when none), and the user's
  // bank entry type TPLANCBANCARIO (0 when none). Raise Exception
  // "Houve um erro ao consultar o usuário.\r<reason>".
  int32_t RetornaNivelAcesso(const std::string& pUsuario, const std::string& pOpcaoMenu);
  int32_t RetornaCodTipoLan(const std::string& pUsuario);

  bool FInsere(const TCadusua& pObj);
  bool FInsereColecao(const TColCadusua& pList);
  bool FUpdate(const TCadusua& pObj);
  bool FUpdateColecao(const TColCadusua& pList);
  bool FDeleta(const std::string& pUsuario);

 private:
  bool GravaPermissaoListaClientes(const std::string& pUsuario, int32_t pValor);
  int32_t ConsultaInteiro(const std::string& pSql, const std::string& pUsuario,
                          const std::string& pOpcaoMenu = "");
};

}  // namespace dar
