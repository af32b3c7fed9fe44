/*
 * Checks the auto, manual and counting events: which waits a Set releases, what Reset takes back
 * and when a wait times out. Blocking waits run on a second thread under a virtual clock, and the
 * test confirms that they are waiting before it sets the event or advances time. A wait returns 1
 * when signalled and 0 on time-out.
 */
#include "platform/dsl/DEvent.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/dsl/DSystem.h"
#include "platform/dsl/tests/TestWait.h"

namespace {

using std::chrono::milliseconds;

class DEventTest : public ::testing::Test {
 protected:
  // Runs wait on another thread; returns its future.
  std::future<int> WaitAsync(std::function<int()> wait) { return std::async(std::launch::async, std::move(wait)); }
  // Declared before scope, so it is destroyed after it: the previous clock is back in place before
  // this one goes.
  dsl::VirtualClock clock;
  dsl::ScopedClock scope{&clock};
};

TEST_F(DEventTest, AutoEventKeepsASetUntilOneWaitConsumesIt) {
  dsl::DAutoEvent e;
  e.Set();
  EXPECT_EQ(e.Wait(0), 1) << "a set before the wait is kept";
  EXPECT_EQ(e.Wait(0), 0) << "and consumed";
  e.Set();
  e.Reset();
  EXPECT_EQ(e.Wait(0), 0);
}

TEST_F(DEventTest, AutoEventWaitTimesOutOnVirtualTime) {
  dsl::DAutoEvent e;
  auto r = WaitAsync([&] { return e.Wait(5000); });
  ASSERT_TRUE(clock.settle(1));
  clock.advance(4999);
  ASSERT_TRUE(clock.settle(1));
  EXPECT_EQ(r.wait_for(milliseconds(0)), std::future_status::timeout);
  clock.advance(1);
  ASSERT_EQ(r.wait_for(dsl::test::kGuard), std::future_status::ready);
  EXPECT_EQ(r.get(), 0);

  auto s = WaitAsync([&] { return e.Wait(-1); });
  // Makes the Set meet a blocked thread; a Set that came first would merely be kept, as the test
  // above already covers.
  ASSERT_TRUE(dsl::test::WaitersAtLeast(clock, 1));
  e.Set();
  ASSERT_EQ(s.wait_for(dsl::test::kGuard), std::future_status::ready);
  EXPECT_EQ(s.get(), 1);
}

TEST_F(DEventTest, ManualEventReleasesEveryWaiterUntilReset) {
  dsl::DManualEvent e;
  auto a = WaitAsync([&] { return e.Wait(-1); });
  auto b = WaitAsync([&] { return e.Wait(-1); });
  ASSERT_TRUE(dsl::test::WaitersAtLeast(clock, 2));
  e.Set();
  ASSERT_EQ(a.wait_for(dsl::test::kGuard), std::future_status::ready);
  ASSERT_EQ(b.wait_for(dsl::test::kGuard), std::future_status::ready);
  EXPECT_EQ(a.get() + b.get(), 2);
  EXPECT_EQ(e.Wait(0), 1) << "still set";
  e.Reset();
  EXPECT_FALSE(e.IsSet());
  EXPECT_EQ(e.Wait(0), 0);
}

TEST_F(DEventTest, CountEventCountsSignalsAndResetDrains) {
  dsl::DCountEvent e;
  e.Set();
  e.Set();
  e.Set();
  EXPECT_EQ(e.Count(), 3);
  EXPECT_EQ(e.Wait(0), 1);
  EXPECT_EQ(e.Count(), 2);
  // Two signals are still left here (three set, one consumed), and a single Reset must drop both.
  e.Reset();
  EXPECT_EQ(e.Wait(0), 0);
  auto r = WaitAsync([&] { return e.Wait(40); });
  ASSERT_TRUE(dsl::test::WaitersAtLeast(clock, 1));
  clock.advance(40);
  ASSERT_EQ(r.wait_for(dsl::test::kGuard), std::future_status::ready);
  EXPECT_EQ(r.get(), 0);
}

TEST(DSystemTest, ReportsProcessorsAndNoAdapters) {
  EXPECT_GE(dsl::GetProcessorCount(), 1);
  EXPECT_TRUE(dsl::GetNetAdapters().empty());
}

}  // namespace
