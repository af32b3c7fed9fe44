/*
 * Supplies the pipeline's time, blocking waits and events, on real or virtual time. Current()
 * picks the installed clock or falls back to the system one, and PlayEvent waits and wakes through
 * it. The system clock notifies under the mutex its waiters test under; the virtual clock keeps a
 * list of waiters and a count of wakes not yet handled, which Settle watches.
 */
#include "platform/play/PlayClock.h"

#include "platform/dsl/DClock.h"
#include "platform/dsl/DSystem.h"

#include <set>
#include <thread>

namespace playsdk {
namespace {

std::atomic<PlayClock*> g_clock{nullptr};
std::atomic<int> g_processorOverride{0};

// Every live wakeup, so that a wake naming none reaches their waiters too.
struct WakeupRegistry {
  std::mutex mutex;
  std::set<PlayWakeup*> wakeups;
};

WakeupRegistry& registry() {
  static WakeupRegistry* r = new WakeupRegistry;  // outlives every pipeline object
  return *r;
}

SystemPlayClock& systemClock() {
  static SystemPlayClock* clock = new SystemPlayClock;  // outlives every pipeline thread
  return *clock;
}

}  // namespace

PlayClock& PlayClock::Current() {
  PlayClock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : systemClock();
}

void PlayClock::SetCurrent(PlayClock* clock) { g_clock.store(clock, std::memory_order_release); }

PlayWakeup::PlayWakeup() {
  WakeupRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.wakeups.insert(this);
}

PlayWakeup::~PlayWakeup() {
  WakeupRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.wakeups.erase(this);
}

uint64_t SystemPlayClock::NowUs() { return static_cast<uint64_t>(dsl::NowWallUs()); }

void SystemPlayClock::WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready, PlayWakeup* wakeup) {
  // The deadline is wall-clock time; the kit's waits run on its monotonic clock.
  const int64_t left = static_cast<int64_t>(deadlineUs) - static_cast<int64_t>(NowUs());
  if (left <= 0) return;
  std::unique_lock<std::mutex> lock(wakeup ? wakeup->mutex_ : mutex_);
  dsl::DCondition& cv = wakeup ? wakeup->cv_ : cv_;
  // ready runs under the mutex that Wake takes before notifying, so a flag set just before a Wake
  // cannot slip between the test and the sleep. A null ready leaves only the deadline.
  cv.WaitUntilMonotonicUs(lock, dsl::NowMonotonicUs() + left, [&] { return ready && ready(); });
}

void SystemPlayClock::Wake(PlayWakeup* wakeup) {
  if (wakeup) {
    std::lock_guard<std::mutex> lock(wakeup->mutex_);
    wakeup->cv_.NotifyAll();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.NotifyAll();
  }
  WakeupRegistry& r = registry();
  // Held through the loop: a wakeup's destructor needs this mutex too, so none can vanish while it
  // is being notified.
  std::lock_guard<std::mutex> registered(r.mutex);
  for (PlayWakeup* each : r.wakeups) {
    std::lock_guard<std::mutex> lock(each->mutex_);
    each->cv_.NotifyAll();
  }
}

void VirtualPlayClock::WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready, PlayWakeup*) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A list keeps this iterator valid while other threads add and remove their own entries.
  auto it = waiters_.insert(waiters_.end(), Waiter{deadlineUs, false, false});
  settled_.notify_all();
  for (;;) {
    if (it->woken) {
      // Re-evaluating after a Wake: a settling test may go on once we have.
      it->woken = false;
      --pendingWakes_;
      settled_.notify_all();
    }
    if (now_.load() >= deadlineUs || (ready && ready())) break;
    cv_.wait(lock);
  }
  if (it->due) --pendingWakes_;
  waiters_.erase(it);
  settled_.notify_all();
}

void VirtualPlayClock::Wake(PlayWakeup*) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& w : waiters_) {
    // Two wakes before the thread runs count once, matching the single decrement in WaitUntil.
    if (!w.woken) {
      w.woken = true;
      ++pendingWakes_;
    }
  }
  cv_.notify_all();
}

void VirtualPlayClock::Advance(uint64_t us) {
  std::lock_guard<std::mutex> lock(mutex_);
  // fetch_add returns the old time: from 1000, advancing 500 gives 1500, and a waiter with
  // deadline 1500 is due.
  const uint64_t now = now_.fetch_add(us) + us;
  for (auto& w : waiters_) {
    if (!w.due && w.deadline <= now) {
      w.due = true;
      ++pendingWakes_;
    }
  }
  cv_.notify_all();
}

bool VirtualPlayClock::Settle(int sleepers, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return settled_.wait_for(lock, timeout, [&] {
    // No pending wakes is not enough, since a thread that left its wait may still be working; the
    // sleeper count shows that it came back.
    return pendingWakes_ == 0 && static_cast<int>(waiters_.size()) >= sleepers;
  });
}

bool VirtualPlayClock::Run(uint64_t totalUs, uint64_t stepUs, int sleepers) {
  // A last partial step is run whole: 100 us in steps of 40 advances 120.
  for (uint64_t done = 0; done < totalUs; done += stepUs) {
    Advance(stepUs);
    if (!Settle(sleepers)) return false;
  }
  return true;
}

int VirtualPlayClock::Sleepers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(waiters_.size());
}

void PlayEvent::Set() {
  // Stored before the wake, so that the woken waiters' tests already see it.
  set_.store(true);
  PlayClock::Current().Wake();
}

bool PlayEvent::Consume() {
  if (manual_) return set_.load();
  bool expected = true;
  // The exchange lets just one of several threads take an auto-reset event.
  return set_.compare_exchange_strong(expected, false);
}

bool PlayEvent::Wait(uint64_t timeoutUs) {
  if (Consume()) return true;
  if (timeoutUs == 0) return false;
  PlayClock& clock = PlayClock::Current();
  clock.WaitUntil(clock.NowUs() + timeoutUs, [this] { return set_.load(); });
  return Consume();
}

int ProcessorCount() {
  const int forced = g_processorOverride.load();
  if (forced > 0) return forced;
  return dsl::GetProcessorCount();
}

void SetProcessorCountOverride(int count) { g_processorOverride.store(count); }

}  // namespace playsdk
