/*
 * Supplies the real clocks' readings and a time moved by hand, both reached through one installed
 * pointer where null means the real clock. A virtual jump changes the time first, then the
 * generation, then wakes the registered waiters; a waiter that sees the new generation therefore
 * also sees the new time. Waiters note the generation they looked at, and settle counts those that
 * have caught up. One mutex guards the waiter set and these notes.
 */
#include "platform/dsl/DClock.h"

#include <ctime>

namespace dsl {

namespace {
RealClock& TheRealClock() {
  static RealClock clock;
  return clock;
}
std::atomic<Clock*> gClock{nullptr};
}  // namespace

int64_t RealClock::MonotonicUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t RealClock::WallUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

VirtualClock::VirtualClock(int64_t wallMs) : monoUs_(1000000000LL), wallUs_(wallMs * 1000) {}

void VirtualClock::AddWaiter(DClockWaiter* w) {
  std::lock_guard<std::mutex> lk(waitersMutex_);
  // Generations start at 1, so 0 keeps a new waiter from counting as settled before it has looked
  // at the time.
  w->seenGeneration = 0;
  waiters_.insert(w);
}

void VirtualClock::RemoveWaiter(DClockWaiter* w) {
  std::lock_guard<std::mutex> lk(waitersMutex_);
  waiters_.erase(w);
}

void VirtualClock::NoteWaiting(DClockWaiter* w, uint64_t generation) {
  {
    std::lock_guard<std::mutex> lk(waitersMutex_);
    // A sleeping waiter comes back here after every short slice; only its first note of a
    // generation can change what settle counts.
    if (w->seenGeneration == generation) return;
    w->seenGeneration = generation;
  }
  settledCv_.notify_all();
}

bool VirtualClock::settle(int n, std::chrono::milliseconds guard) {
  std::unique_lock<std::mutex> lk(waitersMutex_);
  return settledCv_.wait_for(lk, guard, [&] {
    const uint64_t now = generation_.load(std::memory_order_acquire);
    int settled = 0;
    for (const DClockWaiter* w : waiters_) settled += w->seenGeneration == now;
    return settled >= n;
  });
}

void VirtualClock::advanceUs(int64_t us) {
  // Zero or less moves no time but still starts a new generation and wakes the waiters.
  if (us > 0) {
    monoUs_.fetch_add(us, std::memory_order_acq_rel);
    wallUs_.fetch_add(us, std::memory_order_acq_rel);
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
  WakeAll();
}

void VirtualClock::setWallMs(int64_t wallMs) {
  wallUs_.store(wallMs * 1000, std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_acq_rel);
  WakeAll();
}

int VirtualClock::waiterCount() {
  std::lock_guard<std::mutex> lk(waitersMutex_);
  return static_cast<int>(waiters_.size());
}

void VirtualClock::WakeAll() {
  std::lock_guard<std::mutex> lk(waitersMutex_);
  for (DClockWaiter* w : waiters_) w->OnClockAdvanced();
}

Clock& GetClock() {
  Clock* c = gClock.load(std::memory_order_acquire);
  return c ? *c : TheRealClock();
}

Clock* SetClock(Clock* clock) {
  return gClock.exchange(clock, std::memory_order_acq_rel);
}

bool ToLocalCalendar(int64_t wallMs, DCalendar* out) {
  if (!out) return false;
  int64_t secs = wallMs / 1000;
  int64_t ms = wallMs % 1000;
  // Division rounds toward zero: -1 ms gives 0 s and -1 ms, corrected here to -1 s and 999 ms.
  if (ms < 0) {
    ms += 1000;
    secs -= 1;
  }
  const time_t t = static_cast<time_t>(secs);
  struct tm tmv {};
  if (!localtime_r(&t, &tmv)) return false;
  out->year = tmv.tm_year + 1900;
  out->month = tmv.tm_mon + 1;
  out->day = tmv.tm_mday;
  out->hour = tmv.tm_hour;
  out->minute = tmv.tm_min;
  out->second = tmv.tm_sec;
  out->millisecond = static_cast<int>(ms);
  out->weekday = tmv.tm_wday;
  return true;
}

DCalendar NowCalendar() {
  DCalendar c;
  ToLocalCalendar(NowWallMs(), &c);
  return c;
}

}  // namespace dsl
