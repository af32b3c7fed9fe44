#pragma once
// SerialQueue: a named serial queue ("syncHttpConnection", "synccallbackqueue",
// ...) whose blocks run one after the other on a thread of its own, with
// delayed blocks on the installed kit::Clock (a test's virtual clock included).
//
// The owner keeps the queue alive while it posts to it; the destructor runs
// nothing more and joins the thread. async/asyncAfter/cancel are safe from
// any thread; sync() runs inline when called on the queue itself, so it never
// deadlocks on its own queue (it still deadlocks on a cycle of waiting queues).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kit/foundation/RunLoop.h"

namespace messaging::transport {

class SerialQueue {
 public:
  explicit SerialQueue(std::string name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& name() const { return name_; }
  void async(std::function<void()> fn);
  kit::TimerId asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn);
  bool cancel(kit::TimerId id);
  // Runs fn on the queue and waits for it, however long it takes; false
  // when the queue is closing or is torn down before fn runs.
  bool sync(const std::function<void()>& fn);
  bool isCurrent() const { return std::this_thread::get_id() == threadId_.load(); }

 private:
  std::string name_;
  std::unique_ptr<kit::RunLoop> loop_;  // made and run on thread_
  std::atomic<std::thread::id> threadId_{};
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace messaging::transport
