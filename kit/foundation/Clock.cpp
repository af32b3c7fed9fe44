/*
 * Keeps one installed clock and one table of listeners for the process, and implements time that
 * moves on request. A change to the installed clock or to virtual time is made under its own
 * mutex, which is released before the listeners are told. advance() also drives the calling
 * thread's run loops from deadline to deadline, provided its clock is the installed one.
 */
#include "kit/foundation/Clock.h"

#include <map>
#include <vector>

#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {

// Upper bound on the stops one advance() makes, so that work that keeps
// rescheduling itself at the same instant cannot hold the caller forever.
constexpr size_t kMaxAdvanceSteps = 1'000'000;

struct InstalledClock {
  std::mutex mutex;
  std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
};
InstalledClock& installedClock() {
  static InstalledClock* i = new InstalledClock();  // outlives every static user
  return *i;
}

struct Listeners {
  std::mutex mutex;
  Clock::ListenerId next = 1;
  std::map<Clock::ListenerId, std::function<void()>> fns;
};
Listeners& listeners() {
  static Listeners* l = new Listeners();
  return *l;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
  auto& i = installedClock();
  std::lock_guard lock(i.mutex);
  return i.clock;
}

void Clock::install(std::shared_ptr<Clock> clock) {
  if (!clock) clock = std::make_shared<RealClock>();
  {
    auto& i = installedClock();
    std::lock_guard lock(i.mutex);
    i.clock = std::move(clock);
  }
  // Told only after the lock is gone: a listener that calls current() would otherwise deadlock on
  // the same mutex.
  notifyAdvanced();
}

std::shared_ptr<VirtualClock> Clock::useVirtual() {
  auto c = std::make_shared<VirtualClock>();
  install(c);
  return c;
}

void Clock::useReal() { install(nullptr); }

Clock::ListenerId Clock::addAdvanceListener(std::function<void()> fn) {
  auto& l = listeners();
  std::lock_guard lock(l.mutex);
  ListenerId id = l.next++;
  l.fns.emplace(id, std::move(fn));
  return id;
}

void Clock::removeAdvanceListener(ListenerId id) {
  auto& l = listeners();
  std::lock_guard lock(l.mutex);
  l.fns.erase(id);
}

void Clock::notifyAdvanced() {
  auto& l = listeners();
  // Held while the callbacks run, so once removeAdvanceListener() returns on another thread, that
  // listener is no longer running.
  std::lock_guard lock(l.mutex);
  for (auto& [id, fn] : l.fns) fn();
}

// --- VirtualClock

VirtualClock::VirtualClock()
    : now_(TimePoint(std::chrono::hours(1))), origin_(now_), wallOrigin_(std::chrono::system_clock::now()) {}

Clock::TimePoint VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Clock::WallTime VirtualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return wallOrigin_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(now_ - origin_);
}

void VirtualClock::setWallNow(WallTime t) {
  {
    std::lock_guard lock(mutex_);
    // Backdates the origin by the virtual time already elapsed: 90 s in, setting 09:00:00 stores
    // 08:58:30, and wallNow() adds the 90 s back.
    wallOrigin_ = t - std::chrono::duration_cast<std::chrono::system_clock::duration>(now_ - origin_);
  }
  notifyAdvanced();
}

void VirtualClock::setNow(TimePoint t) {
  {
    std::lock_guard lock(mutex_);
    if (t <= now_) return;
    now_ = t;
  }
  notifyAdvanced();
}

void VirtualClock::advance(Duration d) {
  if (d < Duration::zero()) d = Duration::zero();
  const TimePoint target = now() + d;
  const bool drives = Clock::current().get() == this;
  std::vector<RunLoop*> loops = drives ? RunLoop::loopsOfCurrentThread() : std::vector<RunLoop*>{};
  for (size_t step = 0; step < kMaxAdvanceSteps && !loops.empty(); ++step) {
    std::optional<TimePoint> next;
    for (RunLoop* loop : loops) {
      auto d2 = loop->nextDeadline();
      if (d2 && (!next || *d2 < *next)) next = d2;
    }
    if (!next || *next > target) break;
    // With a timer every 20 s, advance(60 s) stops at 20, 40 and 60. An overdue deadline leaves
    // the time alone, since setNow() ignores earlier times, but the loops still run.
    setNow(*next);
    for (RunLoop* loop : loops) loop->runOnce();
  }
  setNow(target);
  // One last pass at the target, even when no deadline fell on the way.
  for (RunLoop* loop : loops) loop->runOnce();
}

// --- VirtualClockScope

VirtualClockScope::VirtualClockScope() : previous_(Clock::current()), clock_(std::make_shared<VirtualClock>()) {
  RunLoop::main().discardPending();
  Clock::install(clock_);
}

VirtualClockScope::~VirtualClockScope() {
  RunLoop::main().discardPending();
  // May itself be a virtual clock, so nested scopes must end in reverse order.
  Clock::install(previous_);
}

}  // namespace kit
