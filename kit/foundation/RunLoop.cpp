/*
 * Runs posted functions and timers on the thread that drives the loop, while other threads may add
 * work. Posted functions wait in a queue and timers in a map ordered by fire date; both are
 * guarded by the loop's mutex, which Timer shares. Each pass takes work out under the lock and
 * calls it with the lock released, so callbacks may post, schedule or cancel. Between passes
 * waitForWork() sleeps until wake(), a deadline or a limit. Since a timer locks the mutex of its
 * loop, the loop must outlive calls on its timers.
 */
#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <vector>

#include "kit/foundation/Timer.h"

namespace kit {

namespace {

// The thread that runs static initialisation is the one that entered main().
const std::thread::id gProcessMainThread = std::this_thread::get_id();

// Keeps the interval above zero; fireDueTimers() divides by it to skip missed firings.
constexpr std::chrono::milliseconds kMinRepeatInterval{1};

struct LoopRegistry {
  std::mutex mutex;
  std::vector<RunLoop*> loops;
};
LoopRegistry& loopRegistry() {
  // Allocated once and not deleted, so loops destroyed during static destruction still find the
  // registry.
  static LoopRegistry* r = new LoopRegistry();
  return *r;
}

}  // namespace

// --- RunLoop

RunLoop::RunLoop() : thread_(std::this_thread::get_id()) {
  // Waiters check the clock and go to sleep under this mutex. Taking it here means an advance
  // cannot slip unnoticed between the two.
  listener_ = Clock::addAdvanceListener([this] {
    std::lock_guard lock(mutex_);
    wake();
  });
  auto& r = loopRegistry();
  std::lock_guard lock(r.mutex);
  r.loops.push_back(this);
}

RunLoop::~RunLoop() {
  // The listener captures this, so it is removed before the rest of the loop is taken down.
  Clock::removeAdvanceListener(listener_);
  {
    auto& r = loopRegistry();
    std::lock_guard lock(r.mutex);
    r.loops.erase(std::remove(r.loops.begin(), r.loops.end(), this), r.loops.end());
  }
  discardPending();
}

RunLoop& RunLoop::main() {
  static RunLoop* loop = [] {
    auto* l = new RunLoop();
    // The first call may come from another thread, so the constructor's choice of thread is
    // replaced.
    l->thread_ = gProcessMainThread;
    return l;
  }();
  return *loop;
}

std::vector<RunLoop*> RunLoop::loopsOfCurrentThread() {
  std::vector<RunLoop*> out;
  auto& r = loopRegistry();
  std::lock_guard lock(r.mutex);
  for (RunLoop* loop : r.loops) {
    if (loop->isMainThread()) out.push_back(loop);
  }
  return out;
}

bool RunLoop::isMainThread() const {
  std::lock_guard lock(mutex_);
  return thread_ == std::this_thread::get_id();
}

void RunLoop::bindToCurrentThread() {
  std::lock_guard lock(mutex_);
  thread_ = std::this_thread::get_id();
}

void RunLoop::post(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
  wake();
}

// Returns the id for cancel(), or 0 when there is no function to run.
TimerId RunLoop::postAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
  if (!fn) return 0;
  return Timer::scheduled(delay, false, std::move(fn), *this)->id();
}

// Only looks the timer up under the lock, because invalidate() takes the same mutex itself. A
// one-shot timer that has begun to fire is no longer listed, so cancelling it gives false.
bool RunLoop::cancel(TimerId id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    auto it = byId_.find(id);
    if (it == byId_.end()) return false;
    timer = it->second;
  }
  timer->invalidate();
  return true;
}

// Called with mutex_ held. The counter lets a waiter tell a real wake from a spurious one.
void RunLoop::wake() {
  ++wakeups_;
  cv_.notify_all();
}

// Adds or moves a timer; the caller holds mutex_. The fire date is part of the map key, so the old
// entry must be erased before fireDate_ changes. Timers with equal dates are ordered by id.
void RunLoop::schedule(const std::shared_ptr<Timer>& timer, Clock::TimePoint when) {
  if (timer->scheduled_) timers_.erase(Key{timer->fireDate_, timer->id_});
  timer->fireDate_ = when;
  timer->scheduled_ = true;
  timers_.emplace(Key{when, timer->id_}, timer);
  byId_[timer->id_] = timer;
  wake();
}

