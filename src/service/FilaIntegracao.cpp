#include "service/FilaIntegracao.h"

#include <memory>

#include "core/Exception.h"
#include "core/StrUtils.h"
#include "data/ConfiguracaoServico.h"
#include "data/FilaintegofflineDAO.h"
#include "data/RotinasComunsOffline.h"
#include "logging/LogArquivo.h"
#include "worker/ThreadFilaIntegracao.h"

namespace dar {
namespace {

TLogArquivo& Log() { return TLogArquivo::Instancia(); }

// A connection configured and opened by AbreConexao, closed when it goes.
std::unique_ptr<TSQLConnection> NovaConexaoAberta() {
  auto conexao = std::make_unique<TSQLConnection>();
  AbreConexao(*conexao);
  return conexao;
}

}  // namespace

TDMFilaIntegracao* TDMFilaIntegracao::getFilaIntegracao() {
  // Never released: the monitor lives until the process ends.
  static TDMFilaIntegracao* const instancia = new TDMFilaIntegracao();
  return instancia;
}

TDMFilaIntegracao::TDMFilaIntegracao(TEventLoop& pLoop, int pIntervalo)
    : vLoop(pLoop), tmrFila(pLoop) {
  DataModuleCreate();
  tmrFila.SetInterval(pIntervalo);
  tmrFila.SetOnTimer([this] { tmrFilaTimer(); });
  tmrFila.SetEnabled(true);
}

TDMFilaIntegracao::~TDMFilaIntegracao() { tmrFila.SetEnabled(false); }

void TDMFilaIntegracao::DataModuleCreate() { vThread = nullptr; }

void TDMFilaIntegracao::tmrFilaTimer() { VerificaPendencias(); }

void TDMFilaIntegracao::VerificaPendencias() {
  Log().Info(this, "Verificando Fila de Pendências.");
  if (vThread) {
    Log().Info(this, "Thread em execução. Aguardando.");
    return;
  }
  try {
    int32_t quantidade = 0;
    {
      std::unique_ptr<TSQLConnection> conexao = NovaConexaoAberta();
      quantidade = ContaPendencias(*conexao);
    }  // the count's connection is closed and released here, whatever happened
    if (quantidade <= 0) return;

    Log().Info(this, std::to_string(quantidade) + " Pendências encontradas.");
    // The worker opens its own connection in its constructor; if that fails
    // nothing is remembered and the next tick starts over.
    std::unique_ptr<TThreadFila> worker = std::make_unique<TThreadFila>(nullptr, vLoop);
    vThread = worker.get();
    worker->OnTerminate = [this](TThread& finalizada) { ThreadFinalizada(finalizada); };
    try {
      worker->Start();
    } catch (...) {
      vThread = nullptr;  // never started: the unique_ptr still owns it
      throw;
    }
    worker.release();  // a started worker releases itself after its notice
  } catch (const Exception& e) {
    Log().Erro(this, "Falha ao processar pendências: " + e.Message());
  }
}

int32_t TDMFilaIntegracao::ContaPendencias(TSQLConnection& pConexao) {
  TFilaintegofflineDAO dao(&pConexao);
  return dao.RetornaCampoDefault("STATUS = 0", "COUNT(ID) as QTD", Variant(int32_t{0})).AsInteger();
}

void TDMFilaIntegracao::ThreadFinalizada(TThread& pThread) {
  if (!vThread || static_cast<TThread*>(vThread) != &pThread) return;
  const bool acumulo = vThread->LoteCheio();
  vThread = nullptr;
  // A backlog is drained cycle after cycle instead of one cycle per tick.
  if (acumulo && TConfiguracaoServico::Le(this).DrenarAcumulo)
    vLoop.Post([this, vivo = std::weak_ptr<int>(vVivo)] {
      if (!vivo.expired()) VerificaPendencias();
    });
}

int32_t TDMFilaIntegracao::RetornaQtdPendente() {
  std::unique_ptr<TSQLConnection> conexao = NovaConexaoAberta();
  TFilaintegofflineDAO dao(conexao.get());
  return dao.RetornaCampoDefault(" DATA_EXECUCAO IS NULL ", "COUNT(ID) AS NUMREGISTROS",
                                 Variant(int32_t{0}))
      .AsInteger();
}

bool TDMFilaIntegracao::IncluiRegistroFila(TSQLConnection& pConexao, TFilaintegoffline& pRegistro) {
  TFilaintegofflineDAO dao(&pConexao);
  dao.Insere(&pRegistro, "ID");
  return true;
}

bool TDMFilaIntegracao::VerificaRegistroFila(TSQLConnection& pConexao,
                                             const TFilaintegoffline& pRegistro) {
  TFilaintegofflineDAO dao(&pConexao);
  const std::string condicao = " ID_ORIGEM = " + std::to_string(pRegistro.vId_origem) + " AND " +
                               " CODEMPRESA = " + QuotedStr(pRegistro.vCodempresa) + " AND " +
                               " MAQUINA = " + QuotedStr(pRegistro.vMaquina) + " AND " +
                               " TABELA = " + QuotedStr(pRegistro.vTabela);
  return dao.Existe(condicao);
}

}  // namespace dar
