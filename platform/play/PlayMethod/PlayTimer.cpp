#include "platform/play/PlayMethod/PlayTimer.h"

#include <algorithm>

#include "platform/play/PlayUtil.h"

namespace playsdk {

CPlayTimer& CPlayTimer::Instance() {
  // Never destroyed: timer threads may still be winding down at exit.
  static CPlayTimer* instance = new CPlayTimer;
  return *instance;
}

CPlayTimer::~CPlayTimer() { StopThreads(); }

int CPlayTimer::Register(IPlayTimer* object) {
  if (!object) return -1;
  std::lock_guard<std::recursive_mutex> slotsLock(m_slotsLock);
  for (int i = 0; i < kSlotCount; ++i) {
    Slot& slot = m_slots[i];
    if (slot.object.load() != nullptr) continue;
    {
      std::lock_guard<std::recursive_mutex> lock(slot.lock);
      slot.due.store(0);
      slot.poked.store(false);
      slot.object.store(object);
    }
    std::lock_guard<std::recursive_mutex> threadsLock(m_threadsLock);
    if (m_registered == 0 && !StartThreads()) {
      std::lock_guard<std::recursive_mutex> lock(slot.lock);
      slot.object.store(nullptr);
      return -1;
    }
    ++m_registered;
    WakeThreadOf(i);
    return i;
  }
  return -1;
}

int CPlayTimer::Unregister(int index) {
  if (index < 0 || index >= kSlotCount) return -1;
  std::lock_guard<std::recursive_mutex> slotsLock(m_slotsLock);
  Slot& slot = m_slots[index];
  {
    std::lock_guard<std::recursive_mutex> lock(slot.lock);  // a running call finishes first
    if (slot.object.load() == nullptr) return -1;
    slot.object.store(nullptr);
    slot.due.store(0);
  }
  std::lock_guard<std::recursive_mutex> threadsLock(m_threadsLock);
  if (--m_registered <= 0) {
    m_registered = 0;
    StopThreads();
  }
  return 1;
}

int CPlayTimer::ThreadCount() {
  std::lock_guard<std::recursive_mutex> lock(m_threadsLock);
  return m_threadCount;
}

int CPlayTimer::RegisteredCount() {
  std::lock_guard<std::recursive_mutex> lock(m_threadsLock);
  return m_registered;
}

bool CPlayTimer::StartThreads() {
  if (m_threadCount > 0) return true;
  const int online = ProcessorCount();
  m_threadCount = online >= 1 && online <= kMaxThreads - 1 ? online : kMaxThreads;
  m_threadCountSnapshot.store(m_threadCount);
  m_stopEvent = std::make_unique<PlayEvent>(true);
  for (int i = 0; i < m_threadCount; ++i) {
    try {
      m_threads[i] = std::thread([this, i] { ThreadMain(i); });
    } catch (...) {
      StopThreads();
      return false;
    }
  }
  return true;
}

void CPlayTimer::StopThreads() {
  if (m_threadCount <= 0) return;
  m_stopEvent->Set();
  for (int i = 0; i < m_threadCount; ++i) {
    if (m_threads[i].joinable()) m_threads[i].join();
  }
  m_stopEvent.reset();
  for (Slot& slot : m_slots) slot.object.store(nullptr);
  m_threadCount = 0;
  m_threadCountSnapshot.store(0);
}

void CPlayTimer::Poke(int index) {
  if (index < 0 || index >= kSlotCount) return;
  m_slots[index].poked.store(true);
  WakeThreadOf(index);
}

void CPlayTimer::WakeThreadOf(int slot) {
  const int threads = m_threadCountSnapshot.load();
  if (threads <= 0) return;
  m_wakes[slot % threads].fetch_add(1);
  PlayClock::Current().Wake(&m_wakeups[slot % threads]);
}

void CPlayTimer::ThreadMain(int threadIndex) {
  NameThisThread("play-timer");
  PlayEvent* stop = m_stopEvent.get();
  PlayClock& clock = PlayClock::Current();
  std::atomic<uint32_t>& wakes = m_wakes[threadIndex];
  PlayWakeup* wakeup = &m_wakeups[threadIndex];
  auto stopped = [stop] { return stop->Wait(0); };
  int cursor = threadIndex;
  // One pass per 4 ms cycle at most, the first one cycle after the start.
  uint64_t cycleEnd = clock.NowUs() + kCycleUs;
  uint64_t wakeAt = cycleEnd;
  uint32_t seen = wakes.load();
  for (;;) {
    clock.WaitUntil(wakeAt, [&] { return wakes.load() != seen || stopped(); }, wakeup);
    if (stopped()) return;
    if (clock.NowUs() < cycleEnd) {
      // Woken early (a registration, new input): the cycle still runs out first.
      clock.WaitUntil(cycleEnd, stopped, wakeup);
      if (stopped()) return;
    }
    seen = wakes.load();  // a wake during the pass cuts the next sleep short
    const uint64_t passStart = clock.NowUs();
    const uint64_t nextDue = Pass(threadIndex, cursor, clock);
    cycleEnd = passStart + kCycleUs;
    // Sleep until the next due time of the thread's slots; objects still due
    // (left behind by an early end, or a delay of 0 or less) wait for the next
    // cycle.
    wakeAt = nextDue != 0 ? std::max(nextDue, cycleEnd) : passStart + kIdleWaitUs;
  }
}

// Visits the thread's slots (every thread-count-th one) from the cursor on, and
// ends the pass after the first object called with a positive delay.
uint64_t CPlayTimer::Pass(int threadIndex, int& cursor, PlayClock& clock) {
  const int threads = m_threadCount;
  for (int visited = 0; visited < kSlotCount / threads; ++visited) {
    Slot& slot = m_slots[cursor];
    cursor += threads;
    if (cursor >= kSlotCount) cursor = threadIndex;
    if (slot.object.load() != nullptr && Visit(slot, clock)) break;
  }
  uint64_t nextDue = 0;
  for (int i = threadIndex; i < kSlotCount; i += threads) {
    const Slot& slot = m_slots[i];
    if (slot.object.load() == nullptr) continue;
    const uint64_t due = slot.poked.load() || slot.due.load() == 0 ? 1 : slot.due.load();
    if (nextDue == 0 || due < nextDue) nextDue = due;
  }
  return nextDue;
}

// Calls the slot's object while it is due; true when it was called with a
// positive delay (the pass then ends).
bool CPlayTimer::Visit(Slot& slot, PlayClock& clock) {
  std::unique_lock<std::recursive_mutex> lock(slot.lock, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  IPlayTimer* object = slot.object.load();
  if (!object) return false;
  uint64_t now = clock.NowUs();
  uint64_t due = slot.due.load();
  if (slot.poked.exchange(false) && due > now) due = now;
  if (due == 0 || due > now + kResyncUs || now > due + kResyncUs) due = now;
  int late = 0;
  int delay = kDefaultDelayUs;
  bool endPass = false;
  while (now >= due) {
    object->OnTimer(late, &delay);
    now = clock.NowUs();
    if (delay <= 0) break;
    due += static_cast<uint64_t>(delay);
    late = 1;
    endPass = true;
  }
  slot.due.store(due);
  return endPass;
}

}  // namespace playsdk
