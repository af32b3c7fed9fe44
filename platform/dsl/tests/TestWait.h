#pragma once
// Test helpers: waits for a condition with a real-time guard, so that no test
// can hang; the behaviour under test runs on the virtual clock.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/dsl/DClock.h"

namespace dsl::test {

constexpr auto kGuard = std::chrono::seconds(10);

// Polls pred until it holds or the guard passes; returns pred().
inline bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds guard = kGuard) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::yield();
  }
  return true;
}

// Waits until at least n threads wait on the virtual clock.
inline bool WaitersAtLeast(VirtualClock& clock, int n) {
  return Eventually([&] { return clock.waiterCount() >= n; });
}

}  // namespace dsl::test
