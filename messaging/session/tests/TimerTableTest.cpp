// The session's timer table on the connection queue and a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "kit/foundation/Clock.h"
#include "messaging/session/KWTimerTable.h"

namespace messaging::session {
namespace {

// The expiry callback appends while the test thread reads, hence the mutex around the list. The
// clock scope is declared first, so virtual time is in place before the queue and the table exist
// and outlasts both.
class TimerTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = std::make_unique<KWTimerTable>(queue_, [this](int64_t tag) {
      std::lock_guard lock(mutex_);
      expired_.push_back(tag);
    });
  }
  // The table is released on the queue it works on, while the queue and the list its callback
  // writes to still exist.
  void TearDown() override { queue_.sync([this] { table_.reset(); }); }

  std::vector<int64_t> expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }
  // Advances the clock, then waits (bounded) until the queue has run what fell due.
  void advance(std::chrono::milliseconds d, size_t expectExpired) {
    clock_.advance(d);
    // The expected count only ends the wait early. After 2000 rounds the method returns
    // regardless, so each test must check the list itself.
    for (int i = 0; i < 2000 && expired().size() < expectExpired; ++i) queue_.sync([] {});
  }

  kit::VirtualClockScope clock_;
  transport::SerialQueue queue_{"syncHttpConnection"};
  std::unique_ptr<KWTimerTable> table_;
  std::mutex mutex_;
  std::vector<int64_t> expired_;
};

TEST_F(TimerTableTest, ANewTimerUnderATagCancelsTheOlderOne) {
  queue_.sync([this] {
    table_->setupCallerTimer(5, 7);
    table_->setupCallerTimer(20, 7);
  });
  // At 10 s nothing should have fired. Waiting for one expiry uses up all the rounds, which gives
  // a wrongly kept 5 s timer time to show up.
  advance(std::chrono::seconds(10), 1);
  EXPECT_TRUE(expired().empty()) << "the replaced 5 s timer fired";
  advance(std::chrono::seconds(10), 1);
  EXPECT_EQ(expired(), (std::vector<int64_t>{7}));
  bool has = true;
  queue_.sync([&] { has = table_->has(7); });
  EXPECT_FALSE(has);
}

TEST_F(TimerTableTest, ReservedTagsAreRefusedToCallersAndReleasedTimersNeverFire) {
  std::vector<bool> armed;
  queue_.sync([&] {
    // The callers' -1, -3 and -5 are refused, while -6, 0 and 12 are armed.
    for (int64_t tag : {-1, -3, -5, -6, 0, 12}) armed.push_back(table_->setupCallerTimer(1, tag));
    table_->setupSessionTimer(2, KWTimerSignIn);
    table_->setupCallerTimer(0, 99);  // no time-out: no timer
    EXPECT_TRUE(table_->releaseTimer(12));
    EXPECT_FALSE(table_->releaseTimer(12));
  });
  EXPECT_EQ(armed, (std::vector<bool>{false, false, false, true, true, true}));
  advance(std::chrono::seconds(3), 3);
  auto got = expired();
  // Tags -6 and 0 fall due at the same moment, so the list is sorted and their order is not
  // tested.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int64_t>{-6, -1, 0}));
}

}  // namespace
}  // namespace messaging::session
