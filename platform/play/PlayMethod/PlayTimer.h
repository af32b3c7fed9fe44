#pragma once
// CPlayTimer: the one clock of the play pipeline.
//
// Every started play method registers in one of 512 slots; a small set of
// threads (one per processor online, 1 to 16) visits the slots every 4 ms and
// calls each object whose due time has come. The object writes the delay to its
// next call (microseconds); the timer keeps each slot's due time and catches up
// when it falls behind. Threads run only while an object is registered. Lives
// for the whole process; every call is safe from any thread except that the
// last Unregister must not come from inside OnTimer (it joins the threads).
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

  static CPlayTimer& Instance();

  int Register(IPlayTimer* object);
  int Unregister(int slot);

  int ThreadCount();
  int RegisteredCount();

  virtual ~CPlayTimer();

 private:
  CPlayTimer() = default;
  struct Slot {
    std::atomic<IPlayTimer*> object{nullptr};
    uint64_t due = 0;
    std::recursive_mutex lock;
  };

  bool StartThreads();
  void StopThreads();
  void ThreadMain(int threadIndex);

  Slot m_slots[kSlotCount];
  std::recursive_mutex m_slotsLock;
  int m_threadCount = 0;
  std::thread m_threads[kMaxThreads];
  std::unique_ptr<PlayEvent> m_stopEvent;
  std::recursive_mutex m_threadsLock;
  int m_registered = 0;
};

}  // namespace playsdk
