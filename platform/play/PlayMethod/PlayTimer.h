#pragma once
// CPlayTimer: the one clock of the play pipeline.
//
// Every started play method registers in one of 512 slots; a small set of
// threads (one per processor online, 1 to 16) serves the slots, each thread
// 512 / threads of them (slot modulo thread count), and calls each object whose
// due time has come. The object writes the delay to its next call
// (microseconds); the timer keeps each slot's due time and catches up when it
// falls behind. A thread sleeps on the play clock until the earliest due time
// of its slots, at most one pass per 4 ms cycle, and wakes early on a new
// registration, on Poke or on stop: nothing polls. Threads run only while an
// object is registered. Lives for the whole process; every call is safe from
// any thread except that the last Unregister must not come from inside OnTimer
// (it joins the threads).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/play/PlayClock.h"

namespace playsdk {

class IPlayTimer {
 public:
  virtual ~IPlayTimer() = default;
  // late: 0 on the first call of a visit, 1 on catch-up calls. *nextDelayUs
  // holds 8,000 on the first call; the object writes its next delay there (0 or
  // less: stay due, be called again next cycle).
  virtual int OnTimer(int late, int* nextDelayUs) = 0;
};

class CPlayTimer {
 public:
  static constexpr int kSlotCount = 512;
  static constexpr int kMaxThreads = 16;
  static constexpr uint64_t kCycleUs = 4000;
  static constexpr int kDefaultDelayUs = 8000;
  static constexpr uint64_t kResyncUs = 80'000'000;
  // The longest a thread sleeps while none of its slots is taken, a safety net
  // only: a registration in one of its slots and stop wake it at once.
  static constexpr uint64_t kIdleWaitUs = 60'000'000;

  static CPlayTimer& Instance();

  int Register(IPlayTimer* object);
  int Unregister(int slot);
  // Makes the object in slot due now (new input for an idle object) and wakes
  // the thread that serves it.
  void Poke(int slot);

  int ThreadCount();
  int RegisteredCount();

  virtual ~CPlayTimer();

 private:
  CPlayTimer() = default;
  struct Slot {
    std::atomic<IPlayTimer*> object{nullptr};
    std::atomic<uint64_t> due{0};  // written under lock, read by the serving thread's wait
    std::atomic<bool> poked{false};
    std::recursive_mutex lock;
  };

  bool StartThreads();
  void StopThreads();
  void ThreadMain(int threadIndex);
  // One pass over the thread's slots; the earliest due time of its slots
  // after it (0: none taken; 1: due now).
  uint64_t Pass(int threadIndex, int& cursor, PlayClock& clock);
  bool Visit(Slot& slot, PlayClock& clock);
  void WakeThreadOf(int slot);

  Slot m_slots[kSlotCount];
  std::recursive_mutex m_slotsLock;
  int m_threadCount = 0;
  std::atomic<int> m_threadCountSnapshot{0};  // m_threadCount, for Poke without the threads lock
  std::thread m_threads[kMaxThreads];
  std::atomic<uint32_t> m_wakes[kMaxThreads] = {};  // raised to wake one thread early
  PlayWakeup m_wakeups[kMaxThreads];                 // what each thread waits on
  std::unique_ptr<PlayEvent> m_stopEvent;
  std::recursive_mutex m_threadsLock;
  int m_registered = 0;
};

}  // namespace playsdk
