#include "platform/Timer.h"

#include <asio/dispatch.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstdint>

namespace dar {

// Shared with the pending wait, so that a tick handler that destroys its own
// timer, or a wait still queued when the timer is gone, finds live state.
struct TTimer::State : std::enable_shared_from_this<TTimer::State> {
  explicit State(TEventLoop& l) : loop(l), timer(l.Context()) {}

  TEventLoop& loop;
  asio::steady_timer timer;
  std::atomic<bool> enabled{false};
  std::atomic<int> interval{1000};
  std::function<void()> onTimer;
  uint64_t generation = 0;  // loop thread only: a wait of an older generation is stale

  // Loop thread: (re)starts the wait when enabled, drops it when not.
  void Arm() {
    ++generation;
    timer.cancel();
    if (!enabled.load()) return;
    timer.expires_after(std::chrono::milliseconds(interval.load()));
    const uint64_t mine = generation;
    timer.async_wait([self = shared_from_this(), mine](const std::error_code& ec) {
      if (ec || mine != self->generation || !self->enabled.load()) return;
      self->Tick();
    });
  }

  void Tick() {
    // The handler may destroy the TTimer: keep our own reference.
    auto keep = shared_from_this();
    const uint64_t before = generation;
    if (onTimer) {
      try {
        std::function<void()> handler = onTimer;
        handler();
      } catch (...) {
        TEventLoop::ReportUnhandled("tick de timer", std::current_exception());
      }
    }
    // Re-arm unless the handler changed the timer (which re-armed it already).
    if (generation == before) Arm();
  }

  void ArmOnLoop() {
    asio::dispatch(loop.Context(), [self = shared_from_this()] { self->Arm(); });
  }
};

TTimer::TTimer(TEventLoop& loop) : state_(std::make_shared<State>(loop)) {}

TTimer::~TTimer() {
  state_->enabled.store(false);
  state_->onTimer = nullptr;
  if (state_->loop.IsLoopThread()) {
    state_->Arm();
  } else {
    state_->ArmOnLoop();
  }
}

int TTimer::Interval() const { return state_->interval.load(); }

void TTimer::SetInterval(int ms) {
  if (ms <= 0) ms = 1;
  if (state_->interval.exchange(ms) != ms && state_->enabled.load()) state_->ArmOnLoop();
}

bool TTimer::Enabled() const { return state_->enabled.load(); }

void TTimer::SetEnabled(bool enabled) {
  if (state_->enabled.exchange(enabled) == enabled) return;
  state_->ArmOnLoop();
}

void TTimer::SetOnTimer(std::function<void()> handler) { state_->onTimer = std::move(handler); }

}  // namespace dar
