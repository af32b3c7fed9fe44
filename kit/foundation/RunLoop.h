#pragma once
// RunLoop: the main run loop on which every screen, reply and timer runs.
//
// Work reaches the loop by post() (from any thread, run in order on the loop's
// thread), by postAfter() and by timers (kit::Timer), whose deadlines are read on
// the installed kit::Clock. The application calls run() on the main thread and
// stop() to end it; tests drive the loop with runOnce() and runUntil(), and move
// virtual time with VirtualClock::advance(). The main loop belongs to the
// process's main thread and lives until the process ends; other instances belong
// to the thread that creates them. post, postAfter, cancel and stop may be called
// from any thread; run, runOnce and runUntil only on the loop's own thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kit/foundation/Clock.h"

namespace kit {

class Timer;
using TimerId = uint64_t;

class RunLoop {
 public:
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main run loop (owned by the process's main thread, never destroyed).
  static RunLoop& main();

  // Queues fn to run on the loop's thread after the work posted before it.
  void post(std::function<void()> fn);
  // Runs fn once, delay from now on the installed clock. Returns an id for cancel().
  TimerId postAfter(std::chrono::milliseconds delay, std::function<void()> fn);
  // Cancels a delayed call or timer that has not fired; false when there was none.
  bool cancel(TimerId id);

  // Runs the work posted so far and the timers due now, then returns.
  void runOnce();
  // Runs posted work and due timers until done() holds or realTimeout of real
  // time has passed; returns done(). On a virtual clock, time moves only when the
  // caller (or done(), or posted work) advances it.
  // done() is asked again at least every kConditionPoll of real time, so that
  // a condition no posted work announces is seen when it comes.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout);
  static constexpr std::chrono::milliseconds kConditionPoll{10};
  // Runs until stop(), then the work posted before stop(); for the application.
  void run();
  void stop();

  bool isMainThread() const;
  // Makes the calling thread the loop's thread (an application that runs its
  // loop on a thread other than the one that started the process).
  void bindToCurrentThread();

  // The earliest timer deadline, if any timer is scheduled.
  std::optional<Clock::TimePoint> nextDeadline() const;
  // Whether posted work is waiting.
  bool hasPendingWork() const;
  // Drops all posted work and timers (tests, between cases).
  void discardPending();

 private:
  friend class Timer;
  friend class VirtualClock;
  using Key = std::pair<Clock::TimePoint, TimerId>;

  void schedule(const std::shared_ptr<Timer>& timer, Clock::TimePoint when);  // mutex_ held
  void unschedule(Timer& timer);                                              // mutex_ held
  void fireDueTimers();
  void runPosted();
  void waitForWork(std::optional<std::chrono::steady_clock::time_point> realLimit, bool honourStop);
  void wake();

  // Loops owned by the calling thread (the virtual clock steps them).
  static std::vector<RunLoop*> loopsOfCurrentThread();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> posted_;
  std::map<Key, std::shared_ptr<Timer>> timers_;       // by deadline, then id
  std::unordered_map<TimerId, std::shared_ptr<Timer>> byId_;
  TimerId nextId_ = 1;
  uint64_t wakeups_ = 0;
  bool stopped_ = false;
  std::thread::id thread_;
  Clock::ListenerId listener_ = 0;
};

}  // namespace kit
