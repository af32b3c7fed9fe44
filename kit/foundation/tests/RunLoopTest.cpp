/*
 * Tests the main loop and what is built on it: delayed work, timers, dispatch queues, groups and
 * run-once. The fixture puts a virtual clock in place, so delays pass when a test advances time
 * and a minute of ticks costs no waiting. Work from other threads is collected by running the loop
 * until a condition holds, under a real-time limit that turns lost work into a failure. Tests
 * declared without the fixture do not get the virtual clock from it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 5s;  // real-time limit of every wait below

class RunLoopTest : public ::testing::Test {
 protected:
  // Must stay declared ahead of start: members are initialised in declaration order, and start has
  // to be read from the virtual clock.
  kit::VirtualClockScope time;
  kit::RunLoop& loop = kit::RunLoop::main();
  // Virtual milliseconds since the test started.
  long long elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(kit::Clock::steadyNow() - start).count();
  }
  kit::Clock::TimePoint start = kit::Clock::steadyNow();
};

TEST_F(RunLoopTest, WorkPostedFromManyThreadsRunsOnTheMainThreadInEachThreadsOrder) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offMain{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        loop.post([&, t, i] {
          if (!loop.isMainThread()) ++offMain;
          // No lock is needed around seen, as the callbacks are meant to run on the main thread
          // alone; offMain counts those that do not.
          seen[t].push_back(i);
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  // The posting threads are joined, so all 800 items (4 threads times 200) are queued by now and
  // the loop only has to drain them.
  ASSERT_TRUE(loop.runUntil([&] {
    size_t n = 0;
    for (auto& s : seen) n += s.size();
    return n == kThreads * kEach;
  }, kWait));
  EXPECT_EQ(offMain, 0);
  for (auto& s : seen) {
    // Only the order within one thread is promised; how the threads interleave is left open.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(s[i], i);
  }
}

TEST_F(RunLoopTest, DelayFiresOnlyWhenVirtualTimeReachesIt) {
  bool fired = false;
  loop.postAfter(1500ms, [&] { fired = true; });
  // A pass of the loop without any advance must not fire the delay. It is due at 1500 ms, so 1499
  // is still too early and one more millisecond reaches it.
  loop.runOnce();
  time.advance(1499ms);
  EXPECT_FALSE(fired);
  time.advance(1ms);
  EXPECT_TRUE(fired);
}

TEST_F(RunLoopTest, AdvanceFiresDeadlinesInOrderAtTheirOwnTimes) {
  std::vector<std::pair<int, long long>> fired;  // which, virtual ms at firing
  for (int ms : {300, 100, 200, 100}) {
    // Each callback notes the clock as it fires. One advance of a second must stop at 100, 100,
    // 200 and 300 ms rather than show 1000 to all of them.
    loop.postAfter(std::chrono::milliseconds(ms), [&, ms] { fired.emplace_back(ms, elapsedMs()); });
  }
  time.advance(1s);
  std::vector<std::pair<int, long long>> want{{100, 100}, {100, 100}, {200, 200}, {300, 300}};
  EXPECT_EQ(fired, want);
  EXPECT_EQ(elapsedMs(), 1000);
}

TEST_F(RunLoopTest, RepeatingTimerCountsDownSixtySecondsOncePerPeriod) {
  int remaining = 60;
  std::vector<long long> at;
  auto timer = kit::Timer::scheduled(1s, true, [&](kit::Timer& t) {
    at.push_back(elapsedMs());
    if (--remaining == 0) t.invalidate();
  });
  // Twice the time the countdown needs: sixty fires at 1000 to 60000 ms, then another minute in
  // which the invalidated timer must keep quiet.
  time.advance(120s);
  ASSERT_EQ(at.size(), 60u);
  for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], 1000 * static_cast<long long>(i + 1));
  EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, FireDateMovesPausesAndResumesATimer) {
  int fires = 0;
  auto timer = kit::Timer::scheduled(10s, true, [&] { ++fires; });
  // Brings the first fire forward from 10 s to 2 s.
  timer->setFireDate(kit::Clock::steadyNow() + 2s);
  time.advance(2s);
  EXPECT_EQ(fires, 1);
  // A fire date that is never reached serves as a pause: an hour holds 360 periods of 10 s, and
  // none of them fires.
  timer->setFireDate(kit::Timer::distantFuture());
  time.advance(1h);
  EXPECT_EQ(fires, 1);
  timer->setFireDate(kit::Clock::steadyNow());
  // An advance by nothing still runs what is already due.
  time.advance(0s);
  EXPECT_EQ(fires, 2);
  time.advance(10s);  // the period counts from the fire date it fired for
  EXPECT_EQ(fires, 3);
}

TEST_F(RunLoopTest, InvalidatedAndCancelledWorkNeverRuns) {
  int fires = 0;
  auto timer = kit::Timer::scheduled(1s, false, [&] { ++fires; });
  auto id = loop.postAfter(1s, [&] { ++fires; });
  // One timer invalidates another due at the same instant before it fires.
  std::shared_ptr<kit::Timer> second;
  // The callback takes second by reference because that timer is created on the next line. Being
  // scheduled earlier for the same instant, first gets its turn before second and can still stop
  // it.
  auto first = kit::Timer::scheduled(3s, false, [&] { second->invalidate(); });
  second = kit::Timer::scheduled(3s, false, [&] { ++fires; });
  timer->invalidate();
  EXPECT_TRUE(loop.cancel(id));
  // A second cancel finds nothing left to cancel and says so.
  EXPECT_FALSE(loop.cancel(id));
  time.advance(5s);
  EXPECT_EQ(fires, 0);
  EXPECT_FALSE(timer->isValid());
  timer->setFireDate(kit::Clock::steadyNow());  // an invalid timer stays dead
  time.advance(1s);
  EXPECT_EQ(fires, 0);
}

TEST_F(RunLoopTest, TimersLetGoOfTheirCallbacksWhenDone) {
  auto owner = std::make_shared<int>(0);
  std::weak_ptr<int> watch = owner;
  auto repeating = kit::Timer::scheduled(1s, true, [owner] { ++*owner; });
  auto oneShot = kit::Timer::scheduled(1s, false, [owner] { ++*owner; });
  // From here on only the copies captured by the two callbacks keep the integer alive, so watch
  // shows when the timers let go.
  owner.reset();
  time.advance(1s);
  EXPECT_FALSE(watch.expired());  // the repeating timer still holds it
  // One increment from each timer. The one-shot has dropped its copy after firing, which leaves
  // the repeating timer as the last holder.
  EXPECT_EQ(*watch.lock(), 2);
  repeating->invalidate();
  EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTest, WorkScheduledForNowFromATimerRunsInTheSameAdvance) {
  std::vector<std::string> order;
  loop.postAfter(1s, [&] {
    order.push_back("timer");
    // Both are scheduled while the clock stands at one second, so they are due at once and must
    // not wait for another advance.
    loop.post([&] { order.push_back("posted"); });
    loop.postAfter(0ms, [&] { order.push_back("zero delay"); });
  });
  time.advance(1s);
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "posted", "zero delay"}));
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterItsRealTimeLimit) {
  // Nobody advances the virtual clock, so this work never falls due; the limit below has to run on
  // real time for the wait to end.
  loop.postAfter(1s, [] {});
  EXPECT_FALSE(loop.runUntil([] { return false; }, 30ms));
}

// A condition that changes outside the loop (a file another process writes,
// a flag another thread sets without posting) ends the wait when it holds,
// not at the limit: a wait for a peer's record once took its whole limit
// whenever nothing else happened meanwhile.
TEST_F(RunLoopTest, RunUntilSeesAConditionThatNoWorkAnnounces) {
  constexpr auto kLongLimit = 60s;
  std::atomic<bool> set{false};
  std::thread other([&] {
    std::this_thread::sleep_for(20ms);
    set = true;
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(loop.runUntil([&] { return set.load(); }, kLongLimit));
  // Half the limit leaves a slow machine ample room, yet still tells noticing the flag from
  // running out of time.
  EXPECT_LT(std::chrono::steady_clock::now() - began, kLongLimit / 2) << "the wait ran to its limit";
  other.join();
}

TEST_F(RunLoopTest, WorkerResultComesBackThroughTheMainQueue) {
  std::atomic<bool> workerOffMain{false};
  int result = 0;
  kit::globalQueue().async([&] {
    workerOffMain = !loop.isMainThread();
    // Setting result on the main thread lets it be a plain int, while workerOffMain is written on
    // the worker and is therefore atomic.
    kit::mainQueue().async([&] { result = 42; });
  });
  ASSERT_TRUE(loop.runUntil([&] { return result == 42; }, kWait));
  EXPECT_TRUE(workerOffMain);
}

TEST_F(RunLoopTest, AdvanceFromAnotherThreadWakesTheLoop) {
  bool fired = false;
  loop.postAfter(30s, [&] { fired = true; });
  // The advance comes from a second thread while the main thread may already be waiting in
  // runUntil(), which has to notice the delay becoming due.
  std::thread other([&] { time.advance(30s); });
  EXPECT_TRUE(loop.runUntil([&] { return fired; }, kWait));
  other.join();
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRunAfterTheWorkPostedBeforeIt) {
  std::vector<int> ran;
  std::thread worker;
  // Starting the worker from inside the loop makes sure that run() is under way when stop()
  // arrives.
  loop.post([&] {
    worker = std::thread([&] {
      for (int i = 0; i < 3; ++i) loop.post([&, i] { ran.push_back(i); });
      // Called after three posts from the same thread, so those three must still run before run()
      // returns.
      loop.stop();
    });
  });
  loop.run();  // ctest's time-out is the guard should stop() be lost
  worker.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(RunLoopRealClock, DelaysAndTimersRunOnTheRealClock) {
  kit::RunLoop& loop = kit::RunLoop::main();
  // Without the fixture there should be no virtual clock; one left behind by another test would
  // keep these short delays from passing.
  ASSERT_FALSE(kit::Clock::current()->isVirtual());
  int ticks = 0;
  bool delayed = false;
  auto timer = kit::Timer::scheduled(2ms, true, [&](kit::Timer& t) {
    if (++ticks == 3) t.invalidate();
  });
  loop.postAfter(1ms, [&] { delayed = true; });
  EXPECT_TRUE(loop.runUntil([&] { return delayed && ticks == 3; }, kWait));
}

class DispatchGroupTest : public RunLoopTest {};

TEST_F(DispatchGroupTest, NotifyRunsOnMainAfterAllWorkAndWaitReturns) {
  kit::DispatchGroup group;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; ++i) group.async(kit::globalQueue(), [&] { ++done; });
  bool notified = false;
  // The -1 means not notified yet; any count from 0 upwards ends the wait below.
  int doneAtNotify = -1;
  group.notify([&] {
    notified = loop.isMainThread();
    doneAtNotify = done;
  });
  EXPECT_TRUE(group.wait(kWait));
  ASSERT_TRUE(loop.runUntil([&] { return doneAtNotify >= 0; }, kWait));
  EXPECT_TRUE(notified);
  EXPECT_EQ(doneAtNotify, 8);
  group.leave();  // an unmatched leave is ignored
  EXPECT_EQ(group.outstanding(), 0u);
}

TEST_F(DispatchGroupTest, WaitTimesOutOnVirtualTime) {
  kit::DispatchGroup group;
  // Entering without any work keeps the group busy until the leave() near the end, so the wait can
  // only time out.
  group.enter();
  std::atomic<bool> waited{false};
  // Starts as true, so that false at the end must have come from wait().
  std::atomic<bool> result{true};
  std::thread waiter([&] {
    result = group.wait(20s);
    waited = true;
  });
  // Keep advancing until the waiter has seen its virtual deadline pass.
  const auto limit = std::chrono::steady_clock::now() + kWait;
  // The waiter sets its deadline when it begins to wait, which may be after some of these
  // advances. A single jump of 20 s could come too early, so time keeps moving until the waiter
  // reports back.
  while (!waited && std::chrono::steady_clock::now() < limit) {
    time.advance(1s);
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(result);
  group.leave();
  EXPECT_TRUE(group.wait(0ms));
}

// Whoever tears services down waits for the blocks that may still reach them:
// a block running or queued keeps the queue busy, one finished frees it, and a
// worker asking about its own queue is told no at once instead of hanging.
TEST(WorkerQueueIdle, WaitsForRunningAndQueuedBlocksAndNeverForItself) {
  // With a single worker the second block stays queued for as long as the first is held by the
  // promise.
  kit::WorkerQueue queue(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> finished{0};
  std::atomic<int> selfAnswer{-1};
  queue.async([&, released] {
    released.wait();
    ++finished;
  });
  queue.async([&] {
    // Runs on the queue's own worker, where waiting for idleness could never succeed; the expected
    // answer is 0, a refusal.
    selfAnswer = queue.waitUntilIdle(kWait) ? 1 : 0;
    ++finished;
  });
  // The first block is still held and the second still queued, so the short wait has to run out.
  EXPECT_FALSE(queue.waitUntilIdle(20ms));
  release.set_value();
  EXPECT_TRUE(queue.waitUntilIdle(kWait));
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(selfAnswer, 0);
  EXPECT_TRUE(kit::waitForGlobalWork(kWait));
}

TEST(RunOnce, RunsExactlyOnceAcrossThreads) {
  std::once_flag flag;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  // Eight threads race on one flag, and the counter shows that a single one of them ran the body.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { kit::runOnce(flag, [&] { ++calls; }); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls, 1);
}

}  // namespace
