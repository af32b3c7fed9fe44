#include "kit/foundation/Dispatch.h"

#include <algorithm>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {
constexpr size_t kMinGlobalWorkers = 4;
constexpr size_t kMaxGlobalWorkers = 16;
thread_local const WorkerQueue* tCurrentQueue = nullptr;  // the queue whose worker this is
}  // namespace

// --- WorkerQueue

WorkerQueue::WorkerQueue(size_t workers) {
  workers = std::max<size_t>(workers, 1);
  threads_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

WorkerQueue::~WorkerQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerQueue::async(std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

bool WorkerQueue::waitUntilIdle(std::chrono::milliseconds limit) {
  if (tCurrentQueue == this) return false;
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [&] { return queue_.empty() && running_ == 0; });
}

void WorkerQueue::work() {
  tCurrentQueue = this;
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    fn();
    fn = nullptr;  // what the block holds goes before it counts as done
    std::lock_guard lock(mutex_);
    if (--running_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

namespace {
WorkerQueue& globalWorkers() {
  // Never destroyed: workers may still be busy while static objects go away.
  static WorkerQueue* queue = new WorkerQueue(
      std::clamp<size_t>(std::thread::hardware_concurrency(), kMinGlobalWorkers, kMaxGlobalWorkers));
  return *queue;
}
}  // namespace

DispatchQueue& globalQueue() { return globalWorkers(); }

bool waitForGlobalWork(std::chrono::milliseconds limit) { return globalWorkers().waitUntilIdle(limit); }

// --- RunLoopQueue

void RunLoopQueue::async(std::function<void()> fn) { loop_.post(std::move(fn)); }

void RunLoopQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
  loop_.postAfter(delay, std::move(fn));
}

RunLoopQueue& mainQueue() {
  static RunLoopQueue* queue = new RunLoopQueue(RunLoop::main());
  return *queue;
}

// --- DispatchGroup

void DispatchGroup::enter() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void DispatchGroup::leave() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return;
    if (--count_ > 0) return;
    ready.swap(notifications_);
    // Under the lock: a waiter may destroy the group as soon as it wakes.
    cv_.notify_all();
  }
  for (auto& fn : ready) RunLoop::main().post(std::move(fn));
}

void DispatchGroup::async(DispatchQueue& queue, std::function<void()> fn) {
  enter();
  queue.async([this, fn = std::move(fn)] {
    fn();
    leave();
  });
}

void DispatchGroup::notify(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (count_ > 0) {
      notifications_.push_back(std::move(fn));
      return;
    }
  }
  RunLoop::main().post(std::move(fn));
}

size_t DispatchGroup::outstanding() const {
  std::lock_guard lock(mutex_);
  return count_;
}

bool DispatchGroup::wait(std::chrono::milliseconds timeout) {
  const auto clock = Clock::current();
  const auto deadline = clock->now() + timeout;
  // On a virtual clock the same time-out in real time is a safety net, so a wait
  // whose work never ends cannot hold a test forever.
  const auto realDeadline = std::chrono::steady_clock::now() + timeout;
  // A virtual clock's advance wakes us to look at the time again.
  const auto listener = Clock::addAdvanceListener([this] {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
  });
  bool done;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (count_ == 0) break;
      const auto now = clock->now();
      if (now >= deadline) break;
      if (clock->isVirtual()) {
        if (std::chrono::steady_clock::now() >= realDeadline) break;
        cv_.wait_until(lock, realDeadline);
      } else {
        cv_.wait_until(lock, deadline);
      }
    }
    done = count_ == 0;
  }
  Clock::removeAdvanceListener(listener);
  return done;
}

}  // namespace kit
