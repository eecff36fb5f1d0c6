// TThread: a thread object that is created suspended and started with
// Start(). When Execute() has returned (or raised), the thread hands its
// completion notice (OnTerminate) to the event loop thread and waits until
// the notice has run there; then the object deletes itself
// (free-on-terminate). So a started TThread must have been made with `new`,
// and nobody may touch it once its notice has run.
//
// A failure escaping Execute() is kept as FatalError() (readable in the
// notice) and written to standard error; the notice runs all the same.
//
// Thread safety: Terminate() and Terminated() from any thread; the rest from
// the thread that owns the object (before Start()) or from Execute().
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/EventLoop.h"

namespace dar {

class TThread {
 public:
  // Created suspended; the completion notice will run on `loop`.
  explicit TThread(TEventLoop& loop = TEventLoop::Main());
  // Deleting is for a thread that was never started (its creator owns it);
  // a started thread deletes itself.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the thread; from now on the object owns itself. REQUIRES: called
  // once. Raises EThread "Thread creation error: <reason>" when no thread can
  // be created; the object then stays suspended and owned by the caller.
  void Start();
  // True once Start() has succeeded. REQUIRES: the object is known to be
  // alive (before Start(), or from Execute() or the notice).
  bool Started() const { return started_; }

  // Asks Execute() to finish; Execute() polls Terminated().
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  // The completion notice: runs on the loop thread after Execute() has
  // returned, while the thread waits; the object is deleted right after it.
  // REQUIRES: set before Start().
  std::function<void(TThread&)> OnTerminate;

  // The text of a failure that escaped Execute(), empty if none.
  const std::string& FatalError() const { return fatalError_; }

 protected:
  // The thread's body.
  virtual void Execute() = 0;

  // Runs `work` on the loop thread and waits until it has run there. An
  // exception from `work` is raised again here.
  void Synchronize(const std::function<void()>& work);

 private:
  void Body() noexcept;

  TEventLoop& loop_;
  bool started_ = false;
  std::atomic<bool> terminated_{false};
  std::string fatalError_;
};

}  // namespace dar
