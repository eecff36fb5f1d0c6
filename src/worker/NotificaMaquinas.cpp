/*
 * Queues a synchronisation notice for other machines. NotificaMaquinas lists the IGFMaquina rows
 * whose Maquina or MaquinaECF differs from the given pair, joined as "branch|machine" entries.
 * GravaIntegMaquina then, for each Ordem in MvIntegTemp, sets IncIntegMaquina to "N" in
 * MvIntegGeral and inserts one IntegMaquina row per entry, or one row for the caller's own pair
 * when the list is empty. An Exception in NotificaMaquinas is logged and goes no further;
 * GravaIntegMaquina logs it and raises it again with its own message.
 */
#include "worker/ThreadFilaIntegracao.h"

#include <utility>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "logging/LogArquivo.h"

namespace dar {

namespace {

TLogArquivo& Log() { return TLogArquivo::Instancia(); }

constexpr const char* kSqlOutrasMaquinas =
    " Select Maquina,MaquinaECF        From IGFMaquina                 Where Maquina <> :PMaquina  "
    "       OR MaquinaECF <> :PMaqECF    Order By Maquina              ";
constexpr const char* kSqlOrdens = "Select Ordem From MvIntegTemp";
constexpr const char* kSqlInsereIntegMaquina =
    "Insert Into IntegMaquina (Ordem,Maquina,Atualizou,DataAtual,HoraAtual,MaquinaECF ) Values ( "
    ":POrdem, :PMaquina, :PAtualizou, :PDataAtual, :PHoraAtual ,:PMaqECF)    ";

std::string EntradaPar(const std::string& pFilial, const std::string& pMaquina) {
  // For example, " 01 " and " A1 " give "01|A1", which SeparaPar later splits back into the branch
  // and the machine.
  return Trim(Trim(pFilial) + "|" + Trim(pMaquina));
}

// A pair entry split at its first "|": the branch before it, the machine after it.
std::pair<std::string, std::string> SeparaPar(const std::string& pEntrada) {
  const size_t barra = pEntrada.find('|');
  // An entry without "|" is taken as a branch with an empty machine.
  if (barra == std::string::npos) return {pEntrada, ""};
  return {pEntrada.substr(0, barra), pEntrada.substr(barra + 1)};
}

}  // namespace

void TThreadFila::NotificaMaquinas(const std::string& pFilial, const std::string& pMaquina) {
  try {
    std::vector<std::string> outras;
    TSQLQuery qry(vConexao.get());
    qry.SetSQL(kSqlOutrasMaquinas);
    // The branch is bound to :PMaquina and the machine to :PMaqECF, matched against IGFMaquina's
    // Maquina and MaquinaECF.
    qry.ParamByName("PMaquina").SetString(pFilial);
    qry.ParamByName("PMaqECF").SetString(pMaquina);
    qry.Open();
    for (; !qry.Eof(); qry.Next())
      outras.push_back(EntradaPar(qry.FieldByName("Maquina").AsString(),
                                  qry.FieldByName("MaquinaECF").AsString()));
    qry.Close();
    GravaIntegMaquina(pFilial, outras, pMaquina);
  } catch (const Exception& e) {
    Log().Erro(this, "Falha na atualização do registro na fila: " + e.Message());
  }
}

void TThreadFila::GravaIntegMaquina(const std::string& pFilial, const std::vector<std::string>& pOutras,
                                    const std::string& pMaquina) {
  try {
    TSQLQuery leitor(vConexao.get());
    TSQLQuery escritor(vConexao.get());
    const TDateTime agora = Now();
    // Date and time are taken once, so every row written by this call carries the same moment.
    const std::string data = FormatDateTime("dd.mm.yyyy", agora);
    const std::string hora = FormatDateTime("hh:mm", agora);

    leitor.SetSQL(kSqlOrdens);
    leitor.Open();
    for (; !leitor.Eof(); leitor.Next()) {
      const int32_t ordem = leitor.FieldByName("Ordem").AsInteger();
      // The order number is written into the statement's text, so the insert's SQL has to be set
      // again after it and its parameters bound anew for each order.
      escritor.SetSQL("Update MvIntegGeral Set IncIntegMaquina = " + QuotedStr("N") +
                      " Where Ordem = " + IntToStr(ordem));
      escritor.ExecSQL();
      escritor.SetSQL(kSqlInsereIntegMaquina);
      escritor.ParamByName("POrdem").SetInteger(ordem);
      escritor.ParamByName("PDataAtual").SetString(data);
      escritor.ParamByName("PHoraAtual").SetString(hora);
      const auto insere = [&escritor](const std::string& pParFilial, const char* pAtualizou,
                                      const std::string& pParMaquina) {
        escritor.ParamByName("PMaquina").SetString(pParFilial);
        escritor.ParamByName("PAtualizou").SetString(pAtualizou);
        escritor.ParamByName("PMaqECF").SetString(pParMaquina);
        escritor.ExecSQL();
      };
      const std::string inclusao =
          "Inclusão na IntegMaquina: Filial:" + pFilial + ", ID:" + IntToStr(ordem);
      // With no other machine, a single row for the caller's pair is written with Atualizou "S";
      // otherwise each other pair gets "N".
      if (pOutras.empty()) {
        insere(pFilial, "S", pMaquina);
        Log().Info(this, inclusao + ", Filial Sinc:" + pFilial + " ");
      }
      for (const std::string& entrada : pOutras) {
        const auto [filial, maquina] = SeparaPar(entrada);
        insere(filial, "N", maquina);
        Log().Info(this, inclusao + " , Filial Sinc:" + entrada + " ");
      }
    }
  } catch (const Exception& e) {
    Log().ErroExcecao(this, e);
    // Because it raises again, NotificaMaquinas also logs this failure, with its own message.
    throw Exception("Falha ao gravar arquivo de sincronização com outras filiais. Motivo: " +
                    e.Message());
  }
}

}  // namespace dar
