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
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

#include "platform/dsl/DClock.h"

namespace playsdk {

class PlayClock {
 public:
  virtual ~PlayClock() = default;
  // Wall-clock time in microseconds (seconds * 1,000,000 + microseconds).
  virtual uint64_t NowUs() = 0;
  // Blocks until the clock reaches deadlineUs or ready() answers true; ready is
  // evaluated again after every Wake(). It must only read atomics.
  virtual void WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready) = 0;
  // Re-evaluates the ready tests of every waiter.
  virtual void Wake() = 0;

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
  uint64_t NowUs() override;
  void WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  dsl::DCondition cv_;
};

// Virtual time for tests: NowUs() moves only through Advance().
class VirtualPlayClock : public PlayClock {
 public:
  explicit VirtualPlayClock(uint64_t startUs = 1'700'000'000'000'000ull) : now_(startUs) {}
  uint64_t NowUs() override { return now_.load(); }
  void WaitUntil(uint64_t deadlineUs, const std::function<bool()>& ready) override;
  void Wake() override;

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
