// Bounded waits for calls that could block for good (a database call left
// waiting by a process that ended): a test must never hang.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace dar::test {

// Runs `chamada` on a thread of its own and waits for it up to `limite`.
// Its exceptions are raised again here. When it does not return in time the
// test program cannot end cleanly any more (the thread stays blocked), so it
// reports `oQue` on standard error and ends at once with status 1.
inline void ExecutaComLimite(const std::string& oQue, const std::function<void()>& chamada,
                             std::chrono::milliseconds limite) {
  std::promise<void> promessa;
  std::future<void> fim = promessa.get_future();
  std::thread executor([&] {
    try {
      chamada();
      promessa.set_value();
    } catch (...) {
      promessa.set_exception(std::current_exception());
    }
  });
  if (fim.wait_for(limite) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s did not return within %lld ms\n", oQue.c_str(),
                 static_cast<long long>(limite.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  // Joined, not detached: a thread still ending when the program ends
  // upsets the leak checker.
  executor.join();
  fim.get();
}

}  // namespace dar::test
