/*
 * Three events, each a flag or counter under a mutex with a condition on the dsl clock. A Set
 * changes the state under the lock and notifies after releasing it, so the woken thread need not
 * queue for a mutex still held. Waits test the state itself, so a signal set earlier is found at
 * once.
 */
#include "platform/dsl/DEvent.h"

namespace dsl {

void DAutoEvent::Set() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    signalled_ = true;
  }
  cond_.NotifyOne();
}

void DAutoEvent::Reset() {
  std::lock_guard<std::mutex> lk(mutex_);
  signalled_ = false;
}

int DAutoEvent::Wait(int64_t timeoutMs) {
  std::unique_lock<std::mutex> lk(mutex_);
  const bool got = cond_.WaitForMs(lk, timeoutMs, [this] { return signalled_; });
  // Cleared under the same lock that saw the flag, so one signal releases one waiter; two Sets
  // before a Wait count as one.
  signalled_ = false;
  return got ? 1 : 0;
}

void DManualEvent::Set() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    signalled_ = true;
  }
  cond_.NotifyAll();
}

void DManualEvent::Reset() {
  std::lock_guard<std::mutex> lk(mutex_);
  signalled_ = false;
}

int DManualEvent::Wait(int64_t timeoutMs) {
  std::unique_lock<std::mutex> lk(mutex_);
  return cond_.WaitForMs(lk, timeoutMs, [this] { return signalled_; }) ? 1 : 0;
}

bool DManualEvent::IsSet() {
  std::lock_guard<std::mutex> lk(mutex_);
  return signalled_;
}

void DCountEvent::Set() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    ++count_;
  }
  cond_.NotifyOne();
}

void DCountEvent::Reset() {
  std::lock_guard<std::mutex> lk(mutex_);
  count_ = 0;
}

int DCountEvent::Wait(int64_t timeoutMs) {
  std::unique_lock<std::mutex> lk(mutex_);
  if (!cond_.WaitForMs(lk, timeoutMs, [this] { return count_ > 0; })) return 0;
  --count_;
  return 1;
}

int DCountEvent::Count() {
  std::lock_guard<std::mutex> lk(mutex_);
  return static_cast<int>(count_);
}

}  // namespace dsl
