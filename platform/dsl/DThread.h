#pragma once
// Threads of the kit: `ThreadBase` (a thread that repeats the object's Run
// step), `dsl::DRunner` (the same loop over a function, pausing 10 ms after an
// idle step) and the sleeps. Every pause goes through the installed dsl clock,
// so on a virtual clock it lasts virtual time, and Stop wakes a pausing loop.
//
// Start and Stop are called by the owner's thread; Stop joins, except when a
// loop stops itself from its own thread (then it only asks it to end). A
// derived class calls Stop in its destructor, before its members go.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dsl/DClock.h"

namespace dsl {

// Pauses the calling thread on the installed clock.
void SleepMs(int64_t ms);
void SleepUs(int64_t us);

// Names the calling thread (cut to 15 characters).
void SetCurrentThreadName(const char* name);

// The loop thread shared by ThreadBase and DRunner.
class DLoopThread {
 public:
  DLoopThread() = default;
  ~DLoopThread();
  DLoopThread(const DLoopThread&) = delete;
  DLoopThread& operator=(const DLoopThread&) = delete;

  // Runs step repeatedly until it returns a negative value or Stop is called;
  // after a step returning exactly 0 it pauses idlePauseMs (0: no pause).
  // Returns 0, or -1 when the loop is already running.
  int Start(std::function<int()> step, int idlePauseMs, const char* name);
  // Asks the loop to end and wakes its pause; returns at once.
  void SignalStop();
  // Asks the loop to end and joins it (from the loop's own thread: only asks).
  void Stop();
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  // Pauses up to ms on the loop's clock; returns early (false) when stopped.
  bool PauseMs(int64_t ms);

 private:
  void Body(std::function<int()> step, int idlePauseMs, std::string name);
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::mutex mutex_;
  DCondition cond_;
  std::thread thread_;
};

class DRunner {
 public:
  static constexpr int kIdlePauseMs = 10;

  ~DRunner() { Stop(); }
  // Runs fn in a loop on a new thread: a negative result ends it, 0 pauses
  // 10 ms, a positive result runs it again at once. 0, or -1 when running.
  int Start(std::function<int()> fn, const char* name = nullptr) {
    return thread_.Start(std::move(fn), kIdlePauseMs, name ? name : "DRunner");
  }
  void SignalStop() { thread_.SignalStop(); }
  void Stop() { thread_.Stop(); }
  bool IsRunning() const { return thread_.IsRunning(); }

 private:
  DLoopThread thread_;
};

}  // namespace dsl

// A thread that repeats Run while running (the transit and play threads).
class ThreadBase {
 public:
  virtual ~ThreadBase() { thread_.Stop(); }

  // Starts the thread; 0, or -1 when it is already running.
  int Start(const char* name = nullptr) {
    return thread_.Start([this] { return Run(); }, 0, name ? name : "ThreadBase");
  }
  void SignalStop() { thread_.SignalStop(); }
  void Stop() { thread_.Stop(); }
  bool IsRunning() const { return thread_.IsRunning(); }

 protected:
  // One step of the thread; a negative result ends the thread.
  virtual int Run() = 0;
  // A pause inside Run that Stop cuts short; false when stopping.
  bool PauseMs(int64_t ms) { return thread_.PauseMs(ms); }

 private:
  dsl::DLoopThread thread_;
};
