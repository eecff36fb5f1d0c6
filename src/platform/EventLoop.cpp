#include "platform/EventLoop.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <signal.h>
#include <cstdio>
#include <exception>

#include "core/AppPath.h"
#include "core/Exception.h"

namespace dar {
namespace {

constexpr std::chrono::milliseconds kFatiaRunUntil{5};

// Marks the calling thread as the loop thread for the lifetime of one Run*.
class LoopThreadMark {
 public:
  explicit LoopThreadMark(std::atomic<std::thread::id>& slot) : slot_(slot) {
    slot_.store(std::this_thread::get_id());
  }
  ~LoopThreadMark() { slot_.store(std::thread::id()); }

 private:
  std::atomic<std::thread::id>& slot_;
};

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

TEventLoop& TEventLoop::Main() {
  static TEventLoop* const loop = new TEventLoop();
  return *loop;
}

TEventLoop::TEventLoop() = default;
TEventLoop::~TEventLoop() = default;  // signals_ goes before context_ (declaration order)

void TEventLoop::ReportUnhandled(const char* where, std::exception_ptr error) noexcept {
  try {
    const std::string line =
        ExecutableBaseName() + ": " + where + ": " + DescribeException(error) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  } catch (...) {
  }
}

void TEventLoop::RunGuarded(const std::function<bool()>& step) {
  LoopThreadMark mark(loopThread_);
  auto guard = asio::make_work_guard(context_);
  context_.restart();
  while (true) {
    try {
      if (!step()) break;
    } catch (...) {
      ReportUnhandled("laço principal", std::current_exception());
    }
  }
}

void TEventLoop::HoldStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TEventLoop::Run() {
  // The signal set stays registered after Run(): a second stop signal while
  // the process ends (closing log line) is absorbed instead of killing it.
  if (!signals_) signals_ = std::make_unique<asio::signal_set>(context_, SIGTERM, SIGINT);
  signals_->async_wait([this](const std::error_code& ec, int) {
    if (!ec) Stop();
  });
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  RunGuarded([this] {
    context_.run();
    return false;
  });
  // Work still queued (a due tick, a notice) does not run after the stop.
  signals_->cancel();
}

void TEventLoop::RunUntilStopped() {
  RunGuarded([this] {
    context_.run();
    return false;
  });
}

void TEventLoop::RunFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  RunGuarded([this, end] {
    context_.run_until(end);
    return !context_.stopped() && std::chrono::steady_clock::now() < end;
  });
}

bool TEventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool result = done();
  if (result) return true;
  RunGuarded([&] {
    // Short slices: `done()` may also depend on other threads.
    context_.run_one_until(std::min(end, std::chrono::steady_clock::now() + kFatiaRunUntil));
    result = done();
    return !result && !context_.stopped() && std::chrono::steady_clock::now() < end;
  });
  return result;
}

void TEventLoop::Stop() { context_.stop(); }

void TEventLoop::Post(std::function<void()> work) {
  asio::post(context_, [work = std::move(work)] {
    try {
      work();
    } catch (...) {
      ReportUnhandled("tarefa do laço principal", std::current_exception());
    }
  });
}

bool TEventLoop::IsLoopThread() const { return loopThread_.load() == std::this_thread::get_id(); }

void PostToMainThread(std::function<void()> work) { TEventLoop::Main().Post(std::move(work)); }

}  // namespace dar
