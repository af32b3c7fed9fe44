#pragma once
// PlayClock: the time source and the waits of the play pipeline.
//
// Every wall-clock read, sleep and event wait of the play library goes through
// the current PlayClock, so that tests can run the whole pipeline (timer
// threads, delivery threads) on virtual time. The system clock reads the time of
// day in microseconds; VirtualPlayClock advances only when a test says so and
// can tell when every pipeline thread has gone back to waiting (so a test can
// step the timer threads cycle by cycle). By default the pipeline runs on the
// kit's installed clock (dsl::GetClock), so a kit virtual clock drives it too.
//
// A wait may name a PlayWakeup: a wake that names the same one reaches only the
// threads waiting on it (on the system clock), so that new input for one port
// does not wake the threads of every other port. A wake naming none reaches
// every waiter.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

#include "platform/dsl/DClock.h"

namespace playsdk {

// What a group of threads waits on, so that a wake reaches only them. Owned by
// the object whose threads wait (one per delivery thread, per timer thread, per
// reference-frame wait); it outlives their waits. Safe from any thread.
class PlayWakeup {
 public:
  PlayWakeup();
  ~PlayWakeup();
  PlayWakeup(const PlayWakeup&) = delete;
  PlayWakeup& operator=(const PlayWakeup&) = delete;

 private:
  friend class SystemPlayClock;
  std::mutex mutex_;
  dsl::DCondition cv_;
};

class PlayClock {
 public:
  virtual ~PlayClock() = default;
  // Wall-clock time in microseconds (seconds * 1,000,000 + microseconds).
  virtual uint64_t NowUs() = 0;
  // Blocks until the clock reaches deadlineUs or ready() answers true; ready is
  // evaluated again after every wake that reaches this waiter (one naming the
  // wakeup given here, or none). It must only read atomics.
  virtual void WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready, PlayWakeup* wakeup) = 0;
  void WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready) { WaitUntil(deadlineUs, ready, nullptr); }
  // Re-evaluates the ready tests of the waiters on wakeup; of every waiter when
  // it is null.
  virtual void Wake(PlayWakeup* wakeup) = 0;
  void Wake() { Wake(nullptr); }

  uint32_t NowMs32() { return static_cast<uint32_t>(NowUs() / 1000); }
  void SleepUs(uint64_t us) { WaitUntil(NowUs() + us, nullptr); }

  // The clock the pipeline uses; the system clock unless a test installed one.
  static PlayClock& Current();
  // Installs a clock (null restores the system clock). Only while no pipeline
  // thread runs.
  static void SetCurrent(PlayClock* clock);
};

// The kit's installed clock: wall time from dsl::NowWallUs, waits on a kit
// condition.
class SystemPlayClock : public PlayClock {
 public:
  using PlayClock::Wake;
  using PlayClock::WaitUntil;
  uint64_t NowUs() override;
  void WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready, PlayWakeup* wakeup) override;
  void Wake(PlayWakeup* wakeup) override;

 private:
  std::mutex mutex_;
  dsl::DCondition cv_;
};

// Virtual time for tests: NowUs() moves only through Advance(). Every wake
// reaches every waiter (a settling test counts them all).
class VirtualPlayClock : public PlayClock {
 public:
  using PlayClock::Wake;
  using PlayClock::WaitUntil;
  explicit VirtualPlayClock(uint64_t startUs = 1'700'000'000'000'000ull) : now_(startUs) {}
  uint64_t NowUs() override { return now_.load(); }
  void WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready, PlayWakeup* wakeup) override;
  void Wake(PlayWakeup* wakeup) override;

  // Moves the time forward; waiters whose deadline has come wake up.
  void Advance(uint64_t us);
  // Waits (in real time, at most timeout) until every waiter woken by Advance
  // has left its wait, every waiter woken by Wake has looked at its condition
  // again, and at least `sleepers` threads wait. False on time-out.
  bool Settle(int sleepers, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Advances in steps of stepUs, settling after each; false when a settle timed out.
  bool Run(uint64_t totalUs, uint64_t stepUs, int sleepers);
  int Sleepers();

 private:
  struct Waiter {
    uint64_t deadline;
    bool due;    // the deadline passed; counted in pendingWakes_ until it leaves
    bool woken;  // a Wake came; counted in pendingWakes_ until it looked again
  };
  std::atomic<uint64_t> now_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable settled_;
  std::list<Waiter> waiters_;
  int pendingWakes_ = 0;
};

// An event of the pipeline: manual reset (stays set until Reset) or auto reset
// (a successful wait clears it). Waits go through the current PlayClock.
class PlayEvent {
 public:
  explicit PlayEvent(bool manualReset) : manual_(manualReset) {}
  void Set();
  void Reset() { set_.store(false); }
  // True when the event was set within timeoutUs (0 polls).
  bool Wait(uint64_t timeoutUs);

 private:
  bool Consume();
  const bool manual_;
  std::atomic<bool> set_{false};
};

// Number of processors online; tests may override it (0 restores the system's).
int ProcessorCount();
void SetProcessorCountOverride(int count);

}  // namespace playsdk
