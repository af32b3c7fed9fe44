#include "messaging/transport/SerialQueue.h"

#include <condition_variable>
#include <mutex>

namespace messaging::transport {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  thread_ = std::thread([&] {
    loop_ = std::make_unique<kit::RunLoop>();
    loop_->bindToCurrentThread();
    threadId_ = std::this_thread::get_id();
    {
      // Notified under the lock: the constructor's frame (and so the
      // condition variable) may end as soon as the waiter sees ready.
      std::lock_guard lock(m);
      ready = true;
      cv.notify_one();
    }
    loop_->run();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return ready; });
}

SerialQueue::~SerialQueue() {
  closing_ = true;
  loop_->discardPending();
  loop_->stop();
  thread_.join();
}

void SerialQueue::async(std::function<void()> fn) {
  if (!closing_) loop_->post(std::move(fn));
}

kit::TimerId SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
  return closing_ ? 0 : loop_->postAfter(delay, std::move(fn));
}

bool SerialQueue::cancel(kit::TimerId id) { return loop_->cancel(id); }

namespace {
// What a caller of sync() waits on: the block has run, or was dropped unrun.
struct Waiting {
  std::mutex mutex;
  std::condition_variable changed;
  bool over = false;
  bool ran = false;
};
// Held by the posted block only: when the block goes, run or dropped by a
// queue torn down meanwhile, the caller is released.
struct Release {
  explicit Release(std::shared_ptr<Waiting> w) : waiting(std::move(w)) {}
  Release(const Release&) = delete;
  Release& operator=(const Release&) = delete;
  ~Release() {
    std::lock_guard lock(waiting->mutex);
    waiting->over = true;
    waiting->changed.notify_all();
  }
  std::shared_ptr<Waiting> waiting;
};
}  // namespace

bool SerialQueue::sync(const std::function<void()>& fn) {
  if (isCurrent()) {
    fn();
    return true;
  }
  if (closing_) return false;
  auto waiting = std::make_shared<Waiting>();
  auto release = std::make_shared<Release>(waiting);
  loop_->post([fn, release = std::move(release)]() mutable {
    fn();
    {
      std::lock_guard lock(release->waiting->mutex);
      release->waiting->ran = true;
    }
    release.reset();
  });
  // As long as the block takes: fn may refer to the caller's frame (a
  // callback's arguments), which must outlive it. A caller that stopped
  // waiting early once left a slow host callback reading what was gone.
  std::unique_lock lock(waiting->mutex);
  waiting->changed.wait(lock, [&] { return waiting->over; });
  return waiting->ran;
}

}  // namespace messaging::transport
