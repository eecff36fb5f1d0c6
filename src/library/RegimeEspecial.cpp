/*
 * Reads and writes REGIMEESPECIAL with hand-written SQL on the borrowed connection vConexao.
 * LeLinha maps one row to a TRegimeEspecial, and AtribuiParametros binds all eight columns for
 * both the insert and the update. Primeira opens a prepared query and returns its first row.
 * FRetornaCodEmpresa appends an optional date range to the type-1 query, and the other lookups
 * build on it. RetornaGenRegimeEspecial creates the ID generator on first use, and writes go
 * through Escreve.
 */
#include "library/RegimeEspecial.h"

#include "core/StrUtils.h"

namespace dar {
namespace {

const char* const kSqlPorEmpresa = "Select * From RegimeEspecial Where CodEmpresa = :CodEmpresa";
const char* const kSqlPorChave = "Select * From RegimeEspecial Where ID = :ID";
const char* const kSqlTipo1 =
    "SELECT                       \r"
    "    *                        \r"
    "FROM                         \r"
    "    REGIMEESPECIAL           \r"
    "WHERE                        \r"
    "    TIPO       = 1           \r"
    "AND CODEMPRESA = :CODEMPRESA \r";
const char* const kSqlInsere =
    "INSERT INTO REGIMEESPECIAL (CODEMPRESA, ID, CODREGIMEESPECIAL, DESCRICAO, TIPO, "
    "PERIODOINICIAL, PERIODOFINAL, EMBASAMENTOFISCAL) VALUES (:CODEMPRESA, :ID, "
    ":CODREGIMEESPECIAL, :DESCRICAO, :TIPO, :PERIODOINICIAL, :PERIODOFINAL, :EMBASAMENTOFISCAL)";
const char* const kSqlAtualiza =
    "UPDATE REGIMEESPECIAL SET CODEMPRESA = :CODEMPRESA, CODREGIMEESPECIAL = :CODREGIMEESPECIAL, "
    "DESCRICAO = :DESCRICAO, TIPO = :TIPO, PERIODOINICIAL = :PERIODOINICIAL, "
    "PERIODOFINAL = :PERIODOFINAL, EMBASAMENTOFISCAL = :EMBASAMENTOFISCAL WHERE ID = :ID";
const char* const kSqlApaga = "Delete From RegimeEspecial Where ID = :ID";
const char* const kSqlApagaEmpresa = "Delete From RegimeEspecial Where Codempresa = :CodEmpresa";
// Gen_ID increments the generator by 1 and returns the new value. RDB$DATABASE supplies the single
// row the SELECT needs.
const char* const kSqlGerador = "Select Gen_ID(GEN_REGIMEESPECIAL,1) as CodID from RDB$DATABASE";
const char* const kSqlExisteGerador =
    "SELECT COUNT(*) AS QTD FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_REGIMEESPECIAL'";
const char* const kSqlCriaGerador = "CREATE GENERATOR GEN_REGIMEESPECIAL";
// Because the generator starts at 1, the first value returned by kSqlGerador is 2.
const char* const kSqlIniciaGerador = "SET GENERATOR GEN_REGIMEESPECIAL TO 1";

// Columns are read by name, so the column order of SELECT * does not matter.
std::unique_ptr<TRegimeEspecial> LeLinha(const TSQLQuery& q) {
  auto r = std::make_unique<TRegimeEspecial>();
  r->vCodEmpresa = CampoTexto(q, "CODEMPRESA");
  r->vID = CampoInteiro(q, "ID");
  r->vCodRegimeEspecial = CampoTexto(q, "CODREGIMEESPECIAL");
  r->vDescricao = CampoTexto(q, "DESCRICAO");
  r->vTipo = CampoInteiro(q, "TIPO");
  r->vPeriodoInicial = CampoData(q, "PERIODOINICIAL");
  r->vPeriodoFinal = CampoData(q, "PERIODOFINAL");
  r->vEmbasamentoFiscal = CampoTexto(q, "EMBASAMENTOFISCAL");
  return r;
}

// Both kSqlInsere and kSqlAtualiza name all eight parameters, so one binder serves both; in the
// update, ID is the WHERE key. The period dates are bound as timestamps.
void AtribuiParametros(TSQLQuery& q, const TRegimeEspecial& r) {
  q.ParamByName("CODEMPRESA").SetString(r.vCodEmpresa);
  q.ParamByName("ID").SetInteger(r.vID);
  q.ParamByName("CODREGIMEESPECIAL").SetString(r.vCodRegimeEspecial);
  q.ParamByName("DESCRICAO").SetString(r.vDescricao);
  q.ParamByName("TIPO").SetInteger(r.vTipo);
  VinculaDataComoTimestamp(q.ParamByName("PERIODOINICIAL"), r.vPeriodoInicial);
  VinculaDataComoTimestamp(q.ParamByName("PERIODOFINAL"), r.vPeriodoFinal);
  q.ParamByName("EMBASAMENTOFISCAL").SetString(r.vEmbasamentoFiscal);
}

std::unique_ptr<TRegimeEspecial> Primeira(TSQLQuery& q) {
  q.Open();
  // Only the first row is read: when several rows match, the one the database returns first wins.
  return q.Eof() ? nullptr : LeLinha(q);
}

}  // namespace

const TClassInfo& TRegimeEspecial::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TRegimeEspecial>("TRegimeEspecial", &TPersistent::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TColRegimeEspecial::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TColRegimeEspecial>("TColRegimeEspecial", &TList::StaticClassInfo(),
                                           TClassCategory::ObjectList)
          .Build();
  return info;
}

TListaPtr<TColRegimeEspecial> TRegimeEspecialDao::FRetornaColecao(const std::string& pCodigoEmpresa) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorEmpresa);
  q.ParamByName("CodEmpresa").SetString(pCodigoEmpresa);
  q.Open();
  return MontaLista<TColRegimeEspecial>(q, LeLinha);
}

