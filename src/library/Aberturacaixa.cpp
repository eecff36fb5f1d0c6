/*
 * Reads and writes cash-register openings in ABERTURACAIXA with hand-written SQL. LeLinha turns
 * the current row of a query into a TAberturacaixa, and AtribuiParametros binds one to the named
 * parameters, so inserts and updates share one binder. Single-row lookups end in Primeira, lists
 * in MontaLista with LeLinha. The queries about open openings all go through ConsultaAbertos,
 * which rethrows an Exception with kFalhaConsulta's message. An opening counts as open while
 * kAberto holds, that is while HORA_FE is NULL or empty.
 */
#include "library/Aberturacaixa.h"

#include "core/StrUtils.h"

namespace dar {
namespace {

// Holds the same fourteen columns, in the same order, as kParametros; ID is left out because the
// insert gets it back through RETURNING.
const char* const kColunas =
    "CODEMPRESA, USUARIO, CODTURNO, DT_ABERTURA, HORA_AB, ABERTURAECF, IDCHECKOUT, VALORABERTURA, "
    "DT_FECHAMENTO, HORA_FE, VALORFECHAMENTO, TOTALVENDAS, TOTALSANGRIAS, TOTALSUPRIMENTOS";
const char* const kParametros =
    ":CODEMPRESA, :USUARIO, :CODTURNO, :DT_ABERTURA, :HORA_AB, :ABERTURAECF, :IDCHECKOUT, "
    ":VALORABERTURA, :DT_FECHAMENTO, :HORA_FE, :VALORFECHAMENTO, :TOTALVENDAS, :TOTALSANGRIAS, "
    ":TOTALSUPRIMENTOS";
// Binds :ID as well, which is why AtribuiParametros sets ID only when the query has that
// parameter.
const char* const kSqlAtualiza =
    "UPDATE ABERTURACAIXA SET CODEMPRESA = :CODEMPRESA, USUARIO = :USUARIO, CODTURNO = :CODTURNO, "
    "DT_ABERTURA = :DT_ABERTURA, HORA_AB = :HORA_AB, ABERTURAECF = :ABERTURAECF, "
    "IDCHECKOUT = :IDCHECKOUT, VALORABERTURA = :VALORABERTURA, DT_FECHAMENTO = :DT_FECHAMENTO, "
    "HORA_FE = :HORA_FE, VALORFECHAMENTO = :VALORFECHAMENTO, TOTALVENDAS = :TOTALVENDAS, "
    "TOTALSANGRIAS = :TOTALSANGRIAS, TOTALSUPRIMENTOS = :TOTALSUPRIMENTOS WHERE ID = :ID";
const char* const kSqlLista = "SELECT * FROM ABERTURACAIXA";
const char* const kOrdemId = " ORDER BY ID";
// ORDER BY ID makes Primeira return the lowest ID when several rows share these five values.
const char* const kSqlPorChave =
    "SELECT * FROM ABERTURACAIXA WHERE USUARIO = :USUARIO AND CODTURNO = :CODTURNO AND "
    "DT_ABERTURA = :DT_ABERTURA AND ABERTURAECF = :ABERTURAECF AND IDCHECKOUT = :IDCHECKOUT ORDER BY ID";
// Matches on four values and not on ID, so one call deletes every row that shares them.
const char* const kSqlApaga =
    "DELETE FROM ABERTURACAIXA WHERE USUARIO = :USUARIO AND DT_ABERTURA = :DT_ABERTURA AND "
    "HORA_AB = :HORA_AB AND ABERTURAECF = :ABERTURAECF";
const char* const kSqlFechamento =
    "SELECT VALORFECHAMENTO, TOTALVENDAS, TOTALSANGRIAS, TOTALSUPRIMENTOS FROM ABERTURACAIXA "
    "WHERE ID = :ID";
// Appended as text to the open-opening queries. AtribuiParametros stores an empty vHora_fe as
// NULL, so a saved opening with no closing time is matched by this test.
const char* const kAberto = "COALESCE(HORA_FE, '') = ''";
// FIRST 1 with ORDER BY ID DESC picks the row with the highest ID, whether that row is open or
// closed.
const char* const kSqlUltimaDoUsuario =
    "SELECT FIRST 1 * FROM ABERTURACAIXA WHERE USUARIO = :USUARIO ORDER BY ID DESC";
const char* const kSqlUltimaPorTurno =
    "SELECT FIRST 1 * FROM ABERTURACAIXA WHERE CODEMPRESA = :CODEMPRESA AND CODTURNO = :CODTURNO "
    "AND USUARIO = :USUARIO ORDER BY ID DESC";
const char* const kFalhaConsulta = "Ocorreu um erro ao tentar consulta os dados da ";

// Reads the current row by column name into a new entity; the caller must have opened the query
// and must not be at its end.
std::unique_ptr<TAberturacaixa> LeLinha(const TSQLQuery& q) {
  auto a = std::make_unique<TAberturacaixa>();
  a->vId = CampoInteiro(q, "ID");
  a->vCodempresa = CampoTexto(q, "CODEMPRESA");
  a->vUsuario = CampoTexto(q, "USUARIO");
  a->vCodturno = CampoInteiro(q, "CODTURNO");
  a->vDt_abertura = CampoData(q, "DT_ABERTURA");
  a->vHora_ab = CampoTexto(q, "HORA_AB");
  a->vAberturaecf = CampoTexto(q, "ABERTURAECF");
  a->vIdcheckout = CampoInteiro(q, "IDCHECKOUT");
  a->vValorabertura = CampoReal(q, "VALORABERTURA");
  a->vDt_fechamento = CampoData(q, "DT_FECHAMENTO");
  a->vHora_fe = CampoTexto(q, "HORA_FE");
  a->vValorfechamento = CampoReal(q, "VALORFECHAMENTO");
  a->vTotalvendas = CampoReal(q, "TOTALVENDAS");
  a->vTotalsangrias = CampoReal(q, "TOTALSANGRIAS");
  a->vTotalsuprimentos = CampoReal(q, "TOTALSUPRIMENTOS");
  return a;
}

void AtribuiParametros(TSQLQuery& q, const TAberturacaixa& a) {
  // The insert SQL has no :ID, while kSqlAtualiza has one in its WHERE, so FindParam lets this one
  // binder serve both.
  if (TParam* id = q.FindParam("ID")) id->SetInteger(a.vId);
  q.ParamByName("CODEMPRESA").SetString(a.vCodempresa);
  q.ParamByName("USUARIO").SetString(a.vUsuario);
  q.ParamByName("CODTURNO").SetInteger(a.vCodturno);
  VinculaDataComoTimestamp(q.ParamByName("DT_ABERTURA"), a.vDt_abertura);
  q.ParamByName("HORA_AB").SetString(a.vHora_ab);
  q.ParamByName("ABERTURAECF").SetString(a.vAberturaecf);
  q.ParamByName("IDCHECKOUT").SetInteger(a.vIdcheckout);
  q.ParamByName("VALORABERTURA").SetDouble(a.vValorabertura);
  VinculaDataComoTimestamp(q.ParamByName("DT_FECHAMENTO"), a.vDt_fechamento);
  if (a.vHora_fe.empty())
    q.ParamByName("HORA_FE").SetNull(TFieldType::ftString);
  else
    q.ParamByName("HORA_FE").SetString(a.vHora_fe);
  q.ParamByName("VALORFECHAMENTO").SetDouble(a.vValorfechamento);
  q.ParamByName("TOTALVENDAS").SetDouble(a.vTotalvendas);
  q.ParamByName("TOTALSANGRIAS").SetDouble(a.vTotalsangrias);
  q.ParamByName("TOTALSUPRIMENTOS").SetDouble(a.vTotalsuprimentos);
}

// Opens q and returns its first row as an entity, or null when the result is empty.
std::unique_ptr<TAberturacaixa> Primeira(TSQLQuery& q) {
  q.Open();
  return q.Eof() ? nullptr : LeLinha(q);
}

}  // namespace

// Registers no properties, so columns are read and bound by LeLinha and AtribuiParametros rather
// than from class info, as TCadusua does.
const TClassInfo& TAberturacaixa::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TAberturacaixa>("TAberturacaixa", &TPersistent::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TColAberturacaixa::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TColAberturacaixa>("TColAberturacaixa", &TList::StaticClassInfo(),
                                          TClassCategory::ObjectList)
          .Build();
  return info;
}

// Defined here, before every caller in this file, because the auto return type is deduced from
// pCorpo's result. The query is built inside the try, so anything thrown as Exception, either by
// its construction or by pCorpo, is rethrown with kFalhaConsulta's message. Other exception types
// pass through unchanged.
template <class F>
auto TAberturacaixaDao::ConsultaAbertos(F&& pCorpo) {
  try {
    TSQLQuery q(vConexao);
    return pCorpo(q);
  } catch (const Exception& e) {
    throw Exception(MensagemFalha(kFalhaConsulta, e));
  }
}

// pCondicao becomes part of the SQL text through MontaCondicao, and rows come back ordered by ID.
// Unlike the open-opening queries, failures here are not wrapped.
TListaPtr<TColAberturacaixa> TAberturacaixaDao::FRetornaColecao(const std::string& pCondicao) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlLista + MontaCondicao(pCondicao) + kOrdemId);
  q.Open();
  return MontaLista<TColAberturacaixa>(q, LeLinha);
}

