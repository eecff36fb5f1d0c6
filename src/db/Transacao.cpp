/*
 * Scopes over a connection's transaction. Each scope recognizes its transaction by the
 * connection's transaction serial, so a scope whose transaction has ended never commits or rolls
 * back a later one. Savepoints count their depth in the scope's pontos_.
 */
#include "db/Transacao.h"

#include <utility>

#include "core/Exception.h"
#include "db/FbClient.h"

namespace dar {

TTransacao::TTransacao(TSQLConnection& conexao) : conexao_(&conexao), dono_(true) {
  conexao.StartTransaction();
  // The serial is read after StartTransaction, so it is the serial of the transaction just begun.
  serie_ = conexao.impl().transactionSerial;
}

TTransacao::TTransacao(TSQLConnection& conexao, JaAtiva)
    : conexao_(&conexao), dono_(false), serie_(conexao.impl().transactionSerial) {}

TTransacao TTransacao::DaConexao(TSQLConnection& conexao) {
  if (!conexao.InTransaction()) throw EDatabaseError("No transaction is active");
  return TTransacao(conexao, JaAtiva{});
}

TTransacao::TTransacao(TTransacao&& other) noexcept
    : conexao_(other.conexao_), dono_(std::exchange(other.dono_, false)), serie_(other.serie_),
      pontos_(other.pontos_) {}

TTransacao::~TTransacao() {
  if (!dono_ || !Ativa()) return;
  try {
    conexao_->Rollback();
  } catch (...) {
    // The transaction has ended all the same; the server discards its work.
  }
}

bool TTransacao::Ativa() const {
  // This is also false once another transaction has started on the connection.
  return conexao_ != nullptr && conexao_->InTransaction() && conexao_->impl().transactionSerial == serie_;
}

void TTransacao::Confirma() {
  if (!Ativa()) throw EDatabaseError("No transaction is active");
  conexao_->Commit();
}

void TTransacao::Cancela() {
  if (!Ativa()) throw EDatabaseError("No transaction is active");
  conexao_->Rollback();
}

void TTransacao::Mantem() noexcept { dono_ = false; }

TPontoSalvamento::TPontoSalvamento(TTransacao& transacao)
    : transacao_(transacao), nome_("SP_" + std::to_string(transacao.pontos_ + 1)) {
  if (!transacao.Ativa()) throw EDatabaseError("No transaction is active");
  transacao.Conexao().impl().ExecuteImmediate("SAVEPOINT " + nome_);
  ++transacao.pontos_;
}

TPontoSalvamento::~TPontoSalvamento() {
  // The count drops for every point, released or not, so the next point at this depth reuses the
  // name.
  --transacao_.pontos_;
  if (!ativo_ || !transacao_.Ativa()) return;
  try {
    Desfaz();
  } catch (...) {
    // Rolling the whole transaction back undoes this work too.
  }
}

void TPontoSalvamento::Libera() {
  // The flag is cleared before the statement, so if the statement raises, the destructor does not
  // undo the point.
  ativo_ = false;
  transacao_.Conexao().impl().ExecuteImmediate("RELEASE SAVEPOINT " + nome_);
}

void TPontoSalvamento::Desfaz() {
  ativo_ = false;
  transacao_.Conexao().impl().ExecuteImmediate("ROLLBACK TO SAVEPOINT " + nome_);
}

void PassoDeTransacao(const char* pAcao, const std::function<void()>& passo) {
  try {
    passo();
  } catch (const Exception& e) {
    throw Exception(std::string("Não foi possível ") + pAcao + " a transação. \r\n" + e.Message());
  }
}

}  // namespace dar
