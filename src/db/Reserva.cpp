/*
 * Claims rows by running a locking SELECT in a separate no-wait transaction held in Impl. Toma
 * builds that transaction, binds the values as connection texts and fetches every row, so that
 * each row is locked. It keeps the transaction only when this succeeds. Libera and the destructor
 * drop it, and dropping the transaction handle rolls it back.
 */
#include "db/Reserva.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Exception.h"
#include "db/FbClient.h"

namespace dar {

struct TReserva::Impl {
  fb::Transaction transaction;
};

TReserva::TReserva(TSQLConnection& conexao) : conexao_(conexao) {}

TReserva::~TReserva() { Libera(); }

namespace {

// The input message of `valores`, each a VARCHAR of its own length in the
// character set the statement declares for it.
struct Entrada {
  fb::Handle<fb::IMessageMetadata> meta;
  std::vector<unsigned char> buffer;
};

// An empty list leaves meta and buffer empty, so the cursor opens without an input message. Each
// parameter is retyped as a VARCHAR of its value's exact length in the character set declared for
// it. A value count that differs from the parameter count raises.
Entrada MontaEntrada(fb::ThrowStatusWrapper* st, fb::IStatement* statement,
                     const std::vector<std::string>& valores) {
  Entrada entrada;
  if (valores.empty()) return entrada;
  const fb::Handle<fb::IMessageMetadata> declarada(statement->getInputMetadata(st));
  if (declarada->getCount(st) != valores.size())
    throw EDatabaseError("The statement has " + std::to_string(declarada->getCount(st)) +
                         " parameters, " + std::to_string(valores.size()) + " values were given");
  const fb::Handle<Firebird::IMetadataBuilder> builder(declarada->getBuilder(st));
  for (unsigned i = 0; i < valores.size(); ++i) {
    builder->setType(st, i, SQL_VARYING | 1u);
    // An empty value still gets a field of one byte.
    builder->setLength(st, i, static_cast<unsigned>(std::max<size_t>(valores[i].size(), 1)));
    builder->setCharSet(st, i, declarada->getCharSet(st, i));
  }
  entrada.meta = fb::Handle<fb::IMessageMetadata>(builder->getMetadata(st));
  entrada.buffer.assign(entrada.meta->getMessageLength(st), 0);
  for (unsigned i = 0; i < valores.size(); ++i) {
    unsigned char* campo = entrada.buffer.data() + entrada.meta->getOffset(st, i);
    // Each field is a 16-bit length followed by the bytes: "AB1" is written as the count 3
    // followed by A, B and 1.
    const uint16_t n = static_cast<uint16_t>(valores[i].size());
    std::memcpy(campo, &n, sizeof n);
    std::memcpy(campo + sizeof n, valores[i].data(), n);
  }  // null indicators stay 0: every value is present
  return entrada;
}

}  // namespace

bool TReserva::Toma(const std::string& pSelectWithLock, const std::vector<std::string>& pValores) {
  TSQLConnection::Impl& conn = conexao_.impl();
  auto impl = std::make_unique<Impl>();
  impl->transaction = conn.NewTransaction(/*noWait=*/true);
  std::vector<std::string> valores;
  for (const std::string& valor : pValores) valores.push_back(fb::ToConnectionText(valor, conn.utf8));
  try {
    fb::IStatement* statement = conn.PreparedOnce(pSelectWithLock, impl->transaction.get());
    try {
      // The count check raises EDatabaseError, which Call passes on unchanged because it converts
      // only client-library exceptions.
      fb::Call([&](fb::ThrowStatusWrapper* st) {
        Entrada entrada = MontaEntrada(st, statement, valores);
        const fb::Handle<fb::IMessageMetadata> out(statement->getOutputMetadata(st));
        // The message is rounded up to whole 8-byte words, plus one spare: a 20-byte message gets
        // 4 words, 32 bytes.
        std::vector<int64_t> row((out->getMessageLength(st) + 7) / 8 + 1);
        fb::Handle<fb::IResultSet> cursor(statement->openCursor(st, impl->transaction.get(), entrada.meta.get(),
                                                                entrada.buffer.data(), out.get(), 0));
        // Each row is locked as it is fetched.
        while (cursor->fetchNext(st, row.data()) == Firebird::IStatus::RESULT_OK) {
        }
        cursor.End();
      });
    } catch (const EDatabaseError& e) {
      // A lock conflict leaves the prepared statement cached; any other failure drops it from the
      // cache.
      if (!BloqueioSemEspera(e)) conn.ForgetPrepared(pSelectWithLock);  // prepared afresh next time
      throw;
    }
  } catch (const EDatabaseError& e) {
    if (BloqueioSemEspera(e)) return false;  // the transaction rolls back with `impl`
    throw;
  }
  // impl_ is set only after every row is locked, so a refused or failed claim leaves the object
  // holding none.
  impl_ = std::move(impl);
  return true;
}

void TReserva::Libera() noexcept {
  impl_.reset();  // rolls the claiming transaction back
}

}  // namespace dar
