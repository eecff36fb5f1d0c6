/*
 * Maps rows of the CIDADES table to TCidades objects and back for TCidadesDao. Each read builds a
 * TSQLQuery on the DAO's connection, binds parameters, opens it and turns rows into objects
 * through LeLinha, either as a list or, through Primeira, as the first row only. Each write hands
 * an SQL text and a binder to Escreve. Inserts and updates share one binder, so both statements
 * must keep the same seven parameter names.
 */
#include "library/Cidades.h"

namespace dar {
namespace {

const char* const kSqlLista = "Select * From Cidades ";
const char* const kSqlPorChave = "Select * From Cidades Where CODCIDADE = :CODCIDADE";
const char* const kSqlPorMunicipio = "Select * From Cidades Where CODMUNICIPIO = :CODMUNICIPIO";
// Ends in a space so the optional municipality filter can be appended directly; its ESTADO
// parameter is the one Lista fills.
const char* const kSqlPorEstado =
    " SELECT *                   FROM CIDADES            WHERE ESTADO = :ESTADO ";
// COALESCE turns a null code into an empty string, so this single comparison drops both null and
// empty codes.
const char* const kSqlComCodigoMunicipio = "AND COALESCE(CODMUNICIPIO, '') <> ''";
// The ordinals refer to the table's column positions under Select *, so reordering the table's
// columns changes this order, while LeLinha, which reads by name, is unaffected.
const char* const kSqlTodas = "Select * From Cidades Order By 3,2,1";
const char* const kSqlInsere =
    "INSERT INTO CIDADES (CODCIDADE, CIDADE, ESTADO, CODMUNICIPIO, CODSIAFI, ALIQIRRF, ALIQIRRFPROD) "
    "VALUES (:CODCIDADE, :CIDADE, :ESTADO, :CODMUNICIPIO, :CODSIAFI, :ALIQIRRF, :ALIQIRRFPROD)";
const char* const kSqlAtualiza =
    "UPDATE CIDADES SET CIDADE = :CIDADE, ESTADO = :ESTADO, CODMUNICIPIO = :CODMUNICIPIO, "
    "CODSIAFI = :CODSIAFI, ALIQIRRF = :ALIQIRRF, ALIQIRRFPROD = :ALIQIRRFPROD "
    "WHERE CODCIDADE = :CODCIDADE";
const char* const kSqlApaga = "Delete From Cidades Where CODCIDADE = :CODCIDADE";

std::unique_ptr<TCidades> LeLinha(const TSQLQuery& q) {
  auto c = std::make_unique<TCidades>();
  c->vCodcidade = CampoInteiro(q, "CODCIDADE");
  c->vCidade = CampoTexto(q, "CIDADE");
  c->vEstado = CampoTexto(q, "ESTADO");
  c->vCodmunicipio = CampoTexto(q, "CODMUNICIPIO");
  c->vCodsiafi = CampoTexto(q, "CODSIAFI");
  c->vAliqIRRF = CampoReal(q, "ALIQIRRF");
  c->vAliqIRRFProd = CampoReal(q, "ALIQIRRFPROD");
  return c;
}

// Binds all seven fields; the update statement uses CODCIDADE only in its WHERE clause, so an
// update never changes a city's key.
void AtribuiParametros(TSQLQuery& q, const TCidades& c) {
  q.ParamByName("CODCIDADE").SetInteger(c.vCodcidade);
  q.ParamByName("CIDADE").SetString(c.vCidade);
  q.ParamByName("ESTADO").SetString(c.vEstado);
  q.ParamByName("CODMUNICIPIO").SetString(c.vCodmunicipio);
  q.ParamByName("CODSIAFI").SetString(c.vCodsiafi);
  q.ParamByName("ALIQIRRF").SetDouble(c.vAliqIRRF);
  q.ParamByName("ALIQIRRFPROD").SetDouble(c.vAliqIRRFProd);
}

// Opens the prepared query and returns only its first row, or null when it has none; further
// matching rows are ignored.
std::unique_ptr<TCidades> Primeira(TSQLQuery& q) {
  q.Open();
  return q.Eof() ? nullptr : LeLinha(q);
}

}  // namespace

const TClassInfo& TCidades::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TCidades>("TCidades", &TPersistent::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TColCidades::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TColCidades>(
                                     "TColCidades", &TList::StaticClassInfo(), TClassCategory::ObjectList)
                                     .Build();
  return info;
}

// Serves both the condition-based and the per-state texts: ESTADO is bound only when the SQL
// declares it, so pEstado has no effect on texts without that parameter.
TListaPtr<TColCidades> TCidadesDao::Lista(const std::string& pSql, const std::string& pEstado) {
  TSQLQuery q(vConexao);
  q.SetSQL(pSql);
  if (TParam* estado = q.FindParam("ESTADO")) estado->SetString(pEstado);
  q.Open();
  return MontaLista<TColCidades>(q, LeLinha);
}

TListaPtr<TColCidades> TCidadesDao::FRetornaColecao(const std::string& pCondicao) {
  return Lista(kSqlLista + MontaCondicao(pCondicao));
}

TListaPtr<TColCidades> TCidadesDao::RetornaColecao(const std::string& pEstado,
                                                   bool pSomenteComCodigoMunicipio) {
  std::string sql = kSqlPorEstado;
  if (pSomenteComCodigoMunicipio) sql += kSqlComCodigoMunicipio;
  return Lista(sql, pEstado);
}

TListaPtr<TColCidades> TCidadesDao::RetornaTodasCidades() { return Lista(kSqlTodas); }

std::unique_ptr<TCidades> TCidadesDao::FRetorna(int32_t pCodcidade) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorChave);
  q.ParamByName("CODCIDADE").SetInteger(pCodcidade);
  return Primeira(q);
}

// When several cities share a municipality code, only the first row the database returns is kept.
std::unique_ptr<TCidades> TCidadesDao::FRetorna2(const std::string& pCodMunicipio) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorMunicipio);
  q.ParamByName("CODMUNICIPIO").SetString(pCodMunicipio);
  return Primeira(q);
}

bool TCidadesDao::FInsere(const TCidades& pObj) {
  return Escreve(kFalhaInsere, kSqlInsere, [&](TSQLQuery& q) { AtribuiParametros(q, pObj); });
}

bool TCidadesDao::FInsereColecao(const TColCidades& pList) {
  return ParaCada(pList, [&](const TCidades& c) { return FInsere(c); });
}

bool TCidadesDao::FUpdate(const TCidades& pObj) {
  return Escreve(kFalhaAtualiza, kSqlAtualiza, [&](TSQLQuery& q) { AtribuiParametros(q, pObj); });
}

bool TCidadesDao::FUpdateColecao(const TColCidades& pList) {
  return ParaCada(pList, [&](const TCidades& c) { return FUpdate(c); });
}

bool TCidadesDao::FDeleta(int32_t pCodcidade) {
  return Escreve(kFalhaApaga, kSqlApaga, [&](TSQLQuery& q) { q.ParamByName("CODCIDADE").SetInteger(pCodcidade); });
}

}  // namespace dar
