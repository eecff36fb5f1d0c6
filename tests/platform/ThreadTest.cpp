/*
 * Checks the life cycle of TThread: it is created suspended, and Start runs Execute on a thread of
 * its own. OnTerminate then runs on the loop thread while the object still exists, after which the
 * object frees itself. TThreadTeste records what happens into a shared Registro, with its
 * destructor setting liberada. NovaThread heap-allocates one and installs an OnTerminate that
 * records where and when the notice ran, along with the FatalError text. A thread that is never
 * started must be deleted by its owner.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/Exception.h"
#include "platform/Thread.h"

namespace dar {
namespace {

using std::chrono::milliseconds;

struct Registro {
  // Atomic because the worker thread sets these while the test thread polls them.
  std::atomic<bool> executou{false};
  std::atomic<bool> liberada{false};
  std::thread::id threadDoExecute;
  bool avisoNoLaco = false;
  // Starts true so that the later check for false also fails when no notice ran at all.
  bool liberadaDuranteAviso = true;
  std::string erroNoAviso;
  bool sincronizouNoLaco = false;
  int avisos = 0;
};

class TThreadTeste : public TThread {
 public:
  TThreadTeste(TEventLoop& loop, Registro& r, bool falha, bool sincroniza)
      : TThread(loop), r_(r), falha_(falha), sincroniza_(sincroniza) {}
  ~TThreadTeste() override { r_.liberada.store(true); }

 protected:
  void Execute() override {
    r_.threadDoExecute = std::this_thread::get_id();
    if (sincroniza_) Synchronize([this] { r_.sincronizouNoLaco = true; });
    r_.executou.store(true);
    if (falha_) throw EDatabaseError("conexão perdida");
  }

 private:
  Registro& r_;
  bool falha_;
  bool sincroniza_;
};

TThreadTeste* NovaThread(TEventLoop& loop, Registro& r, bool falha = false,
                         bool sincroniza = true) {
  auto* t = new TThreadTeste(loop, r, falha, sincroniza);
  // The notice captures r and loop by reference, so both must outlive the thread object.
  t->OnTerminate = [&r, &loop](TThread& thread) {
    r.avisoNoLaco = loop.IsLoopThread();
    r.liberadaDuranteAviso = r.liberada.load();
    r.erroNoAviso = thread.FatalError();
    ++r.avisos;
  };
  return t;
}

TEST(ThreadTest, CreatedSuspendedThenNoticeRunsOnTheLoopAndTheThreadReleasesItself) {
  TEventLoop loop;
  Registro r;
  TThreadTeste* t = NovaThread(loop, r);
  // The pause leaves time for Execute to run if creation had started it, before checking that it
  // has not.
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(r.executou.load());
  EXPECT_FALSE(t->Started());
  t->Start();
  ASSERT_TRUE(loop.RunUntil([&] { return r.liberada.load(); }, milliseconds(5000)));
  EXPECT_TRUE(r.executou.load());
  EXPECT_TRUE(r.sincronizouNoLaco);
  EXPECT_NE(r.threadDoExecute, std::this_thread::get_id());
  EXPECT_EQ(r.avisos, 1);
  EXPECT_TRUE(r.avisoNoLaco);
  EXPECT_FALSE(r.liberadaDuranteAviso);  // the object was alive while its notice ran
  EXPECT_EQ(r.erroNoAviso, "");
}

TEST(ThreadTest, FailureOfExecuteIsKeptForTheNoticeAndReported) {
  TEventLoop loop;
  Registro r;
  testing::internal::CaptureStderr();
  NovaThread(loop, r, true)->Start();
  ASSERT_TRUE(loop.RunUntil([&] { return r.liberada.load(); }, milliseconds(5000)));
  // The failure of Execute is kept as its exception class and message, which the notice reads
  // through FatalError.
  EXPECT_EQ(r.erroNoAviso, "Exceção EDatabaseError: conexão perdida");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("conexão perdida"), std::string::npos);
}

TEST(ThreadTest, ThreadWaitsUntilItsNoticeHasRun) {
  TEventLoop loop;
  Registro r;
  // Synchronize is not used, so Execute can run to its end without the loop. The poll below then
  // waits up to 500 times 10 ms for it to finish.
  NovaThread(loop, r, false, false)->Start();
  // Execute has finished, but without the loop running the notice cannot
  // run: the object stays alive.
  for (int i = 0; i < 500 && !r.executou.load(); ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(r.executou.load());
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(r.liberada.load());
  EXPECT_EQ(r.avisos, 0);
  ASSERT_TRUE(loop.RunUntil([&] { return r.liberada.load(); }, milliseconds(5000)));
  EXPECT_EQ(r.avisos, 1);
}

TEST(ThreadTest, NeverStartedThreadIsFreedByItsOwner) {
  TEventLoop loop;
  Registro r;
  // Never started, so the thread cannot free itself and the caller deletes it; the destructor
  // runs, Execute never does.
  delete NovaThread(loop, r);
  EXPECT_TRUE(r.liberada.load());
  EXPECT_FALSE(r.executou.load());
}

TEST(ThreadTest, TerminateIsVisibleToTheThread) {
  TEventLoop loop;
  Registro r;
  TThreadTeste* t = NovaThread(loop, r);
  EXPECT_FALSE(t->Terminated());
  // Terminate only sets a flag here; the thread was never started and still has to be deleted.
  t->Terminate();
  EXPECT_TRUE(t->Terminated());
  delete t;
}

}  // namespace
}  // namespace dar
