/*
 * Fits the withdrawal code of queued rows to the width the target column declares.
 * RetornaTamanhoColuna reads the declared length from the database catalog (the RDB$ tables) into
 * vTamanhoColuna. AjustaScriptSangria then rewrites the code literal inside a DELETE script, and
 * AjustaCodSangria rewrites a field's value. Both use CodigoSangriaAjustado. Lengths are counted
 * by UTF-8 lead bytes, so a multibyte character counts once.
 */
#include "worker/AjusteSangria.h"

#include "core/StrUtils.h"
#include "logging/LogArquivo.h"
#include "worker/ThreadFilaIntegracao.h"

namespace dar {

namespace {

TLogArquivo& Log() { return TLogArquivo::Instancia(); }

// The declared length of a column, from the catalog.
constexpr const char* kSqlTamanhoColuna =
    "SELECT rf.RDB$FIELD_NAME AS COLUMN_NAME, f.RDB$FIELD_LENGTH AS FIELD_LENGTH      FROM "
    "RDB$RELATION_FIELDS rf              JOIN RDB$FIELDS f ON rf.RDB$FIELD_SOURCE = "
    "f.RDB$FIELD_NAME WHERE TRIM(rf.RDB$RELATION_NAME) = :TABELA   AND TRIM(rf.RDB$FIELD_NAME) = "
    ":COLUNA ";

// Five characters are kept when a code is cut; padding fills up to eight.
constexpr int32_t kTamanhoCurto = 5;
constexpr int32_t kTamanhoLongo = 8;

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool InicioCaractere(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The last `n` characters of a UTF-8 text.
std::string_view UltimosCaracteres(std::string_view texto, int32_t n) {
  size_t pos = texto.size();
  int32_t contados = 0;
  // Example: "ABCDEFG" with n = 5 stops at offset 2 and returns "CDEFG"; a text of fewer than n
  // characters comes back whole.
  while (pos > 0 && contados < n) {
    --pos;
    if (InicioCaractere(texto[pos])) ++contados;
  }
  return texto.substr(pos);
}

}  // namespace

int32_t ComprimentoCaracteres(std::string_view pTexto) {
  int32_t n = 0;
  for (const char c : pTexto)
    if (InicioCaractere(c)) ++n;
  return n;
}

std::string CodigoSangriaAjustado(std::string_view pCodigo, int32_t pTamanhoColuna) {
  const int32_t comprimento = ComprimentoCaracteres(pCodigo);
  // Example: "12345678" into a 5-wide column gives "45678".
  if (comprimento > pTamanhoColuna) return std::string(UltimosCaracteres(pCodigo, kTamanhoCurto));
  // Example: "123" into an 8-wide column gives "00000123".
  if (comprimento < pTamanhoColuna && comprimento < kTamanhoLongo)
    return std::string(static_cast<size_t>(kTamanhoLongo - comprimento), '0') + std::string(pCodigo);
  return std::string(pCodigo);
}

std::optional<LiteralCodSangria> LocalizaCodSangria(std::string_view pScript) {
  static constexpr std::string_view kMarcador = "CODSANGRIA = '";
  const std::string maiusculo = UpperCase(pScript);
  // The tests run on an uppercased copy, but the marker is searched in the original, so the
  // offsets returned are valid in pScript and only the exact spelling "CODSANGRIA = '" matches.
  if (TrimLeft(maiusculo).rfind("DELETE", 0) != 0 || !Contains(maiusculo, "SANGRIA"))
    return std::nullopt;
  const size_t marcador = pScript.find(kMarcador);
  if (marcador == std::string_view::npos) return std::nullopt;
  const size_t inicio = marcador + kMarcador.size();
  const size_t fim = pScript.find('\'', inicio);
  // An empty literal yields nothing, which keeps tamanho above zero.
  if (fim == std::string_view::npos || fim == inicio) return std::nullopt;
  return LiteralCodSangria{inicio, fim - inicio};
}

// ---------------------------------------------- the worker's width lookups

std::string TThreadFila::AjustaScriptSangria(const std::string& pScript) {
  const std::optional<LiteralCodSangria> literal = LocalizaCodSangria(pScript);
  if (!literal) return pScript;
  const std::string codigo = pScript.substr(literal->inicio, literal->tamanho);
  // When the catalog has no such column, vTamanhoColuna keeps the previous lookup's value.
  RetornaTamanhoColuna("SANGRIA", "CODSANGRIA");
  if (ComprimentoCaracteres(codigo) == vTamanhoColuna) return pScript;
  std::string ajustado = pScript;
  ajustado.replace(literal->inicio, literal->tamanho,
                   Trim(CodigoSangriaAjustado(codigo, vTamanhoColuna)));
  return ajustado;
}

void TThreadFila::AjustaCodSangria(TCampo& pCampo, const TFilaintegoffline& pRegistro) {
  // The query compares trimmed names exactly, so both are matched in upper case.
  RetornaTamanhoColuna(UpperCase(pRegistro.Tabela()), UpperCase(pCampo.nome()));
  const std::string antigo = pCampo.valor();
  const int32_t comprimento = ComprimentoCaracteres(antigo);
  if (comprimento == vTamanhoColuna) return;
  pCampo.FValor = CodigoSangriaAjustado(antigo, vTamanhoColuna);
  // The text names which side is longer: the code's length against the column's.
  const char* quando = comprimento > vTamanhoColuna
                           ? "quando xTamCodSangriaBanco < xTamCodSangriaJSON"
                           : "quando xTamCodSangriaBanco > xTamCodSangriaJSON";
  Log().Info(this, "Ajuste CodSangria: De " + antigo + " " + "para " + pCampo.FValor + quando);
}

void TThreadFila::RetornaTamanhoColuna(const std::string& pTabela, const std::string& pColuna) {
  TSQLQuery qry(vConexao.get());
  qry.SetSQL(kSqlTamanhoColuna);
  qry.ParamByName("TABELA").SetString(pTabela);
  qry.ParamByName("COLUNA").SetString(pColuna);
  qry.Open();
  // With no row found, vTamanhoColuna is left unchanged.
  if (!qry.Eof()) vTamanhoColuna = qry.FieldByName("FIELD_LENGTH").AsInteger();
  qry.Close();
}

}  // namespace dar
