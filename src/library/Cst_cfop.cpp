/*
 * Maps rows of CST_CFOP, the pairs of tax situation code and CFOP, to TCst_cfop objects for
 * TCst_cfopDao. Reads open a TSQLQuery on the DAO's connection and convert rows with LeLinha;
 * writes pass an SQL text and a key binder to Escreve. Each statement is keyed by both columns,
 * bound together by AtribuiChave. Only FRetornaCST_CFOP joins table CFOP to add descriptions.
 */
#include "library/Cst_cfop.h"

#include "core/StrUtils.h"

namespace dar {
namespace {

const char* const kSqlLista = "Select * From Cst_cfop ";
const char* const kSqlPorChave =
    "Select * From Cst_cfop Where CODTRIBUT = :CODTRIBUT And CFOP = :CFOP";
// The ordering makes the single-code FRetorna return the pair with the lowest CFOP.
const char* const kSqlPorSituacao = "Select * From Cst_cfop Where CODTRIBUT = :CODTRIBUT Order By CFOP";
// The inner join leaves out pairs whose CFOP has no row in table CFOP; the trailing space lets the
// optional filter follow.
const char* const kSqlPermitidos =
    "SELECT CST_CFOP.CODTRIBUT, CST_CFOP.CFOP, CFOP.DESCRICAO FROM CST_CFOP "
    "INNER JOIN CFOP ON CFOP.CFOP = CST_CFOP.CFOP WHERE CST_CFOP.CODTRIBUT = :CODTRIBUT ";
const char* const kSqlMesmoTipo = "AND CST_CFOP.CFOP STARTING WITH :INICIOCFOP ";
const char* const kSqlOrdemCfop = "ORDER BY CST_CFOP.CFOP";
const char* const kSqlInsere = "INSERT INTO CST_CFOP (CODTRIBUT, CFOP) VALUES (:CODTRIBUT, :CFOP)";
const char* const kSqlAtualiza =
    "UPDATE CST_CFOP SET CODTRIBUT = :CODTRIBUT, CFOP = :CFOP "
    "WHERE CODTRIBUT = :CODTRIBUT AND CFOP = :CFOP";
const char* const kSqlApaga = "Delete From Cst_cfop Where CODTRIBUT = :CODTRIBUT And CFOP = :CFOP";

std::unique_ptr<TCst_cfop> LeLinha(const TSQLQuery& q) {
  auto c = std::make_unique<TCst_cfop>();
  c->vCodtribut = CampoTexto(q, "CODTRIBUT");
  c->vCfop = CampoTexto(q, "CFOP");
  // Only the join query selects DESCRICAO; rows from the plain Select * texts leave the
  // description empty instead of failing.
  if (q.HasField("DESCRICAO")) c->vDescricao = CampoTexto(q, "DESCRICAO");
  return c;
}

// Binds the two key columns; the insert, the delete and the key lookup use exactly these two
// parameters.
void AtribuiChave(TSQLQuery& q, const std::string& pCodtribut, const std::string& pCfop) {
  q.ParamByName("CODTRIBUT").SetString(pCodtribut);
  q.ParamByName("CFOP").SetString(pCfop);
}

std::unique_ptr<TCst_cfop> Primeira(TSQLQuery& q) {
  q.Open();
  return q.Eof() ? nullptr : LeLinha(q);
}

}  // namespace

const TClassInfo& TCst_cfop::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TCst_cfop>("TCst_cfop", &TPersistent::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TColCst_cfop::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TColCst_cfop>(
                                     "TColCst_cfop", &TList::StaticClassInfo(), TClassCategory::ObjectList)
                                     .Build();
  return info;
}

TListaPtr<TColCst_cfop> TCst_cfopDao::FRetornaColecao(const std::string& pCondicao) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlLista + MontaCondicao(pCondicao));
  q.Open();
  return MontaLista<TColCst_cfop>(q, LeLinha);
}

std::unique_ptr<TCst_cfop> TCst_cfopDao::FRetorna(const std::string& pCodtribut,
                                                  const std::string& pCfop) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorChave);
  AtribuiChave(q, pCodtribut, pCfop);
  return Primeira(q);
}

std::unique_ptr<TCst_cfop> TCst_cfopDao::FRetorna(const std::string& pCodtribut) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorSituacao);
  q.ParamByName("CODTRIBUT").SetString(pCodtribut);
  return Primeira(q);
}

TListaPtr<TColCst_cfop> TCst_cfopDao::FRetornaCST_CFOP(const std::string& pCst,
                                                       const std::string& pCfopCabecalho) {
  // Trimming first means a header made only of spaces counts as empty and applies no filter.
  const std::string cabecalho = Trim(pCfopCabecalho);
  TSQLQuery q(vConexao);
  q.SetSQL(std::string(kSqlPermitidos) + (cabecalho.empty() ? "" : kSqlMesmoTipo) + kSqlOrdemCfop);
  q.ParamByName("CODTRIBUT").SetString(pCst);
  // Only the first character is matched: a header CFOP of "5102" restricts the list to CFOPs
  // starting with "5". The parameter exists only when the filter text was added, so this binding
  // must stay under the same condition as that text.
  if (!cabecalho.empty()) q.ParamByName("INICIOCFOP").SetString(cabecalho.substr(0, 1));
  q.Open();
  return MontaLista<TColCst_cfop>(q, LeLinha);
}

bool TCst_cfopDao::FInsere(const TCst_cfop& pObj) {
  return Escreve(kFalhaInsere, kSqlInsere,
                 [&](TSQLQuery& q) { AtribuiChave(q, pObj.vCodtribut, pObj.vCfop); });
}

// Inserts pair by pair through FInsere, with ParaCada deciding the combined result.
bool TCst_cfopDao::FInsereColecao(const TColCst_cfop& pList) {
  return ParaCada(pList, [&](const TCst_cfop& c) { return FInsere(c); });
}

bool TCst_cfopDao::FUpdate(const TCst_cfop& pObj) {
  return Escreve(kFalhaAtualiza, kSqlAtualiza,
                 [&](TSQLQuery& q) { AtribuiChave(q, pObj.vCodtribut, pObj.vCfop); });
}

bool TCst_cfopDao::FUpdateColecao(const TColCst_cfop& pList) {
  return ParaCada(pList, [&](const TCst_cfop& c) { return FUpdate(c); });
}

bool TCst_cfopDao::FDeleta(const std::string& pCodtribut, const std::string& pCfop) {
  return Escreve(kFalhaApaga, kSqlApaga, [&](TSQLQuery& q) { AtribuiChave(q, pCodtribut, pCfop); });
}

}  // namespace dar
