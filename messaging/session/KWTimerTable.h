#pragma once
// KWTimerTable: the session's one-shot timers, one per tag. Tags -1 to -5 are
// the session's own operations (sign-in, keep-alive, close, logout,
// pre-close; the sign-in's timer is kept by the connection's sign-in machine,
// and -1 stays reserved); every other tag is a caller's send. A new timer under a tag
// cancels the one it replaces, so an operation expires once, by its newest
// time-out. Timers run on the connection queue (the queue that owns the
// session's tables), on the installed clock; every member must be called on
// that queue. The queue is owned by the facade and outlives the table.
#include <cstdint>
#include <functional>
#include <map>

#include "messaging/transport/SerialQueue.h"

namespace messaging::session {

enum KWSessionTimer : int64_t {
  KWTimerSignIn = -1,
  KWTimerKeepAlive = -2,
  KWTimerClose = -3,
  KWTimerLogout = -4,
  KWTimerPreClose = -5,
};

class KWTimerTable {
 public:
  using Expiry = std::function<void(int64_t tag)>;
  // `onExpiry` runs on the queue after the entry has been removed.
  KWTimerTable(transport::SerialQueue& queue, Expiry onExpiry) : queue_(queue), onExpiry_(std::move(onExpiry)) {}
  ~KWTimerTable();

  static bool isSessionTag(int64_t tag) { return tag >= KWTimerPreClose && tag <= KWTimerSignIn; }

  // Time-outs are seconds, read by transport::timeoutMillis: 0 or less (or
  // NaN) arms nothing; +inf or a value past ten years arms ten years.
  // A caller's timer; false (nothing armed) for the session's reserved tags.
  bool setupCallerTimer(double seconds, int64_t tag);
  // The session's own timers.
  void setupSessionTimer(double seconds, KWSessionTimer tag) { arm(seconds, tag); }
  // Cancels and removes; false when the tag had no timer.
  bool releaseTimer(int64_t tag);
  bool has(int64_t tag) const { return timers_.count(tag) != 0; }
  size_t size() const { return timers_.size(); }

 private:
  void arm(double seconds, int64_t tag);

  transport::SerialQueue& queue_;  // the connection queue; owned by the facade
  Expiry onExpiry_;
  std::map<int64_t, kit::TimerId> timers_;
};

}  // namespace messaging::session
