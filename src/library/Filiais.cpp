/*
 * Reads and writes the FILIAIS table through the borrowed connection vConexao. Reads open a
 * TSQLQuery and turn rows into TFiliais with LeEntidade, using MontaLista when a whole list is
 * wanted. Writes hand an SQL text and a parameter-binding lambda to Escreve. The insert and update
 * statements are built once from the property list in TFiliais::StaticClassInfo, so that list
 * decides which columns they carry. The single-column lookups share ColunaDaFilial, and the
 * special-regime check reuses TRegimeEspecialDao on the same connection.
 */
#include "library/Filiais.h"

#include "core/StrUtils.h"
#include "library/RegimeEspecial.h"

namespace dar {
namespace {

const char* const kTabela = "FILIAIS";
const char* const kSqlLista = "SELECT * FROM FILIAIS";
const char* const kOrdemPadrao = " ORDER BY FILIAIS.CODEMPRESA ";
const char* const kSqlPorChave = "SELECT * FROM FILIAIS WHERE CODEMPRESA = :CODEMPRESA";
const char* const kSqlPrimeira = "SELECT FIRST 1 * FROM FILIAIS";
const char* const kSqlApaga = "DELETE FROM FILIAIS WHERE CODEMPRESA = :CODEMPRESA";
const char* const kSqlToken =
    "UPDATE FILIAIS                                   \r"
    "SET FILIAIS.TOKEN_AUTOCENTER = :TOKEN_AUTOCENTER \r"
    "WHERE FILIAIS.CODEMPRESA = :CODEMPRESA";

// A function-local static: built on the first call and reused afterwards; C++ guarantees its
// initialisation runs once.
const std::string& SqlInsere() {
  static const std::string sql = MontaInsert(kTabela, TFiliais::StaticClassInfo());
  return sql;
}

const std::string& SqlAtualiza() {
  // Same class info as the insert. CODEMPRESA is also the key used by kSqlPorChave and kSqlApaga.
  static const std::string sql = MontaUpdate(kTabela, TFiliais::StaticClassInfo(), "CODEMPRESA");
  return sql;
}

}  // namespace

const TClassInfo& TFiliais::StaticClassInfo() {
  using T = TFiliais;
  // These names and member pointers are what MontaInsert and MontaUpdate receive through
  // StaticClassInfo. A field left out here is absent from the generated insert and update.
  // Regimetributario is the only integer property.
  static const TClassInfo info =
      ClassInfoBuilder<T>("TFiliais", &TPersistent::StaticClassInfo())
          .String("Codempresa", &T::vCodempresa)
          .String("Nomeempresa", &T::vNomeempresa)
          .String("Razaosocial", &T::vRazaosocial)
          .String("Cgc", &T::vCgc)
          .String("Inscest", &T::vInscest)
          .String("Endereco", &T::vEndereco)
          .String("Numero", &T::vNumero)
          .String("Bairro", &T::vBairro)
          .String("Cidade", &T::vCidade)
          .String("Estado", &T::vEstado)
          .String("Cep", &T::vCep)
          .String("Fone", &T::vFone)
          .String("Email", &T::vEmail)
          .Integer("Regimetributario", &T::vRegimetributario)
          .String("Token_autocenter", &T::vToken_autocenter)
          .Build();
  return info;
}

const TClassInfo& TColFiliais::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TColFiliais>(
                                     "TColFiliais", &TList::StaticClassInfo(), TClassCategory::ObjectList)
                                     .Build();
  return info;
}

TListaPtr<TColFiliais> TFiliaisDao::FRetornaColecao(const std::string& pWhere,
                                                    const std::string& pOrdenarPor) {
  TSQLQuery q(vConexao);
  // Example: pWhere "ESTADO = 'SP'" with a blank pOrdenarPor gives "SELECT * FROM FILIAIS" +
  // MontaCondicao(pWhere) + " ORDER BY FILIAIS.CODEMPRESA ". A non-blank pOrdenarPor is appended
  // after one space exactly as given, so it must carry its own ORDER BY. Whitespace-only text
  // counts as blank because of Trim.
  q.SetSQL(kSqlLista + MontaCondicao(pWhere) + (Trim(pOrdenarPor).empty() ? kOrdemPadrao : " " + pOrdenarPor));
  q.Open();
  return MontaLista<TColFiliais>(q, LeEntidade<TFiliais>);
}

std::unique_ptr<TFiliais> TFiliaisDao::FRetorna(const std::string& pCodempresa) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorChave);
  q.ParamByName("CODEMPRESA").SetString(pCodempresa);
  q.Open();
  // Eof right after Open means the key matched no row.
  return q.Eof() ? nullptr : LeEntidade<TFiliais>(q);
}

std::unique_ptr<TFiliais> TFiliaisDao::fRetornaWhere(const std::string& vWhere) {
  try {
    TSQLQuery q(vConexao);
    // FIRST 1 together with the CODEMPRESA ordering returns the match with the lowest code.
    // Without the ORDER BY, which match comes back would be up to the database.
    q.SetSQL(kSqlPrimeira + MontaCondicao(vWhere) + kOrdemPadrao);
    q.Open();
    return q.Eof() ? nullptr : LeEntidade<TFiliais>(q);
  } catch (const Exception& e) {
    // The original message is kept after the prefix and a carriage return.
    throw Exception("Erro ao buscar filial.\r" + e.Message());
  }
}

