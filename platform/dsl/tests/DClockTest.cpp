/*
 * Exercises a process-wide clock that a test can replace and move by hand. ScopedClock installs a
 * VirtualClock, which the time functions and DCondition waits then follow. Worker threads block in
 * real waits; the test calls settle to learn that they wait, moves time with advance and checks
 * the outcome. Advancing before a worker waits could start its deadline from the later time.
 */
#include "platform/dsl/DClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Real-time guard for a test's own waits; the behaviour under test runs on
// virtual time.
constexpr auto kGuard = 10s;

TEST(DClockTest, VirtualClockMovesOnlyWhenAdvanced) {
  dsl::VirtualClock clock(5000);
  dsl::ScopedClock scope(&clock);
  const int64_t mono = dsl::NowMonotonicMs();
  EXPECT_EQ(dsl::NowWallMs(), 5000);
  clock.advance(250);
  EXPECT_EQ(dsl::NowMonotonicMs(), mono + 250);
  EXPECT_EQ(dsl::NowWallMs(), 5250);
  clock.setWallMs(1000);
  EXPECT_EQ(dsl::NowWallMs(), 1000);
  EXPECT_EQ(dsl::NowMonotonicMs(), mono + 250) << "a wall-clock change does not move monotonic time";
}

TEST(DClockTest, ScopedClockRestoresThePreviousClock) {
  dsl::Clock* real = &dsl::GetClock();
  {
    dsl::VirtualClock clock;
    dsl::ScopedClock scope(&clock);
    EXPECT_EQ(&dsl::GetClock(), &clock);
  }
  EXPECT_EQ(&dsl::GetClock(), real);
  EXPECT_FALSE(dsl::GetClock().IsVirtual());
}

TEST(DClockTest, TickWrapsAt32Bits) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  const uint32_t before = dsl::NowTickMs32();
  // One full turn of the 32-bit counter plus 7 ms. Unsigned subtraction works modulo 2^32, so the
  // difference is 7 whatever value before had.
  clock.advance((1LL << 32) + 7);
  EXPECT_EQ(static_cast<uint32_t>(dsl::NowTickMs32() - before), 7u);
}

TEST(DClockTest, TimedWaitEndsOnlyWhenVirtualTimePasses) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  std::mutex m;
  dsl::DCondition cond;
  auto result = std::async(std::launch::async, [&] {
    std::unique_lock<std::mutex> lk(m);
    return cond.WaitForMs(lk, 40000, [] { return false; });
  });
  ASSERT_TRUE(clock.settle(1));
  clock.advance(39999);
  // Lets the worker see 39999 ms and wait again; otherwise the next check could pass merely
  // because the worker had not run yet.
  ASSERT_TRUE(clock.settle(1));
  EXPECT_EQ(result.wait_for(0ms), std::future_status::timeout) << "woke before its time-out";
  clock.advance(1);
  ASSERT_EQ(result.wait_for(kGuard), std::future_status::ready);
  EXPECT_FALSE(result.get());
}

TEST(DClockTest, NotifiedWaitReturnsTrue) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  std::mutex m;
  dsl::DCondition cond;
  bool flag = false;
  auto result = std::async(std::launch::async, [&] {
    std::unique_lock<std::mutex> lk(m);
    return cond.WaitForMs(lk, -1, [&] { return flag; });
  });
  {
    // The flag changes under the waiter's mutex. Without it, the change and the notify could both
    // fall between the waiter's check and its sleep, and this wait has no time-out to end it.
    std::lock_guard<std::mutex> lk(m);
    flag = true;
  }
  cond.NotifyAll();
  ASSERT_EQ(result.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(result.get());
}

TEST(DClockTest, SettleWaitsUntilWaitersHaveSeenTheJump) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scope(&clock);
  std::mutex m;
  dsl::DCondition cond;
  std::atomic<int> wakeups{0};
  std::atomic<bool> quit{false};
  // A thread that counts each 100 ms that passes, like a periodic worker.
  std::thread worker([&] {
    std::unique_lock<std::mutex> lk(m);
    while (!quit) {
      // The deadline counts from the current time, so a single jump of 500 ms would give one
      // wakeup, not five. Hence the steps of 100 ms below.
      const int64_t until = dsl::NowMonotonicMs() + 100;
      cond.WaitUntilMonotonicUs(lk, until * 1000, [&] { return quit.load(); });
      if (!quit) ++wakeups;
    }
  });
  ASSERT_TRUE(clock.settle(1));
  for (int i = 1; i <= 5; ++i) {
    clock.advance(100);
    ASSERT_TRUE(clock.settle(1));
    EXPECT_EQ(wakeups, i) << "the worker handled each step before settle returned";
  }
  // Half a step: the worker's next deadline is 600 ms after its start and the clock stands at 550,
  // so the count stays 5.
  clock.advance(50);
  ASSERT_TRUE(clock.settle(1));
  EXPECT_EQ(wakeups, 5);
  EXPECT_FALSE(clock.settle(2, std::chrono::milliseconds(20))) << "only one thread waits";
  {
    std::lock_guard<std::mutex> lk(m);
    quit = true;
  }
  cond.NotifyAll();
  worker.join();
}

TEST(DClockTest, CalendarIsLocalTimeWithMilliseconds) {
  setenv("TZ", "UTC0", 1);
  tzset();
  dsl::DCalendar c;
  ASSERT_TRUE(dsl::ToLocalCalendar(1709622489045, &c));
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 5);
  EXPECT_EQ(c.hour, 7);
  EXPECT_EQ(c.minute, 8);
  EXPECT_EQ(c.second, 9);
  EXPECT_EQ(c.millisecond, 45);
  EXPECT_EQ(c.weekday, 2);
  // This is 1969-12-31 23:59:59.999. Division rounding toward zero would leave a millisecond part
  // of -1, so the split has to round down.
  ASSERT_TRUE(dsl::ToLocalCalendar(-1, &c));
  EXPECT_EQ(c.year, 1969);
  EXPECT_EQ(c.millisecond, 999);
}

}  // namespace
