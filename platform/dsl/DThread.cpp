/*
 * Repeats a caller's step function on a thread until the step returns a negative value or a stop
 * is asked for. Start hands the step to Body; PauseMs waits on the condition that SignalStop
 * notifies, so a stop cuts a pause short. The free sleep functions follow the installed clock,
 * real or virtual.
 */
#include "platform/dsl/DThread.h"

#include <pthread.h>

#include "platform/dsl/DText.h"

namespace dsl {

void SleepUs(int64_t us) {
  if (us <= 0) return;
  Clock& clock = GetClock();
  if (!clock.IsVirtual()) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return;
  }
  std::mutex m;
  DCondition cond;
  std::unique_lock<std::mutex> lk(m);
  // Nobody notifies this local condition and the predicate stays false, so the wait ends when the
  // virtual clock reaches the deadline.
  cond.WaitUntilMonotonicUs(lk, clock.MonotonicUs() + us, [] { return false; });
}

void SleepMs(int64_t ms) { SleepUs(ms * 1000); }

void SetCurrentThreadName(const char* name) {
  if (!name) return;
  char cut[16];
  DStrCopy(cut, name, sizeof cut);
  pthread_setname_np(pthread_self(), cut);
}

DLoopThread::~DLoopThread() {
  Stop();
  // Destroyed from its own loop (which then must not touch the object again).
  if (thread_.joinable()) thread_.detach();
}

int DLoopThread::Start(std::function<int()> step, int idlePauseMs, const char* name) {
  std::lock_guard<std::mutex> lk(mutex_);
  if (running_.load()) return -1;
  if (thread_.joinable()) {
    // A loop that ended by itself; collect it before starting again.
    if (thread_.get_id() == std::this_thread::get_id()) return -1;
    thread_.join();
  }
  stopRequested_ = false;
  // Set before the thread exists, so a step that ends at once cannot have its false overwritten by
  // this true.
  running_ = true;
  try {
    thread_ = std::thread(&DLoopThread::Body, this, std::move(step), idlePauseMs, std::string(name ? name : ""));
  } catch (...) {
    running_ = false;
    return -1;
  }
  return 0;
}

void DLoopThread::Body(std::function<int()> step, int idlePauseMs, std::string name) {
  SetCurrentThreadName(name.c_str());
  while (!stopRequested_.load(std::memory_order_acquire)) {
    const int r = step();
    if (r < 0) break;
    if (r == 0 && idlePauseMs > 0) PauseMs(idlePauseMs);
  }
  running_.store(false, std::memory_order_release);
}

bool DLoopThread::PauseMs(int64_t ms) {
  std::unique_lock<std::mutex> lk(mutex_);
  return !cond_.WaitForMs(lk, ms, [this] { return stopRequested_.load(); });
}

void DLoopThread::SignalStop() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // Set under the mutex so that PauseMs cannot miss the notice between testing the flag and
    // going to sleep.
    stopRequested_ = true;
  }
  cond_.NotifyAll();
}

void DLoopThread::Stop() {
  SignalStop();
  std::thread t;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    // Taken out under the lock but joined outside it, because the loop may need mutex_ in PauseMs
    // before it can end.
    t = std::move(thread_);
  }
  t.join();
}

}  // namespace dsl
