#pragma once
// Timer: a one-shot or repeating call on a run loop at a settable fire date.
//
// A scheduled timer is kept alive by its run loop until it is invalidated or, for
// a one-shot timer, until it has fired; the creator may keep its own shared_ptr to
// change the fire date or invalidate it later. The callback runs on the loop's
// thread. A repeating timer is rescheduled one interval after the fire date it
// fired for; periods missed on the real clock are skipped, not fired in a burst.
// An invalid or fired one-shot timer lets go of its callback (and what it
// captured). invalidate(), setFireDate() and the getters are safe from any thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"

namespace kit {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void(Timer&)>;

  // Schedules a timer that fires interval from now (and then every interval
  // when repeats). A repeating interval below 1 ms is taken as 1 ms.
  static std::shared_ptr<Timer> scheduled(std::chrono::milliseconds interval, bool repeats, Callback fn,
                                          RunLoop& loop = RunLoop::main());
  static std::shared_ptr<Timer> scheduled(std::chrono::milliseconds interval, bool repeats,
                                          std::function<void()> fn, RunLoop& loop = RunLoop::main());

  // A date far enough ahead to never come: setFireDate(distantFuture()) pauses.
  static Clock::TimePoint distantFuture();

  // Moves the next firing to t (on the installed clock's steady time). Ignored
  // once the timer is invalid.
  void setFireDate(Clock::TimePoint t);
  Clock::TimePoint fireDate() const;
  // Stops the timer for good; the loop lets go of it. Safe inside the callback.
  void invalidate();
  bool isValid() const { return valid_.load(); }

  TimerId id() const { return id_; }
  std::chrono::milliseconds interval() const { return interval_; }
  bool repeats() const { return repeats_; }

  Timer(RunLoop& loop, TimerId id, std::chrono::milliseconds interval, bool repeats, Callback fn);

 private:
  friend class RunLoop;

  RunLoop& loop_;  // the loop it is scheduled on; loops outlive their timers' use
  const TimerId id_;
  const std::chrono::milliseconds interval_;
  const bool repeats_;
  std::atomic<bool> valid_{true};
  // Guarded by loop_.mutex_:
  Callback fn_;
  Clock::TimePoint fireDate_{};
  bool scheduled_ = false;
};

}  // namespace kit
