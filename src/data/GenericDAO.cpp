/*
 * Implements the generic DAO. Statements are built from the published property names of a blank
 * instance of vClass, and the INSERT column part and the UPDATE text are kept in members after
 * their first build. PreencheParametros binds each parameter from the object's property of the
 * same name, and PreencheObjeto turns each result row back into an object by field name. Most
 * operations first check that an entity is set and raise failures again behind a message naming
 * the table. The condition text goes into the statement exactly as the caller gives it. The two
 * catalog reads, Dicionario and DescricaoTabela, also keep their first result.
 */
#include "data/GenericDAO.h"

#include <utility>

#include "core/DateTime.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "data/ClassFuncoes.h"
#include "data/Vinculos.h"

namespace dar {

namespace {

const char kEntidadeNaoDefinida[] = "Entidade não definida.";
const char kIndentacao[] = "       ";  // seven blanks before each column

// One line of a statement text: every line the database receives ends in CR LF.
std::string Linha(std::string_view texto) {
  std::string r(texto);
  r += "\r\n";
  return r;
}

// The condition rule: nothing for an empty condition; the condition as it is
// when it holds WHERE anywhere (any letter case); otherwise " WHERE " before it.
std::string LinhaCondicao(const std::string& pCondicao) {
  // Example: "ID = 5" becomes " WHERE ID = 5" plus CR LF, while "where x = 1" is kept as it is.
  // Any occurrence of WHERE counts, including one inside a subquery or a quoted value.
  if (pCondicao.empty()) return "";
  if (Contains(UpperCase(pCondicao), "WHERE")) return Linha(pCondicao);
  return Linha(" WHERE " + pCondicao);
}

// Runs f; a failure of the system's error family is raised again as a new
// error whose message is pPrefixo followed by the failure's own message.
template <class F>
decltype(auto) ComPrefixo(const std::string& pPrefixo, F&& f) {
  try {
    // decltype(auto) passes through RetornaCampoDefault's Variant result and also works for the
    // void lambdas.
    return f();
  } catch (const Exception& e) {
    // The new error is a plain Exception, so a caller catching a narrower type such as
    // EDatabaseError no longer matches it.
    throw Exception(pPrefixo + e.Message());
  }
}

// Whether the parameter goes to the database as the raw bytes of its text in
// the installations' 8-bit code page (binary BLOB columns holding text).
bool EhParametroDeBytes(const std::string& pTabela, const std::string& pParametro) {
  // Both names are compared upper-cased, so the match ignores letter case.
  const std::string tabela = UpperCase(pTabela);
  const std::string parametro = UpperCase(pParametro);
  return (tabela == "PEDIDOC" && parametro == "OBSERVACAO") ||
         (tabela == "CONFIGCARTEIRADIGITAL" && parametro == "IMAGEMQRCODEPIX");
}

}  // namespace

const TClassInfo& TGenericDAO::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TGenericDAO>("TGenericDAO", &TPersistent::StaticClassInfo())
          .String("Entidade", &TGenericDAO::vEntidade)
          .ReadOnly()
          .NoBlankInstance()
          .Build();
  return info;
}

void TGenericDAO::VerificaEntidade() const {
  if (vEntidade.empty()) throw Exception(kEntidadeNaoDefinida);
}

std::vector<std::string> TGenericDAO::NomesColunas() const {
  if (!vClass) throw EClassNotFound("Classe da entidade não definida.");
  // The blank instance exists only to read its property names; a class without a blank instance
  // cannot be used here.
  const std::unique_ptr<TPersistent> modelo = vClass->NewBlank();
  const std::unique_ptr<TStringList> nomes = TFuncoes::RetornaListaPropriedades(modelo.get());
  if (!nomes) return {};
  return nomes->lines;
}

