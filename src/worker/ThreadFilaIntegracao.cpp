#include "worker/ThreadFilaIntegracao.h"

#include "core/Exception.h"
#include "core/Encoding.h"
#include "core/StrUtils.h"
#include "db/Reserva.h"
#include "data/ConfiguracaoServico.h"
#include "data/FilaintegofflineDAO.h"
#include "data/RotinasComunsOffline.h"
#include "logging/LogArquivo.h"
#include "worker/ScriptFila.h"

namespace dar {

namespace {

TLogArquivo& Log() { return TLogArquivo::Instancia(); }

constexpr int32_t kLimiteLote = 50;

constexpr const char* kSqlPares = " SELECT MAQUINA, MAQUINAECF FROM IGFMAQUINA ";

// The pair's row of IGFMAQUINA, locked while this process integrates the pair.
constexpr const char* kSqlReservaPar = "SELECT MAQUINA FROM IGFMAQUINA WHERE MAQUINA = ? AND MAQUINAECF = ? WITH LOCK";

// The width in characters of a text column; no row when the column is not a
// CHAR or VARCHAR (no limit).
constexpr const char* kSqlLarguraColuna =
    "SELECT COALESCE(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH) AS LARGURA FROM "
    "RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON rf.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME "
    "WHERE rf.RDB$RELATION_NAME = :TABELA AND rf.RDB$FIELD_NAME = :COLUNA "
    "AND f.RDB$FIELD_TYPE IN (14, 37)";

constexpr const char* kSqlRemoveSincronizados =
    " DELETE FROM FILAINTEGOFFLINE WHERE                    FILAINTEGOFFLINE.DATA_EXECUCAO IS NOT "
    "NULL        AND FILAINTEGOFFLINE.STATUS = 2                 ";

}  // namespace

// ===================================================================== cycle

TThreadFila::TThreadFila(TColFilaintegoffline* pPendencias, TEventLoop& pLoop)
    : TThread(pLoop), vConexao(std::make_unique<TSQLConnection>()), vPendencias(pPendencias) {
  AbreConexao(*vConexao);
  vTempoEsperaBloqueio = TConfiguracaoServico::Le(this).TempoEsperaBloqueio;
  vConexao->SetParam("LockTimeout", std::to_string(vTempoEsperaBloqueio));
  // The connection lives for this cycle: each pair's statements are prepared
  // once for all the pairs.
  vConexao->SetGuardaPreparados(true);
  vRegistroParada =
      std::make_unique<TParada::Registro>([conexao = vConexao.get()] { conexao->CancelaOperacao(); });
  MarcaProgresso();
}

TThreadFila::~TThreadFila() = default;

void TThreadFila::Execute() { ExecutaCiclo(); }

void TThreadFila::ExecutaCiclo() {
  struct Limpeza {
    TThreadFila& worker;
    ~Limpeza() { worker.LiberaRecursos(); }
  } limpeza{*this};

  Log().Info(this, "Iniciando Thread de Integração da Fila");
  MarcaProgresso();
  try {
    std::vector<std::pair<std::string, std::string>> pares;
    {
      TSQLQuery qryPares(vConexao.get());
      qryPares.SetSQL(kSqlPares);
      qryPares.Open();
      for (; !qryPares.Eof(); qryPares.Next())
        pares.emplace_back(Trim(qryPares.FieldByName("MAQUINA").AsString()),
                           Trim(qryPares.FieldByName("MAQUINAECF").AsString()));
    }
    if (pares.empty()) return;
    vLarguraMsgErro = LarguraColuna("FILAINTEGOFFLINE", "MSG_ERRO");
    vLarguraMsgIntegErro = LarguraColuna("INTEGERRO", "MSGERRO");
    for (const auto& [filial, maquina] : pares) IntegraPar(filial, maquina);

    IniciaTransacao();
    RemoveSincronizados();
    ConfirmaTransacao();
  } catch (const Exception& e) {
    // Whatever failed after a stop request failed because of it.
    if (TParada::Solicitada()) return InterrompeCiclo();
    CancelaTransacao();
    Log().Erro(this, "FALHA CRITICA: " + e.Message());
  }
}

void TThreadFila::InterrompeCiclo() noexcept {
  try {
    CancelaTransacao();
    Log().Info(this, "Ciclo interrompido pela parada do serviço: o lote em andamento foi desfeito e "
                     "seus registros continuam pendentes.");
  } catch (const Exception& e) {
    Log().ErroExcecao(this, e);
  }
}

void TThreadFila::MarcaProgresso() {
  vUltimoProgresso.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

void TThreadFila::IntegraPar(const std::string& pFilial, const std::string& pMaquina) {
  // Another instance of the service on this database may hold the pair: it
  // integrates it, this one goes on with the next pair.
  TReserva reserva(*vConexao);
  if (!reserva.Toma(kSqlReservaPar, {pFilial, pMaquina})) {
    Log().Info(this, "Filial/Maquina: " + pFilial + ":" + pMaquina +
                         " em integração por outra instância do serviço. Seguindo para o próximo par.");
    return;
  }
  TParada::Verifica();
  IniciaTransacao();
  Log().Info(this, "Verificando registros na fila para Filial/Maquina: " + pFilial + ":" + pMaquina);
  const int32_t quantidade = CarregaPendencias(pFilial, pMaquina);
  if (quantidade > 0) {
    LeScriptsAdiante();
    Log().Info(this, "Integrando " + IntToStr(quantidade) +
                         " registros na fila para Filial/Maquina: " + pFilial + ":" + pMaquina);
    for (int32_t i = 0; i < quantidade; ++i) {
      TParada::Verifica();
      if (!IntegraNoPonto(*vPendencias->Retorna(i), pFilial, pMaquina)) break;
      MarcaProgresso();
    }
    NotificaMaquinas(pFilial, pMaquina);
  }
  if (vAuxiliar) vAuxiliar->Le({});  // what was read ahead and not taken is dropped
  TParada::Verifica();  // a batch cut short by the stop is not committed
  ConfirmaTransacao();
  if (quantidade >= kLimiteLote) vLoteCheio = true;
  ExcluiScripts();
  vPendenciasConcluidas.Clear();
  vPendencias.reset();
}

bool TThreadFila::IntegraNoPonto(TFilaintegoffline& pRegistro, const std::string& pFilial,
                                 const std::string& pMaquina) {
  const std::string id = IntToStr(pRegistro.Id());
  TPontoSalvamento ponto(*vTransacao);  // undoes the record unless released
  IntegraRegistro(pRegistro, 0);
  if (pRegistro.Status() == kStatusPendente) {
    Log().Info(this, "Registro de ID " + id + " aguarda há mais de " + IntToStr(vTempoEsperaBloqueio) +
                         " s um registro bloqueado por outra transação. O lote de Filial/Maquina: " +
                         pFilial + ":" + pMaquina +
                         " termina antes dele; ele e os seguintes ficam pendentes para o próximo ciclo.");
    return false;
  }
  if (!AtualizaRegistro(pRegistro)) {
    ponto.Desfaz();
    vPendenciasConcluidas.Remove(&pRegistro);
    Log().Info(this, "Registro de ID " + id +
                         " desfeito: seu status não pôde ser gravado. Ele continua pendente e seu "
                         "script fica para o próximo ciclo.");
    return true;
  }
  ponto.Libera();
  return true;
}

int32_t TThreadFila::LarguraColuna(const std::string& pTabela, const std::string& pColuna) {
  TSQLQuery qry(vConexao.get());
  qry.SetSQL(kSqlLarguraColuna);
  qry.ParamByName("TABELA").SetString(pTabela);
  qry.ParamByName("COLUNA").SetString(pColuna);
  qry.Open();
  return qry.Eof() ? 0 : qry.FieldByName("LARGURA").AsInteger();
}

std::string TThreadFila::CabeNaColuna(const std::string& pTexto, int32_t pLargura) {
  return pLargura > 0 ? std::string(Utf8Prefix(pTexto, static_cast<size_t>(pLargura))) : pTexto;
}

void TThreadFila::LiberaRecursos() noexcept {
  vAuxiliar.reset();  // carries out the deletions asked for
  if (vRegistroParada) vRegistroParada->Desativa();
  vQryExecute.reset();
  vQryStatus.reset();
  vTransacao.reset();  // rolls back a pair left open
  vPendenciasConcluidas.Clear();
  vPendencias.reset();
  try {
    vConexao->Close();
  } catch (const Exception& e) {
    Log().ErroExcecao(this, e);
  }
  vRegistroParada.reset();
}

int32_t TThreadFila::CarregaPendencias(const std::string& pFilial, const std::string& pMaquina) {
  // The values are bound: every pair runs the one statement, prepared once.
  TFilaintegofflineDAO dao(vConexao.get());
  vPendencias = dao.RetornaPendentes(kLimiteLote, pFilial, pMaquina);
  return vPendencias ? static_cast<int32_t>(vPendencias->Count()) : 0;
}

void TThreadFila::LeScriptsAdiante() {
  try {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < static_cast<int32_t>(vPendencias->Count()); ++i)
      ids.push_back(vPendencias->Retorna(i)->Id());
    if (!vAuxiliar) vAuxiliar = std::make_unique<TAuxiliarScripts>();
    vAuxiliar->Le(std::move(ids));
  } catch (const std::exception&) {
    // No thread or memory to spare: each record reads its script when its turn comes.
  }
}

bool TThreadFila::AtualizaRegistro(TFilaintegoffline& pRegistro) {
  try {
    // One statement for every row of the cycle, prepared once: the ID is bound.
    if (!vQryStatus) vQryStatus = std::make_unique<TSQLQuery>(vConexao.get());
    TFilaintegofflineDAO dao(vConexao.get());
    return dao.AtualizaStatusDoId(&pRegistro, *vQryStatus);
  } catch (const Exception& e) {
    TParada::Verifica();
    Log().Erro(this, "Falha na atualização do registro na fila: " + e.Message());
    return false;
  }
}

void TThreadFila::RemoveSincronizados() {
  try {
    TSQLQuery qry(vConexao.get());
    Log().Info(this, "Excluindo antigos registros já sincronizados.");
    qry.SetSQL(kSqlRemoveSincronizados);
    qry.ExecSQL();
  } catch (const Exception& e) {
    Log().Info(this, "Erro ao remover registros antigos da fila");
    Log().ErroExcecao(this, e);
  }
}

bool TThreadFila::IniciaTransacao() {
  if (vConexao->InTransaction()) return true;
  PassoDeTransacao("iniciar", [this] { vTransacao.emplace(*vConexao); });
  return true;
}

bool TThreadFila::ConfirmaTransacao() {
  if (!vConexao->InTransaction()) return true;
  PassoDeTransacao("confirmar", [this] { vTransacao->Confirma(); });
  return true;
}

bool TThreadFila::CancelaTransacao() {
  if (!vConexao->InTransaction()) return true;
  PassoDeTransacao("cancelar", [this] { vTransacao->Cancela(); });
  return true;
}

// ============================================================== script files

void TThreadFila::ExcluiScripts() {
  std::vector<int32_t> ids;
  try {
    for (const TFilaintegoffline* registro : vPendenciasConcluidas.Items())
      if (registro) ids.push_back(registro->Id());
  } catch (...) {
    return;  // out of memory: the files stay, as after any failure to delete them
  }
  if (vAuxiliar) return vAuxiliar->Exclui(std::move(ids));
  for (const int32_t id : ids) ExcluiScript(id);  // no helper thread
}

}  // namespace dar
