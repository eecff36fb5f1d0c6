// TTimer: a periodic timer whose ticks run on an event loop's thread (the
// main loop by default), one tick at a time and never overlapping: the next
// tick is due `Interval` ms after the previous tick handler returned. A timer
// is created disabled. An exception escaping the tick handler is written to
// standard error and the timer keeps ticking.
//
// Thread safety: SetEnabled() and Enabled() may be called from any thread
// (the change takes effect on the loop thread). Everything else, including
// destruction, belongs on the loop thread or to a time when the loop is not
// running. The tick handler may disable or destroy its own timer.
#pragma once

#include <functional>
#include <memory>

#include "platform/EventLoop.h"

namespace dar {

class TTimer {
 public:
  explicit TTimer(TEventLoop& loop = TEventLoop::Main());
  // Disables the timer; a tick already due does not run.
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  // Milliseconds between ticks (default 1000). Changing it while enabled
  // restarts the wait with the new interval. REQUIRES: ms > 0.
  int Interval() const;
  void SetInterval(int ms);

  // Enabling arms the timer: the first tick comes `Interval` ms later (counted
  // from when the loop thread takes the change). Enabling an enabled timer
  // changes nothing; disabling drops a pending tick.
  bool Enabled() const;
  void SetEnabled(bool enabled);

  // The tick handler (OnTimer). Runs on the loop thread.
  void SetOnTimer(std::function<void()> handler);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace dar