std::string TGenericDAO::MontaCamposParametros() {
  // The first call builds the text and later calls return the stored copy, which INSERT and UPDATE
  // OR INSERT share. For columns A and B it is "(", "       A,", "       B", ")", "VALUES(", "
  // :A,", "       :B", ")", each line ending in CR LF.
  if (!vCamposParametros.empty()) return vCamposParametros;
  const std::vector<std::string> nomes = NomesColunas();
  std::string colunas = Linha("(");
  std::string valores = Linha(")") + Linha("VALUES(");
  for (size_t i = 0; i < nomes.size(); ++i) {
    const char* separador = i + 1 < nomes.size() ? "," : "";
    colunas += Linha(kIndentacao + nomes[i] + separador);
    valores += Linha(kIndentacao + (":" + nomes[i]) + separador);
  }
  vCamposParametros = colunas + valores + Linha(")");
  return vCamposParametros;
}

std::string TGenericDAO::MontaSQLInsert() {
  return "INSERT INTO " + vEntidade + MontaCamposParametros();
}

std::string TGenericDAO::MontaSQLUpdate() {
  if (!vSQLUpdate.empty()) return vSQLUpdate;
  const std::vector<std::string> nomes = NomesColunas();
  std::string sql = Linha("UPDATE " + vEntidade + " SET");
  for (size_t i = 0; i < nomes.size(); ++i)
    sql += Linha(kIndentacao + nomes[i] + " = :" + nomes[i] + (i + 1 < nomes.size() ? "," : ""));
  vSQLUpdate = sql;
  return vSQLUpdate;
}

std::string TGenericDAO::MontaSQLUpdateOrInsert(const std::string& pMatching) {
  // MATCHING comes after the closing parenthesis of VALUES.
  return "UPDATE OR INSERT INTO " + vEntidade + MontaCamposParametros() +
         Linha("MATCHING(" + pMatching + ")");
}

void TGenericDAO::ExecutaInsercao(std::string pSQL, TPersistent* pObjeto,
                                  const std::string& pReturn) {
  // With a return column the statement gets RETURNING and is opened as a query, so that the
  // returned value can be read.
  if (!pReturn.empty()) pSQL += Linha("RETURNING " + pReturn);
  TSQLQuery qry(vConexao);
  qry.SetSQL(pSQL);
  PreencheParametros(qry, pObjeto);
  if (pReturn.empty()) {
    qry.ExecSQL();
    return;
  }
  qry.Open();
  // The returned field is written to the property of the same name, so pReturn must name both a
  // column and a property.
  TFuncoes::PreenchePropriedade(pObjeto, pReturn, qry.FieldByName(pReturn));
}

bool TGenericDAO::Insere(TPersistent* pObjeto, const std::string& pReturn) {
  VerificaEntidade();
  ComPrefixo("Não foi possível inserir o registro da tabela " + vEntidade + ". ",
             [&] { ExecutaInsercao(MontaSQLInsert(), pObjeto, pReturn); });
  return true;
}

bool TGenericDAO::AtualizaOuInsere(TPersistent* pObjeto, const std::string& pMatching,
                                   const std::string& pReturn) {
  VerificaEntidade();
  ComPrefixo("Não foi possível inserir o registro da tabela " + vEntidade + ". ",
             [&] { ExecutaInsercao(MontaSQLUpdateOrInsert(pMatching), pObjeto, pReturn); });
  return true;
}

bool TGenericDAO::InsereLista(const TList* pLista, const std::string& pRetorno) {
  if (!pLista) return true;
  // The first failing element stops the loop; the elements before it have already been executed.
  for (TPersistent* elemento : pLista->Items()) Insere(elemento, pRetorno);
  return true;
}

bool TGenericDAO::Atualiza(TPersistent* pObjeto, const std::string& pCondicao) {
  VerificaEntidade();
  ComPrefixo("Não foi possível atualizar o registro na tabela " + vEntidade + ". ", [&] {
    TSQLQuery qry(vConexao);
    // An empty condition adds no WHERE clause, so every row of the table is updated.
    qry.SetSQL(MontaSQLUpdate() + LinhaCondicao(pCondicao));
    PreencheParametros(qry, pObjeto);
    qry.ExecSQL();
  });
  return true;
}

bool TGenericDAO::Deleta(const std::string& pCondicao) {
  VerificaEntidade();
  ComPrefixo("Não foi possível excluir o registro da tabela " + vEntidade + ". ", [&] {
    TSQLQuery qry(vConexao);
    // As in Atualiza, an empty condition deletes every row.
    qry.SetSQL(Linha("DELETE FROM " + vEntidade) + LinhaCondicao(pCondicao));
    qry.ExecSQL();
  });
  return true;
}

