// The process's stop request: cancel actions, the bounded wait for
// registered resources, and the check that stops work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/Parada.h"

namespace dar {
namespace {

using std::chrono::milliseconds;

// TParada keeps process-wide state, so each test begins and ends with it reset.
class ParadaTest : public ::testing::Test {
 protected:
  void SetUp() override { TParada::Reinicia(); }
  void TearDown() override { TParada::Reinicia(); }
};

TEST_F(ParadaTest, RequestRunsActiveCancelsOnceAndVerificaThrowsFromThenOn) {
  std::atomic<int> ativo{0}, desativado{0};
  TParada::Registro registro([&] { ++ativo; });
  TParada::Registro outro([&] { ++desativado; });
  // A deactivated registration must not have its cancel action run by the request.
  outro.Desativa();

  EXPECT_NO_THROW(TParada::Verifica());
  EXPECT_FALSE(TParada::Solicitada());
  TParada::Solicita();
  // The second request must change nothing: the active cancel action still runs just once.
  TParada::Solicita();
  EXPECT_TRUE(TParada::Solicitada());
  EXPECT_THROW(TParada::Verifica(), EParadaSolicitada);
  EXPECT_EQ(ativo.load(), 1);
  EXPECT_EQ(desativado.load(), 0);
}

TEST_F(ParadaTest, WaitEndsWhenTheLastResourceIsReleasedAndCancelsAgainMeanwhile) {
  // With nothing registered there is nothing to wait for, so even a zero bound succeeds.
  EXPECT_TRUE(TParada::AguardaLiberacao(milliseconds(0)));  // nothing registered

  std::atomic<int> cancelamentos{0};
  auto registro = std::make_unique<TParada::Registro>([&] { ++cancelamentos; });
  TParada::Solicita();
  // The resource ignores the first cancels and is released after the third.
  std::thread dono([&] {
    while (cancelamentos.load() < 3) std::this_thread::sleep_for(milliseconds(5));
    registro.reset();
  });
  const auto inicio = std::chrono::steady_clock::now();
  // The owner releases only after the third cancel, so the wait itself must keep calling the
  // cancel action. Finishing well under 2 s shows it repeats promptly instead of sitting out the
  // bound.
  EXPECT_TRUE(TParada::AguardaLiberacao(milliseconds(5000)));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, milliseconds(2000));
  dono.join();
  EXPECT_GE(cancelamentos.load(), 3);
}

TEST_F(ParadaTest, WaitGivesUpAtItsBound) {
  // The empty cancel action never releases this registration, so the wait can only end at its
  // bound: false, no sooner than 300 ms and well before 3 s.
  TParada::Registro preso([] {});
  TParada::Solicita();
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_FALSE(TParada::AguardaLiberacao(milliseconds(300)));
  const auto passou = std::chrono::steady_clock::now() - inicio;
  EXPECT_GE(passou, milliseconds(300));
  EXPECT_LT(passou, milliseconds(3000));
}

}  // namespace
}  // namespace dar
