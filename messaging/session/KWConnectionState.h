#pragma once
// The session's connection state record (1 idle, 2 connected, 3 receiving the
// first unread sync, 4 connecting, 6 off-line without retry) and the
// reconnect schedule (4, 8, 10, then 15 s for every later attempt). Plain
// values; the state record locks itself, since the facade's queue reads it
// while the connection queue writes it.
#include <array>
#include <chrono>
#include <mutex>

#include "messaging/transport/KWSessionEvents.h"

namespace messaging::session {

inline constexpr int KWStateOffline = 6;

// The wait before reconnect attempt number `retryConnectTimes` (from 0).
inline std::chrono::seconds reconnectDelay(int retryConnectTimes) {
  constexpr std::array<int, 3> kFirstDelays{4, 8, 10};
  constexpr int kLaterDelay = 15;
  return std::chrono::seconds(retryConnectTimes >= 0 && retryConnectTimes < static_cast<int>(kFirstDelays.size())
                                  ? kFirstDelays[static_cast<size_t>(retryConnectTimes)]
                                  : kLaterDelay);
}

class StateManager {
 public:
  int64_t state() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  bool isReceived() const {
    std::lock_guard lock(mutex_);
    return isReceived_;
  }
  // 1 also clears isReceived; 3 sets it.
  void setState(int64_t state) {
    std::lock_guard lock(mutex_);
    if (state == transport::KWStateDisconnected) isReceived_ = false;
    if (state == transport::KWStateReceiving) isReceived_ = true;
    state_ = state;
  }
  void resetState() { setState(transport::KWStateDisconnected); }

 private:
  mutable std::mutex mutex_;
  int64_t state_ = transport::KWStateDisconnected;
  bool isReceived_ = false;
};

}  // namespace messaging::session