std::unique_ptr<TPersistent> TGenericDAO::Retorna(const std::string& pCondicao) {
  VerificaEntidade();
  try {
    TSQLQuery qry(vConexao);
    // Only the first row of the result is turned into an object.
    qry.SetSQL(Linha("SELECT *       ") + Linha("  FROM " + vEntidade) + LinhaCondicao(pCondicao));
    qry.Open();
    if (qry.Eof()) return nullptr;
    return PreencheObjeto(qry);
  } catch (const EDatabaseError& e) {
    // Only EDatabaseError is raised again, as a new error with the same message; other failures
    // pass through as they are.
    throw EDatabaseError(e.Message());
  }
}

void TGenericDAO::CarregaObjetos(bool pComLimite, int32_t pLimite, const std::string& pCondicao,
                                 TList& pLista, const TVinculaCondicao& pVincula, const std::string& pColunas) {
  VerificaEntidade();
  ComPrefixo("Não foi possível retornar os registros da tabela " + vEntidade + ". ", [&] {
    // Example: a limit of 5 and the columns "A, B" give "SELECT  FIRST 5   A, B ", while the
    // unlimited form selects every column.
    std::string primeira = "SELECT *       ";
    if (pComLimite) {
      primeira = "SELECT ";
      if (pLimite > 0) primeira += " FIRST " + IntToStr(pLimite) + " ";
      primeira += " " + pColunas + " ";
    }
    TSQLQuery qry(vConexao);
    qry.SetSQL(Linha(primeira) + Linha("  FROM " + vEntidade) + LinhaCondicao(pCondicao));
    if (pVincula) pVincula(qry);
    // Each row becomes a new object that the list takes over.
    for (qry.Open(); !qry.Eof(); qry.Next()) pLista.Add(PreencheObjeto(qry));
  });
}

TListaPtr<TList> TGenericDAO::RetornaLista(const std::string& pCondicao) {
  return RetornaListaDe<TList>(false, 0, pCondicao);
}

TListaPtr<TList> TGenericDAO::RetornaLista(int32_t pLimite, const std::string& pCondicao) {
  return RetornaListaDe<TList>(true, pLimite, pCondicao);
}

Variant TGenericDAO::RetornaCampoDefault(const std::string& pCondicao, const std::string& pCampo,
                                         const Variant& pDefault) {
  VerificaEntidade();
  return ComPrefixo("Não foi possível retornar o registro da tabela " + vEntidade + ". ", [&] {
    TSQLQuery qry(vConexao);
    qry.SetSQL(Linha("SELECT FIRST 1 " + pCampo) + Linha("  FROM " + vEntidade) +
               LinhaCondicao(pCondicao));
    qry.Open();
    if (qry.Eof()) return pDefault;

    std::string coluna = pCampo;
    // Example: "COUNT(*) AS TOTAL" reads the field TOTAL.
    const size_t alias = UpperCase(pCampo).find(" AS ");
    if (alias != std::string::npos) coluna = Trim(pCampo.substr(alias + 4));
    // "*" names no field: any row counts as true, which is how Existe works.
    if (coluna == "*") return Variant(true);

    Variant valor = qry.FieldByName(coluna);
    // A NULL field gives the default, as an empty result does.
    return valor.IsNull() ? pDefault : valor;
  });
}

bool TGenericDAO::Existe(const std::string& pCondicao) {
  // The query reads "SELECT FIRST 1 *", so the result is true when at least one row matches and
  // false otherwise.
  return RetornaCampoDefault(pCondicao, "*", Variant(false)).AsBoolean();
}

