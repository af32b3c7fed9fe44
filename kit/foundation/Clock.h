#pragma once
// Clock: the one source of time for timers, delays, waits and dates.
//
// The application runs on the real clock: steady time for timers and waits,
// system time for dates. Tests install a VirtualClock whose time moves only when
// the test calls advance(); advancing on the main thread fires the main run
// loop's due timers one deadline at a time, in order, so a 60 s countdown costs
// no real time. The installed clock is process-wide; install it before starting
// work that reads it and restore it afterwards (VirtualClockScope does both).
// All members are safe to call from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kit {

class VirtualClock;

class Clock {
 public:
  using Steady = std::chrono::steady_clock;
  using TimePoint = Steady::time_point;
  using Duration = Steady::duration;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  // Steady time, for timers and time-outs.
  virtual TimePoint now() const = 0;
  // Calendar time, for dates and time stamps.
  virtual WallTime wallNow() const = 0;
  virtual bool isVirtual() const { return false; }

  // The installed clock (the real one unless a test installed another).
  static std::shared_ptr<Clock> current();
  // Installs a clock; nullptr goes back to the real clock.
  static void install(std::shared_ptr<Clock> clock);
  // Installs a fresh virtual clock and returns it.
  static std::shared_ptr<VirtualClock> useVirtual();
  static void useReal();

  // Shorthands for current()->now() and current()->wallNow().
  static TimePoint steadyNow() { return current()->now(); }
  static WallTime wallClockNow() { return current()->wallNow(); }

  // Listeners are told whenever the installed clock's time jumps (a virtual
  // clock advanced); waits and run loops on other threads use this to wake up
  // and look at the time again. A listener must not add or remove listeners.
  using ListenerId = uint64_t;
  static ListenerId addAdvanceListener(std::function<void()> fn);
  static void removeAdvanceListener(ListenerId id);

 protected:
  static void notifyAdvanced();
};

// The clock of the machine.
class RealClock final : public Clock {
 public:
  TimePoint now() const override { return Steady::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

// Time that moves only when told. Steady time starts at a fixed origin; calendar
// time starts at the real time of creation unless setWallNow() says otherwise, and
// both move together.
class VirtualClock final : public Clock {
 public:
  VirtualClock();

  TimePoint now() const override;
  WallTime wallNow() const override;
  bool isVirtual() const override { return true; }

  // Moves time forward by d. Called on a thread that owns run loops (the main
  // thread in tests), it stops at every timer deadline of those loops up to the
  // target, in order, and runs what is due there, so repeating timers fire once
  // per period. Called elsewhere, it jumps and wakes the loops. Negative d is
  // ignored: time never goes back.
  void advance(Duration d);
  template <class Rep, class Period>
  void advance(std::chrono::duration<Rep, Period> d) {
    advance(std::chrono::duration_cast<Duration>(d));
  }

  // Sets the calendar time that now() corresponds to (dates in tests).
  void setWallNow(WallTime t);

 private:
  friend class RunLoop;
  void setNow(TimePoint t);

  mutable std::mutex mutex_;
  TimePoint now_;
  TimePoint origin_;
  WallTime wallOrigin_;
};

// Installs a fresh virtual clock for the life of the object and restores the
// clock that was installed before. Both on entry and on exit it discards the
// timers and posted work left on the main run loop, whose deadlines belong to the
// other clock. Use it as a member of a test fixture or at the top of a test.
class VirtualClockScope {
 public:
  VirtualClockScope();
  ~VirtualClockScope();
  VirtualClockScope(const VirtualClockScope&) = delete;
  VirtualClockScope& operator=(const VirtualClockScope&) = delete;

  VirtualClock& clock() { return *clock_; }
  const std::shared_ptr<VirtualClock>& shared() const { return clock_; }
  template <class D>
  void advance(D d) { clock_->advance(d); }

 private:
  std::shared_ptr<Clock> previous_;
  std::shared_ptr<VirtualClock> clock_;
};

}  // namespace kit
