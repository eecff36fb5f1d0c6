/*
 * Resets failed queue rows to pending for the reprocess commands. ExecutaReprocessa takes explicit
 * IDs, while ExecutaReprocessaFalhas first selects every failed row of a filter. Both open an
 * operator connection with the flag true and call Reprocessa. Reprocessa handles each distinct ID
 * through ReprocessaLinha inside one transaction and records one outcome per ID. Conclui prints
 * Relata's report, which also logs every item, and turns the outcomes into the exit status.
 */
#include "service/OperacaoReprocessa.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "core/StrUtils.h"
#include "data/Filaintegoffline.h"
#include "db/SQLQuery.h"
#include "logging/LogArquivo.h"
#include "worker/ScriptFila.h"

namespace dar {
namespace {

constexpr const char* kSqlStatus = "SELECT STATUS FROM FILAINTEGOFFLINE WHERE ID = :ID";
constexpr const char* kSqlRepoe =
    "UPDATE FILAINTEGOFFLINE SET STATUS = 0, MSG_ERRO = NULL, DATA_EXECUCAO = NULL "
    "WHERE ID = :ID AND STATUS = 3";

// Names the statuses that can reach the refusal message; an unknown code prints as its bare
// number.
std::string NomeStatus(int32_t pStatus) {
  switch (pStatus) {
    case kStatusPendente: return "0 (pendente)";
    case kStatusIntegrado: return "1 (integrado)";
    case kStatusSincronizado: return "2 (sincronizado)";
    default: return std::to_string(pStatus);
  }
}

// Returns nullopt when no row has that ID, which keeps "not found" apart from any status value.
std::optional<int32_t> LeStatus(TSQLQuery& q, int32_t pId) {
  q.SetSQL(kSqlStatus);
  q.ParamByName("ID").SetInteger(pId);
  q.Open();
  std::optional<int32_t> status;
  if (!q.Eof()) status = q.Field(0).AsInteger();
  q.Close();
  return status;
}

// One row, inside the caller's transaction.
TItemReprocesso ReprocessaLinha(TSQLQuery& q, int32_t pId) {
  // This is the success result, returned only after every check and the update have passed.
  TItemReprocesso item{pId, TDesfechoReprocesso::Reposto, ""};
  const std::optional<int32_t> status = LeStatus(q, pId);
  if (!status) return {pId, TDesfechoReprocesso::NaoEncontrado, "não existe em FILAINTEGOFFLINE"};
  // The checks run cheapest first: status, then the script file, and the row is updated only when
  // both pass, so a row without its file stays failed.
  if (*status != kStatusFalha)
    return {pId, TDesfechoReprocesso::NaoEhFalha,
            "STATUS " + NomeStatus(*status) + "; só linhas com STATUS 3 (falha) são reprocessadas"};
  std::error_code erro;
  if (!std::filesystem::exists(CaminhoScript(pId), erro))
    return {pId, TDesfechoReprocesso::SemArquivo, "arquivo de script não encontrado: " + CaminhoScript(pId)};
  try {
    q.SetSQL(kSqlRepoe);
    q.ParamByName("ID").SetInteger(pId);
    // The update repeats STATUS = 3, so zero affected rows means the row left STATUS 3 after
    // LeStatus read it; the outcome is then EmUso.
    if (q.ExecSQL() == 0)
      return {pId, TDesfechoReprocesso::EmUso, "a linha mudou durante o reprocessamento"};
  } catch (const EDatabaseError& e) {
    // A lock conflict, at once: another connection (the service's worker)
    // is writing this row now. The failed statement changed nothing.
    return {pId, TDesfechoReprocesso::EmUso,
            "linha em uso por outra conexão (o serviço pode estar integrando-a): " + PrimeiraLinha(e.Message())};
  }
  return item;
}

std::string LinhaItem(const TItemReprocesso& pItem) {
  const std::string id = "ID " + std::to_string(pItem.Id) + ": ";
  switch (pItem.Desfecho) {
    case TDesfechoReprocesso::Reposto: return id + "reposto como pendente (STATUS 3 -> 0).";
    case TDesfechoReprocesso::NaoEncontrado:
    case TDesfechoReprocesso::NaoEhFalha: return id + "recusado: " + pItem.Motivo + ".";
    case TDesfechoReprocesso::SemArquivo:
    case TDesfechoReprocesso::EmUso: return id + "deixado como está: " + pItem.Motivo + ".";
  }
  // This is reached only for a value outside the listed outcomes; the ID prefix is returned alone.
  return id;
}

// Exit 0 only when every item was reset; an empty list also gives 0, since all_of holds for no
// items.
int StatusSaida(const std::vector<TItemReprocesso>& pItens) {
  return std::all_of(pItens.begin(), pItens.end(),
                     [](const TItemReprocesso& i) { return i.Desfecho == TDesfechoReprocesso::Reposto; })
             ? 0
             : 1;
}

}  // namespace

std::vector<TItemReprocesso> TReprocessamento::Reprocessa(TSQLConnection& pConexao,
                                                          std::vector<int32_t> pIds) const {
  std::vector<TItemReprocesso> itens;
  std::unordered_set<int32_t> vistos;
  pConexao.StartTransaction();
  TSQLQuery q(&pConexao);
  // Repeats are dropped while keeping first-seen order. For example, IDs 5, 7, 5 give two items,
  // for 5 and 7.
  for (int32_t id : pIds)
    if (vistos.insert(id).second) itens.push_back(ReprocessaLinha(q, id));
  pConexao.Commit();
  return itens;
}

std::vector<TItemReprocesso> TReprocessamento::ReprocessaFalhas(TSQLConnection& pConexao,
                                                                const TFiltroPar& pFiltro) const {
  std::vector<int32_t> ids;
  {
    TSQLQuery q(&pConexao);
    // Ascending ID order makes the report list the rows in the same order as the failures listing.
    q.SetSQL("SELECT ID FROM FILAINTEGOFFLINE WHERE STATUS = 3 AND " + TFiltroPar::Condicao(pFiltro) +
             " ORDER BY ID");
    for (q.Open(); !q.Eof(); q.Next()) ids.push_back(q.Field(0).AsInteger());
  }
  return Reprocessa(pConexao, std::move(ids));
}

std::string TReprocessamento::Relata(const std::vector<TItemReprocesso>& pItens) const {
  TLogArquivo& log = TLogArquivo::Instancia();
  std::string texto;
  // With no items the report is this line followed by the summary "0 de 0 ...".
  if (pItens.empty()) texto = "Nenhuma linha com falha (STATUS 3) a reprocessar.\n";
  size_t repostos = 0;
  for (const TItemReprocesso& item : pItens) {
    const std::string linha = LinhaItem(item);
    texto += linha + "\n";
    if (item.Desfecho == TDesfechoReprocesso::Reposto) {
      ++repostos;
      log.Info(this, "Reprocessamento pedido pelo operador: " + linha);
    } else {
      log.Alerta(this, "Reprocessamento pedido pelo operador: " + linha);
    }
  }
  // For example, three items with two resets give "2 de 3 linha(s) reposta(s) como pendente(s)."
  const std::string resumo = std::to_string(repostos) + " de " + std::to_string(pItens.size()) +
                             " linha(s) reposta(s) como pendente(s).";
  log.Info(this, "Reprocessamento pedido pelo operador: " + resumo);
  return texto + resumo + "\n";
}

namespace {

int Conclui(const TReprocessamento& pReprocessamento, const std::vector<TItemReprocesso>& pItens) {
  std::fputs(pReprocessamento.Relata(pItens).c_str(), stdout);
  return StatusSaida(pItens);
}

}  // namespace

int ExecutaReprocessa(const std::vector<int32_t>& pIds) {
  auto conexao = AbreConexaoOperador(true);
  const TReprocessamento reprocessamento;
  return Conclui(reprocessamento, reprocessamento.Reprocessa(*conexao, pIds));
}

int ExecutaReprocessaFalhas(const TFiltroPar& pFiltro) {
  auto conexao = AbreConexaoOperador(true);
  const TReprocessamento reprocessamento;
  return Conclui(reprocessamento, reprocessamento.ReprocessaFalhas(*conexao, pFiltro));
}

}  // namespace dar