std::unique_ptr<TAberturacaixa> TAberturacaixaDao::FRetorna(const std::string& pUsuario, int32_t pcodTurno,
                                                            TDateTime pDt_abertura,
                                                            const std::string& pAberturaecf,
                                                            int32_t pIDCheckout) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorChave);
  q.ParamByName("USUARIO").SetString(pUsuario);
  q.ParamByName("CODTURNO").SetInteger(pcodTurno);
  // Binds the date as a timestamp through the same helper AtribuiParametros uses when the row is
  // written, so both sides of the comparison have the same form.
  VinculaDataComoTimestamp(q.ParamByName("DT_ABERTURA"), pDt_abertura);
  q.ParamByName("ABERTURAECF").SetString(pAberturaecf);
  q.ParamByName("IDCHECKOUT").SetInteger(pIDCheckout);
  return Primeira(q);
}

bool TAberturacaixaDao::FInsere(TAberturacaixa& pObj) {
  return ExecutaComFalha(kFalhaInsere, [&] {
    TSQLQuery q(vConexao);
    q.SetSQL(std::string("INSERT INTO ABERTURACAIXA (") + kColunas + ") VALUES (" + kParametros + ")" +
             " RETURNING ABERTURACAIXA.ID");
    AtribuiParametros(q, pObj);
    // RETURNING gives back the new row's ID, so the insert is run with Open and read as a result
    // set.
    q.Open();
    // No row, or a NULL ID, is treated as a failed insert; throwing here leaves pObj.vId
    // unchanged, so the ID is set only when one came back.
    if (q.Eof() || q.FieldByName("ID").IsClear())
      throw Exception("Não foi possível retornar o ID da abertura de caixa.");
    pObj.vId = q.FieldByName("ID").AsInteger();
  });
}

