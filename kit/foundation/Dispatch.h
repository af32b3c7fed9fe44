#pragma once
// Dispatch: queues for work off the main thread, groups, and once-only guards.
//
// globalQueue() is a process-wide pool of worker threads that runs submitted work
// concurrently; mainQueue() puts work on the main run loop. Work finished on a
// worker comes back to the screens by mainQueue().async(...). A DispatchGroup
// counts outstanding work: notify() runs a block on the main loop when the count
// reaches zero, wait() blocks the caller until then or until a time-out on the
// installed clock (a virtual clock's advance from another thread ends it early).
// Every member is safe from any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

class RunLoop;

// Something that runs blocks.
class DispatchQueue {
 public:
  virtual ~DispatchQueue() = default;
  virtual void async(std::function<void()> fn) = 0;
};

// A pool of worker threads. Blocks start in submission order and run concurrently
// (one worker: one after the other). The destructor lets queued work finish.
class WorkerQueue final : public DispatchQueue {
 public:
  explicit WorkerQueue(size_t workers);
  ~WorkerQueue() override;
  void async(std::function<void()> fn) override;
  // Waits until nothing is queued or running, at most `limit` of real time
  // (teardown must not hang on a virtual clock nobody advances). Answers whether
  // the queue went idle; from one of the queue's own workers it answers false at
  // once, since that block could never finish while its worker waits.
  bool waitUntilIdle(std::chrono::milliseconds limit);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;  // guarded by mutex_
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Puts blocks on a run loop (the main one by default).
class RunLoopQueue final : public DispatchQueue {
 public:
  explicit RunLoopQueue(RunLoop& loop) : loop_(loop) {}
  void async(std::function<void()> fn) override;
  // Runs fn after delay (on the installed clock).
  void asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn);

 private:
  RunLoop& loop_;  // the main loop or a loop the caller keeps alive
};

// The global concurrent queue (lives until the process ends).
DispatchQueue& globalQueue();
// Waits, at most `limit` of real time, until nothing is queued or running on
// the global queue. Whoever owns the services such blocks reach (a
// launch's settings, defaults, reporter) calls it before those services go.
bool waitForGlobalWork(std::chrono::milliseconds limit);
// The main queue: the main run loop.
RunLoopQueue& mainQueue();

class DispatchGroup {
 public:
  void enter();
  // One leave per enter; a leave without an enter is ignored.
  void leave();
  // enter(), run fn on queue, leave(). The group must outlive the work it counts.
  void async(DispatchQueue& queue, std::function<void()> fn);
  // Runs fn on the main run loop once nothing is outstanding (at once if nothing is).
  void notify(std::function<void()> fn);
  // Blocks until nothing is outstanding; false when timeout (installed clock)
  // passed first. Never call it on the main thread while the work it waits for
  // needs the main loop.
  bool wait(std::chrono::milliseconds timeout);
  size_t outstanding() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  size_t count_ = 0;
  std::vector<std::function<void()>> notifications_;
};

// Runs fn exactly once per flag, whichever thread comes first; the others wait
// until it has finished.
template <class Fn>
void runOnce(std::once_flag& flag, Fn&& fn) {
  std::call_once(flag, std::forward<Fn>(fn));
}

}  // namespace kit