void TFiliaisDao::CarregaLista(const std::string& pCampos, const std::string& pCondicao,
                               TDadosMemoria& pClient) {
  try {
    TSQLQuery q(vConexao);
    // A blank column list becomes "*", so every column is loaded.
    const std::string campos = Trim(pCampos).empty() ? "*" : pCampos;
    q.SetSQL("SELECT " + campos + " FROM FILIAIS" + MontaCondicao(pCondicao) + " ORDER BY NOMEEMPRESA");
    q.Open();
    pClient.Fecha();
    // Column names and types come from the opened query, so they follow the order of pCampos.
    for (int i = 0; i < q.FieldCount(); ++i) pClient.colunas.push_back({q.FieldName(i), q.FieldType(i)});
    for (; !q.Eof(); q.Next()) {
      std::vector<Variant> linha;
      // Each row holds every field in column order, so linha[i] matches colunas[i].
      for (int i = 0; i < q.FieldCount(); ++i) linha.push_back(q.Field(i));
      pClient.linhas.push_back(std::move(linha));
    }
    // aberto is set only after the last row is copied. An exception before that point skips this
    // line and is rethrown with the message below.
    pClient.aberto = true;
  } catch (const Exception& e) {
    throw Exception("Não foi possível retornar os registros da tabela de filiais.\rMotivo: " + e.Message());
  }
}

Variant TFiliaisDao::ColunaDaFilial(const char* pColuna, const std::string& pCodempresa) {
  TSQLQuery q(vConexao);
  // pColuna is placed in the SQL text as given. The callers below pass fixed column names.
  q.SetSQL(std::string("SELECT ") + pColuna + " FROM FILIAIS WHERE CODEMPRESA = :CODEMPRESA");
  q.ParamByName("CODEMPRESA").SetString(pCodempresa);
  q.Open();
  return q.Eof() ? Variant::Null() : q.Field(0);
}

std::string TFiliaisDao::RetornaCgcFilial(const std::string& pCodempresa) {
  const Variant v = ColunaDaFilial("CGC", pCodempresa);
  return v.IsClear() ? "" : v.AsString();
}

std::string TFiliaisDao::RetornaEstadoFilial(const std::string& pCodempresa) {
  const Variant v = ColunaDaFilial("ESTADO", pCodempresa);
  return v.IsClear() ? "" : v.AsString();
}

int32_t TFiliaisDao::retornaRegimeTributario(const std::string& pCodEmpresa) {
  const Variant v = ColunaDaFilial("REGIMETRIBUTARIO", pCodEmpresa);
  // A clear value, whether from a missing branch or otherwise, becomes 0.
  return v.IsClear() ? 0 : v.AsInteger();
}

bool TFiliaisDao::EmpresaEstaComRegimeEspecialValido(const std::string& pCodempresa) {
  TRegimeEspecialDao regimes(vConexao);
  // An empty date means no period filter, so any type-1 regime of the branch is returned here. It
  // is then rejected below if its code is blank.
  const auto regime = regimes.FRetornaCodEmpresa(pCodempresa, "");
  if (!regime || Trim(regime->CodRegimeEspecial()).empty()) return false;
  // Today without its time is compared with both bounds inclusively. Example: bounds with values
  // 45000 and 45030 accept a hoje of 45030.
  const double hoje = DateOf(Now()).value;
  return regime->PeriodoInicial().value <= hoje && hoje <= regime->PeriodoFinal().value;
}

bool TFiliaisDao::UpdateTokenAutoCenter(const TFiliais& pFilial) {
  return Escreve("Ocorreu um erro ao tentar atualizar Token da ", kSqlToken, [&](TSQLQuery& q) {
    q.ParamByName("TOKEN_AUTOCENTER").SetString(pFilial.vToken_autocenter);
    q.ParamByName("CODEMPRESA").SetString(pFilial.vCodempresa);
  });
}

bool TFiliaisDao::FInsere(const TFiliais& pObj) {
  return Escreve(kFalhaInsere, SqlInsere(), [&](TSQLQuery& q) { PreencheParametrosEntidade(q, pObj); });
}

bool TFiliaisDao::FInsereColecao(const TColFiliais& pList) {
  // ParaCada gets FInsere as the per-entity step, so a list insert uses the same SQL and error
  // message as a single insert.
  return ParaCada(pList, [&](const TFiliais& f) { return FInsere(f); });
}

bool TFiliaisDao::FUpdate(const TFiliais& pObj) {
  return Escreve(kFalhaAtualiza, SqlAtualiza(), [&](TSQLQuery& q) { PreencheParametrosEntidade(q, pObj); });
}

bool TFiliaisDao::FUpdateColecao(const TColFiliais& pList) {
  return ParaCada(pList, [&](const TFiliais& f) { return FUpdate(f); });
}

bool TFiliaisDao::FDeleta(const std::string& pCodempresa) {
  return Escreve(kFalhaApaga, kSqlApaga, [&](TSQLQuery& q) { q.ParamByName("CODEMPRESA").SetString(pCodempresa); });
}

}  // namespace dar
