#pragma once
// SmsCountdown: the 59-second wait before another SMS code may be asked for.
// It ticks on the main run loop (at once, then every second) and hands each
// tick the seconds left, 59 down to 1, then 0 once when it is over. Its owner
// (the screen with the get-code button) holds it by value: when the screen
// goes, the countdown stops with it and never touches a released button.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/Timer.h"

namespace app::account {

class SmsCountdown {
 public:
  static constexpr int kSeconds = 59;
  static inline const std::string kGetCodeTitle = "获取验证码";
  using Tick = std::function<void(int remaining)>;

  SmsCountdown() = default;
  SmsCountdown(const SmsCountdown&) = delete;
  SmsCountdown& operator=(const SmsCountdown&) = delete;
  ~SmsCountdown() { cancel(); }

  // Starts afresh (a running countdown is dropped first).
  void start(Tick tick);
  void cancel();
  bool running() const { return timer_ && timer_->isValid(); }
  // The button title for the seconds left: "59秒" ... "01秒".
  static std::string title(int remaining);

 private:
  void fire();
  std::shared_ptr<kit::Timer> timer_;  // the run loop holds it too; invalidated when we go
  Tick tick_;
  int remaining_ = 0;
};

}  // namespace app::account