// The list is not const because each FInsere writes the generated ID back into its element.
bool TAberturacaixaDao::FInsereColecao(TColAberturacaixa& pList) {
  return ParaCada(pList, [&](TAberturacaixa& a) { return FInsere(a); });
}

// pObj.vId picks the row through the :ID parameter of kSqlAtualiza; every other column is
// overwritten from pObj.
bool TAberturacaixaDao::FUpdate(const TAberturacaixa& pObj) {
  return Escreve(kFalhaAtualiza, kSqlAtualiza, [&](TSQLQuery& q) { AtribuiParametros(q, pObj); });
}

bool TAberturacaixaDao::FUpdateColecao(const TColAberturacaixa& pList) {
  return ParaCada(pList, [&](const TAberturacaixa& a) { return FUpdate(a); });
}

bool TAberturacaixaDao::FDeleta(const std::string& pUsuario, TDateTime pDt_abertura,
                                const std::string& pHora_ab, const std::string& pAberturaEcf) {
  return Escreve(kFalhaApaga, kSqlApaga, [&](TSQLQuery& q) {
    q.ParamByName("USUARIO").SetString(pUsuario);
    VinculaDataComoTimestamp(q.ParamByName("DT_ABERTURA"), pDt_abertura);
    q.ParamByName("HORA_AB").SetString(pHora_ab);
    q.ParamByName("ABERTURAECF").SetString(pAberturaEcf);
  });
}

// Refreshes only the four closing totals from the row with pAberturacaixa.vId and leaves the other
// fields as they are; failures are not wrapped.
bool TAberturacaixaDao::RetornaValoresFechamento(TAberturacaixa& pAberturacaixa) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlFechamento);
  q.ParamByName("ID").SetInteger(pAberturacaixa.vId);
  q.Open();
  if (q.Eof()) return false;
  pAberturacaixa.vValorfechamento = CampoReal(q, "VALORFECHAMENTO");
  pAberturacaixa.vTotalvendas = CampoReal(q, "TOTALVENDAS");
  pAberturacaixa.vTotalsangrias = CampoReal(q, "TOTALSANGRIAS");
  pAberturacaixa.vTotalsuprimentos = CampoReal(q, "TOTALSUPRIMENTOS");
  return true;
}

// Selects only ID with FIRST 1, because the answer is just whether any open row of the user
// exists.
bool TAberturacaixaDao::RetornaCaixaAberto(const std::string& pUsuario) {
  return ConsultaAbertos([&](TSQLQuery& q) {
    q.SetSQL(std::string("SELECT FIRST 1 ID FROM ABERTURACAIXA WHERE USUARIO = :USUARIO AND ") + kAberto);
    q.ParamByName("USUARIO").SetString(pUsuario);
    q.Open();
    return !q.Eof();
  });
}

