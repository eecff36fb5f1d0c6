/*
 * Reads the failed queue rows (STATUS 3) of FILAINTEGOFFLINE and the latest IntegErro rows, then
 * prints them either as an aligned table or as JSON. ExecutaFalhas silences the log, opens an
 * operator connection and calls LeFalhas. LeFalhas runs a count and then two row queries in one
 * transaction, sharing one TSQLQuery and one optional branch/machine filter, and fills a TFalhas.
 * That same TFalhas is then passed to FalhasTexto or FalhasJson.
 */
#include "service/OperacaoFalhas.h"

#include <cstdio>

#include "core/Encoding.h"
#include "db/SQLQuery.h"
#include "json/Json.h"
#include "logging/LogArquivo.h"

namespace dar {
namespace {

// Joins the fixed condition and the filter into a WHERE clause. For example, ("STATUS = 3", "")
// gives " WHERE STATUS = 3", ("", "X") gives " WHERE X", and both empty give "" with no WHERE at
// all.
std::string Onde(const std::string& pCondicao, const std::string& pFiltro) {
  if (pFiltro.empty()) return pCondicao.empty() ? "" : " WHERE " + pCondicao;
  return " WHERE " + (pCondicao.empty() ? pFiltro : pCondicao + " AND " + pFiltro);
}

// A NULL column becomes nullopt, so the text shows "-" and the JSON shows null instead of a date.
std::optional<TDateTime> DataOpcional(const Variant& pValor) {
  if (pValor.IsNull()) return std::nullopt;
  return pValor.AsDateTime();
}

// Expects the columns in the order ID, branch, machine, error, date, and a sixth column (table)
// only when pComTabela is set; otherwise Tabela stays empty. The query is closed afterwards so
// that the caller can reuse q.
std::vector<TLinhaFalha> LeLinhas(TSQLQuery& q, const std::string& pSql, bool pComTabela) {
  std::vector<TLinhaFalha> linhas;
  q.SetSQL(pSql);
  for (q.Open(); !q.Eof(); q.Next()) {
    TLinhaFalha l;
    l.Id = q.Field(0).AsInteger();
    l.Filial = q.Field(1).AsString();
    l.Maquina = q.Field(2).AsString();
    l.MsgErro = q.Field(3).AsString();
    l.Data = DataOpcional(q.Field(4));
    if (pComTabela) l.Tabela = q.Field(5).AsString();
    linhas.push_back(std::move(l));
  }
  q.Close();
  return linhas;
}

std::string DataOuTraco(const std::optional<TDateTime>& pData) { return pData ? DataHoraTexto(*pData) : "-"; }

}  // namespace

TFalhas LeFalhas(TSQLConnection& pConexao, const std::optional<TFiltroPar>& pFiltro, int pLimite) {
  TFalhas falhas;
  // The FIRST clause caps both row lists at pLimite; the count below has no cap, so Total can
  // exceed the listed rows.
  const std::string primeiras = "SELECT FIRST " + std::to_string(pLimite) + " ";
  pConexao.StartTransaction();
  TSQLQuery q(&pConexao);
  // The count uses the same condition as the row list, so Total is the full number of failed rows
  // matching the filter.
  q.SetSQL("SELECT COUNT(*) FROM FILAINTEGOFFLINE" + Onde("STATUS = 3", TFiltroPar::Condicao(pFiltro)));
  q.Open();
  falhas.Total = q.Field(0).AsInt64();
  q.Close();
  falhas.Linhas = LeLinhas(
      q,
      primeiras + "ID, CODEMPRESA, MAQUINA, MSG_ERRO, DATA_EXECUCAO, TABELA FROM FILAINTEGOFFLINE" +
          Onde("STATUS = 3", TFiltroPar::Condicao(pFiltro)) + " ORDER BY ID",
      true);
  // IntegErro names the pair columns differently, so the filter is built on CodEmpresa/MaquinaECF,
  // and the rows come newest first by descending ID.
  falhas.IntegErro = LeLinhas(
      q,
      primeiras + "IdIntegErro, CodEmpresa, MaquinaECF, MsgErro, DataErro FROM IntegErro" +
          Onde("", TFiltroPar::Condicao(pFiltro, "CodEmpresa", "MaquinaECF")) + " ORDER BY IdIntegErro DESC",
      false);
  pConexao.Commit();
  return falhas;
}

std::string FalhasTexto(const TFalhas& pFalhas) {
  std::string texto = "Linhas com falha (STATUS 3): " + std::to_string(pFalhas.Total);
  // For example, with Total 120 and a limit of 50, the header adds ", mostrando 50" and the hint
  // to raise --limite.
  if (pFalhas.Linhas.size() < static_cast<size_t>(pFalhas.Total))
    texto += ", mostrando " + std::to_string(pFalhas.Linhas.size()) + " (use --limite N para ver mais)";
  texto += "\n";
  if (!pFalhas.Linhas.empty()) {
    TTabelaTexto tabela({"ID", "FILIAL", "MÁQUINA", "TABELA", "EXECUÇÃO", "ERRO"}, {true});
    for (const TLinhaFalha& l : pFalhas.Linhas)
      tabela.Adiciona({std::to_string(l.Id), l.Filial, l.Maquina, l.Tabela, DataOuTraco(l.Data),
                       PrimeiraLinha(l.MsgErro)});
    texto.append(1, '\n').append(tabela.Texto());
  }
  texto += "\nÚltimos registros de IntegErro: " + std::to_string(pFalhas.IntegErro.size()) + "\n";
  if (!pFalhas.IntegErro.empty()) {
    TTabelaTexto tabela({"ID", "DATA", "FILIAL", "MÁQUINA", "ERRO"}, {true});
    for (const TLinhaFalha& l : pFalhas.IntegErro)
      tabela.Adiciona({std::to_string(l.Id), DataOuTraco(l.Data), l.Filial, l.Maquina, PrimeiraLinha(l.MsgErro)});
    texto.append(1, '\n').append(tabela.Texto());
  }
  return texto;
}

// Only Linhas goes into the JSON, with the whole error text; Total and IntegErro are left out.
std::string FalhasJson(const TFalhas& pFalhas) {
  auto lista = TJsonList::Generate();
  for (const TLinhaFalha& l : pFalhas.Linhas) {
    auto item = TJsonObject::Generate(false);
    item->Add(u"id", l.Id);
    item->Add(u"filial", std::string_view(l.Filial));
    item->Add(u"maquina", std::string_view(l.Maquina));
    item->Add(u"tabela", std::string_view(l.Tabela));
    item->Add(u"msg_erro", std::string_view(l.MsgErro));
    if (l.Data)
      item->Add(u"data_execucao", std::string_view(DataHoraIso(*l.Data)));
    else
      item->Add(u"data_execucao", std::make_unique<TJsonNull>());
    lista->Add(std::move(item));
  }
  return Utf16ToUtf8(TJson::GenerateText(lista.get()));
}

int ExecutaFalhas(const std::optional<TFiltroPar>& pFiltro, int pLimite, bool pJson) {
  TLogArquivo::Instancia().SetLogAtivo(false);  // a look at the failures leaves no trace in the log
  auto conexao = AbreConexaoOperador();
  const TFalhas falhas = LeFalhas(*conexao, pFiltro, pLimite);
  // Only the JSON output gets a trailing newline here; the text output already ends in one.
  const std::string saida = pJson ? FalhasJson(falhas) + "\n" : FalhasTexto(falhas);
  std::fputs(saida.c_str(), stdout);
  return 0;
}

}  // namespace dar
