/*
 * Maps rows of the ESTADOS table to TEstados objects for TEstadosDao, and gives each state a
 * numeric code from a fixed table. Reads convert rows with LeLinha, which can tolerate a table
 * that lacks the three newest columns; writes pass an SQL text and AtribuiParametros to Escreve.
 * ESTADO is the key of every lookup, update and delete.
 */
#include "library/Estados.h"

#include "core/StrUtils.h"

namespace dar {
namespace {

const char* const kSqlLista =
    "Select * From Estados "
    ;
const char* const kSqlPorChave =
    "Select * From Estados               "
    "Where                               "
    "                                    "
    " ESTADO = :ESTADO                   "
    "                                    "
    ;
const char* const kSqlInsere =
    "INSERT INTO ESTADOS         "
    "(                           "
    "ESTADOS.ESTADO,             "
    "ESTADOS.ALIQICM,            "
    "ESTADOS.ALIQICMSST,         "
    "ESTADOS.BASEICMSST,         "
    "ESTADOS.MVA,                "
    "ESTADOS.USACONVENIOICMS5291,"
    "ESTADOS.DESCBASEICMSST,     "
    "ESTADOS.DESCABATEICMS       "
    ")                           "
    "VALUES                      "
    "(                           "
    ":ESTADO,                    "
    ":ALIQICM,                   "
    ":ALIQICMSST,                "
    ":BASEICMSST,                "
    ":MVA,                       "
    ":USACONVENIOICMS5291,       "
    ":DESCBASEICMSST,            "
    ":DESCABATEICMS              "
    ")"
    ;
// ESTADO appears only in the WHERE clause, so an update never changes which state a row belongs
// to; every other column is overwritten.
const char* const kSqlAtualiza =
    "UPDATE ESTADOS SET                                 "
    "ESTADOS.ALIQICM             = :ALIQICM,            "
    "ESTADOS.ALIQICMSST          = :ALIQICMSST,         "
    "ESTADOS.BASEICMSST          = :BASEICMSST,         "
    "ESTADOS.MVA                 = :MVA,                "
    "ESTADOS.USACONVENIOICMS5291 = :USACONVENIOICMS5291,"
    "ESTADOS.DESCBASEICMSST      = :DESCBASEICMSST,     "
    "ESTADOS.DESCABATEICMS       = :DESCABATEICMS       "
    "WHERE                                              "
    "                                                   "
    " ESTADO = :ESTADO                                  "
    "                                                   "
    ;
const char* const kSqlApaga =
    "Delete From Estados                 "
    "Where                               "
    "                                    "
    " ESTADO = :ESTADO                   "
    "                                    "
    ;

// One entry of the lookup scanned by TEstados::Codigo.
struct CodigoEstado {
  const char* sigla;
  int32_t codigo;
};

// Twenty-seven abbreviations, each with a two-digit code; Codigo scans them in order and stops at
// the first match.
const CodigoEstado kCodigos[] = {
    {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
    {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
    {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
    {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53},
};

}  // namespace

const TClassInfo& TEstados::StaticClassInfo() {
  static const TClassInfo info =
      ClassInfoBuilder<TEstados>("TEstados", &TPersistent::StaticClassInfo()).Build();
  return info;
}

const TClassInfo& TColEstados::StaticClassInfo() {
  static const TClassInfo info = ClassInfoBuilder<TColEstados>(
                                     "TColEstados", &TList::StaticClassInfo(), TClassCategory::ObjectList)
                                     .Build();
  return info;
}

// Uppercases first, so "sp" finds the entry "SP" and gives 35; an abbreviation not in the table,
// or an empty one, gives 0.
int32_t TEstados::Codigo() const {
  const std::string sigla = UpperCase(vEstado);
  for (const auto& c : kCodigos)
    if (sigla == c.sigla) return c.codigo;
  return 0;
}

// With pColunasOpcionais false, all eight columns are read unconditionally. With it true, each of
// the last three is checked and left at the object's default when absent.
std::unique_ptr<TEstados> TEstadosDao::LeLinha(const TSQLQuery& q, bool pColunasOpcionais) const {
  auto e = std::make_unique<TEstados>();
  e->vEstado = CampoTexto(q, "ESTADO");
  e->vAliqicm = CampoReal(q, "ALIQICM");
  e->vAliqICMSST = CampoReal(q, "ALIQICMSST");
  e->vBaseICMSST = CampoReal(q, "BASEICMSST");
  e->vMVA = CampoReal(q, "MVA");
  // An older table may lack the last three columns.
  auto tem = [&](const char* campo) { return !pColunasOpcionais || q.HasField(campo); };
  // This column is read as an integer, while the two discount flags below are read as booleans.
  if (tem("USACONVENIOICMS5291")) e->vUsaCnvIcms5291 = CampoInteiro(q, "USACONVENIOICMS5291");
  if (tem("DESCBASEICMSST")) e->vDescBaseICMSST = CampoLogico(q, "DESCBASEICMSST");
  if (tem("DESCABATEICMS")) e->vDescAbateICMS = CampoLogico(q, "DESCABATEICMS");
  return e;
}

void TEstadosDao::AtribuiParametros(TSQLQuery& q, const TEstados& pObj) const {
  q.ParamByName("ESTADO").SetString(pObj.vEstado);
  q.ParamByName("ALIQICM").SetDouble(pObj.vAliqicm);
  q.ParamByName("ALIQICMSST").SetDouble(pObj.vAliqICMSST);
  q.ParamByName("BASEICMSST").SetDouble(pObj.vBaseICMSST);
  q.ParamByName("MVA").SetDouble(pObj.vMVA);
  q.ParamByName("USACONVENIOICMS5291").SetInteger(pObj.vUsaCnvIcms5291);
  // The two flags are stored as the integers 1 and 0.
  q.ParamByName("DESCBASEICMSST").SetInteger(pObj.vDescBaseICMSST ? 1 : 0);
  q.ParamByName("DESCABATEICMS").SetInteger(pObj.vDescAbateICMS ? 1 : 0);
}

TListaPtr<TColEstados> TEstadosDao::FRetornaColecao() {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlLista);
  q.Open();
  // The list reads without the column checks, so every row must carry all eight columns; only
  // FRetorna tolerates the older table.
  return MontaLista<TColEstados>(q, [&](const TSQLQuery& l) { return LeLinha(l, false); });
}

std::unique_ptr<TEstados> TEstadosDao::FRetorna(const std::string& pEstado) {
  TSQLQuery q(vConexao);
  q.SetSQL(kSqlPorChave);
  q.ParamByName("ESTADO").SetString(pEstado);
  q.Open();
  // A missing state returns null; when several rows match, only the first is read.
  if (q.Eof()) return nullptr;
  return LeLinha(q, true);
}

bool TEstadosDao::FInsere(const TEstados& pObj) {
  return Escreve(kFalhaInsere, kSqlInsere, [&](TSQLQuery& q) { AtribuiParametros(q, pObj); });
}

// Inserts state by state through FInsere, with ParaCada deciding the combined result.
bool TEstadosDao::FInsereColecao(const TColEstados& pList) {
  return ParaCada(pList, [&](const TEstados& e) { return FInsere(e); });
}

bool TEstadosDao::FUpdate(const TEstados& pObj) {
  return Escreve(kFalhaAtualiza, kSqlAtualiza, [&](TSQLQuery& q) { AtribuiParametros(q, pObj); });
}

bool TEstadosDao::FUpdateColecao(const TColEstados& pList) {
  return ParaCada(pList, [&](const TEstados& e) { return FUpdate(e); });
}

bool TEstadosDao::FDeleta(const std::string& pEstado) {
  return Escreve(kFalhaApaga, kSqlApaga, [&](TSQLQuery& q) { q.ParamByName("ESTADO").SetString(pEstado); });
}

}  // namespace dar