void RunLoop::unschedule(Timer& timer) {
  if (timer.scheduled_) timers_.erase(Key{timer.fireDate_, timer.id_});
  timer.scheduled_ = false;
  byId_.erase(timer.id_);
}

std::optional<Clock::TimePoint> RunLoop::nextDeadline() const {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

bool RunLoop::hasPendingWork() const {
  std::lock_guard lock(mutex_);
  return !posted_.empty();
}

void RunLoop::discardPending() {
  std::deque<std::function<void()>> posted;
  std::map<Key, std::shared_ptr<Timer>> timers;
  std::vector<Timer::Callback> callbacks;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
    timers.swap(timers_);
    byId_.clear();
    for (auto& [key, t] : timers) {
      t->scheduled_ = false;
      t->valid_ = false;
      callbacks.push_back(std::move(t->fn_));
    }
  }
  // The callbacks are destroyed here, outside the lock: they may own objects
  // whose destructors post again.
}

// Takes the whole queue at once. Functions posted while the batch runs wait for the next pass, so
// one that keeps posting itself cannot starve the timers.
void RunLoop::runPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(posted_);
  }
  while (!batch.empty()) {
    auto fn = std::move(batch.front());
    batch.pop_front();
    fn();
  }
}

void RunLoop::fireDueTimers() {
  const auto clock = Clock::current();
  TimerId limit;
  {
    std::lock_guard lock(mutex_);
    // Timers created from here on get an id of at least limit and wait for the next pass, so a
    // callback that schedules a zero-delay timer cannot keep this loop going forever.
    limit = nextId_;
  }
  std::vector<TimerId> fired;
  // Fires one timer per turn and searches the map afresh each time, since the callback may have
  // changed it. The fired list lets a timer run once per pass at most, even if it becomes due
  // again.
  for (;;) {
    std::shared_ptr<Timer> timer;
    Timer::Callback fn;
    {
      std::lock_guard lock(mutex_);
      const auto now = clock->now();
      for (auto& [key, t] : timers_) {
        if (key.first > now) break;
        if (key.second >= limit || std::find(fired.begin(), fired.end(), key.second) != fired.end()) continue;
        timer = t;
        break;
      }
      if (!timer) return;
      fired.push_back(timer->id_);
      // A repeating timer keeps its callback; a one-shot timer gives it up now,
      // letting go of what it captured once it has run.
      fn = timer->repeats_ ? timer->fn_ : std::move(timer->fn_);
      if (timer->repeats_) {
        const auto interval = std::chrono::duration_cast<Clock::Duration>(timer->interval_);
        auto next = timer->fireDate_ + interval;
        // Skips missed firings but keeps the rhythm. With a fire date of 100, an interval of 10
        // and now at 135, next starts at 110 and gains 10 * (25 / 10 + 1) = 30, giving 140.
        if (next <= now) next += interval * ((now - next) / interval + 1);
        // Rescheduled before the callback runs, so a callback that invalidates its timer or sets
        // another date has the last word.
        schedule(timer, next);
      } else {
        unschedule(*timer);
        timer->valid_ = false;
      }
    }
    if (fn) fn(*timer);
  }
}

void RunLoop::runOnce() {
  runPosted();
  fireDueTimers();
}

