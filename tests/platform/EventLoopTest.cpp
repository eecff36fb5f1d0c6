/*
 * Checks that TEventLoop runs posted work only while one of its Run methods is active, on the
 * thread running it, in posting order, and that it keeps going after work throws. It also checks
 * that TTimer, bound to one loop, fires its handler on that loop only while enabled. Each test
 * builds a private loop, except the signal case, which uses the process-wide Main() loop. Run
 * returns after Stop, and RunUntil returns whether its predicate became true before the deadline.
 * RunFor runs for a fixed time, which the tests use to show that nothing more fires.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Timer.h"

namespace dar {
namespace {

using std::chrono::milliseconds;

TEST(EventLoopTest, WorkPostedFromOtherThreadsRunsOnTheLoopThreadInOrder) {
  TEventLoop loop;
  std::vector<int> ordem;
  // Starts true and is only ANDed, so one task run off the loop thread leaves it false.
  bool naThreadDoLaco = true;
  std::thread outra([&] {
    for (int i = 0; i < 100; ++i)
      loop.Post([&, i] {
        naThreadDoLaco = naThreadDoLaco && loop.IsLoopThread();
        ordem.push_back(i);
      });
  });
  // Joining first means all 100 posts are queued before the loop starts, so the next check shows
  // that posting alone runs nothing.
  outra.join();
  EXPECT_TRUE(ordem.empty());  // nothing runs until the loop does
  ASSERT_TRUE(loop.RunUntil([&] { return ordem.size() == 100; }, milliseconds(5000)));
  EXPECT_TRUE(naThreadDoLaco);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ordem[static_cast<size_t>(i)], i);
  // Once RunUntil has returned, the calling thread no longer counts as the loop thread.
  EXPECT_FALSE(loop.IsLoopThread());
}

TEST(EventLoopTest, FailingWorkIsReportedAndTheLoopGoesOn) {
  TEventLoop loop;
  bool depois = false;
  testing::internal::CaptureStderr();
  // The throwing task is queued ahead of the flag task, so the flag being set shows the queue went
  // on after the failure; the failure's text must still reach stderr.
  loop.Post([] { throw std::runtime_error("falha na tarefa"); });
  loop.Post([&] { depois = true; });
  EXPECT_TRUE(loop.RunUntil([&] { return depois; }, milliseconds(5000)));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("falha na tarefa"), std::string::npos);
}

TEST(EventLoopTest, StopEndsRunAndTerminationSignalsStopTheMainLoop) {
  TEventLoop loop;
  loop.Post([&] { loop.Stop(); });
  loop.Run();  // returns because of Stop()

  // Each signal is raised from inside work on the Main() loop. Run returning, and the test
  // reaching its end, show the signal stops that loop instead of ending the process. The second
  // pass shows Main() can run again afterwards.
  for (int sinal : {SIGTERM, SIGINT}) {
    TEventLoop& principal = TEventLoop::Main();
    principal.Post([sinal] { std::raise(sinal); });
    principal.Run();  // returns: the signal only stops the loop
  }
  SUCCEED();
}

TEST(TimerTest, TicksRunOnTheLoopThreadUntilDisabled) {
  TEventLoop loop;
  TTimer timer(loop);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  int ticks = 0;
  bool naThreadDoLaco = true;
  timer.SetInterval(10);
  timer.SetOnTimer([&] {
    naThreadDoLaco = naThreadDoLaco && loop.IsLoopThread();
    // The handler disables the timer on its third tick; the 60 ms run that follows, six intervals
    // long, must add no tick.
    if (++ticks == 3) timer.SetEnabled(false);
  });
  loop.RunFor(milliseconds(50));
  EXPECT_EQ(ticks, 0);  // created disabled
  timer.SetEnabled(true);
  EXPECT_TRUE(loop.RunUntil([&] { return ticks == 3; }, milliseconds(5000)));
  loop.RunFor(milliseconds(60));
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(naThreadDoLaco);
}

TEST(TimerTest, FirstTickComesOneIntervalAfterEnabling) {
  TEventLoop loop;
  TTimer timer(loop);
  timer.SetInterval(150);
  std::chrono::steady_clock::time_point tick;
  timer.SetOnTimer([&] { tick = std::chrono::steady_clock::now(); });
  const auto inicio = std::chrono::steady_clock::now();
  timer.SetEnabled(true);
  // A default time_point has a zero count, so a nonzero one marks that the handler ran.
  ASSERT_TRUE(loop.RunUntil([&] { return tick.time_since_epoch().count() != 0; }, milliseconds(5000)));
  EXPECT_GE(tick - inicio, milliseconds(150));
}

TEST(TimerTest, FailingTickIsReportedAndTheTimerKeepsTicking) {
  TEventLoop loop;
  TTimer timer(loop);
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&] {
    ++ticks;
    throw std::runtime_error("monitor indisponível");
  });
  testing::internal::CaptureStderr();
  timer.SetEnabled(true);
  EXPECT_TRUE(loop.RunUntil([&] { return ticks >= 3; }, milliseconds(5000)));
  timer.SetEnabled(false);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("monitor indisponível"), std::string::npos);
}

TEST(TimerTest, TickHandlerMayDestroyItsTimer) {
  TEventLoop loop;
  // Heap-allocated so the handler can delete it. A 5 ms interval over a 60 ms run would allow
  // about a dozen ticks, but only the one that destroyed the timer may happen.
  auto* timer = new TTimer(loop);
  int ticks = 0;
  timer->SetInterval(5);
  timer->SetOnTimer([&] {
    ++ticks;
    delete timer;
  });
  timer->SetEnabled(true);
  loop.RunFor(milliseconds(60));
  EXPECT_EQ(ticks, 1);
}

TEST(TimerTest, EnablingFromAnotherThreadTakesEffectOnTheLoop) {
  TEventLoop loop;
  TTimer timer(loop);
  int ticks = 0;
  timer.SetInterval(5);
  timer.SetOnTimer([&] { ++ticks; });
  // The thread is joined before the loop runs, so Enabled() must already report the change, while
  // the ticks themselves still come from the loop.
  std::thread([&] { timer.SetEnabled(true); }).join();
  EXPECT_TRUE(timer.Enabled());
  EXPECT_TRUE(loop.RunUntil([&] { return ticks >= 2; }, milliseconds(5000)));
  timer.SetEnabled(false);
  const int fim = ticks;
  loop.RunFor(milliseconds(30));
  EXPECT_EQ(ticks, fim);
}

TEST(TimerTest, DestroyedTimerNeverTicks) {
  TEventLoop loop;
  int ticks = 0;
  {
    TTimer timer(loop);
    timer.SetInterval(5);
    timer.SetOnTimer([&] { ++ticks; });
    timer.SetEnabled(true);
  }
  // The timer was enabled and destroyed before the loop ever ran, so nothing it had scheduled may
  // fire.
  loop.RunFor(milliseconds(30));
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace dar
