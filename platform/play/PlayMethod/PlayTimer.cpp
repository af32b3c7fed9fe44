#include "platform/play/PlayMethod/PlayTimer.h"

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
      slot.due = 0;
      slot.object.store(object);
    }
    std::lock_guard<std::recursive_mutex> threadsLock(m_threadsLock);
    if (m_registered == 0 && !StartThreads()) {
      std::lock_guard<std::recursive_mutex> lock(slot.lock);
      slot.object.store(nullptr);
      return -1;
    }
    ++m_registered;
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
    slot.due = 0;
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
}

void CPlayTimer::ThreadMain(int threadIndex) {
  PlayEvent* stop = m_stopEvent.get();
  const int perPass = kSlotCount / m_threadCount;
  PlayClock& clock = PlayClock::Current();
  int cursor = 0;
  (void)threadIndex;
  while (!stop->Wait(kCycleUs)) {
    for (int visited = 0; visited < perPass; ++visited) {
      Slot& slot = m_slots[cursor];
      cursor = (cursor + 1) % kSlotCount;
      if (slot.object.load() == nullptr) continue;
      std::unique_lock<std::recursive_mutex> lock(slot.lock, std::try_to_lock);
      if (!lock.owns_lock()) continue;
      IPlayTimer* object = slot.object.load();
      if (!object) continue;
      uint64_t now = clock.NowUs();
      if (slot.due == 0 || slot.due > now + kResyncUs || now > slot.due + kResyncUs) slot.due = now;
      int late = 0;
      int delay = kDefaultDelayUs;
      bool endPass = false;
      while (now >= slot.due) {
        object->OnTimer(late, &delay);
        now = clock.NowUs();
        if (delay <= 0) break;
        slot.due += static_cast<uint64_t>(delay);
        late = 1;
        endPass = true;
      }
      if (endPass) break;
    }
  }
}

}  // namespace playsdk
