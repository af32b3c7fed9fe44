#pragma once
// The platform's one source of time: monotonic and wall-clock readings, the
// calendar record, and the condition every dsl wait, sleep and timer uses.
//
// Production runs on the real clock. A test installs a `dsl::VirtualClock`
// (with `dsl::ScopedClock`) before it starts the threads that read time; the
// virtual clock's time moves only by `advance`, which wakes every thread
// waiting in a `dsl::DCondition` (and therefore every dsl sleep, event wait,
// queue wait and timer) so that time-outs and periods run on virtual time.
// Install and restore the clock while no dsl thread is running. All reading
// functions may be called from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace dsl {

// Broken-down local time with milliseconds; weekday 0 is Sunday.
struct DCalendar {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;
};

// One thread waiting on the clock, told when virtual time jumps. It records
// the clock generation it last looked at before going back to sleep.
class DClockWaiter {
 public:
  virtual void OnClockAdvanced() = 0;
  uint64_t seenGeneration = 0;  // guarded by the clock's waiter lock

 protected:
  ~DClockWaiter() = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds of a clock that never goes back; its origin is arbitrary.
  virtual int64_t MonotonicUs() = 0;
  // Microseconds since 1970-01-01 00:00:00 UTC.
  virtual int64_t WallUs() = 0;
  virtual bool IsVirtual() const { return false; }
  // Waiters registered here are woken whenever the clock's time jumps.
  virtual void AddWaiter(DClockWaiter*) {}
  virtual void RemoveWaiter(DClockWaiter*) {}
  // Counts every jump of the time (0 for a clock that never jumps).
  virtual uint64_t Generation() { return 0; }
  // A registered waiter looked at the time of generation and sleeps again.
  virtual void NoteWaiting(DClockWaiter*, uint64_t generation) {}

  int64_t MonotonicMs() { return MonotonicUs() / 1000; }
  int64_t WallMs() { return WallUs() / 1000; }
};

class RealClock final : public Clock {
 public:
  int64_t MonotonicUs() override;
  int64_t WallUs() override;
};

// Time that moves only when told. Starts at monotonic 1,000 s and at the given
// wall time (default 2023-11-14 22:13:20 UTC).
class VirtualClock final : public Clock {
 public:
  static constexpr int64_t kDefaultWallMs = 1700000000000;
  explicit VirtualClock(int64_t wallMs = kDefaultWallMs);

  int64_t MonotonicUs() override { return monoUs_.load(std::memory_order_acquire); }
  int64_t WallUs() override { return wallUs_.load(std::memory_order_acquire); }
  bool IsVirtual() const override { return true; }
  void AddWaiter(DClockWaiter* w) override;
  void RemoveWaiter(DClockWaiter* w) override;
  uint64_t Generation() override { return generation_.load(std::memory_order_acquire); }
  void NoteWaiting(DClockWaiter* w, uint64_t generation) override;

  // Moves both clocks forward and wakes every waiter.
  void advance(int64_t ms) { advanceUs(ms * 1000); }
  void advanceUs(int64_t us);
  // Sets the wall clock only (a user changing the system time); wakes waiters.
  void setWallMs(int64_t wallMs);
  // Number of threads currently waiting on this clock.
  int waiterCount();
  // Test tooling: waits (real time, at most guard) until at least n threads
  // have seen the latest jump of the time and wait on the clock again; false
  // when the guard ran out. A thread that a jump set to work counts again only
  // once it is back waiting.
  bool settle(int n, std::chrono::milliseconds guard = std::chrono::seconds(10));

 private:
  void WakeAll();
  std::atomic<int64_t> monoUs_;
  std::atomic<int64_t> wallUs_;
  std::atomic<uint64_t> generation_{1};
  std::mutex waitersMutex_;
  std::condition_variable settledCv_;
  std::set<DClockWaiter*> waiters_;
};

