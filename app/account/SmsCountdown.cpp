#include "app/account/SmsCountdown.h"

#include <chrono>
#include <cstdio>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"

namespace app::account {

void SmsCountdown::start(Tick tick) {
  cancel();
  tick_ = std::move(tick);
  remaining_ = kSeconds;
  // The timer's callback runs on the main loop, where this object lives; the
  // destructor invalidates the timer before the object goes.
  timer_ = kit::Timer::scheduled(std::chrono::seconds(1), true, [this] { fire(); });
  fire();  // the first tick at once
}

void SmsCountdown::cancel() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void SmsCountdown::fire() {
  if (remaining_ > 0) {
    tick_(remaining_--);
    return;
  }
  cancel();
  tick_(0);
}

std::string SmsCountdown::title(int remaining) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d秒", remaining % 60);
  return text;
}

}  // namespace app::account
