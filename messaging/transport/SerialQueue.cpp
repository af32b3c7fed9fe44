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

bool SerialQueue::sync(const std::function<void()>& fn) {
  if (isCurrent()) {
    fn();
    return true;
  }
  if (closing_) return false;
  auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto finished = std::make_shared<bool>(false);
  loop_->post([fn, done, finished] {
    fn();
    std::lock_guard lock(done->first);
    *finished = true;
    done->second.notify_all();
  });
  std::unique_lock lock(done->first);
  // Bounded: a queue that is torn down meanwhile releases the caller.
  return done->second.wait_for(lock, std::chrono::seconds(30), [&] { return *finished; });
}

}  // namespace messaging::transport
