/*
 * Implements the column readers, the WHERE-clause builder and the published-property mapping used
 * by the table DAOs. The readers turn a NULL column into the zero value of their type. The mapping
 * helpers walk a class's published properties in declaration order. They match each property by
 * name to a result column, a statement parameter, or a column of generated INSERT and UPDATE text.
 */
#include "library/TabelaDao.h"

#include "core/StrUtils.h"

namespace dar {

std::string CampoTexto(const TSQLQuery& q, const std::string& pCampo) {
  const Variant v = q.FieldByName(pCampo);
  // A NULL column reads as empty text and is never converted.
  return v.IsClear() ? std::string() : v.AsString();
}

double CampoReal(const TSQLQuery& q, const std::string& pCampo) {
  const Variant v = q.FieldByName(pCampo);
  return v.IsClear() ? 0.0 : v.AsDouble();
}

int32_t CampoInteiro(const TSQLQuery& q, const std::string& pCampo) {
  const Variant v = q.FieldByName(pCampo);
  return v.IsClear() ? 0 : v.AsInteger();
}

bool CampoLogico(const TSQLQuery& q, const std::string& pCampo) {
  // Any value other than 1 is false, including 2 and NULL, which CampoInteiro reads as 0.
  return CampoInteiro(q, pCampo) == 1;
}

TDateTime CampoData(const TSQLQuery& q, const std::string& pCampo) {
  const Variant v = q.FieldByName(pCampo);
  return v.IsClear() ? TDateTime() : v.AsDateTime();
}

std::string MontaCondicao(const std::string& pCondicao) {
  if (Trim(pCondicao).empty()) return "";
  // The test is a case-insensitive substring search: "ID = 1" gives " WHERE ID = 1", while "where
  // ID = 1" gives " where ID = 1".
  if (Contains(UpperCase(pCondicao), "WHERE")) return " " + pCondicao;
  return " WHERE " + pCondicao;
}

std::unique_ptr<TPersistent> PreencheEntidade(const TSQLQuery& q, const TClassInfo& pClasse) {
  // Properties without a setter or without a matching column, and NULL columns, keep the values of
  // the blank object.
  std::unique_ptr<TPersistent> obj = pClasse.NewBlank();
  for (const TPropInfo* p : pClasse.Properties()) {
    if (!p->set || !q.HasField(p->name)) continue;
    const Variant v = q.FieldByName(p->name);
    if (!v.IsClear()) p->set(*obj, v);
  }
  return obj;
}

void PreencheParametrosEntidade(TSQLQuery& q, const TPersistent& pObj) {
  for (const TPropInfo* p : pObj.ClassInfo().Properties()) {
    TParam* param = q.FindParam(p->name);
    // Parameters are looked up by property name; a property with no such parameter or without a
    // getter is skipped, so the SQL may bind any subset of the properties.
    if (param && p->get) VinculaPropriedadePeloTipo(*param, *p, pObj);
  }
}

std::string MontaInsert(const std::string& pTabela, const TClassInfo& pClasse) {
  std::string colunas, parametros;
  for (const TPropInfo* p : pClasse.Properties()) {
    if (!colunas.empty()) {
      colunas += ", ";
      parametros += ", ";
    }
    colunas += UpperCase(p->name);
    // Properties ID and Nome give "INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)"; every property
    // is listed, whether or not it has accessors.
    parametros.append(1, ':').append(UpperCase(p->name));
  }
  return "INSERT INTO " + pTabela + " (" + colunas + ") VALUES (" + parametros + ")";
}

std::string MontaUpdate(const std::string& pTabela, const TClassInfo& pClasse,
                        const std::string& pChave) {
  std::string atribuicoes;
  for (const TPropInfo* p : pClasse.Properties()) {
    // The key is matched without regard to case and left out of SET, then used in WHERE with the
    // spelling the caller gave.
    if (SameText(p->name, pChave)) continue;
    if (!atribuicoes.empty()) atribuicoes += ", ";
    atribuicoes += UpperCase(p->name) + " = :" + UpperCase(p->name);
  }
  return "UPDATE " + pTabela + " SET " + atribuicoes + " WHERE " + pChave + " = :" + pChave;
}

bool ColunaValida(const TClassInfo& pClasse, const std::string& pCampo) {
  return pClasse.FindProperty(pCampo) != nullptr;
}

}  // namespace dar
