/*
 * Tests dsl::DTimerMgr: how ids are given out, which starts are refused, and when handlers fire.
 * The fixture installs a virtual clock, and Step() moves it only once the timer thread is asleep.
 * Handlers record their calls on that thread, and the test reads the totals after Step() has
 * returned. Exact counts on either side of a period's end are therefore possible without real
 * waiting.
 */
#include "platform/dsl/DTimerMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/dsl/tests/TestWait.h"

namespace {

using dsl::test::Eventually;

// Counts calls by timer id. OnTimer runs on the timer thread while Fired is called from the test,
// so both take the lock. Fired returns 0 for an id that has not fired, because the map creates a
// zero entry.
class CountingHandler : public dsl::DTimerHandler {
 public:
  void OnTimer(int id) override {
    std::lock_guard<std::mutex> lk(m);
    ++fired[id];
  }
  int Fired(int id) {
    std::lock_guard<std::mutex> lk(m);
    return fired[id];
  }

 private:
  std::mutex m;
  std::map<int, int> fired;
};

class DTimerMgrTest : public ::testing::Test {
 protected:
  // Advances the time and waits until the timer thread has handled the jump
  // and sleeps again, so the counts below are final.
  void Step(int64_t ms) {
    // The timer thread must already be waiting before time moves; otherwise it could work out its
    // deadline from the later time and miss the jump.
    ASSERT_TRUE(clock.settle(1));
    clock.advance(ms);
    ASSERT_TRUE(clock.settle(1));
  }
  dsl::VirtualClock clock;
  // Declared after clock, so it is destroyed first and never outlives the clock it refers to.
  dsl::ScopedClock scope{&clock};
  CountingHandler handler;
};

TEST_F(DTimerMgrTest, IdsAreSuccessiveAndSkipIdsInUse) {
  dsl::DTimerMgr mgr;
  EXPECT_EQ(mgr.CreateTimer(nullptr), -1);
  EXPECT_EQ(mgr.CreateTimer(&handler), 0);
  EXPECT_EQ(mgr.CreateTimer(&handler), 1);
  EXPECT_EQ(mgr.CreateTimer(&handler), 2);
  EXPECT_EQ(mgr.KillTimer(1), 0);
  EXPECT_EQ(mgr.KillTimer(1), -1);
  EXPECT_EQ(mgr.CreateTimer(&handler), 3) << "ids move on; a freed id is not reused at once";
  EXPECT_EQ(mgr.TimerCount(), 3);
}

TEST_F(DTimerMgrTest, StartRefusesBadPeriodsAndTimersNotIdle) {
  dsl::DTimerMgr mgr;
  const int id = mgr.CreateTimer(&handler);
  EXPECT_EQ(mgr.StartTimer(id, 0), -12);
  EXPECT_EQ(mgr.StartTimer(id, -5), -12);
  EXPECT_EQ(mgr.StartTimer(42, 100), -12) << "unknown id";
  EXPECT_EQ(mgr.StartTimer(id, 100), 0);
  EXPECT_EQ(mgr.StartTimer(id, 100), -12) << "already running";
  EXPECT_EQ(mgr.StopTimer(id), 0);
  // A stopped timer keeps its id and can be started again, unlike a killed one, whose id is gone.
  EXPECT_EQ(mgr.StartTimer(id, 100), 0) << "idle again after stop";
  EXPECT_EQ(mgr.StopTimer(77), -1);
}

TEST_F(DTimerMgrTest, FiresOncePerPeriodOnVirtualTime) {
  dsl::DTimerMgr mgr;
  const int heartbeat = mgr.CreateTimer(&handler);
  const int reconnect = mgr.CreateTimer(&handler);
  ASSERT_EQ(mgr.StartTimer(heartbeat, 15000), 0);
  ASSERT_EQ(mgr.StartTimer(reconnect, 10000), 0);

  // The steps add up to 9999, 10000, 15000 and 20000 ms. reconnect is due at 10000 and 20000,
  // heartbeat at 15000 and then not before 30000.
  Step(9999);
  EXPECT_EQ(handler.Fired(reconnect), 0) << "fired before its period";
  Step(1);
  EXPECT_EQ(handler.Fired(reconnect), 1);
  EXPECT_EQ(handler.Fired(heartbeat), 0);
  Step(5000);
  EXPECT_EQ(handler.Fired(heartbeat), 1);
  EXPECT_EQ(handler.Fired(reconnect), 1);
  Step(5000);
  EXPECT_EQ(handler.Fired(reconnect), 2);
  EXPECT_EQ(handler.Fired(heartbeat), 1);
}

TEST_F(DTimerMgrTest, ALateTimerFiresOnceAndKeepsItsPeriodFromNow) {
  dsl::DTimerMgr mgr;
  const int id = mgr.CreateTimer(&handler);
  ASSERT_EQ(mgr.StartTimer(id, 40), 0);
  // The timer was due at 40 but is handled at 400. Missed periods are not made up, and the next
  // call is due at 400 + 40 = 440, which the steps to 439 and 440 confirm.
  Step(400);  // ten periods at once
  EXPECT_EQ(handler.Fired(id), 1);
  Step(39);
  EXPECT_EQ(handler.Fired(id), 1);
  Step(1);
  EXPECT_EQ(handler.Fired(id), 2);
}

TEST_F(DTimerMgrTest, StoppedAndKilledTimersStayQuiet) {
  dsl::DTimerMgr mgr;
  const int stopped = mgr.CreateTimer(&handler);
  const int killed = mgr.CreateTimer(&handler);
  const int live = mgr.CreateTimer(&handler);
  // All three are running before one is stopped and one killed, so the live timer proves that the
  // period really passed for the others.
  for (int id : {stopped, killed, live}) ASSERT_EQ(mgr.StartTimer(id, 100), 0);
  EXPECT_EQ(mgr.StopTimer(stopped), 0);
  EXPECT_EQ(mgr.KillTimer(killed), 0);
  Step(100);
  EXPECT_EQ(handler.Fired(live), 1);
  EXPECT_EQ(handler.Fired(stopped), 0);
  EXPECT_EQ(handler.Fired(killed), 0);
}

// A handler that kills its own timer from inside the call.
class SelfKilling : public dsl::DTimerHandler {
 public:
  dsl::DTimerMgr* mgr = nullptr;
  std::atomic<int> calls{0};
  // Starts at 1, a value the test does not expect, so the 0 checked later must have come from
  // KillTimer.
  std::atomic<int> killResult{1};
  void OnTimer(int id) override {
    ++calls;
    killResult = mgr->KillTimer(id);
  }
};

TEST_F(DTimerMgrTest, HandlerMayKillItsOwnTimer) {
  dsl::DTimerMgr mgr;
  SelfKilling h;
  h.mgr = &mgr;
  const int id = mgr.CreateTimer(&h);
  mgr.StartTimer(id, 10);
  // Step() returns only if the timer thread gets back to waiting, so a KillTimer that deadlocked
  // inside the handler would fail here.
  Step(10);
  EXPECT_EQ(h.calls, 1);
  EXPECT_EQ(h.killResult, 0);
  EXPECT_EQ(mgr.TimerCount(), 0);
}

}  // namespace