void TGenericDAO::CarregaLista(TDadosMemoria& pDados, const std::string& pCondicao) {
  TSQLQuery qry(vConexao);
  // Unlike the other reads, this one neither checks the entity nor prefixes its failures.
  qry.SetSQL(Linha(" SELECT *           FROM " + vEntidade) + LinhaCondicao(pCondicao));
  pDados.Fecha();
  qry.Open();
  for (int i = 0; i < qry.FieldCount(); ++i)
    pDados.colunas.push_back({qry.FieldName(i), qry.FieldType(i)});
  for (; !qry.Eof(); qry.Next()) {
    std::vector<Variant> linha;
    linha.reserve(pDados.colunas.size());
    for (int i = 0; i < qry.FieldCount(); ++i) linha.push_back(qry.Field(i));
    pDados.linhas.push_back(std::move(linha));
  }
  // aberto is set only after every row has been read, so a failure leaves it unset.
  pDados.aberto = true;
}

TStringList* TGenericDAO::Dicionario() {
  // The first call fills the list with one "FIELD=description" line for each field that has a
  // non-blank description; later calls return the same list.
  if (vDicionario) return vDicionario.get();
  vDicionario = std::make_unique<TStringList>();
  TSQLQuery qry(vConexao);
  qry.SetSQL(Linha("SELECT TRIM(RDB$RELATION_FIELDS.RDB$FIELD_NAME) || '='") +
             Linha("    || TRIM(RDB$RELATION_FIELDS.RDB$DESCRIPTION) AS DESCRICAO") +
             Linha("  FROM RDB$RELATION_FIELDS") +
             Linha(" WHERE TRIM(RDB$RELATION_FIELDS.RDB$RELATION_NAME) = :TABELA") +
             Linha("   AND TRIM(COALESCE(RDB$RELATION_FIELDS.RDB$DESCRIPTION, '')) <> ''"));
  qry.ParamByName("TABELA").SetString(vEntidade);
  for (qry.Open(); !qry.Eof(); qry.Next()) vDicionario->Add(qry.FieldByName("DESCRICAO").AsString());
  return vDicionario.get();
}

std::string TGenericDAO::DescricaoTabela() {
  if (!vDescricao.empty()) return vDescricao;
  // The table name is the fallback, kept when the catalog has no row or a blank description;
  // either result is kept for later calls.
  vDescricao = vEntidade;
  TSQLQuery qry(vConexao);
  qry.SetSQL(Linha("SELECT RDB$RELATIONS.RDB$DESCRIPTION AS DESCRICAO") +
             Linha("  FROM RDB$RELATIONS") + Linha(" WHERE RDB$RELATIONS.RDB$SYSTEM_FLAG = 0") +
             Linha("   AND RDB$RELATIONS.RDB$RELATION_NAME = :TABELA"));
  qry.ParamByName("TABELA").SetString(vEntidade);
  qry.Open();
  if (!qry.Eof()) {
    const std::string descricao = qry.FieldByName("DESCRICAO").AsString();
    if (!descricao.empty()) vDescricao = descricao;
  }
  return vDescricao;
}

std::unique_ptr<TPersistent> TGenericDAO::PreencheObjeto(TSQLQuery& pDataSet) {
  if (!vClass) throw EClassNotFound("Classe da entidade não definida.");
  std::unique_ptr<TPersistent> objeto = vClass->NewBlank();
  for (int i = 0; i < pDataSet.FieldCount(); ++i) {
    const Variant valor = pDataSet.Field(i);
    // NULL fields are skipped, so their properties keep the values of the blank instance.
    if (!valor.IsNull()) TFuncoes::PreenchePropriedade(objeto.get(), pDataSet.FieldName(i), valor);
  }
  return objeto;
}

// Binding rules, per parameter, with v the value of the property of the
// parameter's name: binary text columns (EhParametroDeBytes) get v as text in
// a byte block; every other parameter v by VinculaValorComDataEmTexto.
void TGenericDAO::PreencheParametros(TSQLQuery& pQry, const TPersistent* pObjeto) {
  for (int i = 0; i < pQry.ParamCount(); ++i) {
    TParam& param = pQry.Param(i);
    // Every :NAME in the statement is filled from the property of that name, so each parameter
    // name must match a property.
    const Variant v = TFuncoes::ValorPropriedade(pObjeto, param.Name());
    if (EhParametroDeBytes(vEntidade, param.Name()))
      VinculaTextoComoBytes(param, v.AsString());
    else
      VinculaValorComDataEmTexto(param, v);
  }
}

}  // namespace dar
