/*
 * Keeps the users of CADUSUA and reads access levels from ACESSOS. Most of the work is driven by
 * TCadusua's class info. The insert and update SQL are built from its properties, rows are read
 * with LeEntidade, and parameters are filled with PreencheParametrosEntidade. Coluna checks any
 * caller-given column name against that class info before the name is pasted into SQL text. Writes
 * run through Escreve with a failure message, lists through ParaCada, and the integer lookups
 * through ConsultaInteiro.
 */
#include "library/Cadusua.h"

#include "core/StrUtils.h"

namespace dar {
namespace {

const char* const kTabela = "CADUSUA";
const char* const kSqlPorChave = "SELECT * FROM CADUSUA WHERE USUARIO = :USUARIO";
const char* const kSqlApaga = "DELETE FROM CADUSUA WHERE USUARIO = :USUARIO";
const char* const kSqlPermissaoListaClientes =
    "UPDATE CADUSUA SET PERMISSAOLISTACLIENTES = :PERMISSAO WHERE USUARIO = :USUARIO";
// A user with NULL or empty CODEMPRESA is listed for any pCodEmpresa.
const char* const kSqlNomes =
    "SELECT NOME FROM CADUSUA WHERE ATIVO = 'S' AND "
    "(CODEMPRESA = :CODEMPRESA OR COALESCE(CODEMPRESA, '') = '') ORDER BY NOME";
const char* const kSqlNivelAcesso =
    "SELECT NIVEL FROM ACESSOS WHERE USUARIO = :USUARIO AND OPCAOMENU = :OPCAOMENU";
const char* const kSqlTipoLan = "SELECT TPLANCBANCARIO FROM CADUSUA WHERE USUARIO = :USUARIO";

// Built once, on the first call, from TCadusua's property list; a property added there changes the
// inserted columns.
const std::string& SqlInsere() {
  static const std::string sql = MontaInsert(kTabela, TCadusua::StaticClassInfo());
  return sql;
}

// Built once from the property list, with USUARIO as the key that picks the row.
const std::string& SqlAtualiza() {
  static const std::string sql = MontaUpdate(kTabela, TCadusua::StaticClassInfo(), "USUARIO");
  return sql;
}

// The column named pCampo, upper-cased; only published property names pass.
std::string Coluna(const std::string& pCampo) {
  // Checked against the property names before use, since the result goes straight into SQL text.
  // For example, "Permitesangria" passes and comes back as PERMITESANGRIA.
  if (!ColunaValida(TCadusua::StaticClassInfo(), pCampo))
    throw EDatabaseError("Field '" + pCampo + "' not found");
  return UpperCase(pCampo);
}

}  // namespace

// Each property name, upper-cased, is also a column name, because Coluna puts it into SQL and the
// generated insert and update are built from these properties.
const TClassInfo& TCadusua::StaticClassInfo() {
  using T = TCadusua;
  static const TClassInfo info =
      ClassInfoBuilder<T>("TCadusua", &TPersistent::StaticClassInfo())
          .String("Usuario", &T::vUsuario)
          .String("Senha", &T::vSenha)
          .String("Nome", &T::vNome)
          .String("Ativo", &T::vAtivo)
          .String("Codempresa", &T::vCodempresa)
          .Integer("Tplancbancario", &T::vTplancbancario)
          .Integer("Permissaolistaclientes", &T::vPermissaolistaclientes)
          .Integer("Permitedesconto", &T::vPermitedesconto)
          .Integer("Permitecancelamento", &T::vPermitecancelamento)
          .Integer("Permitesangria", &T::vPermitesangria)
          .Build();
  return info;
}

const TClassInfo& TColCadusua::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TColCadusua>(
                                     "TColCadusua", &TList::StaticClassInfo(), TClassCategory::ObjectList)
                                     .Build();
  return info;
}

TListaPtr<TColCadusua> TCadusuaDao::FRetornaColecao(const std::string& pCampoOrdernacao, bool pAdmin,
                                                    bool pAtivos) {
  // A blank order means USUARIO; otherwise the trimmed text must be a property name, so " nome "
  // orders by NOME.
  const std::string ordem = Trim(pCampoOrdernacao).empty() ? "USUARIO" : Coluna(Trim(pCampoOrdernacao));
  // WHERE 1 = 1 lets each optional filter below begin with AND; UPPER makes the ADMIN exclusion
  // match in any letter case.
  std::string sql = "SELECT * FROM CADUSUA WHERE 1 = 1";
  if (pAtivos) sql += " AND ATIVO = 'S'";
  if (!pAdmin) sql += " AND UPPER(USUARIO) <> 'ADMIN'";
  TSQLQuery q(vConexao);
  q.SetSQL(sql + " ORDER BY " + ordem);
  q.Open();
  return MontaLista<TColCadusua>(q, LeEntidade<TCadusua>);
}

std::unique_ptr<TCadusua> TCadusuaDao::FRetorna(const std::string& pUsuario) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorChave);
  q.ParamByName("USUARIO").SetString(pUsuario);
  q.Open();
  return q.Eof() ? nullptr : LeEntidade<TCadusua>(q);
}

bool TCadusuaDao::GravaPermissaoListaClientes(const std::string& pUsuario, int32_t pValor) {
  return Escreve(kFalhaAtualiza, kSqlPermissaoListaClientes, [&](TSQLQuery& q) {
    q.ParamByName("PERMISSAO").SetInteger(pValor);
    q.ParamByName("USUARIO").SetString(pUsuario);
  });
}

