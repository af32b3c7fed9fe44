#include "messaging/session/KWTimerTable.h"

#include <chrono>

#include "messaging/transport/Timeouts.h"

namespace messaging::session {

KWTimerTable::~KWTimerTable() {
  for (const auto& [tag, id] : timers_) queue_.cancel(id);
}

bool KWTimerTable::setupCallerTimer(double seconds, int64_t tag) {
  if (isSessionTag(tag)) return false;
  arm(seconds, tag);
  return true;
}

void KWTimerTable::arm(double seconds, int64_t tag) {
  // None for 0 or less (or NaN); no practical limit for +inf or a huge value.
  const auto delay = transport::timeoutMillis(seconds);
  if (delay.count() == 0) return;
  releaseTimer(tag);  // the replaced timer never fires
  // The id is only known after scheduling: the expiry looks itself up.
  auto idSlot = std::make_shared<kit::TimerId>(0);
  *idSlot = queue_.asyncAfter(delay, [this, tag, idSlot] {
    auto it = timers_.find(tag);
    if (it == timers_.end() || it->second != *idSlot) return;  // released or replaced
    timers_.erase(it);
    onExpiry_(tag);
  });
  timers_[tag] = *idSlot;
}

bool KWTimerTable::releaseTimer(int64_t tag) {
  auto it = timers_.find(tag);
  if (it == timers_.end()) return false;
  queue_.cancel(it->second);
  timers_.erase(it);
  return true;
}

}  // namespace messaging::session
