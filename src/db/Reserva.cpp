#include "db/Reserva.h"

#include <vector>

#include "core/Exception.h"
#include "db/FbClient.h"

namespace dar {

struct TReserva::Impl {
  fb::Transaction transaction;
};

TReserva::TReserva(TSQLConnection& conexao) : conexao_(conexao) {}

TReserva::~TReserva() { Libera(); }

bool TReserva::Toma(const std::string& pSelectWithLock) {
  TSQLConnection::Impl& conn = conexao_.impl();
  auto impl = std::make_unique<Impl>();
  impl->transaction = conn.NewTransaction(/*noWait=*/true);
  const std::string text = fb::ToConnectionText(pSelectWithLock, conn.utf8);
  try {
    fb::Call([&](fb::ThrowStatusWrapper* st) {
      const fb::Handle<fb::IStatement> statement(conn.attachment->prepare(
          st, impl->transaction.get(), static_cast<unsigned>(text.size()), text.c_str(),
          static_cast<unsigned>(conn.dialect), 0));
      const fb::Handle<fb::IMessageMetadata> out(statement->getOutputMetadata(st));
      std::vector<int64_t> row((out->getMessageLength(st) + 7) / 8 + 1);
      fb::Handle<fb::IResultSet> cursor(
          statement->openCursor(st, impl->transaction.get(), nullptr, nullptr, out.get(), 0));
      // Each row is locked as it is fetched.
      while (cursor->fetchNext(st, row.data()) == Firebird::IStatus::RESULT_OK) {
      }
      cursor.End();
    });
  } catch (const EDatabaseError& e) {
    if (BloqueioSemEspera(e)) return false;  // the transaction rolls back with `impl`
    throw;
  }
  impl_ = std::move(impl);
  return true;
}

void TReserva::Libera() noexcept {
  impl_.reset();  // rolls the claiming transaction back
}

}  // namespace dar
