#include "platform/Thread.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/Exception.h"

namespace dar {
namespace {

// One hand-over to the loop thread that the handing thread waits for.
struct HandOver {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr error;

  void Finish(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    error = std::move(e);
    finished = true;
    done.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return finished; });
  }
};

// Runs `work` on the loop thread and blocks until it has run. Returns the
// exception `work` raised, if any.
std::exception_ptr RunOnLoopAndWait(TEventLoop& loop, const std::function<void()>& work) {
  if (loop.IsLoopThread()) {
    try {
      work();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  auto handOver = std::make_shared<HandOver>();
  loop.Post([handOver, &work] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    handOver->Finish(error);
  });
  handOver->Wait();
  return handOver->error;
}

}  // namespace

TThread::TThread(TEventLoop& loop) : loop_(loop) {}

TThread::~TThread() = default;

void TThread::Start() {
  // Set before the thread exists: once it runs, the object may be gone.
  started_ = true;
  try {
    std::thread([this] { Body(); }).detach();
  } catch (const std::system_error& e) {
    started_ = false;
    throw EThread(std::string("Thread creation error: ") + e.what());
  }
}

void TThread::Synchronize(const std::function<void()>& work) {
  if (std::exception_ptr error = RunOnLoopAndWait(loop_, work)) std::rethrow_exception(error);
}

void TThread::Body() noexcept {
  try {
    Execute();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    try {
      fatalError_ = DescribeException(error);
    } catch (...) {
    }
    TEventLoop::ReportUnhandled("thread", error);
  }
  if (OnTerminate) {
    std::exception_ptr error = RunOnLoopAndWait(loop_, [this] { OnTerminate(*this); });
    if (error) TEventLoop::ReportUnhandled("aviso de término de thread", error);
  }
  delete this;
}

}  // namespace dar
