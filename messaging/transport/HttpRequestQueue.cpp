/*
 * Hands a limited number of slots from one operation to the next. addOperation and ended both
 * finish in startWaiting, which takes the front operation under the instance's lock and calls it
 * after unlocking. A separate class lock guards only the shared pointer.
 */
#include "messaging/transport/HttpRequestQueue.h"

#include <atomic>

namespace messaging::transport {

namespace {
std::mutex& queueClassLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<HttpRequestQueue>& queueSlot() {
  static std::shared_ptr<HttpRequestQueue> queue;
  return queue;
}
}  // namespace

std::shared_ptr<HttpRequestQueue> HttpRequestQueue::sharedInstance() {
  std::lock_guard lock(queueClassLock());
  // The constructor is private, so std::make_shared could not reach it.
  if (!queueSlot()) queueSlot().reset(new HttpRequestQueue());
  return queueSlot();
}

void HttpRequestQueue::purgeSharedInstance() {
  std::lock_guard lock(queueClassLock());
  queueSlot().reset();
}

HttpRequestQueue::OperationId HttpRequestQueue::addOperation(Operation operation) {
  OperationId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    waiting_.push_back({id, std::move(operation)});
  }
  // The operation may start, and even end, inside this call, before the caller has its id.
  startWaiting();
  return id;
}

bool HttpRequestQueue::cancelWaiting(OperationId id) {
  std::lock_guard lock(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
    if (it->id == id) {
      waiting_.erase(it);
      return true;
    }
  return false;
}

size_t HttpRequestQueue::runningCount() const {
  std::lock_guard lock(mutex_);
  return running_;
}

size_t HttpRequestQueue::waitingCount() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void HttpRequestQueue::startWaiting() {
  for (;;) {
    Operation next;
    {
      std::lock_guard lock(mutex_);
      if (running_ >= kMaxConcurrentOperationCount || waiting_.empty()) return;
      next = std::move(waiting_.front().operation);
      waiting_.pop_front();
      // Counted in the same locked step as the check: with 4 running, two racing threads cannot
      // both take the fifth slot.
      ++running_;
    }
    // The operation holds its queue until it has ended, even past a purge.
    auto once = std::make_shared<std::atomic<bool>>(false);
    next([self = shared_from_this(), once] {
      // Only the first call sees false; a second decrement could wrap the unsigned count.
      if (!once->exchange(true)) self->ended();
    });
  }
}

void HttpRequestQueue::ended() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  startWaiting();
}

}  // namespace messaging::transport
