// Row locks between transactions: a bounded wait told from a conflict with a
// committed change by the error's codes, and claims of rows that never wait.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/Exception.h"
#include "db/Reserva.h"
#include "db/SQLQuery.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

using test::Executa;
using test::TempDatabase;

class BloqueioTest : public ::testing::Test {
 protected:
  // The failure of `outra`'s update of the row `dono_` holds, after `dono_`
  // commits `aposMs` milliseconds in (never, when negative).
  EDatabaseError FalhaDaAtualizacao(int aposMs) {
    dono_->StartTransaction();
    Executa(*dono_, "UPDATE T SET V = 1 WHERE ID = 1");
    outra_->StartTransaction();
    auto confirma = std::async(std::launch::async, [&] {
      if (aposMs < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(aposMs));
      dono_->Commit();
    });
    std::optional<EDatabaseError> falha;
    try {
      Executa(*outra_, "UPDATE T SET V = 2 WHERE ID = 1");
    } catch (const EDatabaseError& e) {
      falha = e;
    }
    confirma.get();
    outra_->Rollback();
    if (dono_->InTransaction()) dono_->Rollback();
    if (!falha) throw std::runtime_error("the update did not fail");
    return *falha;
  }

  TempDatabase db_{"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\nINSERT INTO T VALUES (1, 0);\n"
                   "INSERT INTO T VALUES (2, 0);\n"};
  std::unique_ptr<TSQLConnection> dono_ = db_.Connect();
  std::unique_ptr<TSQLConnection> outra_ = db_.Connect();
};

TEST_F(BloqueioTest, AWaitThatRunsOutIsToldFromAConflictWithACommittedChange) {
  outra_->SetParam("LockTimeout", "1");
  const EDatabaseError esgotada = FalhaDaAtualizacao(-1);
  EXPECT_TRUE(EsperaDeBloqueioEsgotada(esgotada)) << esgotada.Message();

  outra_->SetParam("LockTimeout", "3");
  const EDatabaseError conflito = FalhaDaAtualizacao(200);
  EXPECT_FALSE(EsperaDeBloqueioEsgotada(conflito)) << conflito.Message();
  // The server's text names a deadlock either way.
  EXPECT_NE(esgotada.Message().find("deadlock"), std::string::npos);
  EXPECT_NE(conflito.Message().find("deadlock"), std::string::npos);
}

TEST_F(BloqueioTest, AClaimRefusesAnotherClaimOfItsRowsUntilItEnds) {
  const std::string linha1 = "SELECT ID FROM T WHERE ID = 1 WITH LOCK";
  const std::string linhaDoId = "SELECT ID FROM T WHERE ID = ? WITH LOCK";
  TReserva primeira(*dono_);
  ASSERT_TRUE(primeira.Toma(linha1));
  TReserva segunda(*outra_);
  EXPECT_FALSE(segunda.Toma(linha1));
  // The same statement, its value bound: the claim of row 1 still refuses it.
  EXPECT_FALSE(segunda.Toma(linhaDoId, {"1"}));
  EXPECT_TRUE(segunda.Toma(linhaDoId, {"2"}));
  segunda.Libera();

  // The claim is not the connection's transaction, which works beside it.
  dono_->StartTransaction();
  Executa(*dono_, "UPDATE T SET V = 5 WHERE ID = 2");
  dono_->Commit();

  primeira.Libera();
  EXPECT_TRUE(segunda.Toma(linha1));
  segunda.Libera();
  EXPECT_EQ(db_.Scalar("SELECT LIST(V, ',') FROM (SELECT V FROM T ORDER BY ID)"), "0,5");
}

}  // namespace
}  // namespace dar
