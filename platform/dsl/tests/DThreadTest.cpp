/*
 * Tests ThreadBase, DRunner and SleepMs on a virtual clock, so pauses end only when a test
 * advances the time or stops the thread. Each test installs its clock first, then starts a thread
 * and waits for it to block before moving time. That wait is what makes the step counts exact
 * instead of dependent on scheduling.
 */
#include "platform/dsl/DThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/dsl/tests/TestWait.h"

namespace {

using dsl::test::Eventually;

class Stepper : public ThreadBase {
 public:
  // Stopping here joins the thread while Run() and the members it uses still exist; in the base
  // destructor the Stepper part would already be gone.
  ~Stepper() override { Stop(); }
  std::atomic<int> steps{0};
  int endAfter = -1;  // a negative step after this many

 protected:
  int Run() override {
    const int n = ++steps;
    if (endAfter >= 0 && n >= endAfter) return -1;
    PauseMs(10);
    return 0;
  }
};

TEST(DThreadTest, ThreadBaseRepeatsRunUntilANegativeStep) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  Stepper s;
  s.endAfter = 3;
  ASSERT_EQ(s.Start("stepper"), 0);
  // Keep time moving until the thread ends by itself.
  ASSERT_TRUE(Eventually([&] {
    if (!s.IsRunning()) return true;
    clock.advance(10);
    return false;
  }));
  EXPECT_EQ(s.steps, 3);
  ASSERT_EQ(s.Start(), 0) << "an ended thread starts again";
  s.Stop();
}

TEST(DThreadTest, StopWakesAPausingThreadAndJoins) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  Stepper s;
  ASSERT_EQ(s.Start(), 0);
  EXPECT_EQ(s.Start(), -1) << "already running";
  // Makes sure the thread has reached its pause after the first step. Without this, Stop() could
  // come before any step and the count of 1 below would not be certain.
  ASSERT_TRUE(dsl::test::WaitersAtLeast(clock, 1));
  s.Stop();  // no virtual time passes: Stop itself must end the pause
  EXPECT_FALSE(s.IsRunning());
  EXPECT_EQ(s.steps, 1);
}

TEST(DThreadTest, RunnerPausesTenMillisecondsOnlyAfterIdleSteps) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  std::atomic<int> calls{0};
  dsl::DRunner runner;
  // Three busy steps run back to back, then each idle step waits 10 ms.
  ASSERT_EQ(runner.Start([&] { return ++calls <= 3 ? 1 : 0; }, "poll"), 0);
  ASSERT_TRUE(clock.settle(1));
  // Three busy steps plus the first idle one, which is now waiting.
  EXPECT_EQ(calls, 4);
  // One millisecond short of the pause, so no further step may run; the next advance completes the
  // 10 ms.
  clock.advance(9);
  ASSERT_TRUE(clock.settle(1));
  EXPECT_EQ(calls, 4);
  clock.advance(1);
  ASSERT_TRUE(clock.settle(1));
  EXPECT_EQ(calls, 5);
  runner.Stop();
  EXPECT_FALSE(runner.IsRunning());
}

TEST(DThreadTest, SleepLastsVirtualTime) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  auto done = std::async(std::launch::async, [] { dsl::SleepMs(40); });
  ASSERT_TRUE(clock.settle(1));
  clock.advance(39);
  ASSERT_TRUE(clock.settle(1));
  EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock.advance(1);
  // The guard is real time: the sleeper has been released but its thread still needs a moment to
  // finish.
  EXPECT_EQ(done.wait_for(dsl::test::kGuard), std::future_status::ready);
}

}  // namespace
