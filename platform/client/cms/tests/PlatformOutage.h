#pragma once
// Test tooling for a central server that goes away under a client handle and
// comes back: a platform clock that follows real time and jumps a whole
// reconnection period at once, the connection statuses the handle reports,
// and the wait past the client's reconnection tick.
//
// TickingClock is installed for the platform (dsl) while it lives: make it
// before the handle and its threads, end it after them. Its own thread moves
// the time on in small steps, so that the peers' real time, the play
// pipeline's pacing and every time-out run as usual; jump() moves it a whole
// period at once, so a test meets the reconnection tick without sleeping
// through it. Every wait here has a time-out of real time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/dsl/DClock.h"

namespace cms_test {

class TickingClock {
 public:
  static constexpr int64_t kStepMs = 5;

  TickingClock() : scope_(&clock_), ticker_([this] { Run(); }) {}
  ~TickingClock() {
    stop_ = true;
    ticker_.join();
  }
  TickingClock(const TickingClock&) = delete;
  TickingClock& operator=(const TickingClock&) = delete;

  void jump(int64_t ms) { clock_.advance(ms); }

 private:
  void Run() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
      clock_.advance(kStepMs);
    }
  }

  dsl::VirtualClock clock_;
  dsl::ScopedClock scope_;
  std::atomic<bool> stop_{false};
  std::thread ticker_;  // last: it starts once the clock is installed
};

// Polls pred (real time) until it holds, at most guard.
template <class Pred>
bool Within(Pred pred, std::chrono::milliseconds guard = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The connection statuses a handle reports (1 up, 2 down), in order.
class ConnectionReports {
 public:
  static constexpr int kUp = 1;
  static constexpr int kDown = 2;

  // Listens to the handle's reports; false when the handle has no queue.
  bool Watch(int handle) {
    auto client = VPSdk::LookupHandle(handle);
    return client && client->Queue() && client->Queue()->SetConnectStatusCallback(&OnStatus, this) == 0;
  }
  std::vector<int> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Waits until the last report is status.
  bool WaitFor(int status) {
    return Within([&] {
      const std::vector<int> seen = Seen();
      return !seen.empty() && seen.back() == status;
    });
  }

 private:
  static void OnStatus(int, int status, void* user) {
    auto* self = static_cast<ConnectionReports*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->seen_.push_back(status);
  }
  std::mutex mutex_;
  std::vector<int> seen_;
};

// The handle's central-management module (null when there is none).
inline VPSdk::CMSClientMdl* CmsOf(int handle) {
  auto client = VPSdk::LookupHandle(handle);
  VPSdk::VPSDKEntityImpl* entity = client ? client->Entity() : nullptr;
  return entity ? dynamic_cast<VPSdk::CMSClientMdl*>(entity->GetCMSClientMdl()) : nullptr;
}

// Moves the time past the reconnection's tick and waits until whatever the
// tick started is over: a login the client made by itself, or none at all.
inline bool PassTheReconnectionTick(TickingClock& clock, int handle) {
  VPSdk::CMSClientMdl* cms = CmsOf(handle);
  if (cms == nullptr) return false;
  clock.jump(VPSdk::CMSClientMdl::kReconnectPeriodMs);
  return Within([&] {
    const VPSdk::LoginState state = cms->GetLoginState();
    return state == VPSdk::LoginState::kLoggedOut || state == VPSdk::LoginState::kLoggedIn;
  });
}

}  // namespace cms_test
