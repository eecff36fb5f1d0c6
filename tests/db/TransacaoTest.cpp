/*
 * Tests TTransacao, a scope over a connection's transaction, and TPontoSalvamento, a savepoint
 * inside one, against a temporary database with a single table T. The fixture's Insere adds a row
 * through a parameterised query on conn_, and Ids reads the IDs back in order as one
 * comma-separated text, empty when T has no rows. The tests show that a scope not confirmed rolls
 * back on exit, that a second scope on an active transaction throws, that a kept or borrowed
 * transaction outlives its scope, and that savepoints undo only later rows unless released.
 */
#include "db/Transacao.h"

#include <gtest/gtest.h>

#include "core/Exception.h"
#include "db/SQLQuery.h"
#include "support/TempDatabase.h"

namespace dar {
namespace {

using test::TempDatabase;

class TransacaoTest : public ::testing::Test {
 protected:
  void Insere(int id) {
    TSQLQuery q(conn_.get());
    q.SetSQL("INSERT INTO T (ID) VALUES (:ID)");
    q.ParamByName("ID").SetInteger(id);
    q.ExecSQL();
  }
  std::string Ids() const { return db_.Scalar("SELECT LIST(ID, ',') FROM (SELECT ID FROM T ORDER BY ID)"); }

  // db_ is declared before conn_, so the database exists before Connect is called, and the
  // connection is destroyed before it.
  TempDatabase db_{"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);\n"};
  std::unique_ptr<TSQLConnection> conn_ = db_.Connect();
};

TEST_F(TransacaoTest, RollsBackUnlessCommitted) {
  {
    TTransacao transacao(*conn_);
    Insere(1);
    EXPECT_TRUE(transacao.Ativa());
  }
  // Leaving the scope without Confirma rolled back row 1 and ended the transaction.
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(Ids(), "");
  {
    TTransacao transacao(*conn_);
    Insere(2);
    transacao.Confirma();
    EXPECT_FALSE(transacao.Ativa());
  }
  EXPECT_EQ(Ids(), "2");
}

TEST_F(TransacaoTest, StartsOnlyWhenNoneIsActiveAndEndsOnlyItsOwn) {
  TTransacao primeira(*conn_);
  // A new scope on a connection that already has a transaction throws instead of sharing it.
  EXPECT_THROW(TTransacao segunda(*conn_), EDatabaseError);
  primeira.Cancela();
  EXPECT_THROW(primeira.Confirma(), EDatabaseError);
  // A later transaction of the connection is not the scope's to end.
  conn_->StartTransaction();
  Insere(3);
  EXPECT_FALSE(primeira.Ativa());
  // DaConexao wraps the transaction the connection already has, here the one started by hand, so
  // its Confirma commits row 3.
  TTransacao::DaConexao(*conn_).Confirma();
  EXPECT_EQ(Ids(), "3");
}

TEST_F(TransacaoTest, KeptOrBorrowedTransactionOutlivesTheScope) {
  // Mantem on a temporary lets the transaction outlive the scope, and a DaConexao scope ending
  // without Confirma leaves it open as well.
  TTransacao(*conn_).Mantem();
  Insere(4);
  { TTransacao emprestada = TTransacao::DaConexao(*conn_); }
  EXPECT_TRUE(conn_->InTransaction());
  conn_->Commit();
  EXPECT_EQ(Ids(), "4");
  // With no transaction active, DaConexao throws.
  EXPECT_THROW(TTransacao::DaConexao(*conn_), EDatabaseError);
}

TEST_F(TransacaoTest, SavepointUndoesOnlyWhatFollowsItUnlessReleased) {
  TTransacao transacao(*conn_);
  Insere(1);
  {
    TPontoSalvamento ponto(transacao);
    Insere(2);
  }
  {
    TPontoSalvamento ponto(transacao);
    Insere(3);
    ponto.Libera();
  }
  {
    TPontoSalvamento ponto(transacao);
    Insere(4);
    ponto.Desfaz();
    Insere(5);
  }
  // Nested points, and points one after another at the same depth.
  {
    TPontoSalvamento externo(transacao);
    Insere(6);
    {
      TPontoSalvamento interno(transacao);
      Insere(7);
    }
    {
      TPontoSalvamento interno(transacao);
      Insere(8);
      interno.Libera();
    }
    externo.Libera();
  }
  {
    TPontoSalvamento externo(transacao);
    Insere(9);
    TPontoSalvamento interno(transacao);
    Insere(10);
    interno.Libera();
    externo.Desfaz();
  }
  transacao.Confirma();
  // Row 1 stays; 2 is undone because its point was never released; 3 is kept by Libera; 4 is
  // undone by Desfaz while 5, added after, stays; 7 is undone by its inner point while 6 and 8 are
  // kept; 9 and 10 are undone by the outer Desfaz even though the inner point was released.
  EXPECT_EQ(Ids(), "1,3,5,6,8");
}

TEST_F(TransacaoTest, SavepointAfterItsTransactionEndedDoesNothing) {
  TTransacao transacao(*conn_);
  {
    TPontoSalvamento ponto(transacao);
    Insere(6);
    transacao.Confirma();
  }
  EXPECT_EQ(Ids(), "6");
  // After the transaction has ended, a new savepoint on it throws; the point left after Confirma
  // ended its scope without undoing row 6.
  EXPECT_THROW(TPontoSalvamento{transacao}, EDatabaseError);
}

}  // namespace
}  // namespace dar