// The installed clock (the real one unless a test installed another).
Clock& GetClock();
// Installs a clock (null: the real clock) and returns the one it replaces.
// The caller keeps the clock alive while it is installed.
Clock* SetClock(Clock* clock);

// Installs a clock for a scope and puts the previous one back.
class ScopedClock {
 public:
  explicit ScopedClock(Clock* clock) : previous_(SetClock(clock)) {}
  ~ScopedClock() { SetClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

inline int64_t NowMonotonicMs() { return GetClock().MonotonicMs(); }
inline int64_t NowMonotonicUs() { return GetClock().MonotonicUs(); }
inline int64_t NowWallMs() { return GetClock().WallMs(); }
inline int64_t NowWallUs() { return GetClock().WallUs(); }
// The 32-bit millisecond tick: monotonic milliseconds that wrap at 2^32;
// elapsed times are differences taken modulo 2^32.
inline uint32_t NowTickMs32() { return static_cast<uint32_t>(static_cast<uint64_t>(NowMonotonicMs())); }

// Local calendar time of a wall-clock instant; false when it cannot be converted.
bool ToLocalCalendar(int64_t wallMs, DCalendar* out);
// The calendar record of now on the installed clock.
DCalendar NowCalendar();

// A condition variable whose time-outs run on the installed clock. Waiting is
// always with a predicate; the predicate is checked under the caller's lock.
// On a virtual clock a waiter also looks at the time in short real slices, so
// a jump that races with going to sleep is never missed.
class DCondition {
 public:
  static constexpr auto kVirtualSlice = std::chrono::milliseconds(5);

  void NotifyOne() { cv_.notify_one(); }
  void NotifyAll() { cv_.notify_all(); }

  // Waits until pred() holds.
  template <class Lock, class Pred>
  void Wait(Lock& lk, Pred pred) {
    WaitUntilMonotonicUs(lk, -1, pred);
  }

  // Waits until pred() holds or timeoutMs passed; a negative time-out waits
  // without limit. Returns pred().
  template <class Lock, class Pred>
  bool WaitForMs(Lock& lk, int64_t timeoutMs, Pred pred) {
    if (timeoutMs < 0) return WaitUntilMonotonicUs(lk, -1, pred);
    return WaitUntilMonotonicUs(lk, GetClock().MonotonicUs() + timeoutMs * 1000, pred);
  }

  // Waits until pred() holds or the monotonic clock reaches deadlineUs (-1:
  // no deadline). Returns pred().
  template <class Lock, class Pred>
  bool WaitUntilMonotonicUs(Lock& lk, int64_t deadlineUs, Pred pred) {
    Clock& clock = GetClock();
    if (!clock.IsVirtual()) {
      while (!pred()) {
        if (deadlineUs < 0) {
          cv_.wait(lk);
          continue;
        }
        const int64_t left = deadlineUs - clock.MonotonicUs();
        if (left <= 0) return pred();
        cv_.wait_for(lk, std::chrono::microseconds(left));
      }
      return true;
    }
    Token token(cv_);
    clock.AddWaiter(&token);
    bool ok = true;
    for (;;) {
      // The time moves before the generation, so this generation's time is seen below.
      const uint64_t generation = clock.Generation();
      if (pred()) break;
      if (deadlineUs >= 0 && clock.MonotonicUs() >= deadlineUs) {
        ok = pred();
        break;
      }
      clock.NoteWaiting(&token, generation);
      cv_.wait_for(lk, kVirtualSlice);
    }
    clock.RemoveWaiter(&token);
    return ok;
  }

 private:
  // One waiting thread's registration with a virtual clock.
  class Token final : public DClockWaiter {
   public:
    explicit Token(std::condition_variable_any& cv) : cv_(cv) {}
    void OnClockAdvanced() override { cv_.notify_all(); }

   private:
    std::condition_variable_any& cv_;  // the condition's; outlives the wait
  };
  std::condition_variable_any cv_;
};

}  // namespace dsl
