// TEventLoop: the main thread's event loop. Every timer tick of the process,
// every completion notice of a thread object and every piece of work handed
// over from another thread runs here, one at a time, on the thread that runs
// the loop (the "loop thread", the main thread of the service). Code that only
// runs on the loop thread therefore needs no lock.
//
// An exception escaping work run by the loop is written to standard error and
// the loop goes on.
//
// Thread safety: Post(), Stop() and IsLoopThread() may be called from any
// thread; the Run* operations from one thread at a time.
#pragma once

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace dar {

class TEventLoop {
 public:
  // The process's main loop. Never destroyed, so timers and threads may still
  // hand work to it while the process ends.
  static TEventLoop& Main();

  TEventLoop();
  ~TEventLoop();
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // Runs the loop on the calling thread until Stop() is called or the process
  // receives SIGTERM or SIGINT (both only stop the loop). A stop signal held
  // back by HoldStopSignals() is taken now and stops the loop at once. From
  // the first Run() on, stop signals never end the process by themselves.
  void Run();

  // Runs the loop on the calling thread until Stop() is called. Stop signals
  // are left alone: for a process that takes them on a thread of its own
  // (TParada::EscutaSinais), so they arrive even while a tick blocks.
  void RunUntilStopped();

  // Blocks SIGTERM and SIGINT on the calling thread and on the threads it
  // creates from now on, until Run() takes them over. Called first thing at
  // start-up, so a stop request during start-up still ends the process
  // through the loop (closing log line, exit status 0).
  static void HoldStopSignals();
  // Runs the loop for `duration`, or less when Stop() is called.
  void RunFor(std::chrono::milliseconds duration);
  // Runs the loop until `done()` is true (checked after every piece of work
  // and at least every 5 ms) or `timeout` has passed. Returns the last value
  // of `done()`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Makes the running Run* return as soon as the current work has finished.
  // A Stop() while no Run* is active is forgotten.
  void Stop();

  // Hands `work` to the loop thread; it runs there after the work queued
  // before it. Work queued while the loop is not running waits for the next
  // Run*. Exceptions escaping `work` are written to standard error.
  void Post(std::function<void()> work);

  // True on the thread currently running the loop.
  bool IsLoopThread() const;

  // The underlying context, for the platform's own I/O objects (timers).
  asio::io_context& Context() { return context_; }

  // Writes "<executable>: <where>: <text of the exception>" to standard error.
  // For failures that escape a handler and have no other place to go.
  static void ReportUnhandled(const char* where, std::exception_ptr error) noexcept;

 private:
  void RunGuarded(const std::function<bool()>& step);

  asio::io_context context_;
  std::unique_ptr<asio::signal_set> signals_;  // created by the first Run()
  std::atomic<std::thread::id> loopThread_{};
};

// Same as TEventLoop::Main().Post(work).
void PostToMainThread(std::function<void()> work);

}  // namespace dar