std::unique_ptr<TRegimeEspecial> TRegimeEspecialDao::FRetorna(int32_t pId) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorChave);
  q.ParamByName("ID").SetInteger(pId);
  return Primeira(q);
}

std::unique_ptr<TRegimeEspecial> TRegimeEspecialDao::FRetornaCodEmpresa(
    const std::string& pCodEmpresa, const std::string& pDataEmissao) {
  std::string sql = kSqlTipo1;
  const std::string data = Trim(pDataEmissao);
  if (!data.empty()) {
    // Example: " dd/mm/yyyy " is trimmed, its slashes become dots, and it is quoted as
    // 'dd.mm.yyyy'. That literal then goes into both bounds, which are inclusive.
    const std::string dataSql = QuotedStr(ReplaceAll(data, "/", "."));
    // Appended after kSqlTipo1's trailing "\r", which keeps the added lines separate from the
    // query.
    sql += "AND ((PERIODOINICIAL <= " + dataSql + ") AND \r";
    sql += "     (PERIODOFINAL >= " + dataSql + ") )   \r";
  }
  TSQLQuery q(vConexao);
  q.SetSQL(sql);
  q.ParamByName("CODEMPRESA").SetString(pCodEmpresa);
  return Primeira(q);
}

bool TRegimeEspecialDao::FRetornaRegistroTipo(const std::string& pCodEmpresa) {
  // The empty date drops the period filter, so any type-1 regime counts.
  return FRetornaCodEmpresa(pCodEmpresa, "") != nullptr;
}

bool TRegimeEspecialDao::DeletaRegimeEmpresa(const std::string& pCodEmpresa) {
  return Escreve(kFalhaApaga, kSqlApagaEmpresa,
                 [&](TSQLQuery& q) { q.ParamByName("CodEmpresa").SetString(pCodEmpresa); });
}

int32_t TRegimeEspecialDao::RetornaGenRegimeEspecial(const std::string&) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlExisteGerador);
  q.Open();
  // QTD is read before Close, while the result is still open.
  const bool existe = CampoInteiro(q, "QTD") > 0;
  // Closing releases the result so the same query object can take the DDL and generator SQL that
  // follow.
  q.Close();
  if (!existe) {
    q.SetSQL(kSqlCriaGerador);
    q.ExecSQL();
    q.SetSQL(kSqlIniciaGerador);
    q.ExecSQL();
  }
  q.SetSQL(kSqlGerador);
  q.Open();
  // Gen_ID yields a 64-bit value, which is narrowed to int32_t to match vID.
  return static_cast<int32_t>(q.FieldByName("CodID").AsInt64());
}

bool TRegimeEspecialDao::FInsere(const TRegimeEspecial& pObj) {
  return Escreve(kFalhaInsere, kSqlInsere, [&](TSQLQuery& q) { AtribuiParametros(q, pObj); });
}

bool TRegimeEspecialDao::FInsereColecao(const TColRegimeEspecial& pList) {
  return ParaCada(pList, [&](const TRegimeEspecial& r) { return FInsere(r); });
}

bool TRegimeEspecialDao::FUpdate(const TRegimeEspecial& pObj) {
  return Escreve(kFalhaAtualiza, kSqlAtualiza, [&](TSQLQuery& q) { AtribuiParametros(q, pObj); });
}

bool TRegimeEspecialDao::FUpdateColecao(const TColRegimeEspecial& pList) {
  return ParaCada(pList, [&](const TRegimeEspecial& r) { return FUpdate(r); });
}

bool TRegimeEspecialDao::FDeleta(int32_t pId) {
  // Removes the single row with that ID; DeletaRegimeEmpresa removes every row of a branch.
  return Escreve(kFalhaApaga, kSqlApaga, [&](TSQLQuery& q) { q.ParamByName("ID").SetInteger(pId); });
}

}  // namespace dar