bool TAberturacaixaDao::RetornaCaixaAbertoTurno(const std::string& pUsuario, int32_t pCodTurno) {
  return ConsultaAbertos([&](TSQLQuery& q) {
    q.SetSQL(std::string("SELECT FIRST 1 ID FROM ABERTURACAIXA WHERE USUARIO = :USUARIO AND "
                         "CODTURNO = :CODTURNO AND ") + kAberto);
    q.ParamByName("USUARIO").SetString(pUsuario);
    q.ParamByName("CODTURNO").SetInteger(pCodTurno);
    q.Open();
    return !q.Eof();
  });
}

// Looks only at the checkout, whatever user or shift the open row belongs to.
bool TAberturacaixaDao::RetornaCaixaAbertoPorCheckout(int32_t pCodCheck) {
  return ConsultaAbertos([&](TSQLQuery& q) {
    q.SetSQL(std::string("SELECT FIRST 1 ID FROM ABERTURACAIXA WHERE IDCHECKOUT = :IDCHECKOUT AND ") + kAberto);
    q.ParamByName("IDCHECKOUT").SetInteger(pCodCheck);
    q.Open();
    return !q.Eof();
  });
}

// The condition is put in parentheses, so an OR inside it cannot widen the open filter. For
// example, "A = 1 OR B = 2" gives WHERE <open> AND (A = 1 OR B = 2). A blank pCondicao adds
// nothing.
TListaPtr<TColAberturacaixa> TAberturacaixaDao::RetornaColecaoCaixasAbertos(const std::string& pCondicao) {
  return ConsultaAbertos([&](TSQLQuery& q) {
    std::string sql = std::string(kSqlLista) + " WHERE " + kAberto;
    if (!Trim(pCondicao).empty()) sql += " AND (" + pCondicao + ")";
    q.SetSQL(sql + kOrdemId);
    q.Open();
    return MontaLista<TColAberturacaixa>(q, LeLinha);
  });
}

// Unlike RetornaCaixaAberto, this checks only the user's newest row, so an older row that is still
// open does not count when a newer one is closed. HORA_FE is trimmed first, so a value made only
// of blanks also counts as open here.
bool TAberturacaixaDao::verificaUltimaAberturaOperador(const std::string& pUsuario) {
  return ConsultaAbertos([&](TSQLQuery& q) {
    q.SetSQL(kSqlUltimaDoUsuario);
    q.ParamByName("USUARIO").SetString(pUsuario);
    q.Open();
    return !q.Eof() && Trim(CampoTexto(q, "HORA_FE")).empty();
  });
}

// Among the user's open rows, the one with the highest ID gives the shift; 0 comes back when there
// is none.
int32_t TAberturacaixaDao::RetornaTurnoCaixaAberto(const std::string& pUsuario) {
  return ConsultaAbertos([&](TSQLQuery& q) {
    q.SetSQL(std::string("SELECT FIRST 1 CODTURNO FROM ABERTURACAIXA WHERE USUARIO = :USUARIO AND ") +
             kAberto + " ORDER BY ID DESC");
    q.ParamByName("USUARIO").SetString(pUsuario);
    q.Open();
    return q.Eof() ? 0 : CampoInteiro(q, "CODTURNO");
  });
}

// A blank or spaces-only user, or a date whose value is 0.0, fails at once without a query.
// Otherwise the opening is valid only when the user has no open row on any shift or checkout.
bool TAberturacaixaDao::ValidaAbertura(const TAberturacaixa& pAberturacaixa) {
  if (Trim(pAberturacaixa.vUsuario).empty() || pAberturacaixa.vDt_abertura.value == 0.0) return false;
  return !RetornaCaixaAberto(pAberturacaixa.vUsuario);
}

// Returns the newest row by ID, whether open or closed; unlike the open-opening queries, failures
// are not wrapped.
std::unique_ptr<TAberturacaixa> TAberturacaixaDao::RetornaUltimoCaixaPorUsarioTurno(
    const std::string& pCodEmpresa, int32_t pCodTurno, const std::string& pUsuario) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlUltimaPorTurno);
  q.ParamByName("CODEMPRESA").SetString(pCodEmpresa);
  q.ParamByName("CODTURNO").SetInteger(pCodTurno);
  q.ParamByName("USUARIO").SetString(pUsuario);
  return Primeira(q);
}

}  // namespace dar