bool TCadusuaDao::concedePermissaoListaClientes(const std::string& pUsuario) {
  return GravaPermissaoListaClientes(pUsuario, 1);
}

bool TCadusuaDao::retiraPermissaoListaClientes(const std::string& pUsuario) {
  return GravaPermissaoListaClientes(pUsuario, 0);
}

bool TCadusuaDao::retornaPermissaoListaCliente(const std::string& pUsuario) {
  return VerificaPermissao(pUsuario, "PERMISSAOLISTACLIENTES");
}

bool TCadusuaDao::VerificaPermissao(const std::string& pUsuario, const std::string& pCampo) {
  TSQLQuery q(vConexao);
  // Coluna runs before the query, so an unknown column throws EDatabaseError before any SQL is
  // sent.
  q.SetSQL("SELECT " + Coluna(pCampo) + " FROM CADUSUA WHERE USUARIO = :USUARIO");
  q.ParamByName("USUARIO").SetString(pUsuario);
  q.Open();
  // No row gives False; otherwise the column's value is read with CampoLogico.
  return !q.Eof() && CampoLogico(q, Coluna(pCampo));
}

TListaPtr<TColCadusua> TCadusuaDao::RetornaUsuariosPermissao(const std::string& pCampo) {
  const std::string coluna = Coluna(pCampo);
  TSQLQuery q(vConexao);
  // Selects only USUARIO, NOME and the chosen column, which is the column GravaPermissaoUsuarios
  // writes back.
  q.SetSQL("SELECT USUARIO, NOME, " + coluna + " FROM CADUSUA WHERE ATIVO = 'S' ORDER BY USUARIO");
  q.Open();
  return MontaLista<TColCadusua>(q, LeEntidade<TCadusua>);
}

bool TCadusuaDao::GravaPermissaoUsuarios(const std::string& pCampo, const TColCadusua& pColUsuario) {
  // The column, the property and the SQL are resolved once for the whole list. Each user then gets
  // its own UPDATE by USUARIO, with the value read from that user's property.
  const std::string coluna = Coluna(pCampo);
  const TPropInfo* propriedade = TCadusua::StaticClassInfo().FindProperty(pCampo);
  const std::string sql = "UPDATE CADUSUA SET " + coluna + " = :VALOR WHERE USUARIO = :USUARIO";
  return ParaCada(pColUsuario, [&](const TCadusua& u) {
    return Escreve(kFalhaAtualiza, sql, [&](TSQLQuery& q) {
      q.ParamByName("VALOR").SetValue(propriedade->get(u));
      q.ParamByName("USUARIO").SetString(u.vUsuario);
    });
  });
}

std::vector<std::string> TCadusuaDao::retornaColecaoNomes(const std::string& pCodEmpresa) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlNomes);
  q.ParamByName("CODEMPRESA").SetString(pCodEmpresa);
  q.Open();
  std::vector<std::string> nomes;
  for (; !q.Eof(); q.Next()) nomes.push_back(CampoTexto(q, "NOME"));
  return nomes;
}

// Reads the first column of the first row, returning 0 for no row or a NULL value. OPCAOMENU is
// bound only when the SQL has that parameter, which lets kSqlTipoLan run with the default empty
// pOpcaoMenu. Any Exception is rethrown with the user-lookup message, followed by its own message
// after a \r.
int32_t TCadusuaDao::ConsultaInteiro(const std::string& pSql, const std::string& pUsuario,
                                     const std::string& pOpcaoMenu) {
  try {
    TSQLQuery q(vConexao);
    q.SetSQL(pSql);
    q.ParamByName("USUARIO").SetString(pUsuario);
    if (TParam* opcao = q.FindParam("OPCAOMENU")) opcao->SetString(pOpcaoMenu);
    q.Open();
    if (q.Eof() || q.Field(0).IsClear()) return 0;
    return q.Field(0).AsInteger();
  } catch (const Exception& e) {
    throw Exception("Houve um erro ao consultar o usuário.\r" + e.Message());
  }
}

int32_t TCadusuaDao::RetornaNivelAcesso(const std::string& pUsuario, const std::string& pOpcaoMenu) {
  return ConsultaInteiro(kSqlNivelAcesso, pUsuario, pOpcaoMenu);
}

int32_t TCadusuaDao::RetornaCodTipoLan(const std::string& pUsuario) {
  return ConsultaInteiro(kSqlTipoLan, pUsuario);
}

bool TCadusuaDao::FInsere(const TCadusua& pObj) {
  return Escreve(kFalhaInsere, SqlInsere(), [&](TSQLQuery& q) { PreencheParametrosEntidade(q, pObj); });
}

bool TCadusuaDao::FInsereColecao(const TColCadusua& pList) {
  return ParaCada(pList, [&](const TCadusua& u) { return FInsere(u); });
}

bool TCadusuaDao::FUpdate(const TCadusua& pObj) {
  return Escreve(kFalhaAtualiza, SqlAtualiza(), [&](TSQLQuery& q) { PreencheParametrosEntidade(q, pObj); });
}

bool TCadusuaDao::FUpdateColecao(const TColCadusua& pList) {
  return ParaCada(pList, [&](const TCadusua& u) { return FUpdate(u); });
}

bool TCadusuaDao::FDeleta(const std::string& pUsuario) {
  return Escreve(kFalhaApaga, kSqlApaga, [&](TSQLQuery& q) { q.ParamByName("USUARIO").SetString(pUsuario); });
}

}  // namespace dar
