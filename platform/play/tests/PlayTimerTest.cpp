// The play timer on virtual time, and the play clock's wakes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/play/PlayMethod/PlayTimer.h"
#include "platform/play/tests/PlayTestSupport.h"

namespace playsdk {
namespace {

class CountingTimer : public IPlayTimer {
 public:
  explicit CountingTimer(PlayClock& clock, int delay) : clock_(clock), delay_(delay) {}
  int OnTimer(int late, int* next) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back({clock_.NowUs(), late});
    if (delay_ >= 0) *next = delay_;
    return 0;
  }
  struct Call {
    uint64_t at;
    int late;
  };
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls;
  }

 private:
  PlayClock& clock_;
  int delay_;
  std::mutex mutex_;
  std::vector<Call> calls;
};

TEST(PlayTimerTest, CallsOnEachObjectsDelayAndCatchesUp) {
  playtest::VirtualTime time(1);
  CountingTimer every40(time.clock(), 40000);
  const int slot = CPlayTimer::Instance().Register(&every40);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 1);
  ASSERT_TRUE(time.Run(400000, 1));
  auto calls = every40.Calls();
  ASSERT_GE(calls.size(), 9u);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].at - calls[i - 1].at, 40000u);
  // A stall of 120 ms: three calls in a row, the later two marked late.
  const size_t before = calls.size();
  time.clock().Advance(120000);
  ASSERT_TRUE(time.clock().Settle(1));
  calls = every40.Calls();
  ASSERT_EQ(calls.size(), before + 3);
  EXPECT_EQ(calls[before].late, 0);
  EXPECT_EQ(calls[before + 1].late, 1);
  EXPECT_EQ(calls[before + 2].late, 1);
  EXPECT_EQ(CPlayTimer::Instance().Unregister(slot), 1);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 0) << "the last object stops the threads";
  EXPECT_EQ(CPlayTimer::Instance().Unregister(slot), -1);
  EXPECT_EQ(CPlayTimer::Instance().Unregister(512), -1);
  EXPECT_EQ(CPlayTimer::Instance().Register(nullptr), -1);
}

TEST(PlayTimerTest, UntouchedDelayMeans8MsAndThreadsFollowProcessors) {
  playtest::VirtualTime time(4);
  CountingTimer untouched(time.clock(), -1);
  const int slot = CPlayTimer::Instance().Register(&untouched);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 4);
  ASSERT_TRUE(time.Run(200000, 4));
  // Four threads serve 128 slots each; slot 0's thread wakes when it is due.
  const auto calls = untouched.Calls();
  EXPECT_GE(calls.size(), 23u);
  EXPECT_LE(calls.size(), 26u);
  CPlayTimer::Instance().Unregister(slot);
  SetProcessorCountOverride(32);
  const int again = CPlayTimer::Instance().Register(&untouched);
  EXPECT_EQ(CPlayTimer::Instance().ThreadCount(), 16);
  CPlayTimer::Instance().Unregister(again);
}

// A wake that names a wakeup reaches the threads waiting on it, and one that
// names none reaches them too (stop events are set that way): a missed wake
// would leave the waiter asleep until its deadline.
TEST(PlayClockTest, WakesReachTheirWaitersLongBeforeTheDeadline) {
  SystemPlayClock clock;
  PlayWakeup own, other;
  struct Case {
    const char* name;
    PlayWakeup* waitOn;
    PlayWakeup* wake;
  };
  const Case cases[] = {{"named", &own, &own}, {"none named", &own, nullptr}, {"plain wait", nullptr, nullptr}};
  for (const Case& c : cases) {
    std::atomic<bool> ready{false};
    std::atomic<bool> waiting{false};
    std::atomic<int64_t> waitedUs{-1};
    std::thread waiter([&] {
      waiting.store(true);
      const uint64_t start = clock.NowUs();
      clock.WaitUntil(start + 20'000'000, [&] { return ready.load(); }, c.waitOn);
      waitedUs.store(static_cast<int64_t>(clock.NowUs() - start));
    });
    while (!waiting.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.Wake(&other);  // someone else's wake leaves the waiter waiting
    ready.store(true);
    clock.Wake(c.wake);
    waiter.join();
    EXPECT_LT(waitedUs.load(), 10'000'000) << c.name;
  }
}

}  // namespace
}  // namespace playsdk
