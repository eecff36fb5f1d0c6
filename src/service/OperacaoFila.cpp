/*
 * Builds the operator's queue summary: per IGFMAQUINA pair it gives pending, failed and recently
 * integrated counts and the oldest pending inclusion time, and it cross-checks pending rows
 * against the script files on disk. LeResumoFila lists the script folder, reads the pairs, the
 * open rows and the 24-hour integration counts in one transaction, then lists the folder again and
 * keeps only the IDs both listings agree on. The pair map built from the first query is shared by
 * the later two. ResumoFilaTexto and ResumoFilaJson render the result, and ExecutaFila prints one
 * of them.
 */
#include "service/OperacaoFila.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/Encoding.h"
#include "core/NumberFormat.h"
#include "core/StrUtils.h"
#include "data/Filaintegoffline.h"
#include "db/SQLQuery.h"
#include "json/Json.h"
#include "logging/LogArquivo.h"
#include "service/OperacaoComum.h"
#include "worker/ScriptFila.h"

namespace dar {
namespace {

// The ORDER BY fixes the order of Pares and so the order of the printed table.
constexpr const char* kSqlPares = "SELECT MAQUINA, MAQUINAECF FROM IGFMAQUINA ORDER BY MAQUINA, MAQUINAECF";
// Pending and failed rows: a range of IX_FILAINTEGOFFLINE_STATUS each.
// (Counting them by pair on the server instead costs a sort of them all.)
constexpr const char* kSqlAbertas =
    "SELECT ID, STATUS, CODEMPRESA, MAQUINA, DATA_INCLUSAO FROM FILAINTEGOFFLINE WHERE STATUS IN (0, 3)";
// :DESDE is bound to one day before Momento, so each pair gets the count of rows executed in the
// last 24 hours.
constexpr const char* kSqlIntegrados =
    "SELECT CODEMPRESA, MAQUINA, COUNT(*) FROM FILAINTEGOFFLINE "
    "WHERE STATUS = 1 AND DATA_EXECUCAO >= :DESDE GROUP BY CODEMPRESA, MAQUINA";

// The database compares the pair's texts without trailing blanks.
using ChavePar = std::pair<std::string, std::string>;
// Both sides are trimmed on the right, so a queue row with "01 " and an IGFMAQUINA row with "01"
// fall on the same key.
ChavePar Chave(const Variant& pFilial, const Variant& pMaquina) {
  return {TrimRight(pFilial.AsString()), TrimRight(pMaquina.AsString())};
}

// IDs of the files "<ID>.json" in the script folder (none when it is missing).
std::unordered_set<int32_t> ArquivosDeScript() {
  std::unordered_set<int32_t> ids;
  std::error_code erro;
  // With the error_code overload a missing or unreadable folder yields an empty iteration instead
  // of an exception, so the set is empty.
  for (const auto& entrada : std::filesystem::directory_iterator(PastaScripts(), erro)) {
    const std::filesystem::path& caminho = entrada.path();
    int32_t id = 0;
    // The stem must print back as the same number, so names like "007.json" or "+7.json" are
    // skipped, as is "0.json" because of id > 0.
    if (caminho.extension() == ".json" && TryStrToInt(caminho.stem().string(), id) && id > 0 &&
        caminho.stem().string() == std::to_string(id))
      ids.insert(id);
  }
  return ids;
}

}  // namespace

TResumoFila LeResumoFila(TSQLConnection& pConexao) {
  TResumoFila resumo;
  resumo.Momento = Now();
  // The folder is listed before and after the rows are read. A producer
  // writes the file before it queues the row, so a row read here has its
  // file in the second listing; a file whose row is integrated meanwhile is
  // gone from it. Only what both listings agree on is reported.
  const std::unordered_set<int32_t> antes = ArquivosDeScript();
  std::vector<int32_t> semArquivoAntes;

  pConexao.StartTransaction();
  TSQLQuery q(&pConexao);
  std::map<ChavePar, size_t> indicePar;
  q.SetSQL(kSqlPares);
  for (q.Open(); !q.Eof(); q.Next()) {
    TResumoPar par;
    par.Filial = q.Field(0).AsString();
    par.Maquina = q.Field(1).AsString();
    // emplace keeps the first index when two IGFMAQUINA rows trim to the same key; the later
    // duplicate still gets its own table row but never receives any counts.
    indicePar.emplace(Chave(q.Field(0), q.Field(1)), resumo.Pares.size());
    resumo.Pares.push_back(std::move(par));
  }
  q.Close();

  std::unordered_set<int32_t> abertas;
  q.SetSQL(kSqlAbertas);
  for (q.Open(); !q.Eof(); q.Next()) {
    const int32_t id = q.Field(0).AsInteger();
    const bool pendente = q.Field(1).AsInteger() == kStatusPendente;
    abertas.insert(id);
    // Only pending rows are checked for a missing file; whether a file is really missing is
    // decided after the second listing.
    if (pendente && !antes.contains(id)) semArquivoAntes.push_back(id);
    const auto par = indicePar.find(Chave(q.Field(2), q.Field(3)));
    // For a pair absent from IGFMAQUINA only pending rows are counted, in SemPar; its failed rows
    // are not counted anywhere.
    if (par == indicePar.end()) {
      if (pendente) ++resumo.SemPar;
      continue;
    }
    TResumoPar& p = resumo.Pares[par->second];
    if (!pendente) {
      ++p.Falhas;
      continue;
    }
    ++p.Pendentes;
    const Variant inclusao = q.Field(4);
    // Keeps the minimum of the non-null DATA_INCLUSAO values; the first non-null value seeds it.
    if (!inclusao.IsNull() && (!p.PendenteMaisAntigo || inclusao.AsDateTime().value < p.PendenteMaisAntigo->value))
      p.PendenteMaisAntigo = inclusao.AsDateTime();
  }
  q.Close();

  q.SetSQL(kSqlIntegrados);
  // TDateTime counts days in its value, so subtracting 1.0 gives the start of the 24-hour window.
  q.ParamByName("DESDE").SetValue(Variant(TDateTime(resumo.Momento.value - 1.0)));
  for (q.Open(); !q.Eof(); q.Next()) {
    const auto par = indicePar.find(Chave(q.Field(0), q.Field(1)));
    if (par != indicePar.end()) resumo.Pares[par->second].Integrados24h += q.Field(2).AsInt64();
  }
  q.Close();
  pConexao.Commit();

  const std::unordered_set<int32_t> depois = ArquivosDeScript();
  // A pending row is reported only if its file was absent in both listings, since the producer
  // writes the file before queueing the row.
  for (int32_t id : semArquivoAntes)
    if (!depois.contains(id)) resumo.SemArquivo.push_back(id);
  // A file counts as an orphan only when it was present in both listings and no pending or failed
  // row was read for it; files of failed rows are therefore never orphans.
  for (int32_t id : antes)
    if (!abertas.contains(id) && depois.contains(id)) resumo.ArquivosOrfaos.push_back(id);
  // The vectors come from query order and unordered_set order, so they are sorted to print IDs in
  // ascending order.
  std::sort(resumo.SemArquivo.begin(), resumo.SemArquivo.end());
  std::sort(resumo.ArquivosOrfaos.begin(), resumo.ArquivosOrfaos.end());
  return resumo;
}

std::string ResumoFilaTexto(const TResumoFila& pResumo) {
  std::string texto = "Fila de integração em " + DataHoraTexto(pResumo.Momento) + "\n\n";
  if (pResumo.Pares.empty()) {
    texto += "Nenhum par filial/máquina em IGFMAQUINA: nenhuma linha é integrada.\n";
  } else {
    TTabelaTexto tabela({"FILIAL", "MÁQUINA", "PENDENTES", "FALHAS", "INTEGRADOS 24H", "PENDENTE MAIS ANTIGO"},
                        {false, false, true, true, true, false});
    for (const TResumoPar& p : pResumo.Pares)
      tabela.Adiciona({p.Filial, p.Maquina, std::to_string(p.Pendentes), std::to_string(p.Falhas),
                       std::to_string(p.Integrados24h),
                       p.PendenteMaisAntigo ? DataHoraTexto(*p.PendenteMaisAntigo) : "-"});
    texto += tabela.Texto();
  }
  const auto lista = [](const std::vector<int32_t>& ids) {
    return std::to_string(ids.size()) + (ids.empty() ? "" : " (IDs " + ListaIds(ids) + ")");
  };
  texto += "\nPendentes de pares fora de IGFMAQUINA (nunca integrados): " + std::to_string(pResumo.SemPar) + "\n";
  texto += "Pendentes sem arquivo de script: " + lista(pResumo.SemArquivo) + "\n";
  texto += "Arquivos de script órfãos (linha ausente ou já integrada): " + lista(pResumo.ArquivosOrfaos) + "\n";
  return texto;
}

std::string ResumoFilaJson(const TResumoFila& pResumo) {
  const auto listaIds = [](const std::vector<int32_t>& ids) {
    auto lista = TJsonList::Generate();
    for (int32_t id : ids) lista->Add(id);
    return lista;
  };
  auto pares = TJsonList::Generate();
  for (const TResumoPar& p : pResumo.Pares) {
    auto par = TJsonObject::Generate(false);
    par->Add(u"filial", std::string_view(p.Filial));
    par->Add(u"maquina", std::string_view(p.Maquina));
    // The counts go into the JSON as numbers through double, while the ID lists below are added as
    // integers.
    par->Add(u"pendentes", static_cast<double>(p.Pendentes));
    par->Add(u"falhas", static_cast<double>(p.Falhas));
    par->Add(u"integrados_24h", static_cast<double>(p.Integrados24h));
    if (p.PendenteMaisAntigo)
      par->Add(u"pendente_mais_antigo", std::string_view(DataHoraIso(*p.PendenteMaisAntigo)));
    else
      par->Add(u"pendente_mais_antigo", std::make_unique<TJsonNull>());
    pares->Add(std::move(par));
  }
  auto raiz = TJsonObject::Generate(false);
  raiz->Add(u"pares", std::move(pares));
  raiz->Add(u"sem_par", static_cast<double>(pResumo.SemPar));
  raiz->Add(u"sem_arquivo", listaIds(pResumo.SemArquivo));
  raiz->Add(u"arquivos_orfaos", listaIds(pResumo.ArquivosOrfaos));
  return Utf16ToUtf8(TJson::GenerateText(raiz.get()));
}

int ExecutaFila(bool pJson) {
  TLogArquivo::Instancia().SetLogAtivo(false);  // a look at the queue leaves no trace in the log
  auto conexao = AbreConexaoOperador();
  const TResumoFila resumo = LeResumoFila(*conexao);
  const std::string saida = pJson ? ResumoFilaJson(resumo) + "\n" : ResumoFilaTexto(resumo);
  std::fputs(saida.c_str(), stdout);
  return 0;
}

}  // namespace dar