// Sleeps until there may be something to do; it runs nothing itself, and callers loop and look
// again. Without realLimit it can wait indefinitely.
void RunLoop::waitForWork(std::optional<std::chrono::steady_clock::time_point> realLimit, bool honourStop) {
  const auto clock = Clock::current();
  std::unique_lock lock(mutex_);
  if (!posted_.empty() || (honourStop && stopped_)) return;
  auto until = realLimit;
  if (!timers_.empty()) {
    const auto deadline = timers_.begin()->first.first;
    if (deadline <= clock->now()) return;
    // On the real clock a deadline is a steady_clock instant to sleep until; on a
    // virtual clock only an advance (which wakes us) can bring it nearer.
    if (!clock->isVirtual() && (!until || deadline < *until)) until = deadline;
  }
  // Recorded under the lock, so any later wake(), such as one for an earlier timer, ends the wait
  // and lets the deadline be worked out anew.
  const uint64_t seen = wakeups_;
  auto ready = [&] { return !posted_.empty() || (honourStop && stopped_) || wakeups_ != seen; };
  if (until) {
    cv_.wait_until(lock, *until, ready);
  } else {
    cv_.wait(lock, ready);
  }
}

// The timeout counts real time even on a virtual clock. With a timeout of zero, one pass still
// runs before giving up. A stop() does not end this loop; its flag stays set for run().
bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  const auto limit = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    if (done()) return true;
    runOnce();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= limit) return false;
    // done() may hang on what no work announces (a file another process
    // writes, a flag another thread sets): it is looked at again every
    // kConditionPoll, not only when work or the limit wakes the loop.
    waitForWork(std::min(limit, now + kConditionPoll), false);
  }
}

void RunLoop::run() {
  for (;;) {
    runOnce();
    {
      std::lock_guard lock(mutex_);
      if (stopped_) {
        // The request is used up, so run() can be called again. A stop() made before run() still
        // allows one pass.
        stopped_ = false;
        break;
      }
    }
    waitForWork(std::nullopt, true);
  }
  // Work posted before stop() still runs.
  runPosted();
}

void RunLoop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  wake();
}

// --- Timer

Timer::Timer(RunLoop& loop, TimerId id, std::chrono::milliseconds interval, bool repeats, Callback fn)
    : loop_(loop), id_(id), interval_(interval), repeats_(repeats), fn_(std::move(fn)) {}

std::shared_ptr<Timer> Timer::scheduled(std::chrono::milliseconds interval, bool repeats, Callback fn,
                                        RunLoop& loop) {
  // Negative intervals count as zero: -5 ms is due at once, and a repeating timer is then raised
  // to 1 ms.
  if (interval < std::chrono::milliseconds::zero()) interval = std::chrono::milliseconds::zero();
  if (repeats && interval < kMinRepeatInterval) interval = kMinRepeatInterval;
  const auto now = Clock::steadyNow();
  std::lock_guard lock(loop.mutex_);
  auto timer = std::make_shared<Timer>(loop, loop.nextId_++, interval, repeats, std::move(fn));
  loop.schedule(timer, now + std::chrono::duration_cast<Clock::Duration>(interval));
  return timer;
}

std::shared_ptr<Timer> Timer::scheduled(std::chrono::milliseconds interval, bool repeats, std::function<void()> fn,
                                        RunLoop& loop) {
  return scheduled(interval, repeats, Callback([fn = std::move(fn)](Timer&) { fn(); }), loop);
}

Clock::TimePoint Timer::distantFuture() {
  // Stays 365 days below the maximum, leaving room to add an interval without overflow.
  return Clock::TimePoint::max() - std::chrono::hours(24 * 365);
}

void Timer::setFireDate(Clock::TimePoint t) {
  std::lock_guard lock(loop_.mutex_);
  // An invalidated timer, or a one-shot timer that has begun to fire, cannot be revived.
  if (!valid_) return;
  loop_.schedule(shared_from_this(), t);
}

Clock::TimePoint Timer::fireDate() const {
  std::lock_guard lock(loop_.mutex_);
  return fireDate_;
}

void Timer::invalidate() {
  std::shared_ptr<Timer> self;  // keeps us alive until the loop has let go
  Callback released;            // destroyed after the lock is released
  // Locals are destroyed in reverse order: the lock goes first, then the callback, whose captures
  // may call back into the loop, and self last, so the timer outlives both.
  std::lock_guard lock(loop_.mutex_);
  valid_ = false;
  released = std::move(fn_);
  if (scheduled_) {
    self = shared_from_this();
    loop_.unschedule(*this);
  }
}

}  // namespace kit
