/*
 * Keeps timers in a map ordered by id and serves them from one thread. Loop sleeps until the
 * earliest due time, then calls the handlers that are due with the mutex released. Start, Stop and
 * Kill edit the map under that mutex and set changed_ so that Loop works out its sleep again.
 */
#include "platform/dsl/DTimerMgr.h"

#include <climits>

#include "platform/dsl/DThread.h"

namespace dsl {

// thread_ is the last member declared, so the mutex, map and flags that Loop uses are built before
// it runs.
DTimerMgr::DTimerMgr() { thread_ = std::thread(&DTimerMgr::Loop, this); }

DTimerMgr::~DTimerMgr() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    quit_ = true;
  }
  cond_.NotifyAll();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

int DTimerMgr::CreateTimer(DTimerHandler* handler) {
  if (!handler) return -1;
  std::lock_guard<std::mutex> lk(mutex_);
  // The limit is far below the number of possible ids, so the search for an unused one below must
  // end.
  if (static_cast<int>(timers_.size()) >= kMaxTimers) return -1;
  while (timers_.count(nextId_)) nextId_ = nextId_ == INT_MAX ? 0 : nextId_ + 1;
  const int id = nextId_;
  nextId_ = nextId_ == INT_MAX ? 0 : nextId_ + 1;
  timers_[id].handler = handler;
  return id;
}

int DTimerMgr::StartTimer(int id, int periodMs) {
  if (periodMs <= 0) return kErrBadTimer;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.periodUs != 0) return kErrBadTimer;
    it->second.periodUs = static_cast<int64_t>(periodMs) * 1000;
    it->second.dueUs = GetClock().MonotonicUs() + it->second.periodUs;
    changed_ = true;
  }
  cond_.NotifyAll();
  return 0;
}

void DTimerMgr::WaitCallDone(std::unique_lock<std::mutex>& lk, int id) {
  // On the timer thread the call in progress is the caller's own, and waiting for it would
  // deadlock.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  callDone_.Wait(lk, [&] { return calling_ != id; });
}

int DTimerMgr::StopTimer(int id) {
  std::unique_lock<std::mutex> lk(mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return -1;
  it->second.periodUs = 0;
  changed_ = true;
  WaitCallDone(lk, id);
  return 0;
}

int DTimerMgr::KillTimer(int id) {
  std::unique_lock<std::mutex> lk(mutex_);
  if (!timers_.erase(id)) return -1;
  changed_ = true;
  WaitCallDone(lk, id);
  return 0;
}

int DTimerMgr::TimerCount() {
  std::lock_guard<std::mutex> lk(mutex_);
  return static_cast<int>(timers_.size());
}

void DTimerMgr::Loop() {
  SetCurrentThreadName("DTimerMgr");
  std::unique_lock<std::mutex> lk(mutex_);
  while (!quit_) {
    // Earliest due timer.
    int64_t next = -1;
    for (const auto& [id, t] : timers_) {
      if (t.periodUs > 0 && (next < 0 || t.dueUs < next)) next = t.dueUs;
    }
    changed_ = false;
    Clock& clock = GetClock();
    if (next < 0 || clock.MonotonicUs() < next) {
      cond_.WaitUntilMonotonicUs(lk, next, [&] { return quit_ || changed_; });
      // A wake for a change goes on to the scan, which fires nothing that is not due; the outer
      // loop then finds the new earliest time.
      if (!quit_ && !changed_ && (next < 0 || clock.MonotonicUs() < next)) continue;
      if (quit_) break;
    }
    // Fire every timer that is due, one call at a time, outside the lock.
    const int64_t now = clock.MonotonicUs();
    for (auto it = timers_.begin(); it != timers_.end() && !quit_;) {
      const int id = it->first;
      Timer& t = it->second;
      if (t.periodUs <= 0 || t.dueUs > now) {
        ++it;
        continue;
      }
      // With a 40 ms period and a due time of 100, firing at 110 gives 140. Firing at 190 also
      // gives 140, which has passed, so the next is 190 + 40 = 230.
      t.dueUs += t.periodUs;
      if (t.dueUs <= now) t.dueUs = now + t.periodUs;
      // Copied while locked, since the entry may be erased during the call.
      DTimerHandler* handler = t.handler;
      calling_ = id;
      lk.unlock();
      handler->OnTimer(id);
      lk.lock();
      calling_ = -1;
      callDone_.NotifyAll();
      // The map may have changed during the call; continue after this id.
      it = timers_.upper_bound(id);
    }
  }
}

}  // namespace dsl
