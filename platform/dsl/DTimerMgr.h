#pragma once
// `dsl::DTimerMgr`: periodic timers served by one thread of their own. An
// owner creates a timer for its handler, starts it with a period, and the
// manager's thread calls the handler's OnTimer with the timer id once per
// period, outside the manager's lock. Periods run on the installed dsl clock;
// a timer that fell behind by several periods fires once and then keeps its
// period from now (no burst of catch-up calls).
//
// All calls may come from any thread, including from inside OnTimer. Stop and
// Kill wait for a call of that timer in progress on the timer thread, so the
// handler may be destroyed once they return (unless they were called from
// that very call). The manager does not own handlers.
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dsl/DClock.h"

namespace dsl {

class DTimerHandler {
 public:
  virtual ~DTimerHandler() = default;
  // Called on the timer thread each time the timer's period has passed.
  virtual void OnTimer(int timerId) = 0;
};

class DTimerMgr {
 public:
  static constexpr int kMaxTimers = 65536;
  static constexpr int kErrBadTimer = -12;

  DTimerMgr();
  ~DTimerMgr();
  DTimerMgr(const DTimerMgr&) = delete;
  DTimerMgr& operator=(const DTimerMgr&) = delete;

  // A new idle timer for handler: ids are handed out in turn from 0, skipping
  // ids in use; -1 for a null handler or when no id is free.
  int CreateTimer(DTimerHandler* handler);
  // Runs an idle timer every periodMs; 0, or -12 for a period <= 0 or a timer
  // that is unknown or not idle.
  int StartTimer(int id, int periodMs);
  // Makes the timer idle again; 0, or -1 for an unknown id.
  int StopTimer(int id);
  // Removes the timer; 0, or -1 for an unknown id.
  int KillTimer(int id);
  int TimerCount();

 private:
  struct Timer {
    DTimerHandler* handler = nullptr;  // not owned; outlives the timer (see Kill)
    int64_t periodUs = 0;              // 0 while idle
    int64_t dueUs = 0;
  };
  void Loop();
  // Waits until no call of id is in progress (unless on the timer thread).
  void WaitCallDone(std::unique_lock<std::mutex>& lk, int id);

  std::mutex mutex_;
  DCondition cond_;       // wakes the timer thread
  DCondition callDone_;   // wakes Stop/Kill waiting for a call
  std::map<int, Timer> timers_;
  int nextId_ = 0;
  int calling_ = -1;      // id whose handler runs now, -1 for none
  bool changed_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace dsl
